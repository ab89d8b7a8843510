// The core's submenu "&Tarvenn" in the simulator's menu, and the items modules and scripts add
// there and nest under each other.
#pragma once
#include <stdint.h>

#include "klcx_module.h"

namespace core {

// The simulator's menu the core's submenu goes into, and the value that goes with creating it.
constexpr uint32_t kTopMenuId = 0x1010;
constexpr uint32_t kTopMenuCreateValue = 0x1008;
// The menu texts block, strings 104 to 107 one after the other.
constexpr uint32_t kMenuTextBlockSize = 1024;

// MenuAdd's position codes and the item flags are the sdk's KLCX_MENU_* (klcx_menu.h).

// The start-up step: the submenu and its three items. false when the menu cannot be made.
bool MenuCreate();
// Removes the core's submenu and its items; module items stay.
void MenuDestroy();
// Appends one more item of the core's own, with a command of the core, at the end of its
// submenu (removed with the others); 0 when it cannot.
uint32_t MenuAppendCoreCommand(const char* text, uint32_t(__stdcall* command)(uint32_t));

// The new item's id (3 and up), 0 on failure.
extern "C" uint32_t __stdcall MenuAdd(uint32_t position, const char* text, KlcxWord userValue,
                                      uint32_t flags);
// The item id, 1 for item id 1, 0 when no such item exists.
extern "C" uint32_t __stdcall MenuUpdate(uint32_t itemId, const char* text, KlcxWord userValue,
                                         uint32_t flags);
// The command of every added item: runs the item's program, if it has one, at once.
uint32_t __stdcall MenuCommand(uint32_t simulatorItemId);
// Last at shut-down, once no stop program can change an item: empties the item registry.
// The items stay in the simulator's menu; choosing one then does nothing.
void MenuForgetItems();
// Whether an item whose command is MenuCommand was ever put into the simulator's menu.
bool MenuCommandItemsLeft();

}  // namespace core
