// The registered messages that programs on this machine exchange with the core's message
// window, and the list of client windows that announced themselves.
#pragma once
#include <windows.h>

#include <stdint.h>

namespace core {

// Indexes of the core's registered messages.
enum ClientMessage : uint32_t {
  kMsgHello = 0,
  kMsgBye = 1,
  kMsgWindowStatusGet = 2,
  kMsgWindowStatus = 3,
  kMsgWindowSelect = 4,
  kMsgWindowContentGet = 5,
  kClientMessageCount = 6,
};

// HELLOs past this many clients are answered -1: any local process can send them.
constexpr uint32_t kMaxClients = 64;

// Registers the messages; their numbers stay fixed for the process.
void RegisterClientMessages();
// Answers a registered client message; false when message is none of them (or WNDSTATUS,
// which the core only sends).
bool HandleClientMessage(UINT message, WPARAM wParam, LRESULT* result);
// Posts the message with wParam (lParam 0) to every registered client, in registration order.
// A client whose window is gone is dropped.
void PostToClients(ClientMessage message, intptr_t wParam);
// While the network module attaches (expecting), the window it says HELLO with is taken as
// its own: a BYE naming that window is then taken only between ModuleUnloading(true) and
// ModuleUnloading(false), which forgets the window.
void ExpectModuleHello(bool expecting);
void ModuleUnloading(bool unloading);
// Forgets every client and releases the list (the core window is gone).
void ReleaseClients();

}  // namespace core
