// Messages to the client programs that registered with the core's message window.
#pragma once
#include <stdint.h>

namespace core {

// Indexes of the core's registered messages.
enum ClientMessage : uint32_t {
  kMsgHello = 0,
  kMsgBye = 1,
  kMsgWindowStatusGet = 2,
  kMsgWindowStatus = 3,
  kMsgWindowSelect = 4,
};

// Posts the message with wParam (lParam 0) to every registered client, in registration order.
void PostToClients(ClientMessage message, intptr_t wParam);

}  // namespace core
