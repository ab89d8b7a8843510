// Interface windows: the simulator's transparent text windows that modules fill with a title,
// a heading and up to ten items the pilot picks with F1 to F10. At most one is on screen.
#pragma once
#include <stdint.h>

#include "klcx_module.h"

namespace core {

// Flags of CreateInterfaceWindow, callback codes and modes: the sdk's KLCX_WINDOW_*. The
// core's own flag bit beside them:
constexpr uint32_t kWindowDestructionPending = 0x80000000u;

// The countdown a window shown at creation without a display time gets.
constexpr uint32_t kUnlimitedCountdown = 86000;
// Display time of heading and item lines, in ticks.
constexpr uint32_t kLineDisplayTicks = 1555200000;

extern "C" InterfaceWindowHandle __stdcall CreateInterfaceWindow(
    KlcxWord creationA, KlcxWord creationB, const char* title, const char* lines, uint32_t seconds,
    InterfaceWindowCallback callback, uint32_t flags);
extern "C" void __stdcall DestroyInterfaceWindow(InterfaceWindowHandle window);
extern "C" void __stdcall ReleaseInterfaceWindow(InterfaceWindowHandle window);
extern "C" void __stdcall SetInterfaceWindowText(InterfaceWindowHandle window, const char* title,
                                                 const char* lines, uint32_t seconds);
extern "C" void __stdcall ShowInterfaceWindow(InterfaceWindowHandle window, uint32_t hide);
extern "C" void __stdcall ClearInterfaceWindow(InterfaceWindowHandle window, uint32_t clearTitle,
                                               uint32_t clearHeading, uint32_t clearItems);
extern "C" void __stdcall SetInterfaceWindowPart(InterfaceWindowHandle window, uint32_t part,
                                                 const char* text, uint32_t seconds);
extern "C" uint32_t __stdcall IsInterfaceWindowVisible(InterfaceWindowHandle window);
extern "C" void __stdcall SetInterfaceWindowTextEx(InterfaceWindowHandle window, const char* title,
                                                   const char* lines, uint32_t seconds,
                                                   uint32_t mode);
extern "C" void __stdcall SetInterfaceWindowPartEx(InterfaceWindowHandle window, uint32_t part,
                                                   const char* text, uint32_t seconds,
                                                   uint32_t mode);

// A function key (index 0-9) for the window on screen: 0 when it was used, else nonzero.
uint32_t InterfaceWindowKey(uint32_t index, uint32_t modifiers);
// The cycle key: the next window in the list comes on screen, after the last none.
void CycleInterfaceWindows();
// What WNDSTATUS tells clients: the item count of the window on screen, else
// KLCX_WNDSTATUS_NOT_SHOWN or KLCX_WNDSTATUS_NO_WINDOW (klcx_network.h).
int32_t InterfaceWindowStatus();
// Frame event 3: the hide countdown and pending destructions.
void __stdcall InterfaceWindowTick(uint32_t, uint32_t);
// Destroys every window, the last first, and forgets the current and last window.
void InterfaceWindowsShutdown();
// The content record (sdk/klcx_network.h) of the window on screen; its size, 0 when capacity
// is too small.
uint32_t ShownWindowContent(uint8_t* out, uint32_t capacity);

}  // namespace core
