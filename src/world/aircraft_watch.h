// Watching the user aircraft: watchers hear when it becomes ready, changes its identity or
// has its overridden method replaced; overrides take the place of that method in a chain.
#pragma once
#include <stdint.h>

#include "klcx_module.h"

namespace core {

// 0, or -2 when the list cannot grow. Adding a registered pair again changes nothing.
extern "C" int32_t __stdcall AircraftWatchAdd(AircraftWatcher watcher, KlcxWord context);
extern "C" int32_t __stdcall AircraftWatchRemove(AircraftWatcher watcher, KlcxWord context);
extern "C" int32_t __stdcall AircraftOverrideAdd(AircraftOverride override);
extern "C" int32_t __stdcall AircraftOverrideRemove(AircraftOverride override);
// Passes an override's call on to the override registered before it, or to the aircraft's
// own method after the first. Outside a running chain it calls nothing and returns 0.
extern "C" uint32_t __stdcall AircraftOverrideCallNext(void* aircraft, double number);

// The frame-event-1 callback, and the function placed into the aircraft's method table.
void __stdcall AircraftWatchTick(uint32_t, uint32_t);
uint32_t __stdcall AircraftMethodHook(void* aircraft, double number);

// Empties both lists, stops the tick and puts the aircraft's own method back.
void AircraftWatchShutdown();

}  // namespace core
