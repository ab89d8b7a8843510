// Linked into every test program, whose output it leaves unbuffered. Where the simulator
// stand-in is loaded, each test also fails when api.dll was asked to free a block it had not
// handed out (or had freed already), and a frame callback that hangs ends the test with the
// watchdog's report instead of a time-out.
#include <gtest/gtest.h>

#include <windows.h>

#include <stdint.h>
#include <stdio.h>

#include "sim_control.h"

namespace {

// Generous: a test's frame callback that runs this long is hung. CTest's own limit is 60 s.
constexpr uint32_t kTestWatchdogMs = 30000;

typedef uint32_t (*TakeUnknownFreesFn)();
typedef void (*SetWatchdogFn)(uint32_t, uint32_t);

// Found by name: test programs of other parts of the project do not load the stand-in.
template <typename Fn>
Fn StandIn(const char* name) {
  const HMODULE api = GetModuleHandleA("api.dll");
  return api ? (Fn)(void*)GetProcAddress(api, name) : nullptr;
}

class StandInChecks : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    if (auto watchdog = StandIn<SetWatchdogFn>("SimCtl_SetWatchdog"))
      watchdog(kTestWatchdogMs, kSimWatchdogFail);
    if (auto take = StandIn<TakeUnknownFreesFn>("SimCtl_TakeUnknownFrees")) take();
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    auto take = StandIn<TakeUnknownFreesFn>("SimCtl_TakeUnknownFrees");
    const uint32_t unknown = take ? take() : 0;
    EXPECT_EQ(unknown, 0u) << "api.dll was asked to free blocks it had not handed out or had "
                              "freed already";
  }
};

const bool registered = [] {
  // Unbuffered: a test program that dies (under Wine, with an exit code and no report) keeps
  // every line it printed up to there, which tells where it died.
  setvbuf(stdout, nullptr, _IONBF, 0);
  ::testing::UnitTest::GetInstance()->listeners().Append(new StandInChecks);
  return true;
}();

}  // namespace
