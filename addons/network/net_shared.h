/* What crosses between the network module's socket thread (the worker) and the simulator's
 * thread, and what the worker's protocol handlers share. The worker owns every socket once it
 * listens (TCP peers, panel requests and streams) and never calls the core; the simulator's
 * thread hands it the content records and the core's answers, and takes its commands and log
 * lines from a bounded queue on a posted message. Neither side waits on the other: the queues
 * are short critical sections. */
#ifndef NET_SHARED_H
#define NET_SHARED_H

#include <winsock2.h>

#include <stddef.h>
#include <stdint.h>

#include "klcx_network.h"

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
  kEventDone         /* how a pick or cycle ended: a WorkDone value */
} WorkEvent;

typedef enum WorkDone {
  kDoneDetached = 0, /* no core window to take it */
  kDoneTaken = 1,
  kDoneNotTaken = 2, /* no window on screen, or no such item */
  kDoneStale = 3     /* it named a window that is no longer on screen */
} WorkDone;

typedef struct WorkItem {
  int32_t kind;
  uint32_t client; /* the asking connection, 0 for none */
  int32_t value;
  uint32_t sequence; /* a pick: the window it names, 0 for the one on screen */
  const char* text;
} WorkItem;

enum {
  kRefusalIntervalMs = 10000, /* repeated refusals are logged once in this time */
  kEventSlots = 256,
  kKeyDigits = 32
};

/* ---- the simulator's thread ---- */
/* The lock, once per load: before the first record can arrive. */
void SharedPrepare(void);
/* Listening sockets and keys for the worker to take; a key of 32 hex digits or "". */
void WorkerAdoptTcp(SOCKET listener);
void WorkerAdoptHttp(SOCKET listener, const char* key);
void WorkerSetTcpKey(const char* key);
/* The latest content record (its bytes are copied) and its window's number; older ones not
 * yet taken are replaced. Records and broadcasts reach the clients within the worker's tick. */
void WorkerContent(const void* record, size_t size, uint32_t sequence);
/* An event for the worker. The latest status broadcast has a place of its own (it replaces
 * the one before, and reaches the peers after the events queued with it); other broadcasts are
 * dropped when the queue is nearly full. */
void WorkerTell(WorkEvent kind, uint32_t client, int32_t value);
/* Takes the next command; 0 when none waits. */
int WorkerNextCommand(WorkItem* item);
/* The simulator's thread leaves the rest for a later message: the worker posts it again. */
void WorkerYield(void);

/* ---- the worker's start and stop (net_worker.c) ---- */
/* The worker starts: commands are posted to window, wake-ups go to wakeSender. */
void SharedStart(HWND window, SOCKET wakeSender);
/* The worker is asked to stop (it is woken). */
void SharedStop(void);
/* The worker has ended: everything waiting is forgotten and the keys are wiped. */
void SharedReset(void);

/* What the worker takes from the simulator's thread at each round. */
typedef struct SharedTaken {
  WorkItem events[kEventSlots + 1];
  size_t count;
  const uint8_t* record; /* the latest content record, or NULL */
  size_t recordSize;
  uint32_t sequence;
  SOCKET tcp, http; /* new listeners, or INVALID_SOCKET */
  char httpKey[kKeyDigits + 1];
} SharedTaken;
/* 0 when the worker is to stop. */
int SharedTake(SharedTaken* taken);

/* ---- the worker's handlers ---- */
/* Queues a command for the simulator's thread; 0 when the queue is full. */
int WorkerAsk(WorkCommand kind, uint32_t client, int32_t value, uint32_t sequence);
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

/* Constant-time comparison with a key of 32 hex digits (the text's hex letters in either
 * case); 0 when key is empty. */
int NetKeyMatches(const char* key, const char* text);

#endif
