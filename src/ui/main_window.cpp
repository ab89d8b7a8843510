#include "main_window.h"

#include "core_values.h"
#include "interface_windows.h"
#include "key_listeners.h"
#include "settings_record.h"
#include "sound_update.h"

namespace core {
namespace {

constexpr uint32_t kFunctionKeyFirst = VK_F1;
constexpr uint32_t kFunctionKeyLast = VK_F10;
// The key-down with key code 0 that the key-assignment tool sends after a change.
constexpr uint32_t kKeyAssignmentsChanged = 0;
constexpr int kModifierShift = 8;

// Set while the core routes the window's keys; a MainWindowProc left in another component's
// chain after Deinit only passes messages on.
bool routing = false;
// The window's procedure beneath MainWindowProc while the core is in the chain. It outlives
// Deinit only when another component subclassed the window after the core: MainWindowProc
// then stays in that chain, passing messages on, and the core stays loaded.
WNDPROC savedWindowProc = nullptr;

bool Held(int key) { return (GetKeyState(key) & 0x8000) != 0; }

bool IsModifierKey(uint32_t key) { return key == VK_SHIFT || key == VK_CONTROL; }

LRESULT PassOn(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return CallWindowProcA(savedWindowProc, window, message, wParam, lParam);
}

// The simulator is no longer in the foreground: sounds wait for its return.
void OnDeactivateApp() { SoundSimulatorDeactivated(); }

bool OnKeyDown(uint32_t key) {
  if (IsModifierKey(key)) return false;
  if (key == kKeyAssignmentsChanged) LoadCoreSettingsRecord();
  const uint32_t modifiers = ModifierWord();
  if (key >= kFunctionKeyFirst && key <= kFunctionKeyLast &&
      InterfaceWindowKey(key - kFunctionKeyFirst, modifiers) == 0) {
    return true;
  }
  if (((modifiers << kModifierShift) | key) == coreKeyEntry.keyCode) {
    CycleInterfaceWindows();
    return true;
  }
  return !DispatchKey(KeyDirection::kDown, key, modifiers);
}

bool OnKeyUp(uint32_t key) {
  if (IsModifierKey(key) || !HasKeyUpListeners()) return false;
  return !DispatchKey(KeyDirection::kUp, key, ModifierWord());
}

// Windows delivers F10 as a system key: the only way it reaches the interface windows.
bool OnSysKeyDown(uint32_t key) {
  const uint32_t modifiers = ModifierWord();
  return key == kFunctionKeyLast &&
         InterfaceWindowKey(kFunctionKeyLast - kFunctionKeyFirst, modifiers) == 0;
}

}  // namespace

uint32_t ModifierWord() {
  return (Held(VK_SHIFT) ? KLCX_MODIFIER_SHIFT : 0) | (Held(VK_CONTROL) ? KLCX_MODIFIER_CTRL : 0);
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const uint32_t key = (uint32_t)wParam;
  bool consumed = false;
  if (!routing) return PassOn(window, message, wParam, lParam);
  switch (message) {
    case WM_ACTIVATEAPP:
      if (wParam == 0) OnDeactivateApp();
      break;
    case WM_KEYDOWN:
      consumed = OnKeyDown(key);
      break;
    case WM_KEYUP:
      consumed = OnKeyUp(key);
      break;
    case WM_SYSKEYDOWN:
      consumed = OnSysKeyDown(key);
      break;
  }
  return consumed ? 0 : PassOn(window, message, wParam, lParam);
}

bool InstallMainWindowProc() {
  // Still in the chain from an earlier run: routing resumes at the same place.
  if (savedWindowProc) {
    routing = true;
    return true;
  }
  savedWindowProc = (WNDPROC)GetWindowLongPtrA(mainWindow, GWLP_WNDPROC);
  if (!savedWindowProc) return false;
  SetWindowLongPtrA(mainWindow, GWLP_WNDPROC, (LONG_PTR)MainWindowProc);
  routing = true;
  return true;
}

void RemoveMainWindowProc() {
  routing = false;
  if (!savedWindowProc) return;
  // A window destroyed already (the host's window closes before it stops the core) calls
  // nothing any more: no chain is left to keep.
  if (!IsWindow(mainWindow)) {
    savedWindowProc = nullptr;
    return;
  }
  // Left in another component's chain, MainWindowProc keeps passing messages on.
  if ((WNDPROC)GetWindowLongPtrA(mainWindow, GWLP_WNDPROC) != MainWindowProc) return;
  SetWindowLongPtrA(mainWindow, GWLP_WNDPROC, (LONG_PTR)savedWindowProc);
  savedWindowProc = nullptr;
}

bool MainWindowProcLeftInChain() { return savedWindowProc != nullptr; }

}  // namespace core
