// The interpreter in immediate mode: every opcode, modules, configuration files, and the
// faults that stop a damaged program.
#include "interpreter.h"

#include "klcx_module.h"
#include "script_test_support.h"
#include "temp_folder.h"

namespace {

using Interpreter = ScriptTest;

// Programs of opcodes.qtz by number.
enum OpcodeProgram {
  kEndOnly = 1,
  kStores,
  kJump,
  kCall,
  kWaitPassed,
  kReserved,
  kStart,
  kShellOk,
  kShellMissing,
  kMenuSet,
  kIn10To20,
  kIn20To10,
  kInNeg,
  kOut10To20,
  kOut20To10,
  kOutNeg,
};

TEST_F(Interpreter, RunsEachOpcode) {
  ASSERT_NE(Load("opcodes"), nullptr);
  const std::vector<uint8_t> before(image_->body, image_->body + image_->blockSize);
  EXPECT_EQ(RunNow(kEndOnly), 0u);
  EXPECT_EQ(std::vector<uint8_t>(image_->body, image_->body + image_->blockSize), before)
      << "END alone changes nothing";

  struct Case {
    int program;
    int32_t v0, v1, v2, v3;
  };
  const Case cases[] = {
      {kStores, -5, 0x7FFFFFFF, 0, 0},  // RETURN ends the program
      {kJump, 0, 2, 0, 0},
      {kCall, 0, 0, 1, 1},        // the callee's RETURN ends only the callee
      {kWaitPassed, 1, 2, 0, 0},  // an immediate run passes WAIT over by its length
      {kReserved, 7, 0, 0, 0},    // reserved opcodes are passed over by their length
      {kMenuSet, 1, 0, 0, 0},     // no menu system yet: nothing happens, the run goes on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    for (int i = 0; i < 4; ++i) SetVar(i, 0);
    EXPECT_EQ(RunNow(c.program), 0u);
    EXPECT_EQ(Var(0), c.v0);
    EXPECT_EQ(Var(1), c.v1);
    EXPECT_EQ(Var(2), c.v2);
    EXPECT_EQ(Var(3), c.v3);
  }
  EXPECT_EQ(HostLogLines().size(), 0u);
}

TEST_F(Interpreter, RangeJumpsAreInclusiveAndSigned) {
  ASSERT_NE(Load("opcodes"), nullptr);
  struct Case {
    int program;
    int32_t value;
    bool jumps;
  };
  const Case cases[] = {
      {kIn10To20, 9, false},
      {kIn10To20, 10, true},
      {kIn10To20, 20, true},
      {kIn10To20, 21, false},
      {kIn20To10, 15, false},
      {kInNeg, -5, true},
      {kInNeg, -6, false},
      {kInNeg, 5, true},
      {kIn10To20, -15, false},
      {kOut10To20, 9, true},
      {kOut10To20, 10, false},
      {kOut10To20, 20, false},
      {kOut10To20, 21, true},
      {kOut20To10, 15, true},
      {kOutNeg, -6, true},
      {kOutNeg, 0, false},
      {kOutNeg, (int32_t)0x80000000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "program " << c.program << " value " << c.value);
    SetVar(0, c.value);
    SetVar(1, 0);
    RunNow(c.program);
    EXPECT_EQ(Var(1), c.jumps ? 1 : 2);
  }
}

TEST_F(Interpreter, StartQueuesTheProgram) {
  ASSERT_NE(Load("opcodes"), nullptr);
  EXPECT_EQ(RunNow(kStart), 0u);
  EXPECT_EQ(Var(0), 1);
  EXPECT_EQ(Var(1), 0) << "queued, not run";
  EXPECT_TRUE(SchedulerRegistered());
  FireEvent5();
  EXPECT_EQ(Var(0), -5) << "run from its first instruction at the next event";
  EXPECT_EQ(Var(1), 0x7FFFFFFF);
}

TEST_F(Interpreter, ShellWritesWhetherTheRequestStarted) {
  ASSERT_NE(Load("opcodes"), nullptr);
  RunNow(kShellOk);
  EXPECT_EQ(image_->body[Word(0) + 16], 1) << "noop_program.exe next to the images' folder";
  RunNow(kShellMissing);
  EXPECT_EQ(image_->body[Word(0) + 17], 0);
  EXPECT_EQ(messages.shown().size(), 1u) << "the shell service tells the user";
}

// Programs of modules.qtz.
enum ModuleProgram { kKeep = 1, kClear, kUnload, kMissingCall, kWithArgument, kUnloadMissing };

TEST_F(Interpreter, ModuleCallsLoadCallAndUnload) {
  ASSERT_NE(Load("modules"), nullptr);
  ASSERT_TRUE(qtz::RelocateModuleTable(*image_));
  auto* good = addr32::Load<ModuleRecord>(image_->moduleTable);
  const std::string path = Folder() + "qtz\\..\\module_good.dll";

  // Not loaded: loaded first; command 0 keeps it loaded.
  EXPECT_EQ(RunNow(kKeep), 0u);
  EXPECT_EQ(Var(0), 1);
  EXPECT_NE(good->descriptor, 0u);
  EXPECT_EQ(good->state, 1u);
  EXPECT_EQ(CountFrom("module_good", "init"), 1);
  // Command 1 leaves the state word 0: unloaded right after, the old bits kept.
  EXPECT_EQ(RunNow(kClear), 0u);
  EXPECT_EQ(Var(0), 7);
  EXPECT_EQ(good->descriptor, 0u);
  EXPECT_EQ(good->state, 1u);
  EXPECT_EQ(CountFrom("module_good", "deinit"), 1);
  // The next call loads it again; the argument reference gives an address in the block.
  EXPECT_EQ(RunNow(kWithArgument), 0u);
  EXPECT_EQ(CountFrom("module_good", "init"), 2);
  EXPECT_EQ(Var(0), (int32_t)(uintptr_t)(image_->body + Word(0) + 12) + 1);
  // MOD_UNLOAD writes whether the module is still loaded.
  image_->body[Word(0) + 4] = 0xAA;
  EXPECT_EQ(RunNow(kUnload), 0u);
  EXPECT_EQ(image_->body[Word(0) + 4], 0);
  EXPECT_EQ(good->descriptor, 0u);
  EXPECT_EQ(CountFrom("module_good", "deinit"), 2);
  image_->body[Word(0) + 4] = 0xAA;
  EXPECT_EQ(RunNow(kUnloadMissing), 0u);
  EXPECT_EQ(image_->body[Word(0) + 4], 0) << "not loaded: 0 and nothing else";
  EXPECT_EQ(messages.shown().size(), 0u);
}

TEST_F(Interpreter, FailedModuleLoadIsShownEachTime) {
  ASSERT_NE(Load("modules"), nullptr);
  ASSERT_TRUE(qtz::RelocateModuleTable(*image_));
  for (int attempt = 1; attempt <= 2; ++attempt) {
    SetVar(0, 0x55);
    EXPECT_EQ(RunNow(kMissingCall), 0u);
    EXPECT_EQ(Var(0), 0);
    ASSERT_EQ(messages.shown().size(), (size_t)attempt);
    const std::string& text = messages.shown().back().text;
    EXPECT_NE(text.find("Could not load the library:\r\n\r\n$..\\missing_module.dll"),
              std::string::npos);
    EXPECT_EQ(messages.shown().back().severity, 4u);
  }
  EXPECT_EQ(FailuresStartingWith("Module FAILED to load"), 2);
}

TEST_F(Interpreter, ConfigurationReadsAndWritesWithAndWithoutPrefix) {
  ASSERT_NE(Load("config"), nullptr);
  TempFolder temp;
  temp.Write("values.CFG", "[Script]\r\nCount=42\r\n");
  char* name = (char*)image_->body + Word(0) + 12;
  // The prefix string lies in the image (body word 3 names room for it), as every prefix must.
  char* folder = (char*)Program(3);
  strcpy(folder, temp.path().c_str());
  enum { kRead = 1, kWrite };

  // "$" takes the prefix variable's string...
  strcpy(name, "$values");
  SetVar(1, (int32_t)(uintptr_t)folder);
  RunNow(kRead);
  EXPECT_EQ(Var(0), 42);
  SetVar(0, -7);
  RunNow(kWrite);
  EXPECT_NE(temp.Read("values.CFG").find("Count=-7"), std::string::npos);
  // ...and is dropped when the variable holds 0.
  strcpy(name, (std::string("$") + temp.path() + "values").c_str());
  SetVar(1, 0);
  SetVar(0, 0);
  RunNow(kRead);
  EXPECT_EQ(Var(0), -7);
  // A name without "$" is used as it stands; a missing key leaves the variable alone.
  strcpy(name, (temp.path() + "other").c_str());
  SetVar(1, (int32_t)(uintptr_t)folder);
  SetVar(0, 5);
  RunNow(kRead);
  EXPECT_EQ(Var(0), 5);
  // A built name that would not fit 519 characters is neither read nor written.
  std::string tooLong(561 - temp.path().size(), 'n');
  tooLong[0] = '$';
  strcpy(name, tooLong.c_str());
  RunNow(kWrite);
  RunNow(kRead);
  EXPECT_EQ(Var(0), 5);
  EXPECT_EQ(SimCtl_BadConfigFlags(), 0u);
  EXPECT_EQ(HostLogLines().size(), 0u);
}

// Programs of faults.qtz.
enum FaultProgram {
  kStoreOutside = 1,
  kJumpOutside,
  kZeroLength,
  kLoops,
  kRecurses,
  kOperandOutside,
  kMenuOutside,
  kStringOutside,
  kStoreZeroLength,
  kOffTheEnd,
};

TEST_F(Interpreter, DamagedProgramsStopWithALogLine) {
  ASSERT_NE(Load("faults"), nullptr);
  struct Case {
    int program;
    const char* reason;
  };
  const Case cases[] = {
      {kStoreOutside, "reference outside the image"},
      {kJumpOutside, "reference outside the image"},
      {kZeroLength, "instruction of length 0"},
      {kLoops, "too many instructions without END, RETURN or WAIT"},
      {kOperandOutside, "reference outside the image"},
      {kMenuOutside, "reference outside the image"},
      {kStringOutside, "reference outside the image"},
      {kStoreZeroLength, "instruction of length 0"},  // stopped once, not 10 million times
  };
  char offset[16];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    HostLogClear();
    EXPECT_EQ(RunNow(c.program), 0u);
    snprintf(offset, sizeof offset, "%04X", (unsigned)(Program(c.program) - image_->body));
    ASSERT_EQ(HostLogLines().size(), 1u);
    EXPECT_EQ(HostLogLines()[0].level, 1u);
    EXPECT_EQ(HostLogLines()[0].text, std::string("Script stopped at body offset ") + offset +
                                          " of " + ImagePath("faults") + ": " + c.reason + "\r\n");
  }
  // A program that runs past its last instruction is stopped where the bytes run out.
  HostLogClear();
  EXPECT_EQ(RunNow(kOffTheEnd), 0u);
  EXPECT_EQ(FailuresStartingWith("Script stopped at body offset"), 1);
  EXPECT_EQ(Var(0), 3);
  // A program outside every loaded image is not run at all.
  HostLogClear();
  uint8_t stray[8] = {};
  core::ScriptContext context{stray, stray, 0};
  EXPECT_EQ(core::ScriptRun(&context, core::kScriptImmediate), 0u);
  EXPECT_EQ(FailuresStartingWith("Script program at "), 1);
}

TEST_F(Interpreter, EndlessCallNestingStopsOnlyTheInnermost) {
  ASSERT_NE(Load("faults"), nullptr);
  EXPECT_EQ(RunNow(kRecurses), 0u);
  EXPECT_EQ(FailuresStartingWith("Script stopped at body offset"), 1);
  EXPECT_NE(HostLogLines()[0].text.find("programs nested too deeply"), std::string::npos);
  EXPECT_EQ(Var(0), 1) << "the callers went on after their CALL";
}

}  // namespace
