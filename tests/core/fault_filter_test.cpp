// The core's unhandled-exception filter: in the chain from Init to Deinit, always handing the
// fault on to the filter that was there before, writing its record into the core folder.
// Each test runs in its own process: the chain is the process's.
#include <gtest/gtest.h>

#include <string>

#include "sim_control.h"
#include "standin_fixture.h"

namespace {

int previousCalls = 0;
LONG previousAnswer = EXCEPTION_CONTINUE_SEARCH;

LONG WINAPI PreviousFilter(EXCEPTION_POINTERS*) {
  ++previousCalls;
  return previousAnswer;
}

LPTOP_LEVEL_EXCEPTION_FILTER CurrentFilter() {
  const LPTOP_LEVEL_EXCEPTION_FILTER current = SetUnhandledExceptionFilter(nullptr);
  SetUnhandledExceptionFilter(current);
  return current;
}

// Hands the current filter an access violation at address, as the system would.
LONG Fault(uintptr_t address) {
  EXCEPTION_RECORD record = {};
  record.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
  record.ExceptionAddress = (void*)address;
  CONTEXT context = {};
  EXCEPTION_POINTERS pointers = {&record, &context};
  return CurrentFilter()(&pointers);
}

class FaultFilter : public LoadedCoreFixture {
 protected:
  void SetUp() override {
    previousCalls = 0;
    previousAnswer = EXCEPTION_CONTINUE_SEARCH;
    SetUnhandledExceptionFilter(PreviousFilter);
    LoadedCoreFixture::SetUp();
    CreateDirectoryA((folder.path() + "bin").c_str(), nullptr);
    Install("KoltPrxX_AP.dll", "bin\\KoltPrxX_AP.dll");
  }
  void TearDown() override {
    LoadedCoreFixture::TearDown();
    SetUnhandledExceptionFilter(nullptr);
  }
  // The built-in module is loaded at the first frame.
  uintptr_t StartWithBuiltInModule() {
    EXPECT_EQ(Init(), 0);
    SimCtl_RunFrame();
    return (uintptr_t)GetModuleHandleA("KoltPrxX_AP.dll");
  }
  std::string Record() const { return folder.Read("KoltCore.fault"); }
};

TEST_F(FaultFilter, RecordsAFaultInAModuleAndHandsItOnUntilDeinit) {
  const uintptr_t module = StartWithBuiltInModule();
  ASSERT_NE(module, 0u);
  ASSERT_NE(CurrentFilter(), PreviousFilter);

  EXPECT_EQ(Fault(module + 0x1234), EXCEPTION_CONTINUE_SEARCH);
  EXPECT_EQ(previousCalls, 1);
  const std::string record = Record();
  for (const char* line :
       {"[Fault]\r\n", "Place=module\r\n", "bin\\KoltPrxX_AP.dll\r\n", "Name=Tarvenn Scenaris\r\n",
        "Code=C0000005\r\n", "Offset=0x00001234\r\n", "At=KoltPrxX_AP.dll+0x00001234\r\n",
        "While=the core called no add-on\r\n", "Time=20"})
    EXPECT_NE(record.find(line), std::string::npos) << line << " in\n" << record;

  core.Deinit();
  EXPECT_EQ(CurrentFilter(), PreviousFilter);
}

// Where the fault lies decides the record's place; an unknown address is kept as it is.
TEST_F(FaultFilter, NamesTheCoreAnotherDllAndUnknownPlaces) {
  StartWithBuiltInModule();
  const struct {
    uintptr_t address;
    const char* place;
    const char* at;
  } cases[] = {
      {(uintptr_t)core.module() + 0x1000, "Place=core", "At=KLCX_AP.dll+0x00001000"},
      {(uintptr_t)GetModuleHandleA("util.dll") + 0x1000, "Place=dll", "At=util.dll+0x00001000"},
      {0x10, "Place=unknown", "At=0x0000000000000010"},
  };
  for (const auto& fault : cases) {
    Fault(fault.address);
    const std::string record = Record();
    EXPECT_NE(record.find(fault.place), std::string::npos) << record;
    EXPECT_NE(record.find(fault.at), std::string::npos) << record;
  }
  EXPECT_EQ(previousCalls, 3);
}

// The simulator's own handling may carry on with the run: nothing stopped it, no record.
TEST_F(FaultFilter, AFaultThePreviousFilterHandlesLeavesNoRecord) {
  const uintptr_t module = StartWithBuiltInModule();
  previousAnswer = EXCEPTION_CONTINUE_EXECUTION;
  EXPECT_EQ(Fault(module + 0x10), EXCEPTION_CONTINUE_EXECUTION);
  EXPECT_FALSE(folder.Exists("KoltCore.fault"));
}

// A filter set after the core's calls it: the core cannot leave that chain, so it stays
// mapped and only hands faults on.
LPTOP_LEVEL_EXCEPTION_FILTER coreFilter = nullptr;
LONG WINAPI LaterFilter(EXCEPTION_POINTERS* pointers) { return coreFilter(pointers); }

TEST_F(FaultFilter, AFilterSetAfterTheCoresKeepsTheCoreMapped) {
  StartWithBuiltInModule();
  coreFilter = SetUnhandledExceptionFilter(LaterFilter);
  core.Deinit();
  EXPECT_EQ(CurrentFilter(), LaterFilter);
  core.Unload();
  ASSERT_TRUE(CoreMapped());
  Fault(0x10);
  EXPECT_EQ(previousCalls, 1);
  EXPECT_FALSE(folder.Exists("KoltCore.fault")) << "a stopped core records nothing";
}

}  // namespace
