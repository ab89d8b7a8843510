// window.dll stand-in: transparent text windows, kept as text parts with display times and
// painted by simhost as an overlay on its main window.
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "window_control.h"

namespace {

// Zero means no expiry, so an expiry time that works out to 0 has to be moved to 1.
constexpr DWORD kNoLimit = 0;
// Item lines past 32 are dropped without notice.
constexpr uint32_t kMaxLines = 32;

struct Part {
  std::string text;
  DWORD expiresAt = kNoLimit;  // a Now() value, or no limit
};

// One per created object, found by a linear search on the object's address.
struct TextWindowState {
  SimTextWindow* object;
  uintptr_t creationValues[2];
  bool shown = false;
  Part parts[kTextWindowPartCount];
  std::vector<Part> lines;  // part 8
};

// Creation order, which is also the order the overlay stacks panels in.
std::vector<TextWindowState> windows;
// Tests can stop the clock: display times then run out only when they say so.
bool clockStopped = false;
DWORD stoppedAt = 0;

// The simulator's clock, which api.dll's frames move on; the wall clock without it.
DWORD Clock() {
  using ClockFn = uint32_t (*)();
  // Looked up once, on the first call; that result is kept for every later call.
  static const auto simulated =
      (ClockFn)(void*)GetProcAddress(GetModuleHandleA("api.dll"), "SimCtl_ClockMs");
  return simulated ? (DWORD)simulated() : GetTickCount();
}

DWORD Now() { return clockStopped ? stoppedAt : Clock(); }

// The difference is taken as signed so the clock can wrap. With expiresAt 0xFFFFFFF0 and now 0x10,
// the difference is 0x20, which is not negative, so the part has expired.
bool Expired(const Part& part, DWORD now) {
  return part.expiresAt != kNoLimit && (LONG)(now - part.expiresAt) >= 0;
}

TextWindowState* StateOf(SimTextWindow* window) {
  for (TextWindowState& state : windows)
    if (state.object == window) return &state;
  return nullptr;
}

// On screen while shown, unless every text it had has run out.
bool OnScreen(const TextWindowState& state) {
  if (!state.shown) return false;
  const DWORD now = Now();
  bool anyText = false;
  for (const Part& part : state.parts) {
    // Empty parts count as no text at all, but an item line counts even when its text is empty.
    if (part.text.empty()) continue;
    anyText = true;
    if (!Expired(part, now)) return true;
  }
  for (const Part& line : state.lines) {
    anyText = true;
    if (!Expired(line, now)) return true;
  }
  // A shown window with no text at all is on screen.
  return !anyText;
}

// The main window made invalid by the first change after a paint: it stays wholly invalid
// until the next paint, so further changes need not say so again (each saying costs a trip to
// the window system).
HWND invalidWindow = nullptr;

// Skips the trip when there is no main window or it is already invalid. invalidWindow is set only
// when InvalidateRect succeeds, so a failed call is tried again on the next change.
void Repaint() {
  HWND main = nullptr;
  uint32_t unused = 0;
  ApiGetMainWindow(&main, &unused);
  if (!main || main == invalidWindow) return;
  if (InvalidateRect(main, nullptr, TRUE)) invalidWindow = main;
}

// Ticks 0 means no limit. Otherwise the part lasts ticks x 1000 / kTextWindowTicksPerSecond ms,
// worked out in 64 bits so large tick counts do not overflow.
Part MakePart(const char* text, uint32_t ticks) {
  Part part;
  part.text = text ? text : "";
  if (ticks != 0)
    part.expiresAt = Now() + (DWORD)((uint64_t)ticks * 1000 / kTextWindowTicksPerSecond);
  // An expiry that wrapped to exactly 0 would read as no limit, so it becomes 1.
  if (part.expiresAt == kNoLimit && ticks != 0) part.expiresAt = 1;
  return part;
}

void SIM_THISCALL Show(SimTextWindow* window, uint32_t hide) {
  // Hide 0 shows the window and any other value hides it. An unknown window changes nothing but is
  // still repainted.
  if (TextWindowState* state = StateOf(window)) state->shown = hide == 0;
  Repaint();
}

uint32_t SIM_THISCALL IsOnScreen(SimTextWindow* window) {
  const TextWindowState* state = StateOf(window);
  return state && OnScreen(*state) ? 1 : 0;
}

void SIM_THISCALL ClearPart(SimTextWindow* window, uint32_t part) {
  TextWindowState* state = StateOf(window);
  if (!state || part >= kTextWindowPartCount) return;
  // Clearing the item part also drops every item line.
  if (part == kTextWindowItemPart) state->lines.clear();
  state->parts[part] = Part();
  Repaint();
}

// The item part appends a line and every other part replaces its text; the last argument is
// ignored.
void SIM_THISCALL SetPart(SimTextWindow* window, const char* text, uint32_t part, uint32_t ticks,
                          uint32_t) {
  TextWindowState* state = StateOf(window);
  if (!state || part >= kTextWindowPartCount) return;
  if (part == kTextWindowItemPart) {
    if (state->lines.size() < kMaxLines) state->lines.push_back(MakePart(text, ticks));
  } else {
    state->parts[part] = MakePart(text, ticks);
  }
  Repaint();
}

void SIM_THISCALL BeginClear(SimTextWindow*, uint32_t) {}

// Every object shares this one table. Slots 0, 1, 2, 4 and 8 are filled and the rest stay null.
void* operationTable[kTextWindowOperationCount] = {(void*)Show,      (void*)IsOnScreen,
                                                   (void*)ClearPart, nullptr,
                                                   (void*)SetPart,   nullptr,
                                                   nullptr,          nullptr,
                                                   (void*)BeginClear};

}  // namespace

// The block comes from ApiMemAlloc and null is returned if that fails. The values are stored
// reversed: valueA at index 0, valueB at index 1.
extern "C" SimTextWindow* __stdcall WindowCreateText(uintptr_t valueB, uintptr_t valueA) {
  void* block = nullptr;
  if (ApiMemAlloc(0, sizeof(SimTextWindow), &block, 0) != 0) return nullptr;
  auto* object = (SimTextWindow*)block;
  object->operations = operationTable;
  TextWindowState state;
  state.object = object;
  state.creationValues[0] = valueA;
  state.creationValues[1] = valueB;
  windows.push_back(state);
  return object;
}

// A pointer not in the list is ignored and not freed.
extern "C" void __stdcall WindowDestroyText(SimTextWindow* window) {
  const auto it = std::find_if(windows.begin(), windows.end(),
                               [window](const TextWindowState& s) { return s.object == window; });
  if (it == windows.end()) return;
  windows.erase(it);
  void* block = window;
  ApiMemFree(&block);
  Repaint();
}

// Destroys from the back, which frees each block and repaints. Then the clock runs again.
WINDOW_CONTROL_API void WindowCtl_Reset() {
  while (!windows.empty()) WindowDestroyText(windows.back().object);
  clockStopped = false;
  invalidWindow = nullptr;
}

// stoppedAt is taken on every call, so stopping again moves the frozen time to now.
WINDOW_CONTROL_API void WindowCtl_StopClock(int stop) {
  stoppedAt = Clock();
  clockStopped = stop != 0;
}

WINDOW_CONTROL_API void** WindowCtl_Operations() { return operationTable; }

WINDOW_CONTROL_API uint32_t WindowCtl_Count() { return (uint32_t)windows.size(); }

WINDOW_CONTROL_API SimTextWindow* WindowCtl_Get(uint32_t index) {
  return index < windows.size() ? windows[index].object : nullptr;
}

WINDOW_CONTROL_API int WindowCtl_OnScreen(SimTextWindow* window) {
  const TextWindowState* state = StateOf(window);
  return state && OnScreen(*state);
}

WINDOW_CONTROL_API const char* WindowCtl_PartText(SimTextWindow* window, uint32_t part,
                                                  uint32_t line) {
  const TextWindowState* state = StateOf(window);
  if (!state || part >= kTextWindowPartCount) return "";
  const DWORD now = Now();
  if (part == kTextWindowItemPart) {
    if (line >= state->lines.size() || Expired(state->lines[line], now)) return "";
    return state->lines[line].text.c_str();
  }
  return Expired(state->parts[part], now) ? "" : state->parts[part].text.c_str();
}

WINDOW_CONTROL_API uint32_t WindowCtl_LineCount(SimTextWindow* window) {
  const TextWindowState* state = StateOf(window);
  return state ? (uint32_t)state->lines.size() : 0;
}

// Which 0 gives WindowCreateText's second argument, which 1 its first; anything else gives 0.
WINDOW_CONTROL_API uintptr_t WindowCtl_CreationValue(SimTextWindow* window, int which) {
  const TextWindowState* state = StateOf(window);
  return state && (which == 0 || which == 1) ? state->creationValues[which] : 0;
}

WINDOW_CONTROL_API void WindowCtl_ExpireAll() {
  // One millisecond in the past, so Expired holds for every limited part. Parts with no limit
  // stay.
  const DWORD past = Now() - 1;
  for (TextWindowState& state : windows) {
    for (Part& part : state.parts)
      if (part.expiresAt != kNoLimit) part.expiresAt = past ? past : 1;
    for (Part& line : state.lines)
      if (line.expiresAt != kNoLimit) line.expiresAt = past ? past : 1;
  }
  Repaint();
}

// The overlay: a dark panel at the top left with the title, the heading and the lines of
// every window on screen, and any other part below them.
WINDOW_CONTROL_API void WindowCtl_Paint(HDC dc, const RECT* client) {
  constexpr int kMargin = 12;
  constexpr int kLineHeight = 18;
  constexpr int kPanelWidth = 360;
  // Painting makes the window valid again, so the next change has to invalidate it once more.
  invalidWindow = nullptr;
  const DWORD now = Now();
  int top = client->top + kMargin;
  SetBkMode(dc, TRANSPARENT);
  HFONT font = (HFONT)GetStockObject(ANSI_FIXED_FONT);
  HFONT previous = (HFONT)SelectObject(dc, font);
  for (const TextWindowState& state : windows) {
    if (!OnScreen(state)) continue;
    std::vector<std::pair<std::string, COLORREF>> rows;
    const auto add = [&](const Part& part, COLORREF colour) {
      if (!part.text.empty() && !Expired(part, now)) rows.push_back({part.text, colour});
    };
    // The title comes first, then the heading, then the item lines, then the remaining parts.
    add(state.parts[kTextWindowTitlePart], RGB(255, 255, 128));
    add(state.parts[kTextWindowHeadingPart], RGB(200, 255, 200));
    for (const Part& line : state.lines) add(line, RGB(255, 255, 255));
    // Starts at 1, so part 0 is drawn only as the title or the heading, never in this trailing
    // group.
    for (uint32_t part = 1; part < kTextWindowPartCount; ++part) {
      if (part == kTextWindowTitlePart || part == kTextWindowHeadingPart ||
          part == kTextWindowItemPart)
        continue;
      add(state.parts[part], RGB(180, 200, 255));
    }
    // The panel is 18 px per row plus 6 px above and below. For 3 rows that is 66 px, and the next
    // window's panel starts 12 px under it.
    const RECT panel = {client->left + kMargin, top, client->left + kMargin + kPanelWidth,
                        top + (int)rows.size() * kLineHeight + 2 * 6};
    // A brush is made and deleted for each panel, so none is left behind.
    HBRUSH back = CreateSolidBrush(RGB(24, 32, 48));
    FillRect(dc, &panel, back);
    DeleteObject(back);
    int y = panel.top + 6;
    for (const auto& [text, colour] : rows) {
      SetTextColor(dc, colour);
      TextOutA(dc, panel.left + 8, y, text.c_str(), (int)text.size());
      y += kLineHeight;
    }
    top = panel.bottom + kMargin;
  }
  // Puts back the font the caller's context had.
  SelectObject(dc, previous);
}

WINDOW_CONTROL_API void WindowCtl_PaintWindow(HWND window) {
  PAINTSTRUCT paint;
  // BeginPaint validates the update region, and EndPaint must follow it.
  HDC dc = BeginPaint(window, &paint);
  RECT client;
  GetClientRect(window, &client);
  WindowCtl_Paint(dc, &client);
  EndPaint(window, &paint);
}
