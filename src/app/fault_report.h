// The start-up step that tells the pilot about a fault record of an earlier run, and the
// core menu item that switches a module switched off after a fault on again.
#pragma once
#include <stdint.h>

namespace core {

// Deferred start-up, once the message boxes and the menu are there. Always true.
bool ReportLastFault();
// "Switch on <module> again": the module loads again from the next start.
uint32_t __stdcall SwitchOnAgainCommand(uint32_t);

}  // namespace core
