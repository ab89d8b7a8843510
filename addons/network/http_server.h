/* The pilot's web panel, served by the socket thread: requests, answers and event streams. */
#ifndef HTTP_SERVER_H
#define HTTP_SERVER_H

#include <winsock2.h>

#include "net_shared.h"

/* Sockets to watch, then serve what is ready; the sweep drops clients that took too long. */
void HttpWatch(fd_set* reading, fd_set* writing, DWORD now);
void HttpServe(const fd_set* reading, const fd_set* writing, DWORD now);
void HttpSweep(DWORD now);
/* An event of the simulator's thread: the answer to a client's pick or cycle. */
void HttpEvent(const WorkItem* event);
/* The window's content changed: every stream gets the latest. */
void HttpContentChanged(void);
/* The listening socket and the access key (32 hex digits). */
void HttpAdopt(SOCKET listener, const char* key);
void HttpClose(void);

#endif
