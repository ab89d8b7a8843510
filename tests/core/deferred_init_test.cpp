#include <gtest/gtest.h>

#include "core_values.h"
#include "api_dll.h"
#include "host_log.h"
#include "lifecycle.h"
#include "path_expand.h"
#include "sim_control.h"
#include "sound_service.h"
#include "sound_update.h"
#include "temp_folder.h"

namespace {

TEST(DeferredInit, ASecondCallBeforeTheUnregistrationOnlyReturns) {
  SimCtl_Reset();
  HostLogClear();
  core::logText = HostLogText;
  core::deferredStarted = false;
  TempFolder folder;
  core::JoinInto(core::configBase, sizeof core::configBase, folder.path().c_str(), "KoltCore");
  ApiAddFrameCallback(kFrameEventTick, core::DeferredInit);
  ApiAddFrameCallback(kFrameEventTick, core::DeferredInit);  // fired twice in one frame

  SimCtl_FireEvent(kFrameEventTick, 0, 0);

  int entered = 0;
  for (const LogLine& line : HostLogLines()) entered += line.text == "DeferredInit entered\r\n";
  EXPECT_EQ(entered, 1);
  EXPECT_TRUE(core::deferredStarted);
  core::logText = nullptr;
  SimCtl_Reset();
}

// Sounds start silent and come up through the activation pass only when the simulator's own
// window is in front at the first frame.
TEST(DeferredInit, TellsTheSoundServiceWhetherTheSimulatorIsInFront) {
  SimCtl_Reset();
  TempFolder folder;
  core::JoinInto(core::configBase, sizeof core::configBase, folder.path().c_str(), "KoltCore");
  HWND window = CreateWindowA("STATIC", "simulator", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100,
                              100, nullptr, nullptr, nullptr, nullptr);
  core::mainWindow = window;
  for (const bool inFront : {true, false}) {
    SCOPED_TRACE(inFront);
    if (inFront) {
      SetForegroundWindow(window);
      core::soundActivity = core::kSoundInactive;
    } else {
      DestroyWindow(window);  // no window of this process is left in front
      core::soundActivity = core::kSoundRunning;
    }
    core::deferredStarted = false;
    core::DeferredInit(0, 0);
    EXPECT_EQ(core::soundActivity,
              inFront ? (uint32_t)core::kSoundActivationDue : (uint32_t)core::kSoundInactive);
    core::SoundServiceStop();
  }
  SimCtl_Reset();
}

}  // namespace
