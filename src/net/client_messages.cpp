#include "client_messages.h"

#include "api_dll.h"
#include "interface_windows.h"
#include "remote_picks.h"
#include "klcx_network.h"
#include "window_content.h"

namespace core {
namespace {

constexpr const char* kMessageNames[kClientMessageCount] = {
    KLCX_MSG_HELLO,     KLCX_MSG_BYE,    KLCX_MSG_WNDSTATUSGET,
    KLCX_MSG_WNDSTATUS, KLCX_MSG_WNDSEL, KLCX_MSG_WNDCONTENTGET};
constexpr uint32_t kClientGrowth = 1;
// The asking window may belong to a hung process: the simulator must not wait on it.
constexpr UINT kStatusReplyTimeoutMs = 500;
// The answer to a HELLO or WNDSTATUSGET that the core does not take.
constexpr LRESULT kRefused = -1;

UINT messageNumbers[kClientMessageCount] = {};
// The network module's own window: any program can send a BYE naming it, which would cut the
// module off from every status and content change. Its BYE is taken only while it unloads.
bool expectingModuleHello = false;
bool moduleUnloading = false;
HWND moduleWindow = nullptr;
HostArray clients = MakeHostArray(kClientGrowth, sizeof(HWND));

HWND* At(uint32_t index) { return (HWND*)clients.elements + index; }

HWND* Find(HWND window) { return (HWND*)ApiArrayFind(&clients, 0, &window, sizeof window, 0); }

// Replies go only to a real window: the broadcast handle would make every reply reach, and
// wait on, every top-level window of the desktop.
bool IsReplyTarget(HWND client) { return client != HWND_BROADCAST && IsWindow(client); }

LRESULT Hello(HWND client) {
  if (!IsReplyTarget(client)) return kRefused;
  if (expectingModuleHello) moduleWindow = client;
  if (Find(client)) return 1;
  if (clients.count >= kMaxClients) return kRefused;
  HWND* slot = (HWND*)ApiArrayAppend(&clients);
  if (!slot) return kRefused;
  *slot = client;
  return 1;
}

LRESULT SendStatus(HWND client) {
  if (!IsReplyTarget(client)) return kRefused;
  const int32_t status = InterfaceWindowStatus();
  SendMessageTimeoutA(client, messageNumbers[kMsgWindowStatus], (WPARAM)(intptr_t)status, 0,
                      SMTO_NORMAL | SMTO_ABORTIFHUNG, kStatusReplyTimeoutMs, nullptr);
  return 1;
}

void Bye(HWND client) {
  if (client && client == moduleWindow && !moduleUnloading) return;
  if (HWND* entry = Find(client)) ApiArrayRemove(&clients, entry);
  StopFollowingContent(client);
}

}  // namespace

void RegisterClientMessages() {
  for (uint32_t i = 0; i < kClientMessageCount; ++i)
    messageNumbers[i] = RegisterWindowMessageA(kMessageNames[i]);
}

bool HandleClientMessage(UINT message, WPARAM wParam, LRESULT* result) {
  *result = 1;
  if (message == 0) return false;
  if (message == messageNumbers[kMsgHello]) {
    *result = Hello((HWND)wParam);
  } else if (message == messageNumbers[kMsgBye]) {
    Bye((HWND)wParam);
  } else if (message == messageNumbers[kMsgWindowStatusGet]) {
    *result = SendStatus((HWND)wParam);
  } else if (message == messageNumbers[kMsgWindowSelect]) {
    // 1 taken, 0 not taken, 2 waiting for a call under way (a box a callback opened).
    *result = wParam <= KLCX_WNDSEL_CYCLE ? RemoteSelect((uint32_t)wParam) : kRemotePickNotTaken;
  } else if (message == messageNumbers[kMsgWindowContentGet]) {
    *result = FollowContent((HWND)wParam);
  } else {
    return false;
  }
  return true;
}

void PostToClients(ClientMessage message, intptr_t wParam) {
  if (messageNumbers[message] == 0) return;
  for (uint32_t i = 0; i < clients.count;) {
    const HWND client = *At(i);
    if (!PostMessageA(client, messageNumbers[message], (WPARAM)wParam, 0) && !IsWindow(client)) {
      ApiArrayRemove(&clients, At(i));  // the next entry moves into this place
      continue;
    }
    ++i;
  }
}

void ExpectModuleHello(bool expecting) {
  expectingModuleHello = expecting;
  if (expecting) moduleWindow = nullptr;
}

void ModuleUnloading(bool unloading) {
  moduleUnloading = unloading;
  if (!unloading) moduleWindow = nullptr;
}

void ReleaseClients() {
  moduleWindow = nullptr;
  expectingModuleHello = moduleUnloading = false;
  ApiArrayClear(&clients);
  ApiArrayRelease(&clients);
}

}  // namespace core
