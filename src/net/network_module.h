// The optional network module that attaches to the core's message window.
#pragma once
#include <windows.h>

#include <stdint.h>

#include "klcx_network.h"

namespace core {

constexpr int32_t kNetworkModuleMissing = -3;
// The network module's entries by descriptor word, as the fault record names them.
enum NetWord : uint32_t {
  kNetWordAttach = 11,
  kNetWordStartTcp = 12,
  kNetWordStartHttp = 13,
  kNetWordShowPanel = 14,
  kNetWordCopyData = 15,
};
constexpr uint32_t kDefaultPort = 19540;

// Loads the network module and creates the message window if needed, attaches the module and
// starts its TCP side when "StartTCP" asks for it or force is set. 0, or -3 when the module
// cannot be loaded.
int32_t StartNetwork(uint32_t force);
// Unloads the module, destroys the message window and says BYE to every client.
void StopNetwork();
extern NetworkDescriptor* netDescriptor;
// Words 13 and 14 carry the panel entries only in our own network module (by its name and
// major version); in another module that speaks the protocol they may hold anything.
bool NetworkModuleHasPanel();

// Core service: StartNetwork with force 1, then the module's descriptor; 0, or -1.
extern "C" int32_t __stdcall GetNetworkModule(ModuleDescriptor** descriptor);

}  // namespace core
