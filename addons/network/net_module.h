/* What the network module's files share: its log, its window, the listening sockets, and the
 * content of the window on screen as the socket thread keeps it. */
#ifndef NET_MODULE_H
#define NET_MODULE_H

#include <winsock2.h>

#include "klcx_network.h"
#include "panel_content.h"

extern NetworkDescriptor networkDescriptor;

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

/* window_follow.c, on the socket thread: a content record the core sent. It is kept,
 * converted to UTF-8, and passed on to the TCP peers and the panel. */
void FollowWindowRecord(const uint8_t* record, size_t size);
const PanelContent* CurrentContent(void);
/* Back to no window at all, as before the first record: the module is stopped. */
void FollowWindowForget(void);

/* http_server.c, the simulator's thread: starting the web panel and what the pilot is told. */
int32_t KLCX_CALL HttpStart(const KlcxHttpSettings* settings, uint32_t* ignored);
void HttpStop(void);
/* Where the panel listens and its key; 0 while it does not. */
int HttpListening(struct in_addr* address, uint16_t* port, const char** key);

/* panel_dialog.c: the "Pilot panel..." message with the panel's addresses and key. */
int32_t KLCX_CALL ShowPanel(HWND owner, uint32_t* ignored);

#endif
