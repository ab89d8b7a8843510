// KLCX_AP.dll driven through its ordinal exports, as the simulator's host loader drives it.
#include <gtest/gtest.h>

#include <stdio.h>

#include <string>

#include "api_dll.h"
#include "log_lines.h"
#include "simconnect_control.h"
#include "standin_fixture.h"

namespace {

class CoreLifecycle : public LoadedCoreFixture {
 protected:
  SimConnectCalls SimConnect() const {
    SimConnectCalls calls;
    SimConnectCtl_GetCalls(&calls);
    return calls;
  }
};

TEST_F(CoreLifecycle, InitOpensSimConnectAndWaitsForTheFirstFrame) {
  EXPECT_EQ(Init(), 0);
  ASSERT_FALSE(HostLogLines().empty());
  EXPECT_EQ(HostLogLines().front().text, "KLCX Init entered\r\n");
  EXPECT_EQ(HostLogLines().front().level, 4u);
  const SimConnectCalls calls = SimConnect();
  EXPECT_EQ(calls.opens, 1u);
  EXPECT_STREQ(calls.clientName, "KoltCore");
  EXPECT_EQ(calls.dispatches, 1u);
  // The tick callback is registered but has not run yet: DeferredInit writes no log line until a
  // frame fires it.
  EXPECT_EQ(SimCtl_CallbackCount(kFrameEventTick), 1u);
  EXPECT_EQ(CountLogLines("DeferredInit entered\r\n", 4), 0);
}

TEST_F(CoreLifecycle, OtherSimulatorBuildsAreRefused) {
  // Each of these builds differs from the supported one. Zero is included, so a missing build
  // number is refused too.
  for (uint32_t build : {0xF0200000u, 0xF0C50001u, 0u}) {
    SCOPED_TRACE(build);
    HostLogClear();
    EXPECT_EQ(Init(build), -1);
    EXPECT_GT(CountLogLines("NON-COMPATIBLE FS X VERSION: KoltCore stopped.\r\n", 1), 0);
  }
  // The refusal comes before SimConnect is opened or the tick callback is registered, so neither
  // count moved across all three attempts.
  EXPECT_EQ(SimConnect().opens, 0u);
  EXPECT_EQ(SimCtl_CallbackCount(kFrameEventTick), 0u);
}

TEST_F(CoreLifecycle, SimConnectFailureStopsInit) {
  SimConnectCtl_FailOpen(1);
  EXPECT_EQ(Init(), -1);
  EXPECT_GT(CountLogLines("FAILED SimConnect Open()\r\n", 1), 0);
  EXPECT_EQ(SimCtl_CallbackCount(kFrameEventTick), 0u);
  // Deinit after a failed Init must still return cleanly. The open failed, so there is no handle
  // to close.
  core.Deinit();
  EXPECT_EQ(SimConnect().closes, 0u) << "nothing was open";
}

TEST_F(CoreLifecycle, CoreFolderThatDoesNotFitIsRefused) {
  // 264 bytes hold the folder, "KoltCore" and the terminator.
  const std::string fits = "C:\\" + std::string(264 - 3 - 8 - 2, 'f') + "\\";
  // fits is 3 + 251 + 1 = 255 characters, which is 263 with KoltCore and 264 with the terminator.
  // tooLong has one more f, so it would need 265.
  const std::string tooLong = "C:\\" + std::string(264 - 3 - 8 - 1, 'f') + "\\";
  EXPECT_EQ(core.Init({tooLong, 0, kSupportedSimBuild}), -1);
  ASSERT_FALSE(HostLogLines().empty());
  // The refusal's last log line is at level 1, the level the failure lines in the other tests are
  // counted at.
  EXPECT_EQ(HostLogLines().back().level, 1u);
  EXPECT_EQ(SimConnect().opens, 0u);

  // The refused call left nothing behind that blocks a later Init with a folder that fits.
  EXPECT_EQ(core.Init({fits, 0, kSupportedSimBuild}), 0);
}

TEST_F(CoreLifecycle, FirstFrameRunsTheDeferredStartOnce) {
  ASSERT_EQ(Init(), 0);
  SimCtl_RunFrame();
  EXPECT_GT(CountLogLines("DeferredInit entered\r\n", 4), 0);
  EXPECT_EQ(SimCtl_CallbackCount(kFrameEventTick), 0u) << "unregistered itself";
  // The second frame finds no callback registered, so the log still holds exactly one entry line.
  SimCtl_RunFrame();
  EXPECT_EQ(CountLogLines("DeferredInit entered\r\n"), 1);

  // First start: the core's key record is written with its defaults.
  const std::string config = folder.Read("KoltCore.CFG");
  EXPECT_NE(config.find("[Keys]"), std::string::npos) << config;
  EXPECT_NE(config.find("Tarvenn CORE=" + folder.path() + "KoltCoreX.dll"), std::string::npos)
      << config;
  EXPECT_NE(config.find("[Tarvenn CORE]"), std::string::npos) << config;
  EXPECT_NE(config.find("Code0=855"), std::string::npos) << config;
  EXPECT_NE(config.find("Name0=Cycle transp. interf. windows"), std::string::npos) << config;
  EXPECT_EQ(SimCtl_BadConfigFlags(), 0u);
}

TEST_F(CoreLifecycle, DeinitClosesSimConnectOnce) {
  ASSERT_EQ(Init(), 0);
  SimCtl_RunFrame();
  core.Deinit();
  EXPECT_GT(CountLogLines("KLCX Deinit entered\r\n", 4), 0);
  EXPECT_EQ(SimConnect().closes, 1u);
  EXPECT_EQ(SimConnect().openHandles, 0u);
  // SimConnect's close count staying at 1 shows the handle was cleared by the first Deinit.
  core.Deinit();  // a second call finds nothing left to stop
  EXPECT_EQ(SimConnect().closes, 1u);
}

TEST_F(CoreLifecycle, BuiltInSceneryModuleRunsFromFirstFrameToDeinit) {
  const std::string module = folder.path() + "bin\\KoltPrxX_AP.dll";
  ASSERT_NO_FATAL_FAILURE(Install("KoltPrxX_AP.dll", "bin\\KoltPrxX_AP.dll"));
  ASSERT_EQ(Init(), 0);
  SimCtl_RunFrame();
  const HMODULE loaded = GetModuleHandleA(module.c_str());
  ASSERT_NE(loaded, nullptr);
  // The width is twice the pointer size, so on a 64-bit build 0x7FF812340000 prints as
  // 00007FF812340000. That is 16 digits, which with the NUL fits in 24 bytes.
  char handle[24];  // every hex digit of a pointer
  snprintf(handle, sizeof handle, "%0*llX", (int)sizeof(void*) * 2,
           (unsigned long long)(uintptr_t)loaded);
  const std::string loadedLine = std::string("Module loaded at ") + handle + ": " + module + "\r\n";
  EXPECT_GT(CountLogLines(loadedLine, 4), 0);
  EXPECT_GT(CountLogLines("Tarvenn Scenaris: started with core 10.14\r\n", 4), 0);

  core.Deinit();
  EXPECT_GT(CountLogLines("Tarvenn Scenaris: stopped\r\n", 4), 0);
  // The unload line must carry the same zero-padded handle text as the load line.
  EXPECT_GT(CountLogLines(std::string("Module unloaded from ") + handle + "\r\n", 4), 0);
  EXPECT_EQ(GetModuleHandleA(module.c_str()), nullptr);
}

// The core window of this process (tests of other processes may have theirs).
bool OwnCoreWindowExists() {
  // Each search starts after the previous match, so every window of that class and title is
  // visited until one belongs to this process.
  for (HWND window = nullptr;
       (window = FindWindowExA(nullptr, window, "KoltCoreFSClass", "KoltCoreFS")) != nullptr;) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId()) return true;
  }
  return false;
}

// Only the network module is installed here, and SimConnect is made to fail. The message window
// still appears at Init, and only Deinit takes it away.
TEST_F(CoreLifecycle, MessageWindowFromInitEvenWithoutSimConnectUntilDeinit) {
  ASSERT_NO_FATAL_FAILURE(Install("KoltNET_AP.dll", "bin\\KoltNET_AP.dll"));
  SimConnectCtl_FailOpen(1);
  EXPECT_EQ(Init(), -1);
  EXPECT_TRUE(OwnCoreWindowExists());
  core.Deinit();
  EXPECT_FALSE(OwnCoreWindowExists());
  EXPECT_GT(CountLogLines("UI system de-inited\r\n", 4), 0);
}

TEST_F(CoreLifecycle, MissingSceneryModuleOnlyLosesThatStep) {
  ASSERT_EQ(Init(), 0);
  SimCtl_RunFrame();
  const std::string failedLine = "Module FAILED to load with error 126: " + folder.path() +
                                 "bin\\KoltPrxX_AP.dll\r\n";
  EXPECT_GT(CountLogLines(failedLine, 1), 0);
  EXPECT_EQ(SimCtl_CallbackCount(kFrameEventTick), 0u) << "the start-up went on to its end";
  core.Deinit();
  // rfind with position 0 matches only lines that begin with the text.
  for (const LogLine& line : HostLogLines())
    EXPECT_EQ(line.text.rfind("Module unloaded", 0), std::string::npos) << "nothing to unload";
}

TEST_F(CoreLifecycle, TheMainWindowIsSubclassedFromTheFirstFrameToDeinit) {
  HWND window = CreateWindowA("STATIC", "sim", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                              nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  // The window's own procedure is recorded so the test can tell when the core's subclass is in
  // place and when it is removed.
  const LONG_PTR own = GetWindowLongPtrA(window, GWLP_WNDPROC);
  SimCtl_SetMainWindow(window);
  ASSERT_EQ(Init(), 0);
  EXPECT_EQ(GetWindowLongPtrA(window, GWLP_WNDPROC), own) << "not before the first frame";
  SimCtl_RunFrame();
  EXPECT_NE(GetWindowLongPtrA(window, GWLP_WNDPROC), own);
  core.Deinit();
  EXPECT_EQ(GetWindowLongPtrA(window, GWLP_WNDPROC), own);
  DestroyWindow(window);
}

TEST_F(CoreLifecycle, WithoutItsMenuTheCoreStaysPassive) {
  HWND window = CreateWindowA("STATIC", "sim", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                              nullptr, nullptr, nullptr);
  const LONG_PTR own = GetWindowLongPtrA(window, GWLP_WNDPROC);
  SimCtl_SetMainWindow(window);
  ASSERT_EQ(Init(), 0);
  // The failure is armed after Init and before the first frame, because the menus are created
  // during DeferredInit.
  SimCtl_MenuFailCreation(1);
  SimCtl_RunFrame();
  const int menuFailures = CountLogLines("Top menu creation failed\r\n", 1) +
                           CountLogLines("Kolt menu creation failed\r\n", 1);
  EXPECT_GT(menuFailures, 0);
  EXPECT_FALSE(folder.Exists("KoltCore.CFG")) << "no settings record read or written";
  EXPECT_EQ(GetWindowLongPtrA(window, GWLP_WNDPROC), own) << "not subclassed";
  // Even a start-up that stops at the menu still removes its tick callback.
  EXPECT_EQ(SimCtl_CallbackCount(kFrameEventTick), 0u) << "DeferredInit still unregisters";
  core.Deinit();
  DestroyWindow(window);
}

TEST_F(CoreLifecycle, DeinitBeforeAnyFrameLeavesNoCallbackBehind) {
  ASSERT_EQ(Init(), 0);
  core.Deinit();
  // With no frame run, Deinit must still close SimConnect and drop the tick callback registered by
  // Init.
  EXPECT_EQ(SimConnect().openHandles, 0u);
  // The DLL may be unloaded next; the simulator must not call into it any more.
  EXPECT_EQ(SimCtl_CallbackCount(kFrameEventTick), 0u);
  EXPECT_FALSE(folder.Exists("KoltCore.CFG"));
}

}  // namespace
