/* The queues and slots between the simulator's thread and the worker, under one lock. */
#include "net_shared.h"

#include <stdio.h>
#include <string.h>

enum {
  kCommandSlots = 64,
  kEventReserve = 32,  /* kept for the answers to clients: broadcasts never take them */
  kCommandReserve = 16 /* kept for clients' commands: log lines never take them */
};

typedef struct Ring {
  WorkItem items[kEventSlots];
  size_t first, count, capacity;
} Ring;

static int RingPush(Ring* ring, const WorkItem* item, size_t keepFree) {
  if (ring->count + keepFree >= ring->capacity) return 0;
  ring->items[(ring->first + ring->count++) % ring->capacity] = *item;
  return 1;
}

static int RingPop(Ring* ring, WorkItem* item) {
  if (ring->count == 0) return 0;
  *item = ring->items[ring->first];
  ring->first = (ring->first + 1) % ring->capacity;
  --ring->count;
  return 1;
}

/* Everything both threads touch, under one lock. */
static CRITICAL_SECTION lock;
static int lockReady;
static Ring commands = {{{0}}, 0, 0, kCommandSlots};
static Ring events = {{{0}}, 0, 0, kEventSlots};
static int commandPosted; /* a kWorkMessage is on its way */
static int wakeSent;      /* a wake-up byte is on its way */
static int stopping;
static uint8_t record[KLCX_CONTENT_MAX_SIZE];
static size_t recordSize;
static uint32_t recordSequence;
static int recordNew;
static int32_t latestStatus; /* the last status broadcast, never dropped */
static int statusNew;
static SOCKET newTcpListener = INVALID_SOCKET;
static SOCKET newHttpListener = INVALID_SOCKET;
static char newHttpKey[kKeyDigits + 1];
static char sharedTcpKey[kKeyDigits + 1];
static HWND window;
static SOCKET wakeSender = INVALID_SOCKET;

/* The worker's own. */
static char tcpKey[kKeyDigits + 1];
static uint32_t lastClient;
static uint8_t takenRecord[KLCX_CONTENT_MAX_SIZE];

static void Lock(void) { EnterCriticalSection(&lock); }
static void Unlock(void) { LeaveCriticalSection(&lock); }

/* Called with the lock held. The byte may be lost on a full buffer: the tick catches it. */
static void Wake(void) {
  static const char kByte = 1;
  if (wakeSent || wakeSender == INVALID_SOCKET) return;
  wakeSent = send(wakeSender, &kByte, 1, 0) == 1;
}

int NetKeyMatches(const char* key, const char* text) {
  const size_t length = strlen(text);
  unsigned difference = (unsigned)(length != kKeyDigits) | (unsigned)(key[0] == '\0');
  for (size_t i = 0; i < kKeyDigits; ++i) {
    char given = i < length ? text[i] : 0;
    if (given >= 'A' && given <= 'F') given = (char)(given - 'A' + 'a'); /* as the settings */
    difference |= (unsigned)(unsigned char)(given ^ key[i]);
  }
  return difference == 0;
}

/* ---- the simulator's thread ---------------------------------------------------------- */

void SharedPrepare(void) {
  if (lockReady) return;
  InitializeCriticalSection(&lock);
  lockReady = 1;
}

void WorkerAdoptTcp(SOCKET listener) {
  Lock();
  newTcpListener = listener;
  Wake();
  Unlock();
}

void WorkerAdoptHttp(SOCKET listener, const char* key) {
  Lock();
  newHttpListener = listener;
  memcpy(newHttpKey, key, sizeof newHttpKey);
  Wake();
  Unlock();
}

void WorkerSetTcpKey(const char* key) {
  if (!lockReady) return;
  Lock();
  snprintf(sharedTcpKey, sizeof sharedTcpKey, "%s", key);
  Wake();
  Unlock();
}

void WorkerContent(const void* data, size_t size, uint32_t sequence) {
  if (!lockReady || size > sizeof record) return;
  Lock();
  memcpy(record, data, size);
  recordSize = size;
  recordSequence = sequence;
  recordNew = 1; /* taken at the worker's next tick: no system call on this path */
  Unlock();
}

void WorkerTell(WorkEvent kind, uint32_t client, int32_t value) {
  const WorkItem item = {kind, client, value, 0, NULL};
  if (!lockReady) return;
  Lock();
  if (kind == kEventStatus) {
    latestStatus = value;
    statusNew = 1;
  } else if (RingPush(&events, &item, client ? 0 : kEventReserve) && client) {
    /* An answer wakes the worker at once; a broadcast waits for its next tick, so the
     * simulator's status handler makes no system call. */
    Wake();
  }
  Unlock();
}

int WorkerNextCommand(WorkItem* item) {
  if (!lockReady) return 0;
  Lock();
  const int taken = RingPop(&commands, item);
  /* A command queued from now on posts again: a pick's message box may be running a loop
   * that must see it. */
  commandPosted = 0;
  Unlock();
  return taken;
}

void WorkerYield(void) {
  if (!lockReady) return;
  Lock();
  commandPosted = 0;
  Wake();
  Unlock();
}

void SharedStart(HWND commandWindow, SOCKET sender) {
  Lock();
  window = commandWindow;
  wakeSender = sender;
  stopping = 0;
  Unlock();
}

void SharedStop(void) {
  Lock();
  stopping = 1;
  Wake();
  Unlock();
}

void SharedReset(void) {
  if (!lockReady) return;
  Lock();
  commands.count = events.count = 0;
  commandPosted = wakeSent = 0;
  recordNew = statusNew = 0;
  wakeSender = INVALID_SOCKET;
  if (newTcpListener != INVALID_SOCKET) closesocket(newTcpListener);
  if (newHttpListener != INVALID_SOCKET) closesocket(newHttpListener);
  newTcpListener = newHttpListener = INVALID_SOCKET;
  SecureZeroMemory(newHttpKey, sizeof newHttpKey);
  SecureZeroMemory(sharedTcpKey, sizeof sharedTcpKey);
  SecureZeroMemory(tcpKey, sizeof tcpKey);
  Unlock();
}

/* ---- the worker ---------------------------------------------------------------------- */

static void PostCommands(void) {
  if (commands.count && !commandPosted) commandPosted = PostMessageA(window, kWorkMessage, 0, 0);
}

int WorkerAsk(WorkCommand kind, uint32_t client, int32_t value, uint32_t sequence) {
  const WorkItem item = {kind, client, value, sequence, NULL};
  Lock();
  const int queued = RingPush(&commands, &item, 0);
  PostCommands();
  Unlock();
  return queued;
}

void WorkerLogCount(const char* format, uint32_t count) {
  const WorkItem item = {kCommandLog, 0, (int32_t)count, 0, format};
  Lock();
  RingPush(&commands, &item, kCommandReserve);
  PostCommands();
  Unlock();
}

void WorkerLog(const char* text) { WorkerLogCount(text, 0); }

uint32_t WorkerNewClient(void) {
  if (++lastClient == 0) ++lastClient;
  return lastClient;
}

const char* WorkerTcpKey(void) { return tcpKey; }

void Refused(Refusals* refusals, DWORD now) {
  if (refusals->open) {
    ++refusals->more;
    return;
  }
  WorkerLog(refusals->line);
  refusals->open = 1;
  refusals->more = 0;
  refusals->since = now;
}

void RefusalsSweep(Refusals* refusals, DWORD now) {
  if (!refusals->open || now - refusals->since < kRefusalIntervalMs) return;
  if (refusals->more) WorkerLogCount(refusals->summary, refusals->more);
  refusals->open = 0;
}

int SharedTake(SharedTaken* taken) {
  taken->count = 0;
  taken->record = NULL;
  taken->recordSize = 0;
  Lock();
  const int stop = stopping;
  while (RingPop(&events, &taken->events[taken->count])) ++taken->count;
  if (statusNew) { /* after the events queued with it: a PICKED before it stays before it */
    const WorkItem status = {kEventStatus, 0, latestStatus, 0, NULL};
    taken->events[taken->count++] = status;
    statusNew = 0;
  }
  if (recordNew) {
    memcpy(takenRecord, record, recordSize);
    taken->record = takenRecord;
    taken->recordSize = recordSize;
    taken->sequence = recordSequence;
    recordNew = 0;
  }
  taken->tcp = newTcpListener;
  taken->http = newHttpListener;
  memcpy(taken->httpKey, newHttpKey, sizeof taken->httpKey);
  memcpy(tcpKey, sharedTcpKey, sizeof tcpKey);
  newTcpListener = newHttpListener = INVALID_SOCKET;
  wakeSent = 0;
  PostCommands(); /* commands the simulator's thread did not take at the last message */
  Unlock();
  return !stop;
}
