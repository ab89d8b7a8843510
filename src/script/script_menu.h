// What scripts ask of the menu system.
#pragma once
#include <stdint.h>

namespace core {

// MENU_SET: gives the item of a menu record a new caption, state (unless flags bit 14 or 15)
// and program, as MenuUpdate does; an item id of 1 or one without an item changes nothing.
void ScriptMenuSet(uint8_t* menuRecord, const char* caption, uint8_t* target, uint32_t flags);

}  // namespace core
