// The simulator's window.dll: its transparent text windows as the core uses them (see
// window.def). The stand-in implements it; the core includes it.
//
// A text window object begins with the address of its table of operations; the core calls
// five of them by position, each with the object first (a virtual operation of the
// simulator's: the object travels in a register on x86).
#pragma once
#include <stdint.h>

#include "api_dll.h"

struct SimTextWindow {
  void** operations;
};

enum TextWindowOperation : uint32_t {
  kTextWindowShow = 0,        // (hide): 1 hides, 0 shows
  kTextWindowOnScreen = 1,    // (): nonzero while on screen
  kTextWindowClearPart = 2,   // (part): removes that part's text
  kTextWindowSetPart = 4,     // (text, part, display ticks, 1); part 8 adds a line each time
  kTextWindowBeginClear = 8,  // (0): called once before parts are cleared
  kTextWindowOperationCount = 9,
};

// Display times are counted in ticks of 1/18 second; 0 means no limit.
constexpr uint32_t kTextWindowTicksPerSecond = 18;
constexpr uint32_t kTextWindowPartCount = 9;  // parts 1 to 8 are used
constexpr uint32_t kTextWindowTitlePart = 4;
constexpr uint32_t kTextWindowHeadingPart = 7;
constexpr uint32_t kTextWindowItemPart = 8;

typedef void(SIM_THISCALL* TextWindowShowFn)(SimTextWindow* window, uint32_t hide);
typedef uint32_t(SIM_THISCALL* TextWindowOnScreenFn)(SimTextWindow* window);
typedef void(SIM_THISCALL* TextWindowClearPartFn)(SimTextWindow* window, uint32_t part);
typedef void(SIM_THISCALL* TextWindowSetPartFn)(SimTextWindow* window, const char* text,
                                                uint32_t part, uint32_t ticks, uint32_t one);
typedef void(SIM_THISCALL* TextWindowBeginClearFn)(SimTextWindow* window, uint32_t zero);

template <typename Fn>
Fn TextWindowOperationOf(SimTextWindow* window, TextWindowOperation position) {
  return (Fn)window->operations[position];
}

// Ordinal 28: a new, hidden text window; the two creation values are the simulator's own.
// Its storage comes from the simulator's memory service (api.dll 106).
KLCX_HOST_API SimTextWindow* __stdcall WindowCreateText(uintptr_t valueB, uintptr_t valueA);
// Ordinal 29: takes the window off the screen and frees it.
KLCX_HOST_API void __stdcall WindowDestroyText(SimTextWindow* window);
