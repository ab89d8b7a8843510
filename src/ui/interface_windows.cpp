/*
 * Keeps the list of text windows that modules create, shows at most one at a time, and passes key
 * picks and visibility changes back to each window's callback. Each window has a record in a
 * growable array, keyed by its text-window pointer, which is also the handle modules hold. Text
 * goes both to the window object and to a copy that remote clients read, and showing one window
 * hides any other on screen. A frame callback, registered while windows exist, counts down the
 * shared hide timer, notices a current window gone off screen and destroys windows marked for
 * destruction. Callbacks can create and destroy windows, so records are looked up again after each
 * call out.
 */
#include "interface_windows.h"

#include <stdio.h>
#include <string.h>

#include "api_dll.h"
#include "klcx_network.h"
#include "ui_hooks.h"
#include "window_dll.h"
#include "window_text.h"
#include "service_checks.h"
#include "addon_door.h"
#include "remote_picks.h"

namespace core {
namespace {

// The window pointer must stay the first field, because Find searches the array for it at offset
// 0. itemCount is the number of the last item line written. flags holds the creator's flags plus
// kWindowDestructionPending.
struct InterfaceWindow {
  SimTextWindow* window;
  uint32_t itemCount;
  KlcxAddonCode<InterfaceWindowCallback> callback;
  uint32_t flags;
};
static_assert(sizeof(void*) != 4 || sizeof(InterfaceWindow) == 16);

constexpr uint32_t kListGrowth = 1;
constexpr size_t kItemLineCapacity = 256;  // a formatted item line, terminator included
// Item texts whose first byte is below this are shown indented. Bytes are compared unsigned:
// 0x80 and above are letters of the code page, not marks.
constexpr unsigned char kIndentMark = ' ';

HostArray windows = MakeHostArray(kListGrowth, sizeof(InterfaceWindow));
SimTextWindow* currentWindow = nullptr;  // shown by the core and believed on screen
SimTextWindow* lastWindow = nullptr;     // where the cycle key goes on
uint32_t hideCountdown = 0;              // shared by all windows, in ticks of event 3
// True while InterfaceWindowTick is registered for the frame event; StartTick and StopTick keep it
// in step with the window count.
bool tickRegistered = false;

SimTextWindow* Object(InterfaceWindowHandle handle) { return (SimTextWindow*)handle; }
InterfaceWindowHandle Handle(SimTextWindow* window) { return (InterfaceWindowHandle)window; }

InterfaceWindow* At(uint32_t index) { return (InterfaceWindow*)windows.elements + index; }

// Callbacks may create and destroy windows: records are looked up again after every call
// out, never kept across one.
InterfaceWindow* Find(SimTextWindow* window) {
  if (!window) return nullptr;
  // Finds the record whose first pointer-sized bytes equal the window pointer.
  return (InterfaceWindow*)ApiArrayFind(&windows, 0, &window, sizeof window, 0);
}

bool OnScreen(SimTextWindow* window) {
  return TextWindowOperationOf<TextWindowOnScreenFn>(window, kTextWindowOnScreen)(window) != 0;
}
void ShowObject(SimTextWindow* window, bool show) {
  // The operation takes 0 to show the window and 1 to hide it.
  TextWindowOperationOf<TextWindowShowFn>(window, kTextWindowShow)(window, show ? 0 : 1);
  uiHooks.windowContentChanged();
}
// The content record shows the current window only: a text change elsewhere changes nothing
// that clients see, and their update waits for that window to be shown.
void TextChanged(SimTextWindow* window) {
  if (window == currentWindow) uiHooks.windowContentChanged();
}
// Parts other than the items are copied here; items by their writer, which knows the index.
void ShowText(SimTextWindow* window, const char* text, uint32_t part, uint32_t ticks) {
  WindowTextSetPart(window, part, text);
  TextWindowOperationOf<TextWindowSetPartFn>(window, kTextWindowSetPart)(window, text, part, ticks,
                                                                         1);
  TextChanged(window);
}

// The code goes to the door as its tag and to the callback as its argument. A window without a
// callback is skipped.
void Notify(const InterfaceWindow& record, int32_t code) {
  if (!record.callback) return;
  AddonDoor::Call(kRunWindowCallback, (uint32_t)code, record.callback, Handle(record.window), code,
                  (KlcxWord)0);
}

void PostWindowStatus() { uiHooks.windowStatus(InterfaceWindowStatus()); }

// The current pointer is cleared even when the window is unknown or already off screen. The
// callback hears of the hiding before the window is hidden.
void HidePath(SimTextWindow* window) {
  if (currentWindow == window) currentWindow = nullptr;
  const InterfaceWindow* record = Find(window);
  if (!record || !OnScreen(window)) return;
  Notify(*record, KLCX_WINDOW_HIDDEN);
  uiHooks.windowStatus(KLCX_WNDSTATUS_NOT_SHOWN);
  if (Find(window)) ShowObject(window, false);  // unless the callback destroyed it
}

// A callback may destroy or create windows, which moves the later entries: after one, the
// walk starts over. Windows already hidden are off screen and the shown one is marked, so
// nothing is told twice.
void ShowPath(SimTextWindow* window) {
  // A window already on screen is left alone, and no callback hears anything.
  if (!Find(window) || OnScreen(window)) return;
  bool shown = false;
  for (uint32_t i = 0; i < windows.count; ++i) {
    // Copied, because a callback may move or remove the entry.
    const InterfaceWindow record = *At(i);
    const uint32_t countBefore = windows.count;
    if (record.window == window) {
      // After a restart the window is on screen and matches again; the flag keeps it from being
      // shown and announced twice.
      if (shown) continue;
      shown = true;
      ShowObject(window, true);
      currentWindow = lastWindow = window;
      Notify(record, KLCX_WINDOW_SHOWN);
      if (const InterfaceWindow* current = Find(window))
        uiHooks.windowStatus((int32_t)current->itemCount);
    } else if (OnScreen(record.window)) {
      ShowObject(record.window, false);
      Notify(record, KLCX_WINDOW_HIDDEN);
    } else {
      continue;
    }
    if (windows.count != countBefore || i >= windows.count || At(i)->window != record.window)
      i = (uint32_t)-1;  // the list changed under the call: from the start again
  }
}

void ApplyMode(SimTextWindow* window, uint32_t mode) {
  // Both show modes go through ShowPath, which does nothing for a window already on screen. Modes
  // other than these three change nothing.
  if (mode == KLCX_WINDOW_MODE_SHOW || mode == KLCX_WINDOW_MODE_SHOW_IF_HIDDEN) ShowPath(window);
  if (mode == KLCX_WINDOW_MODE_HIDE) HidePath(window);
}

void StartTick() {
  if (tickRegistered || windows.count == 0) return;
  ApiAddFrameCallback(kFrameEventInterfaceWindows, InterfaceWindowTick);
  tickRegistered = true;
}

void StopTick() {
  if (!tickRegistered) return;
  ApiRemoveFrameCallback(kFrameEventInterfaceWindows, InterfaceWindowTick);
  tickRegistered = false;
}

}  // namespace

extern "C" InterfaceWindowHandle __stdcall CreateInterfaceWindow(
    KlcxWord creationA, KlcxWord creationB, const char* title, const char* lines, uint32_t seconds,
    InterfaceWindowCallback callback, uint32_t flags) {
  if (RefusedWhileStopping("CreateInterfaceWindow")) return nullptr;
  SimTextWindow* window = WindowCreateText(creationB, creationA);
  if (!window) return nullptr;
  // When no record can be added, the window is destroyed again and nothing is left behind.
  auto* record = (InterfaceWindow*)ApiArrayAppend(&windows);
  if (!record) {
    WindowDestroyText(window);  // releases the object's storage too
    return nullptr;
  }
  *record = {window, 0, callback, flags};
  WindowTextAdd(window);
  currentWindow = lastWindow = window;
  // With the show mode, any non-empty title, heading or item brings the window up here.
  SetInterfaceWindowTextEx(Handle(window), title, lines, seconds, KLCX_WINDOW_MODE_SHOW);
  StartTick();
  if (flags & KLCX_WINDOW_SHOW_AT_CREATION) {
    ShowPath(window);
    hideCountdown = seconds ? seconds : kUnlimitedCountdown;
  }
  PostWindowStatus();
  return Handle(window);
}

extern "C" void __stdcall DestroyInterfaceWindow(InterfaceWindowHandle handle) {
  SimTextWindow* window = Object(handle);
  InterfaceWindow* record = Find(window);
  if (!record) return;
  // These pointers are cleared first, so no later pass reaches the destroyed object through them.
  if (currentWindow == window) currentWindow = nullptr;
  if (lastWindow == window) lastWindow = nullptr;
  WindowDestroyText(window);
  ApiArrayRemove(&windows, record);
  WindowTextRemove(window);
  uiHooks.windowContentChanged();
  if (windows.count == 0) StopTick();
  // The callback is not told; clients learn only whether any window remains.
  uiHooks.windowStatus(windows.count ? KLCX_WNDSTATUS_NOT_SHOWN : KLCX_WNDSTATUS_NO_WINDOW);
}

extern "C" void __stdcall ReleaseInterfaceWindow(InterfaceWindowHandle handle) {
  // This only marks the window; the next InterfaceWindowTick destroys it.
  if (InterfaceWindow* record = Find(Object(handle))) record->flags |= kWindowDestructionPending;
}

extern "C" void __stdcall SetInterfaceWindowText(InterfaceWindowHandle window, const char* title,
                                                 const char* lines, uint32_t seconds) {
  SetInterfaceWindowTextEx(window, title, lines, seconds, KLCX_WINDOW_MODE_SHOW_IF_HIDDEN);
}

extern "C" void __stdcall ShowInterfaceWindow(InterfaceWindowHandle window, uint32_t hide) {
  if (hide) {
    HidePath(Object(window));
  } else {
    ShowPath(Object(window));
  }
}

extern "C" void __stdcall ClearInterfaceWindow(InterfaceWindowHandle handle, uint32_t clearTitle,
                                               uint32_t clearHeading, uint32_t clearItems) {
  // When nothing is asked, not even the begin-clear operation runs.
  if (!clearTitle && !clearHeading && !clearItems) return;
  SimTextWindow* window = Object(handle);
  InterfaceWindow* record = Find(window);
  if (!record) return;
  // Item numbering starts again at F1 with the next item.
  if (clearItems) record->itemCount = 0;
  TextWindowOperationOf<TextWindowBeginClearFn>(window, kTextWindowBeginClear)(window, 0);
  const auto clearPart = TextWindowOperationOf<TextWindowClearPartFn>(window, kTextWindowClearPart);
  const uint32_t parts[] = {kTextWindowTitlePart, kTextWindowHeadingPart, kTextWindowItemPart};
  const uint32_t asked[] = {clearTitle, clearHeading, clearItems};
  for (uint32_t i = 0; i < sizeof parts / sizeof parts[0]; ++i) {
    if (!asked[i]) continue;
    clearPart(window, parts[i]);
    WindowTextClearPart(window, parts[i]);
  }
  TextChanged(window);
}

extern "C" void __stdcall SetInterfaceWindowPart(InterfaceWindowHandle window, uint32_t part,
                                                 const char* text, uint32_t seconds) {
  SetInterfaceWindowPartEx(window, part, text, seconds, KLCX_WINDOW_MODE_SHOW_IF_HIDDEN);
}

extern "C" uint32_t __stdcall IsInterfaceWindowVisible(InterfaceWindowHandle handle) {
  SimTextWindow* window = Object(handle);
  return Find(window)
             ? TextWindowOperationOf<TextWindowOnScreenFn>(window, kTextWindowOnScreen)(window)
             : 0;
}

extern "C" void __stdcall SetInterfaceWindowTextEx(InterfaceWindowHandle handle, const char* title,
                                                   const char* lines, uint32_t seconds,
                                                   uint32_t mode) {
  SimTextWindow* window = Object(handle);
  if (!Find(window)) return;
  // A null title keeps the present title, and non-null lines clear the heading and the items
  // together. An empty title clears the title and shows nothing.
  ClearInterfaceWindow(handle, title != nullptr, lines != nullptr, lines != nullptr);
  if (title && title[0]) {
    if (seconds) hideCountdown = seconds;
    ShowText(window, title, kTextWindowTitlePart, seconds * kTextWindowTicksPerSecond);
    ApplyMode(window, mode);
  }
  // The first string is the heading, even when empty (then none is shown); the items follow
  // up to the empty string that ends the list.
  if (!lines) return;
  // For lines "Gear\0Up\0Down\0\0", the heading is Gear and the items Up and Down become F1 and
  // F2. SetInterfaceWindowPartEx refuses an empty heading, and its seconds then never reach the
  // countdown.
  SetInterfaceWindowPartEx(handle, kTextWindowHeadingPart, lines, seconds, mode);
  const char* item = lines + strlen(lines) + 1;
  // At most KLCX_WINDOW_ITEMS items are written; any beyond that are ignored.
  for (uint32_t written = 0; item[0] && written < KLCX_WINDOW_ITEMS; ++written) {
    SetInterfaceWindowPartEx(handle, kTextWindowItemPart, item, seconds, mode);
    item += strlen(item) + 1;
  }
}

extern "C" void __stdcall SetInterfaceWindowPartEx(InterfaceWindowHandle handle, uint32_t part,
                                                   const char* text, uint32_t seconds,
                                                   uint32_t mode) {
  SimTextWindow* window = Object(handle);
  InterfaceWindow* record = Find(window);
  if (!record || !text || !text[0]) return;
  // The countdown is set before the part is checked, so even an invalid part with non-zero seconds
  // restarts it.
  if (seconds) hideCountdown = seconds;
  if (part == 0 || part > kTextWindowItemPart) return;
  if (part == kTextWindowItemPart) {
    char line[kItemLineCapacity];
    ++record->itemCount;
    // The count goes up first, so the third item "Gear" shows as "F3 - Gear". A first byte below a
    // space is dropped and six spaces take its place, with no number. The stored copy keeps the
    // raw text, mark byte included, and snprintf cuts a line at 255 characters.
    if ((unsigned char)text[0] < kIndentMark) {
      snprintf(line, sizeof line, "      %s", text + 1);
    } else {
      snprintf(line, sizeof line, "F%u - %s", (unsigned)record->itemCount, text);
    }
    WindowTextSetItem(window, record->itemCount - 1, text);
    ShowText(window, line, part, kLineDisplayTicks);
  } else if (part == kTextWindowHeadingPart) {
    ShowText(window, text, part, kLineDisplayTicks);
  } else {
    ShowText(window, text, part, seconds * kTextWindowTicksPerSecond);
  }
  // In show-if-hidden mode, a part at or above the heading part that has no seconds, in a window
  // created with KLCX_WINDOW_QUIET_LINES, does not bring the window up.
  const bool quietLine = seconds == 0 && part >= kTextWindowHeadingPart &&
                         (record->flags & KLCX_WINDOW_QUIET_LINES);
  if (mode == KLCX_WINDOW_MODE_SHOW_IF_HIDDEN && quietLine) return;
  ApplyMode(window, mode);
}

uint32_t InterfaceWindowKey(uint32_t index, uint32_t modifiers) {
  SimTextWindow* window = currentWindow;
  // Returning 1 means the key was not taken: there is no current window on screen, a modifier is
  // held, or the window has no callback.
  if (!window || modifiers != 0 || !OnScreen(window)) return 1;
  const InterfaceWindow* record = Find(window);
  if (!record || !record->callback) return 1;
  // The key's index reaches the callback as its code. A non-zero answer is returned as it is, and
  // the pick goes no further.
  const int32_t answer = AddonDoor::Call(kRunWindowCallback, index, record->callback,
                                         Handle(window), (int32_t)index, (KlcxWord)0);
  if (answer != 0) return (uint32_t)answer;
  uiHooks.windowSelected(index);
  // The record is looked up again after each call out, since the callback or the selection hook
  // may have destroyed the window.
  record = Find(window);
  if (record && (record->flags & KLCX_WINDOW_HIDE_AFTER_PICK)) HidePath(window);
  record = Find(window);
  if (record && (record->flags & KLCX_WINDOW_DESTROY_AFTER_PICK)) {
    Notify(*record, KLCX_WINDOW_CLOSING_AFTER_PICK);
    if (InterfaceWindow* marked = Find(window)) marked->flags |= kWindowDestructionPending;
  }
  return 0;
}

void CycleInterfaceWindows() {
  if (windows.count == 0) return;
  // When lastWindow is gone or was never set, the cycle starts at the first window.
  InterfaceWindow* record = Find(lastWindow);
  if (!record) {
    record = At(0);
    lastWindow = record->window;
  }
  // With windows A, B and C: A shown gives B, B shown gives C, C shown hides it, and C hidden goes
  // back to A. A single window toggles between shown and hidden.
  const bool isFinal = record == At(windows.count - 1);
  if (!OnScreen(lastWindow)) {
    if (windows.count > 1 && isFinal) lastWindow = At(0)->window;
    SimTextWindow* window = lastWindow;
    ShowPath(window);
    // Unless its own "shown" callback destroyed it meanwhile.
    if (Find(window)) currentWindow = window;
  } else if (isFinal) {
    HidePath(lastWindow);
  } else {
    SimTextWindow* next = (record + 1)->window;
    lastWindow = currentWindow = next;
    ShowPath(next);
  }
}

int32_t InterfaceWindowStatus() {
  if (windows.count == 0) return KLCX_WNDSTATUS_NO_WINDOW;
  // Shown means current and on screen; the status is then that window's item count, 0 included.
  const InterfaceWindow* shown = currentWindow && OnScreen(currentWindow) ? Find(currentWindow)
                                                                          : nullptr;
  return shown ? (int32_t)shown->itemCount : KLCX_WNDSTATUS_NOT_SHOWN;
}

void __stdcall InterfaceWindowTick(uint32_t, uint32_t) {
  // Picks other programs sent while the core or an add-on was busy: now nothing is.
  if (!CoreCallInProgress()) RunWaitingRemotePicks();
  // Marks the core as running this frame event until the tick returns.
  const RunningNow running(kRunFrameEvent, kFrameEventInterfaceWindows);
  if (const InterfaceWindow* record = Find(currentWindow)) {
    // A current window found off screen is told once that it was hidden.
    if (!OnScreen(currentWindow)) {
      // No longer current before the callback hears it: a tick inside a box the callback
      // opens must not tell it again.
      const InterfaceWindow found = *record;
      currentWindow = nullptr;
      Notify(found, KLCX_WINDOW_HIDDEN);
      uiHooks.windowContentChanged();
    } else if (--hideCountdown == 0) {
      HidePath(currentWindow);
      currentWindow = nullptr;
    }
  }
  // The walk runs from the end, so a removal leaves the entries still to visit in place. The index
  // check skips positions past a list that has shrunk.
  for (uint32_t i = windows.count; i-- > 0;) {
    if (i >= windows.count) continue;
    if (At(i)->flags & kWindowDestructionPending) DestroyInterfaceWindow(Handle(At(i)->window));
  }
}

void InterfaceWindowsShutdown() {
  ForgetRemotePicks();
  while (windows.count > 0) DestroyInterfaceWindow(Handle(At(windows.count - 1)->window));
  StopTick();
  ApiArrayClear(&windows);
  ApiArrayRelease(&windows);
  WindowTextShutdown();
  currentWindow = lastWindow = nullptr;
  hideCountdown = 0;
}

uint32_t ShownWindowContent(uint8_t* out, uint32_t capacity) {
  const int32_t status = InterfaceWindowStatus();
  // Only a non-negative status, an item count, means a window is shown; otherwise the record is
  // written for no window.
  const InterfaceWindow* shown = status >= 0 ? Find(currentWindow) : nullptr;
  return WindowTextRecord(shown ? shown->window : nullptr, status, shown ? shown->itemCount : 0,
                          out, capacity);
}

}  // namespace core
