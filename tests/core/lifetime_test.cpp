// The core's DLL freed by the host while the simulator can still call into it: a message
// window left by a failed Init, menu items and a window procedure left after Deinit. Each
// test runs in its own process, since a core that stays loaded keeps its state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "klcx_network.h"
#include "log_lines.h"
#include "standin_fixture.h"

namespace {

class CoreLifetime : public LoadedCoreFixture {
 protected:
  void SetUp() override {
    LoadedCoreFixture::SetUp();
    for (const char* sub : {"bin", "Q_AP", "images"})
      CreateDirectoryA((folder.path() + sub).c_str(), nullptr);
  }
};

int LinesWith(const std::string& text) {
  int count = 0;
  for (const LogLine& line : HostLogLines()) count += line.text.find(text) != std::string::npos;
  return count;
}

HWND OwnCoreWindow() {
  for (HWND window = nullptr; (window = FindWindowExA(nullptr, window, KLCX_CORE_WINDOW_CLASS,
                                                      KLCX_CORE_WINDOW_TITLE)) != nullptr;) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId()) return window;
  }
  return nullptr;
}

TEST_F(CoreLifetime, MessageWindowOfAFailedInitStillAnswersAfterTheHostFreesTheCore) {
  Install("KoltNET_AP.dll", "bin\\KoltNET_AP.dll");
  SimConnectCtl_FailOpen(1);
  ASSERT_EQ(Init(), -1);
  const HWND coreWindow = OwnCoreWindow();
  ASSERT_NE(coreWindow, nullptr);

  core.Unload();  // no Deinit: the host need not call it after a failed Init
  ASSERT_TRUE(CoreMapped());
  const HWND client =
      CreateWindowA("STATIC", "client", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  EXPECT_EQ(SendMessageA(coreWindow, RegisterWindowMessageA(KLCX_MSG_HELLO), (WPARAM)client, 0), 1);
  EXPECT_EQ(SendMessageA(coreWindow, RegisterWindowMessageA(KLCX_MSG_WNDSTATUSGET), (WPARAM)client,
                         0),
            1);
  EXPECT_EQ(SendMessageA(coreWindow, RegisterWindowMessageA(KLCX_MSG_WNDSEL), KLCX_WNDSEL_CYCLE, 0),
            1);
  char command[] = "CYCLE";
  COPYDATASTRUCT record = {KLCX_COPYDATA_TAG, sizeof command - 1, command};
  EXPECT_EQ(SendMessageA(coreWindow, WM_COPYDATA, 0, (LPARAM)&record), 1) << "the module ran it";
  DestroyWindow(client);
}

// Deinit takes the items it added out of the simulator's menu, so nothing there can call the
// core once it is gone, and the host can unload it.
TEST_F(CoreLifetime, MenuItemsGoWithDeinitSoTheCoreCanUnload) {
  Install("qtz-lifetime\\top_menu.QTZ", "images\\top_menu.QTZ");
  folder.Write("Q_AP\\top_menu.q_ap", "images\\top_menu.QTZ");
  ASSERT_EQ(Init(), 0);
  SimCtl_RunFrame();
  const uint32_t item = SimCtl_MenuFind("Top item");
  const uint32_t child = SimCtl_MenuFind("Top child");
  ASSERT_NE(item, 0u);
  ASSERT_NE(child, 0u);
  core.Deinit();
  EXPECT_EQ(SimCtl_MenuFind("Top item"), 0u);
  EXPECT_EQ(SimCtl_MenuFind("Top child"), 0u);
  EXPECT_EQ(SimCtl_MenuChoose(item), 0) << "no such item any more";
  core.Unload();
  EXPECT_FALSE(CoreMapped());
}

// The simulator's own procedure, and a component that subclasses the window after the core.
std::vector<UINT> simulatorSaw;
WNDPROC beneathOther = nullptr;

LRESULT CALLBACK SimulatorProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN)
    simulatorSaw.push_back((UINT)wParam);
  return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT CALLBACK OtherSubclass(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return CallWindowProcA(beneathOther, window, message, wParam, lParam);
}

TEST_F(CoreLifetime, ASubclassOnTopKeepsTheCoresProcedureWorkingAfterUnload) {
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = SimulatorProc;
  windowClass.lpszClassName = "LifetimeSimulator";
  ASSERT_NE(RegisterClassA(&windowClass), 0);
  const HWND window = CreateWindowA("LifetimeSimulator", "sim", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                    nullptr, nullptr, nullptr, nullptr);
  SimCtl_SetMainWindow(window);
  ASSERT_EQ(Init(), 0);
  SimCtl_RunFrame();
  ASSERT_NE(GetWindowLongPtrA(window, GWLP_WNDPROC), (LONG_PTR)SimulatorProc) << "subclassed";
  beneathOther = (WNDPROC)SetWindowLongPtrA(window, GWLP_WNDPROC, (LONG_PTR)OtherSubclass);
  core.Deinit();
  EXPECT_EQ(CountLogLines("KoltCore stays loaded: its window procedure remains in the main "
                          "window's chain\r\n"),
            1);
  core.Unload();
  ASSERT_TRUE(CoreMapped());

  // F1, the default cycle key's letter, the key-assignments signal, a key-up and F10.
  SendMessageA(window, WM_KEYDOWN, VK_F1, 0);
  SendMessageA(window, WM_KEYDOWN, 'W', 0);
  SendMessageA(window, WM_KEYDOWN, 0, 0);
  SendMessageA(window, WM_KEYUP, 'W', 0);
  SendMessageA(window, WM_SYSKEYDOWN, VK_F10, 0);
  EXPECT_EQ(simulatorSaw, (std::vector<UINT>{VK_F1, 'W', 0, 'W', VK_F10}));
  DestroyWindow(window);
}

// The host's window closes before the host stops the core, as simhost's does: a destroyed
// window keeps no chain, and the core unloads.
TEST_F(CoreLifetime, AMainWindowDestroyedBeforeDeinitKeepsNothingLoaded) {
  const HWND window = CreateWindowA("STATIC", "sim", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                    nullptr, nullptr, nullptr);
  SimCtl_SetMainWindow(window);
  ASSERT_EQ(Init(), 0);
  SimCtl_RunFrame();
  ASSERT_NE(GetWindowLongPtrA(window, GWLP_WNDPROC), 0) << "subclassed";
  DestroyWindow(window);
  core.Deinit();
  EXPECT_EQ(LinesWith("stays loaded"), 0);
  core.Unload();
  EXPECT_FALSE(CoreMapped());
}

TEST_F(CoreLifetime, WithNothingLeftBehindTheHostUnloadsTheCore) {
  Install("KoltNET_AP.dll", "bin\\KoltNET_AP.dll");
  SimConnectCtl_FailOpen(1);
  ASSERT_EQ(Init(), -1);  // the message window stays until Deinit
  core.Deinit();
  core.Unload();
  EXPECT_FALSE(CoreMapped());

  SimConnectCtl_FailOpen(0);
  ASSERT_TRUE(core.Load(ProgramFolder())) << core.error();
  ASSERT_EQ(Init(), 0);
  SimCtl_RunFrame();
  core.Deinit();
  core.Unload();
  EXPECT_FALSE(CoreMapped());
}

}  // namespace
