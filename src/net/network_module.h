// The core's message window and the optional network module that attaches to it.
#pragma once
#include <windows.h>

#include <stdint.h>

#include "klcx_network.h"

namespace core {

constexpr int32_t kNetworkModuleMissing = -3;
constexpr uint32_t kDefaultPort = 19540;

// Loads the network module and creates the message window if needed, attaches the module and
// starts its TCP side when "StartTCP" asks for it or force is set. 0, or -3 when the module
// cannot be loaded.
int32_t StartNetwork(uint32_t force);
// Unloads the module, destroys the message window and says BYE to every client.
void StopNetwork();
// The message window, or null.
HWND CoreWindow();
LRESULT CALLBACK CoreWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Creates the message window (and registers the messages); 0, or -1 on failure.
int32_t CreateCoreWindow();
// Destroys the message window and posts BYE with its former handle to every client.
void DestroyCoreWindow();

extern NetworkDescriptor* netDescriptor;

// Core service: StartNetwork with force 1, then the module's descriptor; 0, or -1.
extern "C" int32_t __stdcall GetNetworkModule(ModuleDescriptor** descriptor);

}  // namespace core
