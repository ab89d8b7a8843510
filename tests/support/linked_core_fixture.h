// The shared fixture for test programs that link the core's code: after every test the core
// is stopped with its own Deinit, which returns every subsystem to its start values, so no test
// sets the core's globals back by hand and the next test of the process starts from a fresh
// core. During a test the core has the test program's string table and logs to the captured
// host log; UseCoreFolder gives it a folder as Init would. At the end the stand-in must be
// clean (standin_fixture.h).
#pragma once
#include <windows.h>

#include <string>

#include "core_values.h"
#include "lifecycle.h"
#include "path_expand.h"
#include "simconnect_api.h"
#include "standin_fixture.h"

class LinkedCoreFixture : public StandInFixture {
 protected:
  void SetUp() override {
    StandInFixture::SetUp();
    core::instance = GetModuleHandleA(nullptr);
    core::logText = HostLogText;
    core::logFormat = HostLogFormat;
    core::coreStopping = false;  // as Init clears it: the last test's Deinit left it set
  }
  void TearDown() override {
    StopCore();
    StandInFixture::TearDown();
  }

  // The core folder and the configuration base ("KoltCore" in it), as Init sets them.
  static void UseCoreFolder(const std::string& path) {
    core::JoinInto(core::coreFolder, sizeof core::coreFolder, path.c_str(), "");
    core::JoinInto(core::configBase, sizeof core::configBase, path.c_str(), kConfigBaseName);
  }
  void UseCoreFolder() const { UseCoreFolder(folder.path()); }
  // SimConnect opened as Init opens it; Deinit closes it.
  static void OpenSimConnect() {
    ASSERT_EQ(SimConnect_Open(&core::simConnectHandle, "KoltCore", nullptr, 0, nullptr, 0), 0);
  }

  // Deinit; again at the end of the test, where it finds nothing left to stop.
  static void StopCore() {
    Deinit();
    core::logText = nullptr;
    core::logFormat = nullptr;
  }
};
