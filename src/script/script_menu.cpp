/*
 * Reads a menu record's item id and passes the update on to MenuUpdate.
 */
#include "script_menu.h"

#include <string.h>

#include "menu_system.h"
#include "script_format.h"

namespace core {

void ScriptMenuSet(uint8_t* menuRecord, const char* caption, uint8_t* target, uint32_t flags) {
  uint16_t itemId;
  // memcpy reads the 16-bit id without assuming alignment.
  memcpy(&itemId, menuRecord + qtz::kMenuItemId, sizeof itemId);
  MenuUpdate(itemId, caption, (KlcxWord)target, flags);
}

}  // namespace core
