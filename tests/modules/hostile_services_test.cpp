// A module written from the services' contract alone calls all 47 services with hostile but
// plausible arguments from every context the core calls it in (hostile_module.c); the core,
// loaded as the host loads it, answers every case as promised, returns into no freed code,
// and starts nothing while it shuts down.
#include <gtest/gtest.h>

#include <string>

#include "api_dll.h"
#include "klcx_module.h"
#include "log_lines.h"
#include "standin_fixture.h"
#include "tcp_peer.h"

namespace {

constexpr uint16_t kHostilePortSlot = 0;
constexpr const char* kContexts[] = {
    "init",    "key listener", "window callback", "aircraft watcher", "aircraft override",
    "command", "dialog",       "deinit"};

int LinesStartingWith(const std::string& prefix) {
  int count = 0;
  for (const LogLine& line : HostLogLines()) count += line.text.rfind(prefix, 0) == 0;
  return count;
}

std::string WrongLines() {
  std::string text;
  for (const LogLine& line : HostLogLines())
    if (line.text.find("WRONG") != std::string::npos) text += line.text;
  return text;
}

class HostileModule : public LoadedCoreFixture {
 protected:
  void SetUp() override {
    LoadedCoreFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(Install("hostile_module.dll", "bin\\hostile_module.dll"));
    ASSERT_NO_FATAL_FAILURE(Install("hostile_self.dll", "bin\\hostile_self.dll"));
    ASSERT_NO_FATAL_FAILURE(Install("module_good.dll", "bin\\hostile_target.dll"));
    ASSERT_NO_FATAL_FAILURE(Install("KoltNET_AP.dll", "bin\\KoltNET_AP.dll"));
    CreateDirectoryA((folder.path() + "Q_AP").c_str(), nullptr);
    folder.Write("Q_AP\\hostile.q_ap", "bin\\hostile_module.dll");
    ApiConfigWriteInt("Net", "Port", TestPort(kHostilePortSlot),
                      (folder.path() + "KoltCore").c_str(), kConfigFlags);
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.lpszClassName = "HostileSimulator";
    RegisterClassA(&windowClass);
    window = CreateWindowA("HostileSimulator", "sim", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                           nullptr, nullptr, nullptr);
    SimCtl_SetMainWindow(window);
  }
  void TearDown() override {
    LoadedCoreFixture::TearDown();
    DestroyWindow(window);
  }
  void Key(WPARAM key) { SendMessageA(window, WM_KEYDOWN, key, 0); }
  // Runs a command of the hostile module as a script's module call would.
  static int32_t Command(uint32_t command) {
    const HMODULE module = GetModuleHandleA("hostile_module.dll");
    auto* descriptor = (ModuleDescriptor*)(void*)GetProcAddress(module, MAKEINTRESOURCEA(1));
    if (!descriptor || !descriptor->services) return -1;
    ModuleRecord record = {(KlcxAddr32)(uintptr_t)descriptor, 0, 1};
    return descriptor->services->CallModule(&record, command, 0, nullptr);
  }

  HWND window = nullptr;
};

TEST_F(HostileModule, EveryContextGetsThePromisedResults) {
  ASSERT_EQ(Init(), 0);
  SimCtl_RunFrame();  // the package loads the module: init
  ASSERT_EQ(LinesStartingWith("hostile: init: "), 1) << "the module did not load";
  Key(VK_F1);  // its window is on screen: the pick
  Key('H');
  Sim1Ctl_NewAircraft("Hostile");
  Sim1Ctl_SetReady(1);
  for (int frame = 0; frame < 3; ++frame) SimCtl_RunFrame();
  Sim1Ctl_CallMethod(1.5);
  EXPECT_EQ(Command(0), 0);  // the command and the dialog it opens

  // A module that unloads itself from its command, then from its key listener.
  EXPECT_EQ(Command(1), 0);
  Key('U');
  EXPECT_EQ(CountLogLines("hostile self: unloaded from its command\r\n"), 1);
  EXPECT_EQ(CountLogLines("hostile self: unloaded from its key listener\r\n"), 1);
  EXPECT_EQ(CountLogLines("hostile self: deinit\r\n"), 2);
  EXPECT_EQ(GetModuleHandleA("hostile_self.dll"), nullptr) << "freed once the calls returned";
  Key('U');  // its listener went with it

  core.Deinit();
  for (const char* context : kContexts) {
    SCOPED_TRACE(context);
    const std::string prefix = std::string("hostile: ") + context + ": ";
    ASSERT_EQ(LinesStartingWith(prefix), 1);
    EXPECT_EQ(LinesStartingWith(prefix) - LinesStartingWith(prefix + "0 cases"), 1);
    for (const LogLine& line : HostLogLines()) {
      if (line.text.rfind(prefix, 0) != 0) continue;
      EXPECT_NE(line.text.find(", 0 wrong"), std::string::npos) << line.text;
    }
  }
  EXPECT_EQ(WrongLines(), "");
  // While the core stops, the services that would start something say why they refuse.
  for (const char* service : {"SoundLoad", "CreateInterfaceWindow", "GetNetworkModule",
                              "AddKeyListeners", "ObjectRegister", "AircraftWatchAdd", "MenuAdd"}) {
    EXPECT_GE(CountLogLines(std::string(service) + ": refused, KoltCore is shutting down\r\n",
                            kLogFailure),
              1)
        << service;
  }
  // Asked in every context, refused in the log once: a module cannot flood it.
  EXPECT_EQ(CountLogLines("UnloadModule: the core's own module KoltNET stays loaded\r\n"), 1);
}

}  // namespace
