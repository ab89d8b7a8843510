/* The socket thread: one select() loop over every socket of the module, woken by a byte on a
 * loopback datagram socket when the simulator's thread has something for it. */
#include "net_worker.h"

#include <ws2tcpip.h>

#include <stdio.h>
#include <string.h>

#include "klcx_network.h"
#include "net_module.h"

enum {
  kCommandSlots = 64,
  kEventSlots = 256,
  kEventReserve = 32,   /* kept for the answers to clients: broadcasts never take them */
  kCommandReserve = 16, /* kept for clients' commands: log lines never take them */
  kTickMs = 10, /* the longest the worker sleeps: broadcasts and content wait at most this */
  kSweepMs = 250,
  kStopWaitMs = 5000,
  kKeyDigits = 32,
  kWakeDrain = 64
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
static int recordNew;
static SOCKET newTcpListener = INVALID_SOCKET;
static SOCKET newHttpListener = INVALID_SOCKET;
static char newHttpKey[kKeyDigits + 1];
static char sharedTcpKey[kKeyDigits + 1];

static HWND window;
static HANDLE thread;
static SOCKET wakeReceiver = INVALID_SOCKET, wakeSender = INVALID_SOCKET;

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
    const char given = i < length ? text[i] : 0;
    difference |= (unsigned)(unsigned char)(given ^ key[i]);
  }
  return difference == 0;
}

/* ---- the simulator's thread ---------------------------------------------------------- */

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

void WorkerContent(const void* data, size_t size) {
  if (!lockReady || size > sizeof record) return;
  Lock();
  memcpy(record, data, size);
  recordSize = size;
  recordNew = 1; /* taken at the worker's next tick: no system call on this path */
  Unlock();
}

void WorkerTell(WorkEvent kind, uint32_t client, int32_t value) {
  const WorkItem item = {kind, client, value, NULL};
  if (!lockReady) return;
  Lock();
  /* An answer wakes the worker at once; a broadcast waits for its next tick, so the
   * simulator's status handler makes no system call. */
  if (RingPush(&events, &item, client ? 0 : kEventReserve) && client) Wake();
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

/* ---- the worker ---------------------------------------------------------------------- */

static void PostCommands(void) {
  if (commands.count && !commandPosted) commandPosted = PostMessageA(window, kWorkMessage, 0, 0);
}

int WorkerAsk(WorkCommand kind, uint32_t client, int32_t value) {
  const WorkItem item = {kind, client, value, NULL};
  Lock();
  const int queued = RingPush(&commands, &item, 0);
  PostCommands();
  Unlock();
  return queued;
}

void WorkerLogCount(const char* format, uint32_t count) {
  const WorkItem item = {kCommandLog, 0, (int32_t)count, format};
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

/* Takes what the simulator's thread left; 0 when the worker is to stop. */
static int TakeShared(void) {
  WorkItem taken[kEventSlots];
  size_t count = 0;
  SOCKET tcp, http;
  char httpKey[kKeyDigits + 1];
  size_t size = 0;
  Lock();
  const int stop = stopping;
  while (RingPop(&events, &taken[count])) ++count;
  if (recordNew) {
    memcpy(takenRecord, record, recordSize);
    size = recordSize;
    recordNew = 0;
  }
  tcp = newTcpListener;
  http = newHttpListener;
  memcpy(httpKey, newHttpKey, sizeof httpKey);
  memcpy(tcpKey, sharedTcpKey, sizeof tcpKey);
  newTcpListener = newHttpListener = INVALID_SOCKET;
  wakeSent = 0;
  PostCommands(); /* commands the simulator's thread did not take at the last message */
  Unlock();
  if (stop) return 0;
  if (tcp != INVALID_SOCKET) TcpAdopt(tcp);
  if (http != INVALID_SOCKET) HttpAdopt(http, httpKey);
  SecureZeroMemory(httpKey, sizeof httpKey);
  if (size) FollowWindowRecord(takenRecord, size);
  for (size_t i = 0; i < count; ++i) {
    TcpEvent(&taken[i]);
    HttpEvent(&taken[i]);
  }
  return 1;
}

static DWORD WINAPI WorkerMain(void* unused) {
  (void)unused;
  DWORD lastSweep = GetTickCount();
  for (;;) {
    fd_set reading, writing;
    const DWORD now = GetTickCount();
    FD_ZERO(&reading);
    FD_ZERO(&writing);
    FD_SET(wakeReceiver, &reading);
    TcpWatch(&reading, &writing, now);
    HttpWatch(&reading, &writing, now);
    struct timeval wait = {0, kTickMs * 1000};
    const int ready = select(0, &reading, &writing, NULL, &wait);
    if (ready < 0) {
      FD_ZERO(&reading);
      FD_ZERO(&writing);
      Sleep(kTickMs); /* a socket closed under it: the next round builds the sets again */
    }
    if (FD_ISSET(wakeReceiver, &reading)) {
      char drain[kWakeDrain];
      recv(wakeReceiver, drain, sizeof drain, 0);
    }
    if (!TakeShared()) break;
    const DWORD after = GetTickCount();
    TcpServe(&reading, &writing, after);
    HttpServe(&reading, &writing, after);
    if (after - lastSweep >= kSweepMs) {
      lastSweep = after;
      TcpSweep(after);
      HttpSweep(after);
    }
  }
  TcpClose();
  HttpClose();
  return 0;
}

/* Two loopback datagram sockets: the simulator's thread sends a byte, the worker wakes. */
static int MakeWakeSockets(void) {
  struct sockaddr_in where;
  int length = sizeof where;
  u_long nonBlocking = 1;
  memset(&where, 0, sizeof where);
  where.sin_family = AF_INET;
  where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  wakeReceiver = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  wakeSender = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (wakeReceiver == INVALID_SOCKET || wakeSender == INVALID_SOCKET ||
      bind(wakeReceiver, (struct sockaddr*)&where, sizeof where) != 0 ||
      getsockname(wakeReceiver, (struct sockaddr*)&where, &length) != 0 ||
      connect(wakeSender, (struct sockaddr*)&where, sizeof where) != 0)
    return 0;
  ioctlsocket(wakeReceiver, FIONBIO, &nonBlocking);
  ioctlsocket(wakeSender, FIONBIO, &nonBlocking);
  return 1;
}

static void CloseWakeSockets(void) {
  if (wakeReceiver != INVALID_SOCKET) closesocket(wakeReceiver);
  if (wakeSender != INVALID_SOCKET) closesocket(wakeSender);
  wakeReceiver = wakeSender = INVALID_SOCKET;
}

void WorkerPrepare(void) {
  if (lockReady) return;
  InitializeCriticalSection(&lock);
  lockReady = 1;
}

int WorkerRunning(void) { return thread != NULL; }

int WorkerStart(HWND ownWindow) {
  WSADATA data;
  if (thread) return 0;
  WorkerPrepare();
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return -1;
  window = ownWindow;
  stopping = 0;
  if (MakeWakeSockets()) thread = CreateThread(NULL, 0, WorkerMain, NULL, 0, NULL);
  if (!thread) {
    CloseWakeSockets();
    WSACleanup();
    return -1;
  }
  return 0;
}

void WorkerStop(void) {
  if (thread) {
    Lock();
    stopping = 1;
    Wake();
    Unlock();
    /* Every round of the worker is bounded (non-blocking sockets, a short select). */
    if (WaitForSingleObject(thread, kStopWaitMs) != WAIT_OBJECT_0) TerminateThread(thread, 1);
    CloseHandle(thread);
    thread = NULL;
    CloseWakeSockets();
    WSACleanup();
  }
  if (!lockReady) return;
  Lock();
  commands.count = events.count = 0;
  commandPosted = wakeSent = 0;
  recordNew = 0;
  if (newTcpListener != INVALID_SOCKET) closesocket(newTcpListener);
  if (newHttpListener != INVALID_SOCKET) closesocket(newHttpListener);
  newTcpListener = newHttpListener = INVALID_SOCKET;
  SecureZeroMemory(newHttpKey, sizeof newHttpKey);
  SecureZeroMemory(sharedTcpKey, sizeof sharedTcpKey);
  SecureZeroMemory(tcpKey, sizeof tcpKey);
  Unlock();
}
