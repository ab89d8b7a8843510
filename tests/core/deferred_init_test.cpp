#include <gtest/gtest.h>

#include "core_values.h"
#include "api_dll.h"
#include "host_log.h"
#include "lifecycle.h"
#include "path_expand.h"
#include "sim_control.h"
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

}  // namespace
