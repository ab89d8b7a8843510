/* The network module's socket thread: one select() loop over every socket of the module. It
 * sits on top of the protocol handlers (tcp_peers.c, http_server.c) and the window's content
 * (window_follow.c), and takes what the simulator's thread leaves it (net_shared.h). */
#ifndef NET_WORKER_H
#define NET_WORKER_H

#include <winsock2.h>

/* The simulator's thread. Starts the worker (once), which posts its commands to ownWindow; 0
 * on success. Winsock is started with it. */
int WorkerStart(HWND ownWindow);
/* Ends the worker, which closes every socket it holds, and stops Winsock. */
void WorkerStop(void);
int WorkerRunning(void);

#endif
