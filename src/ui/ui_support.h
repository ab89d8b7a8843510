// Start-up and shut-down of the user-interface support.
#pragma once

namespace core {

// Start-up: the message-display library and its procedure.
void UiInit();
// Shut-down: graphics objects, the message-display library and every interface window.
void UiDeinit();

}  // namespace core
