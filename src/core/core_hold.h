// Keeping the core's DLL mapped while the simulator can still call into it: a message window,
// menu items or a window procedure of the core that outlive Init or Deinit.
#pragma once

namespace core {

// Takes one extra reference on the core's DLL, once: a host that frees the DLL then leaves
// it mapped.
void HoldCore();
// Gives the extra reference back. Only while the host still holds its own (during Deinit).
void ReleaseCoreHold();
bool CoreHeld();

}  // namespace core
