#include "client_messages.h"

namespace core {

// No message window and no clients exist yet: there is nobody to tell.
void PostToClients(ClientMessage, intptr_t) {}

}  // namespace core
