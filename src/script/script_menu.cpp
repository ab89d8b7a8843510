#include "script_menu.h"

namespace core {

// Seam for the menu system: it looks the record's itemId up in its registry and updates the
// item (caption, state unless flags bit 14 or 15, user value = target).
void ScriptMenuSet(uint8_t*, const char*, uint8_t*, uint32_t) {}

}  // namespace core
