// What keeps a hostile program from hanging or crashing the simulator: one instruction budget
// for a run and everything nested in it, a price on calls out of the interpreter, and words
// of the image that are checked before they are used as addresses.
#include <stdio.h>

#include <functional>

#include "interpreter.h"
#include "log_limit.h"
#include "klcx_module.h"
#include "module_loader.h"
#include "scheduler_queue.h"
#include "script_test_support.h"

namespace {

using InterpreterLimits = ScriptTest;

constexpr char kStopped[] = "Script stopped at body offset";
constexpr size_t kLongName = 560;
constexpr char kBudget[] = "too many instructions without END, RETURN or WAIT";

int StoppedWith(const std::string& reason) {
  int count = 0;
  for (const LogLine& line : HostLogLines())
    count += line.level == 1 && line.text.find(kStopped) == 0 &&
             line.text.find(": " + reason + "\r\n") != std::string::npos;
  return count;
}

// Programs of limits.qtz.
enum LimitProgram {
  kCallLoop = 1,
  kSelfCallLoop,
  kShellLoop,
  kConfigLoop,
  kStartLoop,
  kMissingModuleLoop,
  kModuleRunsSpin = 8,
};

TEST_F(InterpreterLimits, NestedRunsShareOneBudget) {
  ASSERT_NE(Load("limits"), nullptr);
  // o: CALL i / JUMP o with i: JUMP i: the first spin spends the whole budget.
  EXPECT_EQ(RunNow(kCallLoop), 0u);
  EXPECT_EQ(FailuresStartingWith(kStopped), 1) << "stopped once, the caller silently";
  EXPECT_EQ(StoppedWith(kBudget), 1);

  // Every level loops on its own CALL; the deepest one's refused calls cost like calls out.
  HostLogClear();
  EXPECT_EQ(RunNow(kSelfCallLoop), 0u);
  EXPECT_EQ(StoppedWith("programs nested too deeply"), 1) << "reported once per run";
  EXPECT_EQ(StoppedWith(kBudget), 1);
  EXPECT_EQ(FailuresStartingWith(kStopped), 2);

  // A module command that runs programs at once spends the same budget; once it is gone, a
  // further program it runs ends at once.
  HostLogClear();
  ASSERT_TRUE(qtz::RelocateModuleTable(*image_));
  EXPECT_EQ(RunNow(kModuleRunsSpin), 0u);
  EXPECT_EQ(CountFrom("module_good", "run program"), 1);
  EXPECT_EQ(StoppedWith(kBudget), 1);
  EXPECT_EQ(FailuresStartingWith(kStopped), 1);
  EXPECT_EQ(CountFrom("module_good", "deinit"), 1) << "the command left its state word 0";

  // The next run has a whole budget of its own again.
  HostLogClear();
  EXPECT_EQ(RunNow(kCallLoop), 0u);
  EXPECT_EQ(StoppedWith(kBudget), 1);
}

TEST_F(InterpreterLimits, LoopsOfCallsOutEndAfterAFewThousand) {
  ASSERT_NE(Load("limits"), nullptr);
  ASSERT_TRUE(qtz::RelocateModuleTable(*image_));
  // "$" and a name that does not fit once expanded: refused at once, with a log line.
  char* longName = (char*)Program(7);
  memset(longName, 'x', kLongName);
  longName[0] = '$';
  struct Case {
    int program;
    const char* what;
    std::function<size_t()> calls;
  };
  const Case cases[] = {
      // The refusal is logged once, the rest are counted for the next line.
      {kShellLoop, "SHELL",
       [] {
         return (size_t)FailuresStartingWith("ShellRequest: path too long") +
                core::LimitedLinesLeftOut();
       }},
      {kConfigLoop, "CFG_WRITE", [] { return (size_t)SimCtl_ConfigIntWrites(); }},
      {kMissingModuleLoop, "MOD_CALL", [this] { return messages.shown().size(); }},
      {kStartLoop, "START",
       [this] { return (size_t)(core::kMaxPendingRequests - FillQueue(Outside())); }},
  };
  const size_t most = core::kScriptInstructionBudget / core::kScriptCallOutCost;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimCtl_Reset();
    messages.shown().clear();
    HostLogClear();
    core::LimitedLinesReset();
    EXPECT_EQ(RunNow(c.program), 0u);
    EXPECT_EQ(StoppedWith(kBudget), 1);
    if (c.program == kStartLoop) {
      EXPECT_EQ(c.calls(), 1u) << "a program is not queued twice";
    } else {
      EXPECT_GE(c.calls(), most / 2);
      EXPECT_LE(c.calls(), most);
    }
  }
  remove((Folder() + "qtz\\limits.CFG").c_str());
}

// Programs of modules.qtz (as in interpreter_test.cpp).
enum ModuleProgram {
  kKeep = 1,
  kClear,
  kUnload,
  kMissingCall,
  kWithArgument,
  kUnloadMissing,
  kReenter,
  kFarCommand,
};

TEST_F(InterpreterLimits, WordsOfTheImageAreCheckedBeforeUse) {
  ASSERT_NE(Load("modules"), nullptr);
  ASSERT_TRUE(qtz::RelocateModuleTable(*image_));
  auto* good = addr32::Load<ModuleRecord>(image_->moduleTable);
  const uint32_t folder = (uint32_t)Var(2);
  struct Case {
    const char* name;
    int program;
    uint32_t descriptor, prefix;
    const char* reason;
  };
  const char* const kPrefix = "prefix variable not a string of a loaded image";
  const char* const kDescriptor = "module record not holding a loaded module";
  // Memory that was handed out and given back: no string can be read there.
  void* freed = nullptr;
  ASSERT_EQ(ApiMemAlloc(0, 16, &freed, 0), 0);
  const uint32_t freedAddress = (uint32_t)(uintptr_t)freed;
  ApiMemFree(&freed);
  const Case cases[] = {
      {"prefix outside every image", kKeep, 0, 0x1000, kPrefix},
      {"prefix in memory given back", kKeep, 0, freedAddress, kPrefix},
      {"descriptor never loaded", kKeep, 0x12345678, folder, kDescriptor},
      {"descriptor of MOD_UNLOAD", kUnload, (uint32_t)(uintptr_t)image_->body, folder, kDescriptor},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostLogClear();
    good->descriptor = c.descriptor;
    SetVar(2, (int32_t)c.prefix);
    SetVar(0, 0x55);
    EXPECT_EQ(RunNow(c.program), 0u);
    EXPECT_EQ(StoppedWith(c.reason), 1);
    EXPECT_EQ(FailuresStartingWith(kStopped), 1);
    EXPECT_EQ(Var(0), 0x55) << "nothing was called";
  }
  good->descriptor = 0;
  SetVar(2, (int32_t)folder);
  EXPECT_EQ(CountFrom("module_good", "init"), 0);
  // An index far beyond the module's commands: the word lies outside the module's image.
  HostLogClear();
  EXPECT_EQ(RunNow(kFarCommand), 0u);
  EXPECT_EQ(StoppedWith("module command outside the module"), 1);
  EXPECT_EQ(Var(0), 0x55);
  EXPECT_EQ(RunNow(kUnload), 0u);
  EXPECT_EQ(CountFrom("module_good", "deinit"), 1);
}

// Programs of prefix.qtz.
enum PrefixProgram { kPlainCall = 1, kPlainConfig, kPlainShell, kDollarCall };

TEST_F(InterpreterLimits, OnlyANameWithDollarReadsThePrefix) {
  ASSERT_NE(Load("prefix"), nullptr);
  ASSERT_TRUE(qtz::RelocateModuleTable(*image_));
  constexpr int kPrefixVar = 1;
  SetVar(kPrefixVar, 0x1000);  // no string there
  for (int program : {kPlainCall, kPlainConfig, kPlainShell}) {
    SCOPED_TRACE(program);
    EXPECT_EQ(RunNow(program), 0u);
    EXPECT_EQ(FailuresStartingWith(kStopped), 0);
  }
  EXPECT_EQ(CountFrom("module_good", "keep loaded"), 1);
  EXPECT_EQ(SimCtl_ConfigIntWrites(), 1u);
  remove("prefix_plain.CFG");
  EXPECT_EQ(RunNow(kDollarCall), 0u);
  EXPECT_EQ(StoppedWith("prefix variable not a string of a loaded image"), 1);

  // A string a module handed over lies in no image: it stands for the "$" all the same.
  HostLogClear();
  SetVar(kPrefixVar, (int32_t)(uintptr_t)LowString(Folder()));
  EXPECT_EQ(RunNow(kDollarCall), 0u);
  EXPECT_EQ(FailuresStartingWith(kStopped), 0);
  EXPECT_EQ(CountFrom("module_good", "keep loaded"), 1);
}

TEST_F(InterpreterLimits, CommandThatUnloadsItsOwnRecordIsUnloadedOnce) {
  ASSERT_NE(Load("modules"), nullptr);
  ASSERT_TRUE(qtz::RelocateModuleTable(*image_));
  auto* good = addr32::Load<ModuleRecord>(image_->moduleTable);
  // A second load keeps the library mapped while its command returns from the unload.
  ModuleDescriptor* held = nullptr;
  ASSERT_EQ(core::LoadModule(PathOf("module_good").c_str(), &held, nullptr), 0);
  // Command 3 runs "unload" (MOD_UNLOAD of the same record), then leaves the state word 0.
  EXPECT_EQ(RunNow(kReenter), 0u);
  EXPECT_EQ(Var(0), 9);
  EXPECT_EQ(CountFrom("module_good", "run program"), 1);
  EXPECT_EQ(CountFrom("module_good", "deinit"), 1);
  EXPECT_EQ(good->descriptor, 0u);
  EXPECT_EQ(FailuresStartingWith(kStopped), 0);
  const ModuleDescriptor* const descriptor = held;
  EXPECT_TRUE(core::ModuleDescriptorKnown(descriptor)) << "the other load still holds it";
  EXPECT_EQ(core::UnloadModule(&held), 0);
  EXPECT_EQ(CountFrom("module_good", "deinit"), 2);
}

}  // namespace
