#include "script_menu.h"

#include <string.h>

#include "menu_system.h"

namespace core {

// The item id sits in the menu record's halfword at byte 14.
constexpr size_t kMenuRecordItemId = 14;

void ScriptMenuSet(uint8_t* menuRecord, const char* caption, uint8_t* target, uint32_t flags) {
  uint16_t itemId;
  memcpy(&itemId, menuRecord + kMenuRecordItemId, sizeof itemId);
  MenuUpdate(itemId, caption, (KlcxWord)target, flags);
}

}  // namespace core
