/* The network module's socket thread and what crosses between it and the simulator's thread.
 * The worker owns every socket once it listens (TCP peers, panel requests and streams) and
 * never calls the core; the simulator's thread hands it the content records and the core's
 * answers, and takes its commands and log lines from a bounded queue on a posted message.
 * Neither side waits on the other: the queues are short critical sections. */
#ifndef NET_WORKER_H
#define NET_WORKER_H

#include <winsock2.h>

#include <stddef.h>
#include <stdint.h>

enum { kWorkMessage = WM_APP + 3 }; /* posted to the module's window: commands wait */

/* What the worker asks of the simulator's thread; each command but a log line is answered
 * with one kEventDone or kEventStatusReply for its client. */
typedef enum WorkCommand {
  kCommandStatus, /* WNDSTATUSGET for the client */
  kCommandPick,   /* WNDSEL with value 0-9 */
  kCommandCycle,  /* WNDSEL with the cycle */
  kCommandLog     /* a log line: text is a format with at most one %u, value its number */
} WorkCommand;

/* What the simulator's thread tells the worker. */
typedef enum WorkEvent {
  kEventStatus,      /* the window status changed: value, for every TCP peer */
  kEventPicked,      /* an item was picked: value 0-9, for every TCP peer */
  kEventStatusReply, /* the status one client asked for */
  kEventDone         /* a pick or cycle ran (value 1) or reached no core window (value 0) */
} WorkEvent;

typedef struct WorkItem {
  int32_t kind;
  uint32_t client; /* the asking connection, 0 for none */
  int32_t value;
  const char* text;
} WorkItem;

enum { kRefusalIntervalMs = 10000 }; /* repeated refusals are logged once in this time */

/* ---- the simulator's thread ---- */
/* The lock, once per load: before the first record can arrive. */
void WorkerPrepare(void);
/* Starts the worker (once); 0 on success. Winsock is started with it. */
int WorkerStart(HWND ownWindow);
/* Ends the worker, which closes every socket it holds, and stops Winsock. */
void WorkerStop(void);
int WorkerRunning(void);
/* Listening sockets and keys for the worker to take; a key of 32 hex digits or "". */
void WorkerAdoptTcp(SOCKET listener);
void WorkerAdoptHttp(SOCKET listener, const char* key);
void WorkerSetTcpKey(const char* key);
/* The latest content record (its bytes are copied); older ones not yet taken are replaced.
 * Records and broadcasts reach the clients within the worker's tick (10 ms). */
void WorkerContent(const void* record, size_t size);
/* An event for the worker; broadcasts are dropped when the queue is nearly full. */
void WorkerTell(WorkEvent kind, uint32_t client, int32_t value);
/* Takes the next command; 0 when none waits. */
int WorkerNextCommand(WorkItem* item);
/* The simulator's thread leaves the rest for a later message: the worker posts it again. */
void WorkerYield(void);

/* ---- the worker ---- */
/* Queues a command for the simulator's thread; 0 when the queue is full. */
int WorkerAsk(WorkCommand kind, uint32_t client, int32_t value);
/* A log line for the simulator's thread (the host log is the core's). */
void WorkerLog(const char* text);
void WorkerLogCount(const char* format, uint32_t count);
/* A number for a new connection, never 0 and not reused for a long time. */
uint32_t WorkerNewClient(void);
/* The worker's key for TCP peers from other addresses; "" while none is known. */
const char* WorkerTcpKey(void);

/* Repeated refusals of one kind: the first is logged at once, the rest are counted and logged
 * once per interval. */
typedef struct Refusals {
  const char* line;    /* the first one's line */
  const char* summary; /* a format with one %u: how many more in the interval */
  uint32_t more;
  DWORD since;
  int open;
} Refusals;
#define REFUSALS(line, summary) \
  { line, summary, 0, 0, 0 }
void Refused(Refusals* refusals, DWORD now);
void RefusalsSweep(Refusals* refusals, DWORD now);

/* Constant-time comparison with a key of 32 hex digits; 0 when key is empty. */
int NetKeyMatches(const char* key, const char* text);

/* tcp_peers.c and http_server.c on the worker: sockets to watch, then serve what is ready. */
void TcpWatch(fd_set* reading, fd_set* writing, DWORD now);
void TcpServe(const fd_set* reading, const fd_set* writing, DWORD now);
void TcpSweep(DWORD now);
void TcpEvent(const WorkItem* event);
void TcpAdopt(SOCKET listener);
void TcpClose(void);
void TcpWindowLines(const char* lines);
void HttpWatch(fd_set* reading, fd_set* writing, DWORD now);
void HttpServe(const fd_set* reading, const fd_set* writing, DWORD now);
void HttpSweep(DWORD now);
void HttpEvent(const WorkItem* event);
void HttpAdopt(SOCKET listener, const char* key);
void HttpClose(void);
void HttpContentChanged(void);

#endif
