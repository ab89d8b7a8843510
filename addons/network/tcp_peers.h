/* The TCP line protocol's peers, served by the socket thread (docs/remote-protocol.md). */
#ifndef TCP_PEERS_H
#define TCP_PEERS_H

#include <winsock2.h>

#include "net_shared.h"

/* Sockets to watch, then serve what is ready; the sweep drops peers that took too long. */
void TcpWatch(fd_set* reading, fd_set* writing, DWORD now);
void TcpServe(const fd_set* reading, const fd_set* writing, DWORD now);
void TcpSweep(DWORD now);
/* An event of the simulator's thread for the peers. */
void TcpEvent(const WorkItem* event);
/* The WINDOW block of new content, for the version-2 peers. */
void TcpWindowLines(const char* lines);
void TcpAdopt(SOCKET listener);
void TcpClose(void);

#endif
