#include "menu_system.h"

#include <windows.h>

#include <string.h>

#include "api_dll.h"
#include "core_commands.h"
#include "core_values.h"
#include "log.h"
#include "running_now.h"
#include "string_ids.h"
#include "ui_hooks.h"
#include "service_checks.h"

namespace core {
namespace {

// One item added through MenuAdd.
// The fault record names a menu item by what the pilot sees, cut to this.
constexpr size_t kCaptionCapacity = 48;

struct MenuItemRecord {
  uint32_t simulatorId;
  uint16_t itemId;
  KlcxWord userValue;  // the program to run when the item is chosen, or 0
  char caption[kCaptionCapacity];
};

void KeepCaption(MenuItemRecord& record, const char* text) {
  lstrcpynA(record.caption, text ? text : "", sizeof record.caption);
}

constexpr uint32_t kRegistryGrowth = 4;
// Ids 1 and 2 are position codes; the first item gets 3.
constexpr uint16_t kLastReservedId = 2;

HostArray registry = MakeHostArray(kRegistryGrowth, sizeof(MenuItemRecord));
void* textBlock = nullptr;
uint32_t submenuId = 0;
uint32_t keyAssignmentsItem = 0;
uint32_t webSiteItem = 0;
uint32_t aboutItem = 0;
// More items of the core's own, after About: the pilot's panel, switching a module on again.
constexpr uint32_t kMaxExtraItems = 2;
uint32_t extraItems[kMaxExtraItems] = {};
uint32_t coreMenuModuleItems = 0;
uint16_t lastItemId = kLastReservedId;
// Set once an item with MenuCommand is in the simulator's menu: items outlive the core's run.
bool commandItemsLeft = false;

// Loads strings 104 to 107 one after the other into the text block; null when one is empty.
bool LoadMenuTexts(const char* (&texts)[4]) {
  if (ApiMemAlloc(0, kMenuTextBlockSize, &textBlock, 0) != 0) return false;
  char* at = (char*)textBlock;
  uint32_t left = kMenuTextBlockSize;
  const int ids[] = {kStrMenuCaption, kStrMenuKeyAssignments, kStrMenuWeb, kStrMenuAbout};
  for (int i = 0; i < 4; ++i) {
    const int length = LoadStringA(instance, ids[i], at, (int)left);
    if (length <= 0) {
      ApiMemFree(&textBlock);
      return false;
    }
    texts[i] = at;
    at += length + 1;
    left -= (uint32_t)length + 1;
  }
  return true;
}

MenuItemRecord* FindByItemId(uint32_t itemId) {
  const uint16_t key = (uint16_t)itemId;
  return (MenuItemRecord*)ApiArrayFind(&registry, offsetof(MenuItemRecord, itemId), &key,
                                       sizeof key, 0);
}

void ApplyState(uint32_t simulatorId, uint32_t flags) {
  if (!(flags & (KLCX_MENU_KEEP_STATE | KLCX_MENU_SEPARATOR)))
    ApiMenuSetState(simulatorId, flags & KLCX_MENU_STATE_MASK);
}

// Inserts a text item before `before` (the submenu or its first fixed item).
uint32_t InsertBefore(uint32_t before, const char* text) {
  const uint32_t id = ApiMenuInsert(before, kMenuItemText, text, MenuCommand);
  commandItemsLeft |= id != 0;
  if (id == 0) {
    LogFormat("MenuInsert '%1' before %2!04X! failed\r\n", kLogFailure, text, before);
  } else {
    LogFormat("MenuInsert '%1' before %2!04X! returned %3!04X!\r\n", kLogProgress, text, before,
              id);
  }
  return id;
}

void RemoveItem(uint32_t& id) {
  if (id == 0) return;
  ApiMenuRemove(id);
  id = 0;
}

}  // namespace

bool MenuCreate() {
  const char* texts[4];
  if (!LoadMenuTexts(texts)) return false;
  // On failure no item holds the texts: the block goes, and a later start makes its own.
  if (!ApiMenuExists(kTopMenuId) && ApiMenuCreateTop(0, kTopMenuId, kTopMenuCreateValue, 0) != 0) {
    LogText("Top menu creation failed\r\n", kLogFailure);
    ApiMemFree(&textBlock);
    return false;
  }
  LogText("Top menu found or created\r\n", kLogProgress);
  submenuId = ApiMenuAppend(kTopMenuId, kMenuItemText, texts[0], nullptr);
  if (submenuId == 0) {
    LogText("Kolt menu creation failed\r\n", kLogFailure);
    ApiMemFree(&textBlock);
    return false;
  }
  LogText("Kolt menu created\r\n", kLogProgress);
  keyAssignmentsItem = ApiMenuAppend(submenuId, kMenuItemText, texts[1], KeyAssignmentsCommand);
  webSiteItem = ApiMenuAppend(submenuId, kMenuItemText, texts[2], WebSiteCommand);
  aboutItem = ApiMenuAppend(submenuId, kMenuItemText, texts[3], AboutCommand);
  LogText("Kolt menu items created\r\n", kLogProgress);
  return true;
}

uint32_t MenuAppendCoreCommand(const char* text, uint32_t(__stdcall* command)(uint32_t)) {
  for (uint32_t& extra : extraItems) {
    if (extra != 0) continue;
    if (submenuId == 0) return 0;
    extra = ApiMenuAppend(submenuId, kMenuItemText, text, command);
    return extra;
  }
  return 0;
}

void MenuDestroy() {
  // Items that modules and scripts added would run the core's command after it is gone:
  // they go first, then the list that knew them.
  for (uint32_t i = 0; i < registry.count; ++i) {
    ApiMenuRemove(((const MenuItemRecord*)registry.elements)[i].simulatorId);
  }
  ApiArrayClear(&registry);
  ApiArrayRelease(&registry);
  coreMenuModuleItems = 0;
  lastItemId = kLastReservedId;
  for (uint32_t i = kMaxExtraItems; i-- > 0;) RemoveItem(extraItems[i]);
  RemoveItem(aboutItem);
  RemoveItem(webSiteItem);
  RemoveItem(keyAssignmentsItem);
  RemoveItem(submenuId);
  commandItemsLeft = false;  // every item that ran MenuCommand has been removed
  if (textBlock) ApiMemFree(&textBlock);
  LogText("Menu system de-inited\r\n", kLogProgress);
}

extern "C" uint32_t __stdcall MenuAdd(uint32_t position, const char* text, KlcxWord userValue,
                                      uint32_t flags) {
  position &= 0xFFFF;  // a 16-bit position code
  if (RefusedWhileStopping("MenuAdd")) return 0;
  if (position == 0) return 0;
  // A separator never shows its text, so only text items need one.
  const bool separator = position > KLCX_MENU_CORE && (flags & KLCX_MENU_SEPARATOR) != 0;
  if (!text && !separator) return 0;
  uint32_t id = 0;
  if (position == KLCX_MENU_TOP) {
    id = InsertBefore(submenuId, text);
    if (id == 0) return 0;
  } else if (position == KLCX_MENU_CORE) {
    id = InsertBefore(keyAssignmentsItem, text);
    if (id == 0) return 0;
  } else {
    const MenuItemRecord* parent = FindByItemId(position);
    if (!parent) return 0;
    const uint32_t parentId = parent->simulatorId;
    id = separator ? ApiMenuAppend(parentId, kMenuItemSeparator, KLCX_MENU_SEPARATOR_TEXT, nullptr)
                   : ApiMenuAppend(parentId, kMenuItemText, text, MenuCommand);
    LogFormat("MenuAppend '%1' to %2!04X! returned %3!04X!\r\n", kLogMenuTrace, text ? text : "",
              parentId, id);
    if (id == 0) return 0;
    commandItemsLeft |= !separator;
  }
  ApplyState(id, flags);
  auto* record = (MenuItemRecord*)ApiArrayAppend(&registry);
  if (!record) {
    ApiMenuRemove(id);  // an item without a record would run nothing when chosen
    return 0;
  }
  // One separator, after the first module item of the core's submenu: later ones land
  // between the two.
  if (position == KLCX_MENU_CORE && coreMenuModuleItems++ == 0) {
    ApiMenuInsert(keyAssignmentsItem, kMenuItemSeparator, KLCX_MENU_SEPARATOR_TEXT, nullptr);
  }
  *record = {id, (uint16_t)(lastItemId + 1), userValue, ""};
  KeepCaption(*record, separator ? "" : text);
  return ++lastItemId;
}

extern "C" uint32_t __stdcall MenuUpdate(uint32_t itemId, const char* text, KlcxWord userValue,
                                         uint32_t flags) {
  itemId &= 0xFFFF;
  if (itemId == 1) return 1;
  MenuItemRecord* record = FindByItemId(itemId);
  if (!record) return 0;
  if (text) {
    ApiMenuSetText(record->simulatorId, text);
    KeepCaption(*record, text);
  }
  ApplyState(record->simulatorId, flags);
  record->userValue = userValue;
  return itemId;
}

void MenuForgetItems() {
  ApiArrayClear(&registry);
  ApiArrayRelease(&registry);
}

bool MenuCommandItemsLeft() { return commandItemsLeft; }

uint32_t __stdcall MenuCommand(uint32_t simulatorItemId) {
  const MenuItemRecord* record =
      (MenuItemRecord*)ApiArrayFind(&registry, offsetof(MenuItemRecord, simulatorId),
                                    &simulatorItemId, sizeof simulatorItemId, 0);
  if (!record || record->userValue == 0) return 0;
  // A copy on this call's stack: the program may add items, which moves the records.
  char caption[kCaptionCapacity];
  memcpy(caption, record->caption, sizeof caption);
  const RunningNow running(kRunMenuItem, record->itemId, nullptr, caption);
  return uiHooks.runMenuProgram((const void*)record->userValue);
}

}  // namespace core
