/* What every file of the network module may ask of the module itself: its descriptor (the
 * host's log and services), its instance and message window, and the listening sockets. It
 * includes nothing of the module's but lies below all of it. */
#ifndef NET_HOST_H
#define NET_HOST_H

#include <winsock2.h>

#include "klcx_network.h"

/* The module's entry hands these over at init. */
void NetHostSet(const NetworkDescriptor* descriptor, HINSTANCE instance, HWND window);
const NetworkDescriptor* NetDescriptor(void);

/* The simulator's thread only (the host log is the core's). */
void NetLog(const char* text, uint32_t level);
HWND NetOwnWindow(void);
HINSTANCE NetInstance(void);
/* The listening address of the TCP side and the panel: loopback for a null or empty address;
 * 0 for a port of 0 or above 65535, and 0 with a log line when the address is not IPv4. */
int NetParseListenAddress(const char* address, uint32_t port, struct sockaddr_in* where);
/* A non-blocking socket listening there; INVALID_SOCKET when it cannot be (the caller logs
 * why it wanted it). */
SOCKET NetListen(const struct sockaddr_in* where);

#endif
