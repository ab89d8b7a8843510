// Real key messages through the core's subclass of a real main window, with the modifier keys
// held in the thread's keyboard state, the way GetKeyState reads it.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "allocation_counter.h"
#include "core_values.h"
#include "interface_windows.h"
#include "key_listeners.h"
#include "linked_core_fixture.h"
#include "main_window.h"
#include "settings_record.h"
#include "sound_update.h"

namespace {

std::vector<std::string> events;  // who saw which key, in order

LRESULT CALLBACK SimulatorProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN) {
    events.push_back(std::string("sim:") + std::to_string(message) + std::string(":") +
                     std::to_string(wParam));
    return 0;  // no menu loop for F10 here
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

uint32_t __stdcall DownA(uint32_t key, uint32_t modifiers) {
  events.push_back(std::string("downA:") + std::to_string(key) + "/" + std::to_string(modifiers));
  return 1;
}
uint32_t __stdcall DownB(uint32_t key, uint32_t) {  // consumes 'C'
  events.push_back(std::string("downB:") + std::to_string(key));
  return key == 'C' ? 0 : 1;
}
uint32_t __stdcall UpA(uint32_t key, uint32_t) {
  events.push_back(std::string("upA:") + std::to_string(key));
  return 1;
}
// Removes itself and DownB, and adds DownA, while a key is dispatched.
uint32_t __stdcall Rearranges(uint32_t key, uint32_t) {
  events.push_back(std::string("rearranges:") + std::to_string(key));
  core::RemoveKeyListeners(Rearranges, nullptr);
  core::RemoveKeyListeners(DownB, nullptr);
  core::AddKeyListeners(DownA, nullptr);
  return 1;
}

int32_t __stdcall AcceptsItem4(InterfaceWindowHandle, int32_t code, KlcxWord) {
  if (code >= 0) events.push_back(std::string("window:") + std::to_string(code));
  return code == 4 ? 0 : 1;
}

// More listeners than the 64 a key's dispatch copies on its stack (kSnapshotCapacity in
// key_listeners.cpp): a list this long needs the copy's heap part.
constexpr size_t kManyListeners = 70;

// Listeners that only count, in order: a key's dispatch then allocates nothing of its own.
uint32_t counted[kManyListeners];  // the order in which each was called, 0 for not called
uint32_t countedOrder = 0;
template <size_t N>
uint32_t __stdcall Counting(uint32_t, uint32_t) {
  counted[N] = ++countedOrder;
  return 1;
}
template <size_t... N>
constexpr std::array<KeyListener, sizeof...(N)> CountingListeners(std::index_sequence<N...>) {
  return {Counting<N>...};
}

WNDPROC otherSaved = nullptr;
LRESULT CALLBACK OtherSubclass(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN) events.push_back(std::string("other:") + std::to_string(wParam));
  return CallWindowProcA(otherSaved, window, message, wParam, lParam);
}

class MainWindow : public LinkedCoreFixture {
 protected:
  void SetUp() override {
    LinkedCoreFixture::SetUp();
    events.clear();
    UseCoreFolder();
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = SimulatorProc;
    windowClass.hInstance = core::instance;
    windowClass.lpszClassName = "MainWindowTest";
    RegisterClassA(&windowClass);
    core::mainWindow = CreateWindowA("MainWindowTest", "sim", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                                     nullptr, nullptr, core::instance, nullptr);
    ASSERT_NE(core::mainWindow, nullptr);
    ASSERT_TRUE(core::InstallMainWindowProc());
  }
  // Deinit gives the window its procedure back before it goes.
  void TearDown() override {
    const HWND window = core::mainWindow;
    LinkedCoreFixture::TearDown();
    DestroyWindow(window);
    Hold(0);
  }

  // Shift and Ctrl as the keyboard state holds them: bit 0 Shift, bit 1 Ctrl.
  static void Hold(uint32_t modifiers) {
    BYTE state[256] = {};
    GetKeyboardState(state);
    state[VK_SHIFT] = (modifiers & 1) ? 0x80 : 0;
    state[VK_CONTROL] = (modifiers & 2) ? 0x80 : 0;
    SetKeyboardState(state);
  }
  static void Send(UINT message, WPARAM key, uint32_t modifiers = 0) {
    Hold(modifiers);
    SendMessageA(core::mainWindow, message, key, 0);
  }
  static std::string Sim(UINT message, WPARAM key) {
    return std::string("sim:") + std::to_string(message) + std::string(":") + std::to_string(key);
  }
};

TEST_F(MainWindow, KeysGoToListenersInOrderUntilOneConsumes) {
  ASSERT_EQ(core::AddKeyListeners(DownA, UpA), 1u);
  ASSERT_EQ(core::AddKeyListeners(DownB, nullptr), 1u);
  Send(WM_KEYDOWN, VK_SHIFT, 1);
  Send(WM_KEYUP, VK_CONTROL, 2);
  EXPECT_EQ(events,
            (std::vector<std::string>{Sim(WM_KEYDOWN, VK_SHIFT), Sim(WM_KEYUP, VK_CONTROL)}))
      << "Shift and Ctrl alone reach no listener";

  events.clear();
  Send(WM_KEYDOWN, 'B', 1);
  Send(WM_KEYDOWN, 'C', 2);
  Send(WM_KEYUP, 'C', 2);
  EXPECT_EQ(events,
            (std::vector<std::string>{"downA:66/1", "downB:66", Sim(WM_KEYDOWN, 'B'), "downA:67/2",
                                      "downB:67", "upA:67", Sim(WM_KEYUP, 'C')}));
}

TEST_F(MainWindow, LosingTheForegroundStopsTheSoundPasses) {
  for (const WPARAM active : {1, 0}) {
    core::soundActivity = core::kSoundRunning;
    SendMessageA(core::mainWindow, WM_ACTIVATEAPP, active, 0);
    EXPECT_EQ(core::soundActivity,
              active ? (uint32_t)core::kSoundRunning : (uint32_t)core::kSoundInactive);
  }
}

TEST_F(MainWindow, TheCycleKeyAndTheKeyAssignmentsChangedSignal) {
  core::AddKeyListeners(DownA, nullptr);
  Send(WM_KEYDOWN, 'W', 3);  // Shift+Ctrl+W, the default cycle key
  EXPECT_TRUE(events.empty()) << "consumed even with no interface window";

  // A new key stored by the key-assignment tool takes effect with the key code 0 signal.
  SettingsEntry entry = {'Q' | KLCX_KEY_CTRL, "Cycle"};
  core::WriteSettingsRecord(core::kCoreRecordName, "owner", &entry, 1);
  Send(WM_KEYDOWN, 0, 2);
  EXPECT_EQ(events, (std::vector<std::string>{"downA:0/2", Sim(WM_KEYDOWN, 0)}));
  events.clear();
  Send(WM_KEYDOWN, 'Q', 2);
  Send(WM_KEYDOWN, 'W', 3);
  EXPECT_EQ(events, (std::vector<std::string>{"downA:87/3", Sim(WM_KEYDOWN, 'W')}));
}

TEST_F(MainWindow, FunctionKeysForTheWindowOnScreen) {
  core::AddKeyListeners(DownA, nullptr);
  core::CreateInterfaceWindow(0, 0, "T", "H\0A\0B\0C\0D\0E\0", 0, AcceptsItem4, 0);
  Send(WM_KEYDOWN, VK_F5);
  Send(WM_KEYDOWN, VK_F5, 2);  // Ctrl+F5 is not offered to the window
  Send(WM_KEYDOWN, VK_F2);     // refused by the window
  Send(WM_SYSKEYDOWN, VK_F10);
  Send(WM_SYSKEYDOWN, 'X');
  EXPECT_EQ(events,
            (std::vector<std::string>{"window:4", "downA:116/2", Sim(WM_KEYDOWN, VK_F5), "window:1",
                                      "downA:113/0", Sim(WM_KEYDOWN, VK_F2), "window:9",
                                      Sim(WM_SYSKEYDOWN, VK_F10), Sim(WM_SYSKEYDOWN, 'X')}));
}

TEST_F(MainWindow, ListenerPairsAndChangesDuringDispatch) {
  core::AddKeyListeners(DownB, nullptr);
  EXPECT_EQ(core::AddKeyListeners(DownB, UpA), 1u) << "already there: the up one is skipped";
  EXPECT_EQ(core::RemoveKeyListeners(Rearranges, UpA), 1u);
  Send(WM_KEYUP, 'K');
  EXPECT_EQ(events, (std::vector<std::string>{Sim(WM_KEYUP, 'K')})) << "no up listener";

  core::AddKeyListeners(Rearranges, nullptr);
  events.clear();
  Send(WM_KEYDOWN, 'K');  // DownB, then Rearranges removes DownB and itself and adds DownA
  Send(WM_KEYDOWN, 'L');
  EXPECT_EQ(events, (std::vector<std::string>{"downB:75", "rearranges:75", Sim(WM_KEYDOWN, 'K'),
                                              "downA:76/0", Sim(WM_KEYDOWN, 'L')}));
}

// A key message is frequent: its dispatch copies the listeners without a heap allocation while
// the list is of any usual length, and a list longer than that copy still reaches everyone.
TEST_F(MainWindow, KeyDispatchAllocatesNothingAndReachesEveryListener) {
  constexpr auto kListeners = CountingListeners(std::make_index_sequence<kManyListeners>());
  const struct {
    uint32_t listed;
    bool allocates;
  } cases[] = {{8, false}, {kManyListeners, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.listed);
    core::ReleaseKeyListeners();
    for (uint32_t i = 0; i < c.listed; ++i)
      ASSERT_EQ(core::AddKeyListeners(kListeners[i], nullptr), 1u);
    std::fill(std::begin(counted), std::end(counted), 0u);
    countedOrder = 0;
    TakeAllocationCount();
    const bool passedOn = core::DispatchKey(core::KeyDirection::kDown, 'K', 0);
    const uint32_t allocations = TakeAllocationCount();
    EXPECT_TRUE(passedOn);
    EXPECT_EQ(allocations != 0, c.allocates);
    for (uint32_t i = 0; i < kListeners.size(); ++i)
      EXPECT_EQ(counted[i], i < c.listed ? i + 1 : 0u) << i;
  }
}

TEST_F(MainWindow, ASubclassOnTopOfTheCoreKeepsItsChainWhenTheCoreStops) {
  otherSaved = (WNDPROC)SetWindowLongPtrA(core::mainWindow, GWLP_WNDPROC, (LONG_PTR)OtherSubclass);
  core::AddKeyListeners(DownA, nullptr);
  core::RemoveMainWindowProc();
  EXPECT_EQ((WNDPROC)GetWindowLongPtrA(core::mainWindow, GWLP_WNDPROC), OtherSubclass);
  Send(WM_KEYDOWN, 'Z');
  // Left in the chain, the stopped core only passes messages on: no listener hears them.
  EXPECT_EQ(events, (std::vector<std::string>{"other:90", Sim(WM_KEYDOWN, 'Z')}));

  // With nothing on top, the window gets its own procedure back.
  SetWindowLongPtrA(core::mainWindow, GWLP_WNDPROC, (LONG_PTR)otherSaved);
  core::RemoveMainWindowProc();
  EXPECT_EQ((WNDPROC)GetWindowLongPtrA(core::mainWindow, GWLP_WNDPROC), SimulatorProc);
}

}  // namespace
