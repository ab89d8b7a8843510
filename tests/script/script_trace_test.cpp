// The script trace through the stand-in's sink: one line per instruction with what it did,
// nested runs indented, images picked by the filter, nothing at all without a sink.
#include <regex>
#include <string>
#include <vector>

#include "interpreter.h"
#include "script_test_support.h"
#include "sim_control.h"

namespace {

std::vector<std::string> traced;
void __cdecl Collect(const char* line) { traced.push_back(line); }

class ScriptTrace : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    traced.clear();
    SimCtl_SetScriptTrace(Collect, "");
  }
  void TearDown() override {
    SimCtl_SetScriptTrace(nullptr, nullptr);
    ScriptTest::TearDown();
  }
  // The body offset of a program, as the trace prints it.
  std::string At(int program) const {
    char text[8];
    snprintf(text, sizeof text, "%04X", (unsigned)(Program(program) - image_->body));
    return text;
  }
  // Every traced line matches its pattern, in order, and no line is left over.
  static void ExpectLines(const std::vector<std::string>& patterns) {
    ASSERT_EQ(traced.size(), patterns.size()) << Joined();
    for (size_t i = 0; i < patterns.size(); ++i)
      EXPECT_TRUE(std::regex_match(traced[i], std::regex(patterns[i])))
          << "line " << i << ": " << traced[i] << "\nexpected: " << patterns[i];
  }
  static std::string Joined() {
    std::string all;
    for (const std::string& line : traced) all += line + "\n";
    return all;
  }
};

// opcodes.qtz: program 4 CALLs a callee that stores and returns, then stores and ends.
constexpr int kCall = 4;
constexpr int kIn10To20 = 11;

TEST_F(ScriptTrace, EveryInstructionWithWhatItDidNestedRunsIndented) {
  ASSERT_NE(Load("opcodes"), nullptr);
  SetVar(2, 5);
  EXPECT_EQ(RunNow(kCall), 0u);
  const std::string call = At(kCall);
  ExpectLines({
      "opcodes\\.QTZ: immediate run of " + call,
      "  opcodes\\.QTZ " + call + "  CALL L_([0-9A-F]{4})  ; calls \\1",
      "  opcodes\\.QTZ: immediate run of [0-9A-F]{4}",
      "    opcodes\\.QTZ [0-9A-F]{4}  STORE L_[0-9A-F]{4}, 1  ; L_[0-9A-F]{4} = 1 \\(was 5\\)",
      "    opcodes\\.QTZ [0-9A-F]{4}  RETURN  ; ends",
      "  opcodes\\.QTZ [0-9A-F]{4}  STORE L_[0-9A-F]{4}, 1  ; L_[0-9A-F]{4} = 1 \\(was 0\\)",
      "  opcodes\\.QTZ [0-9A-F]{4}  END  ; ends",
  });

  traced.clear();
  SetVar(0, 15);
  RunNow(kIn10To20);
  ASSERT_GE(traced.size(), 2u);
  EXPECT_TRUE(std::regex_match(traced[1], std::regex(".*JUMP_IN .*; 15 in 10\\.\\.20: jumps to "
                                                     "[0-9A-F]{4}")))
      << traced[1];
}

TEST_F(ScriptTrace, FilterAndMissingSinkTraceNothing) {
  ASSERT_NE(Load("opcodes"), nullptr);
  SimCtl_SetScriptTrace(Collect, "another.QTZ");
  EXPECT_EQ(RunNow(kCall), 0u);
  SimCtl_SetScriptTrace(nullptr, nullptr);
  EXPECT_EQ(RunNow(kCall), 0u);
  EXPECT_TRUE(traced.empty()) << Joined();
  EXPECT_EQ(Var(2), 1) << "untraced runs run the same";
  SimCtl_SetScriptTrace(Collect, "qtz\\opcodes");  // part of the folder and file name
  RunNow(kCall);
  EXPECT_EQ(traced.size(), 7u);
}

TEST_F(ScriptTrace, ModuleCallsPrintBeforeTheirLogLinesAndTheirOutcomeAfter) {
  ASSERT_NE(Load("modules"), nullptr);
  ASSERT_TRUE(qtz::RelocateModuleTable(*image_));
  RunNow(1);  // MOD_CALL good, 0, 0, v0, folder; END
  ExpectLines({
      "modules\\.QTZ: immediate run of [0-9A-F]{4}",
      "  modules\\.QTZ [0-9A-F]{4}  MOD_CALL L_[0-9A-F]{4}, 0, 0, L_[0-9A-F]{4}, L_[0-9A-F]{4}"
      "  ; loads \"\\$\\.\\.\\\\module_good\\.dll\" = \".*qtz\\\\\\.\\.\\\\module_good\\.dll\", "
      "calls command 0",
      "  modules\\.QTZ [0-9A-F]{4}  -> result 1, state 1, module stays loaded",
      "  modules\\.QTZ [0-9A-F]{4}  END  ; ends",
  });
}

// A module that cannot be loaded: the outcome says why, as the loader's log lines do.
TEST_F(ScriptTrace, ModuleThatCannotLoadSaysWhy) {
  ASSERT_NE(Load("modules"), nullptr);
  ASSERT_TRUE(qtz::RelocateModuleTable(*image_));
  RunNow(4);  // missing_call: MOD_CALL missing, 0, 0, v0, folder; END
  ASSERT_GE(traced.size(), 3u) << Joined();
  EXPECT_TRUE(std::regex_match(traced[2], std::regex("  modules\\.QTZ [0-9A-F]{4}  -> could not "
                                                     "be loaded \\(there is no such file\\), "
                                                     "result 0")))
      << Joined();
}

TEST_F(ScriptTrace, ScheduledRunsPauseAndResumeAndFaultsSayWhy) {
  ASSERT_NE(Load("scheduler"), nullptr);
  ASSERT_EQ(core::ScriptStart(Program(1)), 1u);  // STORE, WAIT 2, STORE, WAIT 0, ...
  FireEvent5();
  ExpectLines({
      "scheduler\\.QTZ: scheduled run of [0-9A-F]{4}",
      "  scheduler\\.QTZ [0-9A-F]{4}  STORE .*",
      "  scheduler\\.QTZ [0-9A-F]{4}  WAIT 2  ; pauses for 12 ticks",
  });
  traced.clear();
  for (int event = 0; event < 4 && traced.empty(); ++event) FireEvent5();
  ASSERT_FALSE(traced.empty());
  EXPECT_TRUE(std::regex_match(traced[0], std::regex("scheduler\\.QTZ: scheduled run of "
                                                     "[0-9A-F]{4}, resuming at [0-9A-F]{4}")))
      << Joined();

  traced.clear();
  ASSERT_NE(Load("faults"), nullptr);
  RunNow(1);  // STORE 0x10000, 1
  ASSERT_EQ(traced.size(), 2u) << Joined();
  EXPECT_TRUE(std::regex_match(traced[1], std::regex(".*STORE .* -> stopped by the core \\(its "
                                                     "log line says why\\)")))
      << traced[1];
}

}  // namespace
