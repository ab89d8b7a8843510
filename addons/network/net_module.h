/* What the network module's files share: its log, its window, the core window's picks, and
 * the places where the content of the window on screen arrives and goes out. */
#ifndef NET_MODULE_H
#define NET_MODULE_H

#include <winsock2.h>

#include "klcx_network.h"
#include "panel_content.h"

extern NetworkDescriptor networkDescriptor;

void NetLog(const char* text, uint32_t level);
HWND NetOwnWindow(void);
HINSTANCE NetInstance(void);
/* A pick (0-9) or the cycle (KLCX_WNDSEL_CYCLE) for the core window, when attached. */
void NetSelect(WPARAM choice);
/* The listening address of the TCP side and the panel: loopback for a null or empty address;
 * 0 for a port of 0 or above 65535, and 0 with a log line when the address is not IPv4. */
int NetParseListenAddress(const char* address, uint32_t port, struct sockaddr_in* where);
/* A socket listening there whose accepts come to the module's window as `message`;
 * INVALID_SOCKET when it cannot be (the caller logs why it wanted it). */
SOCKET NetListen(const struct sockaddr_in* where, int backlog, UINT message);
/* The WINDOW block for every TCP peer that speaks version 2. */
void NetBroadcastWindow(const char* lines);

/* window_follow.c: the content record from the core (WM_COPYDATA); the result of the message.
 * The content is kept, converted to UTF-8, and passed on to the TCP peers and the panel. */
LRESULT FollowWindowCopyData(LPARAM lParam);
const PanelContent* CurrentContent(void);
/* Back to no window at all, as before the first record: the module is stopped. */
void FollowWindowForget(void);

/* http_server.c: the web panel. */
int32_t KLCX_CALL HttpStart(const KlcxHttpSettings* settings, uint32_t* ignored);
void HttpStop(void);
/* 1 when the message was the panel's (its sockets, its timer). */
int HttpHandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
void HttpContentChanged(void);
/* Where the panel listens and its key; 0 while it does not. */
int HttpListening(struct in_addr* address, uint16_t* port, const char** key);

/* panel_dialog.c: the "Pilot panel..." message with the panel's addresses and key. */
int32_t KLCX_CALL ShowPanel(HWND owner, uint32_t* ignored);

#endif
