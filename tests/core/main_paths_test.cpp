// The core's main paths through KLCX_AP.dll as the host loader drives it, seen the way a module
// sees them: a test module is the built-in scenery module, and the test calls the services
// table the core handed to it.
#include <gtest/gtest.h>

#include <winsock2.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "api_dll.h"
#include "klcx_module.h"
#include "log_lines.h"
#include "message_pump.h"
#include "standin_fixture.h"
#include "tcp_peer.h"
#include "wav_builder.h"

namespace {

constexpr uint32_t kLastEvent = 64;          // above every frame event the core uses
constexpr char kSampleWindowLines[] = "\0";  // a title, no heading and no items
constexpr uint32_t kTopMenu = 0x1010;        // the simulator's menu that holds the core's
constexpr uint32_t kTopMenuCreateValue = 0x1008;

// What the trace of releases, the host log and two polled facts said, in order.
std::vector<std::string> journal;
size_t logLinesSeen = 0;
HWND polledWindow = nullptr;
LONG_PTR subclassedProc = 0;
bool simConnectClosedSeen = false;
bool windowProcRestoredSeen = false;
std::vector<std::pair<HMODULE, std::string>> moduleNames;

std::string HexAddress(const void* value) {
  char text[24];  // every hex digit of a pointer, as the loader logs addresses
  snprintf(text, sizeof text, "%0*llX", (int)sizeof(void*) * 2,
           (unsigned long long)(uintptr_t)value);
  return text;
}

// Facts that have no trace of their own are looked at before every traced release.
void Poll() {
  SimConnectCalls calls;
  SimConnectCtl_GetCalls(&calls);
  if (!simConnectClosedSeen && calls.closes > 0) {
    simConnectClosedSeen = true;
    journal.push_back("SimConnect closed");
  }
  if (!windowProcRestoredSeen && GetWindowLongPtrA(polledWindow, GWLP_WNDPROC) != subclassedProc) {
    windowProcRestoredSeen = true;
    journal.push_back("window procedure restored");
  }
  const std::vector<LogLine>& lines = HostLogLines();
  for (; logLinesSeen < lines.size(); ++logLinesSeen) {
    const std::string& text = lines[logLinesSeen].text;
    for (const auto& [module, name] : moduleNames)
      if (text == "Module unloaded from " + HexAddress(module) + "\r\n")
        journal.push_back(name + " unloaded");
    const size_t deinited = text.find(" de-inited\r\n");
    if (deinited != std::string::npos) journal.push_back(text.substr(0, deinited + 10));
  }
}

void Trace(const char* line) {
  Poll();
  journal.push_back(line);
}

std::vector<int> statusValues;  // KLCUsrMsgWNDSTATUS as a client window heard it
UINT statusMessage = 0;

LRESULT CALLBACK ClientProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == statusMessage && statusMessage != 0) {
    statusValues.push_back((int)(intptr_t)wParam);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

std::vector<std::string> heard;  // key listeners and watchers, "<name>:<value>"

uint32_t __stdcall ListenerA(uint32_t key, uint32_t) {
  heard.push_back("A:" + std::to_string(key));
  return 1;
}
uint32_t __stdcall ListenerB(uint32_t key, uint32_t) {
  heard.push_back("B:" + std::to_string(key));
  return 1;
}
uint32_t __stdcall ListenerC(uint32_t key, uint32_t) {
  heard.push_back("C:" + std::to_string(key));
  return 1;
}
void __stdcall Watcher(uint32_t code, KlcxWord) {
  heard.push_back("watch:" + std::to_string(code));
}
uint32_t __stdcall Override(void*, double) {
  heard.push_back("override");
  return 7;
}

class CoreMainPaths : public LoadedCoreFixture {
 protected:
  void SetUp() override {
    LoadedCoreFixture::SetUp();
    journal.clear();
    heard.clear();
    statusValues.clear();
    logLinesSeen = 0;
    simConnectClosedSeen = windowProcRestoredSeen = false;
    moduleNames.clear();

    mainWindow = CreateWindowA("STATIC", "simulator", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                               nullptr, nullptr, nullptr);
    ownProc = GetWindowLongPtrA(mainWindow, GWLP_WNDPROC);
    SimCtl_SetMainWindow(mainWindow);
    SimCtl_SetShellFolder(folder.path().c_str());
    ASSERT_NO_FATAL_FAILURE(Install("module_good.dll", "bin\\KoltPrxX_AP.dll"));
  }
  void TearDown() override {
    SimCtl_SetTrace(nullptr);
    SimCtl_FailArrayAppends(0);
    LoadedCoreFixture::TearDown();
    DestroyWindow(mainWindow);
    if (client) DestroyWindow(client);
  }

  // A package in Q_AP naming this file of the core folder.
  void Package(const std::string& name, const std::string& names) {
    CreateDirectoryA((folder.path() + "Q_AP").c_str(), nullptr);
    folder.Write("Q_AP\\" + name, names + "\r\n");
  }
  HMODULE Loaded(const std::string& file) const {
    return GetModuleHandleA((folder.path() + file).c_str());
  }

  // Init and the first frame; the services table as the built-in module received it.
  void Start() {
    ASSERT_EQ(core.Init({folder.path(), kStandInSimVersion, kSupportedSimBuild}), 0);
    SimCtl_RunFrame();
    const HMODULE builtIn = Loaded("bin\\KoltPrxX_AP.dll");
    ASSERT_NE(builtIn, nullptr);
    auto* descriptor = (ModuleDescriptor*)(void*)GetProcAddress(builtIn, MAKEINTRESOURCEA(1));
    ASSERT_NE(descriptor, nullptr);
    services = descriptor->services;
    ASSERT_NE(services, nullptr);
  }
  bool Subclassed() const { return GetWindowLongPtrA(mainWindow, GWLP_WNDPROC) != ownProc; }
  void Key(UINT message, uint32_t key) { SendMessageA(mainWindow, message, key, 0); }

  // A window of this test that says hello to the core's message window.
  void ClientSaysHello() {
    statusMessage = RegisterWindowMessageA("KLCUsrMsgWNDSTATUS");
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = ClientProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "KlcxMainPathsClient";
    RegisterClassA(&windowClass);
    client = CreateWindowA("KlcxMainPathsClient", "client", 0, 0, 0, 0, 0, nullptr, nullptr,
                           windowClass.hInstance, nullptr);
    HWND coreWindow = nullptr;
    for (HWND w = nullptr; (w = FindWindowExA(nullptr, w, "KoltCoreFSClass", nullptr));) {
      DWORD process = 0;
      GetWindowThreadProcessId(w, &process);
      if (process == GetCurrentProcessId()) coreWindow = w;
    }
    ASSERT_NE(coreWindow, nullptr);
    ASSERT_EQ(SendMessageA(coreWindow, RegisterWindowMessageA("KLCUsrMsgHELLO"), (WPARAM)client, 0),
              1);
    Pump();
    statusValues.clear();  // whatever came before
  }

  HWND mainWindow = nullptr;
  HWND client = nullptr;
  LONG_PTR ownProc = 0;
  const CoreServices* services = nullptr;
};

// Every part of the core in use, then Deinit: its steps in their order, and afterwards
// nothing of the core registered with the simulator or held in its memory.
TEST_F(CoreMainPaths, DeinitStopsEveryPartInOrderAndLeavesNothingBehind) {
  Install("KoltNET_AP.dll", "bin\\KoltNET_AP.dll");
  Install("module_good_older.dll", "package_module.dll");
  Package("module.q_ap", "package_module.dll");
  folder.Write("tone.wav", wav::Minimal());
  // The top menu belongs to the simulator; the stand-in's own view record is made once.
  ASSERT_EQ(ApiMenuCreateTop(0, kTopMenu, kTopMenuCreateValue, 0), 0);
  SimulatorMenuMade();
  SimCtl_RunFrame();
  const std::string menuBefore = MenuTree();
  const uint32_t blocksBefore = SimCtl_LiveBlocks();
  const uint32_t arraysBefore = SimCtl_LiveArrays();
  void* objectBlock = nullptr;  // scenery objects lie below 4 GB
  ASSERT_EQ(ApiMemAlloc(0, sizeof(SceneryObject), &objectBlock, 0), 0);
  Start();
  ASSERT_TRUE(Subclassed());
  Sim1Ctl_NewAircraft("Test aircraft");

  ASSERT_EQ(services->AddKeyListeners(ListenerA, ListenerB), 1u);
  ASSERT_NE(services->CreateInterfaceWindow(0, 0, "Window", kSampleWindowLines, 0, nullptr, 0),
            nullptr);
  ASSERT_NE(services->SoundLoadAt((folder.path() + "tone.wav").c_str(), 0, 0, 0, 100, 0, 0),
            nullptr);
  ASSERT_NE(services->MenuAdd(KLCX_MENU_CORE, "Module item", 0, 0), 0u);
  ASSERT_NE(services->MenuAdd(KLCX_MENU_TOP, "Top item", 0, 0), 0u);
  ASSERT_EQ(services->AircraftWatchAdd(Watcher, 0), KLCX_OK);
  ASSERT_EQ(services->AircraftOverrideAdd(Override), KLCX_OK);
  auto* object = (SceneryObject*)objectBlock;
  object->range = 1000;
  ASSERT_EQ(services->ObjectRegister(object, 0), 1u);
  SimCtl_RunFrame();
  heard.clear();

  moduleNames = {{Loaded("bin\\KoltNET_AP.dll"), "network module"},
                 {Loaded("package_module.dll"), "package module"},
                 {Loaded("bin\\KoltPrxX_AP.dll"), "built-in module"}};
  for (const auto& [module, name] : moduleNames) ASSERT_NE(module, nullptr) << name;
  polledWindow = mainWindow;
  subclassedProc = GetWindowLongPtrA(mainWindow, GWLP_WNDPROC);
  logLinesSeen = HostLogLines().size();
  SimCtl_SetTrace(Trace);
  core.Deinit();
  SimCtl_SetTrace(nullptr);
  Poll();

  // The two listener lists go between SimConnect and the window procedure.
  const std::string listenerList = "array " + std::to_string(sizeof(KeyListener));
  const std::vector<std::string> opening(journal.begin(),
                                         journal.begin() + std::min<size_t>(4, journal.size()));
  EXPECT_EQ(opening, (std::vector<std::string>{"SimConnect closed", listenerList, listenerList,
                                               "window procedure restored"}));
  // The rest, with array releases left out and the menu's removals as one step.
  std::vector<std::string> steps;
  for (const std::string& entry : journal) {
    if (entry.rfind("array ", 0) == 0) continue;
    if (entry.rfind("menu item ", 0) == 0) {
      if (steps.empty() || steps.back() != "menu") steps.push_back("menu");
      continue;
    }
    steps.push_back(entry);
  }
  EXPECT_EQ(steps, (std::vector<std::string>{
                       "SimConnect closed", "window procedure restored", "callback 3",
                       "UI system de-inited",  // interface windows, dialogs
                       "callback 5",           // sound update pass
                       "network module unloaded", "menu", "Menu system de-inited",
                       "package module unloaded", "built-in module unloaded",
                       "callback 1",                                // aircraft watch
                       "callback 13", "callback 12", "callback 17"  // scenery objects
                   }));

  EXPECT_EQ(SimCtl_CallbackTotal(), 0u);
  EXPECT_EQ(SimCtl_LiveArrays(), arraysBefore);
  EXPECT_EQ(SimCtl_LiveBlocks(), blocksBefore + 1) << "only the test's own object block";
  EXPECT_EQ(SimCtl_UnknownFrees(), 0u);
  EXPECT_EQ(MenuTree(), menuBefore);
  EXPECT_EQ(GetWindowLongPtrA(mainWindow, GWLP_WNDPROC), ownProc);
  EXPECT_EQ(Sim1Ctl_CallMethod(1.0), kSim1MethodResult) << "the aircraft's own method is back";
  EXPECT_TRUE(heard.empty()) << heard.front();
  for (const char* file : {"bin\\KoltNET_AP.dll", "package_module.dll", "bin\\KoltPrxX_AP.dll"})
    EXPECT_EQ(Loaded(file), nullptr) << file;
  ApiMemFree(&objectBlock);
}

// A client of the message window hears the status of the interface windows exactly: the
// item count of the window on screen, -1 when none is on screen, -2 when none exists.
TEST_F(CoreMainPaths, ClientsHearTheWindowStatusOnCreateShowHideAndDestroy) {
  Install("KoltNET_AP.dll", "bin\\KoltNET_AP.dll");
  Start();
  ClientSaysHello();
  InterfaceWindowHandle window =
      services->CreateInterfaceWindow(0, 0, "Window", kSampleWindowLines, 0, nullptr, 0);
  ASSERT_NE(window, nullptr);
  Pump();
  EXPECT_EQ(statusValues, (std::vector<int>{0, 0})) << "shown, then created";
  statusValues.clear();
  services->ShowInterfaceWindow(window, 1);
  Pump();
  EXPECT_EQ(statusValues, (std::vector<int>{-1}));
  statusValues.clear();
  services->ShowInterfaceWindow(window, 0);
  Pump();
  EXPECT_EQ(statusValues, (std::vector<int>{0}));
  statusValues.clear();
  services->DestroyInterfaceWindow(window);
  SimCtl_FireEvent(kFrameEventInterfaceWindows, kFrameEventInterfaceWindows, 0);
  Pump();
  EXPECT_EQ(statusValues, (std::vector<int>{-2}));
}

TEST_F(CoreMainPaths, RemovingAPairWhoseDownListenerIsUnknownKeepsItsUpListener) {
  Start();
  ASSERT_TRUE(Subclassed());
  ASSERT_EQ(services->AddKeyListeners(ListenerA, ListenerB), 1u);
  EXPECT_EQ(services->RemoveKeyListeners(ListenerC, ListenerB), 1u);
  Key(WM_KEYDOWN, 'K');
  Key(WM_KEYUP, 'K');
  EXPECT_EQ(heard, (std::vector<std::string>{"A:75", "B:75"}));

  heard.clear();
  EXPECT_EQ(services->RemoveKeyListeners(ListenerA, ListenerB), 1u);
  Key(WM_KEYDOWN, 'K');
  Key(WM_KEYUP, 'K');
  EXPECT_TRUE(heard.empty());
}

// Every list service of a module, with the simulator's arrays unable to grow: each reports it
// and leaves nothing half registered.
TEST_F(CoreMainPaths, ListsThatCannotGrowRefuseAndLeaveNothingRegistered) {
  Start();
  Sim1Ctl_NewAircraft("Test aircraft");
  const std::string menuBefore = MenuTree();
  const uint32_t callbacksBefore = SimCtl_CallbackTotal();
  const uint32_t blocksBefore = SimCtl_LiveBlocks();
  void* objectBlock = nullptr;
  ASSERT_EQ(ApiMemAlloc(0, sizeof(SceneryObject), &objectBlock, 0), 0);
  SimCtl_FailArrayAppends(1);

  EXPECT_EQ(services->AddKeyListeners(ListenerA, ListenerB), 0u);
  EXPECT_EQ(services->MenuAdd(KLCX_MENU_TOP, "Top item", 0, 0), 0u);
  EXPECT_EQ(services->MenuAdd(KLCX_MENU_CORE, "Core item", 0, 0), 0u);
  EXPECT_EQ(services->CreateInterfaceWindow(0, 0, "Window", kSampleWindowLines, 0, nullptr, 0),
            nullptr);
  const uint8_t program[] = {0, 0, 0, 0};
  EXPECT_EQ(services->ScriptStart(program), 0u);
  EXPECT_EQ(services->ObjectRegister((SceneryObject*)objectBlock, 0), 0u);
  EXPECT_EQ(services->AircraftWatchAdd(Watcher, 0), KLCX_LIST_FULL);
  EXPECT_EQ(services->AircraftOverrideAdd(Override), KLCX_LIST_FULL);

  EXPECT_EQ(MenuTree(), menuBefore) << "no item the core keeps no record of";
  EXPECT_EQ(SimCtl_CallbackTotal(), callbacksBefore);
  EXPECT_EQ(SimCtl_LiveBlocks(), blocksBefore + 1) << "only the test's own object block";
  EXPECT_EQ(WindowCtl_Count(), 0u);
  Key(WM_KEYDOWN, 'K');
  Key(WM_KEYUP, 'K');
  SimCtl_RunFrame();
  EXPECT_EQ(Sim1Ctl_CallMethod(1.0), kSim1MethodResult);
  EXPECT_TRUE(heard.empty()) << heard.front();
  SimCtl_FailArrayAppends(0);
  ApiMemFree(&objectBlock);
}

// The package scan with lists that cannot grow: a module is unloaded again and the scan goes
// on to subclass the window; a script image stops the start-up before the subclass.
TEST_F(CoreMainPaths, PackageScanWithListsThatCannotGrow) {
  struct Case {
    const char* names;
    bool subclassed;
  };
  const Case cases[] = {{"package_module.dll", true}, {"Sample\\sample.QTZ", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names);
    // A fresh core for each case: its first-frame start runs once per load.
    core.Unload();
    SimCtl_Reset();
    SimCtl_SetMainWindow(mainWindow);
    ASSERT_TRUE(core.Load(ProgramFolder())) << core.error();
    Install("module_good_older.dll", "package_module.dll");
    CreateDirectoryA((folder.path() + "Sample").c_str(), nullptr);
    ASSERT_TRUE(
        CopyFileA(KLCX_SAMPLE_IMAGE, (folder.path() + "Sample\\sample.QTZ").c_str(), FALSE));
    Package("only.q_ap", c.names);
    ASSERT_EQ(core.Init({folder.path(), kStandInSimVersion, kSupportedSimBuild}), 0);
    SimCtl_FailArrayAppends(1);
    SimCtl_RunFrame();
    SimCtl_FailArrayAppends(0);
    EXPECT_EQ(Subclassed(), c.subclassed);
    EXPECT_EQ(Loaded("package_module.dll"), nullptr);
    EXPECT_EQ(SimCtl_CallbackCount(kFrameEventTick), 0u) << "the start-up still unregistered";
    core.Deinit();
    EXPECT_EQ(GetWindowLongPtrA(mainWindow, GWLP_WNDPROC), ownProc);
  }
}

// The host may stop the core and start it again without unloading the DLL. The second run
// behaves as the first: its menu items once, its frame callbacks once, key listeners heard
// once, the network module listening again, sounds playable, scripts scheduled.
TEST_F(CoreMainPaths, ACoreStartedAgainAfterDeinitBehavesLikeAFreshOne) {
  Install("KoltNET_AP.dll", "bin\\KoltNET_AP.dll");
  CreateDirectoryA((folder.path() + "Sample").c_str(), nullptr);
  ASSERT_TRUE(CopyFileA(KLCX_SAMPLE_IMAGE, (folder.path() + "Sample\\sample.QTZ").c_str(), FALSE));
  Install("sample_module.dll", "Sample\\sample_module.dll");
  Package("sample.q_ap", "Sample\\sample.QTZ");
  folder.Write("tone.wav", wav::Minimal());
  const uint16_t port = TestPort(kMainPathsPortSlot);
  const std::string config = folder.path() + "KoltCore";
  ApiConfigWriteInt("Net", "StartTCP", 1, config.c_str(), kConfigFlags);
  ApiConfigWriteInt("Net", "Port", port, config.c_str(), kConfigFlags);

  std::string firstMenu;
  std::vector<uint32_t> firstCallbacks;
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    HostLogClear();
    heard.clear();
    folder.Write("Sample\\ticker.CFG", "");
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(Subclassed());
    EXPECT_EQ(CountLogLines("DeferredInit entered\r\n"), 1);

    const std::string menu = MenuTree();
    std::vector<uint32_t> callbacks;
    for (uint32_t event = 0; event <= kLastEvent; ++event)
      callbacks.push_back(SimCtl_CallbackCount(event));
    if (run == 1) {
      firstMenu = menu;
      firstCallbacks = callbacks;
    }
    EXPECT_EQ(menu, firstMenu);
    EXPECT_EQ(callbacks, firstCallbacks);

    ASSERT_EQ(services->AddKeyListeners(ListenerA, ListenerB), 1u);
    Key(WM_KEYDOWN, 'K');
    Key(WM_KEYUP, 'K');
    EXPECT_EQ(heard, (std::vector<std::string>{"A:75", "B:75"}));

    EXPECT_EQ(Peer(port).Line(), "HELLO KoltNET 1");

    const SoundHandle sound =
        services->SoundLoadAt((folder.path() + "tone.wav").c_str(), 0, 0, 0, 100, 0, 0);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(services->SoundPlay(sound, 0), 0);

    const uint32_t ticker = SimCtl_MenuFind("Start the ticker");
    ASSERT_NE(ticker, 0u);
    ASSERT_EQ(SimCtl_MenuChoose(ticker), 1);
    // Three ticks two WAITs apart: a WAIT counts 6 scheduler steps, one step a frame here.
    constexpr int kTickerFrames = 2 * 10 * 6 + 10;
    for (int frame = 0; frame < kTickerFrames; ++frame) SimCtl_RunFrame();
    EXPECT_NE(folder.Read("Sample\\ticker.CFG").find("Ticks=3"), std::string::npos)
        << folder.Read("Sample\\ticker.CFG");

    core.Deinit();
    EXPECT_EQ(SimCtl_CallbackTotal(), 0u);
    EXPECT_EQ(SimCtl_LiveArrays(), 0u);
    EXPECT_EQ(GetWindowLongPtrA(mainWindow, GWLP_WNDPROC), ownProc);
  }
}

}  // namespace
