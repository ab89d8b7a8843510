// Scenery objects that modules hand to the core, drawn by the simulator only while the
// viewpoint is near them.
#pragma once
#include <stdint.h>

#include "klcx_module.h"

namespace core {

// objectFlags bits.
constexpr uint32_t kObjectRelocated = 1u << 0;
constexpr uint32_t kObjectDrawn = 1u << 29;

// 1, or 0 when the registry cannot grow. Registering an object again changes nothing.
extern "C" uint32_t __stdcall ObjectRegister(SceneryObject* object, KlcxWord unused);
// 1 when the object was found; its entry goes at the next event 13.
extern "C" uint32_t __stdcall ObjectRemove(SceneryObject* object);
extern "C" void __stdcall ObjectShow(SceneryObject* object, uint8_t visible);

// Frame callbacks: the viewpoint and draw context (17), the first drawing pass and removals
// (13), the second drawing pass (12).
void __stdcall SceneryViewEvent(uint32_t, uint32_t viewRecord);
void __stdcall SceneryFirstPassEvent(uint32_t, uint32_t);
void __stdcall ScenerySecondPassEvent(uint32_t, uint32_t);

// Whether an object is in range of the viewpoint as the latest event 17 saw it.
bool ObjectInRange(const SceneryObject& object);

void SceneryObjectsShutdown();

}  // namespace core
