#include <gtest/gtest.h>

#include "api_dll.h"
#include "linked_core_fixture.h"
#include "log_lines.h"
#include "sound_service.h"
#include "sound_update.h"

namespace {

using DeferredInit = LinkedCoreFixture;

TEST_F(DeferredInit, ASecondCallBeforeTheUnregistrationOnlyReturns) {
  UseCoreFolder();
  ApiAddFrameCallback(kFrameEventTick, core::DeferredInit);
  ApiAddFrameCallback(kFrameEventTick, core::DeferredInit);  // fired twice in one frame

  SimCtl_FireEvent(kFrameEventTick, 0, 0);

  EXPECT_EQ(CountLogLines("DeferredInit entered\r\n"), 1);
  core::DeferredInit(0, 0);
  EXPECT_EQ(CountLogLines("DeferredInit entered\r\n"), 1) << "started already";
  ApiRemoveFrameCallback(kFrameEventTick, core::DeferredInit);  // the test's second one
}

// Sounds start silent and come up through the activation pass only when the simulator's own
// window is in front at the first frame.
TEST_F(DeferredInit, TellsTheSoundServiceWhetherTheSimulatorIsInFront) {
  HWND window = CreateWindowA("STATIC", "simulator", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100,
                              100, nullptr, nullptr, nullptr, nullptr);
  for (const bool inFront : {true, false}) {
    SCOPED_TRACE(inFront);
    Deinit();  // each case starts from a stopped core
    UseCoreFolder();
    core::mainWindow = window;
    if (inFront) {
      SetForegroundWindow(window);
      core::soundActivity = core::kSoundInactive;
    } else {
      DestroyWindow(window);  // no window of this process is left in front
      core::soundActivity = core::kSoundRunning;
    }
    core::DeferredInit(0, 0);
    EXPECT_EQ(core::soundActivity,
              inFront ? (uint32_t)core::kSoundActivationDue : (uint32_t)core::kSoundInactive);
  }
}

}  // namespace
