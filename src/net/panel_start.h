// The pilot's web panel of the network module: started at the first frame when the "Net"
// settings ask for it, with the access key the core keeps, and its item in the core's menu.
#pragma once
#include <stdint.h>

namespace core {

constexpr uint32_t kDefaultHttpPort = 19541;
// The access key as kept in the settings: 128 bits as lower-case hex digits.
constexpr size_t kAccessKeyDigits = 32;

// A start-up step (after the menu exists): starts the module's HTTP side when "StartHTTP" is
// set. Always true: a panel that cannot start only loses the panel.
bool StartPanel();
// The stored access key when it is well formed, else a new one from the system's random
// source, stored. False when no key could be made.
bool LoadOrMakeAccessKey(char (&key)[kAccessKeyDigits + 1]);
// The stored access key when it is well formed; false (and nothing stored) otherwise.
bool LoadAccessKey(char (&key)[kAccessKeyDigits + 1]);
// The "Pilot panel..." item's command: the module tells the pilot where the panel is.
uint32_t __stdcall PanelMenuCommand(uint32_t simulatorItemId);

}  // namespace core
