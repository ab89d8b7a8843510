/*
 * Keeps the descriptor, instance and window handed over by NetHostSet in statics for the rest of
 * the module to read. It forwards log text to the host's log callback when there is one, builds
 * the IPv4 listening address from the pilot's address and port, and opens a non-blocking listening
 * socket there.
 */
#include "net_host.h"

#include <ws2tcpip.h>

#include <string.h>

/* A burst of connections waits in the system's queue rather than being refused. */
enum { kListenBacklog = 64 };
/* The largest value a 16-bit port holds, checked before the cast to u_short so that 65536 is
   refused instead of wrapping to 0. */
static const uint32_t kHighestPort = 0xFFFF;

static const NetworkDescriptor* hostDescriptor;
static HINSTANCE moduleInstance;
static HWND ownWindow;

void NetHostSet(const NetworkDescriptor* descriptor, HINSTANCE instance, HWND window) {
  hostDescriptor = descriptor;
  moduleInstance = instance;
  ownWindow = window;
}

const NetworkDescriptor* NetDescriptor(void) { return hostDescriptor; }

void NetLog(const char* text, uint32_t level) {
  /* Before NetHostSet, or when the host gave no log callback, the text is dropped. */
  if (hostDescriptor && hostDescriptor->hostLogText) hostDescriptor->hostLogText(text, level);
}

HWND NetOwnWindow(void) { return ownWindow; }
HINSTANCE NetInstance(void) { return moduleInstance; }

int NetParseListenAddress(const char* address, uint32_t port, struct sockaddr_in* where) {
  memset(where, 0, sizeof *where);
  /* The memset above runs first, so a refused port leaves the address zeroed. */
  if (port == 0 || port > kHighestPort) return 0;
  where->sin_family = AF_INET;
  where->sin_port = htons((u_short)port);
  /* Loopback unless the pilot named another address. */
  if (!address || !address[0]) {
    where->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  } else if (inet_pton(AF_INET, address, &where->sin_addr) != 1) {
    NetLog("KoltNET: IPAddr is not an IPv4 address\r\n", KLCX_LOG_FAILURE);
    return 0;
  }
  return 1;
}

SOCKET NetListen(const struct sockaddr_in* where) {
  SOCKET socketListening = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  u_long nonBlocking = 1;
  if (socketListening == INVALID_SOCKET) return INVALID_SOCKET;
  /* bind, listen and the switch to non-blocking run in that order and stop at the first failure,
     which closes the socket, so the caller gets either a fully listening socket or INVALID_SOCKET. */
  if (bind(socketListening, (const struct sockaddr*)where, sizeof *where) != 0 ||
      listen(socketListening, kListenBacklog) != 0 ||
      ioctlsocket(socketListening, FIONBIO, &nonBlocking) != 0) {
    closesocket(socketListening);
    return INVALID_SOCKET;
  }
  return socketListening;
}
