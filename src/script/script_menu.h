// What scripts ask of the menu system.
#pragma once
#include <stdint.h>

namespace core {

// MENU_SET: give the item of a menu record a new caption, state and program. The menu system
// is not built yet: until it is, this does nothing.
void ScriptMenuSet(uint8_t* menuRecord, const char* caption, uint8_t* target, uint32_t flags);

}  // namespace core
