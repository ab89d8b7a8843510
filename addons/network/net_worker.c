/* The socket thread: one select() loop over every socket of the module, woken by a byte on a
 * loopback datagram socket when the simulator's thread has something for it. */
#include "net_worker.h"

#include <ws2tcpip.h>

#include "http_server.h"
#include "net_shared.h"
#include "tcp_peers.h"
#include "window_follow.h"

enum {
  kTickMs = 10, /* the longest the worker sleeps: broadcasts and content wait at most this */
  kSweepMs = 250,
  kStopWaitMs = 5000,
  kWakeDrain = 64
};

static HANDLE thread;
static SOCKET wakeReceiver = INVALID_SOCKET, wakeSender = INVALID_SOCKET;

/* Takes what the simulator's thread left; 0 when the worker is to stop. */
static int TakeShared(void) {
  static SharedTaken taken;
  const int going = SharedTake(&taken);
  if (!going) {
    if (taken.tcp != INVALID_SOCKET) closesocket(taken.tcp);
    if (taken.http != INVALID_SOCKET) closesocket(taken.http);
    SecureZeroMemory(taken.httpKey, sizeof taken.httpKey);
    return 0;
  }
  if (taken.tcp != INVALID_SOCKET) TcpAdopt(taken.tcp);
  if (taken.http != INVALID_SOCKET) HttpAdopt(taken.http, taken.httpKey);
  SecureZeroMemory(taken.httpKey, sizeof taken.httpKey);
  if (taken.record && FollowWindowRecord(taken.record, taken.recordSize, taken.sequence)) {
    TcpWindowLines(CurrentWindowLines());
    HttpContentChanged();
  }
  for (size_t i = 0; i < taken.count; ++i) {
    TcpEvent(&taken.events[i]);
    HttpEvent(&taken.events[i]);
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

int WorkerRunning(void) { return thread != NULL; }

int WorkerStart(HWND ownWindow) {
  WSADATA data;
  if (thread) return 0;
  SharedPrepare();
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return -1;
  if (MakeWakeSockets()) {
    SharedStart(ownWindow, wakeSender);
    thread = CreateThread(NULL, 0, WorkerMain, NULL, 0, NULL);
  }
  if (!thread) {
    CloseWakeSockets();
    WSACleanup();
    return -1;
  }
  return 0;
}

void WorkerStop(void) {
  if (thread) {
    SharedStop();
    /* Every round of the worker is bounded (non-blocking sockets, a short select). */
    if (WaitForSingleObject(thread, kStopWaitMs) != WAIT_OBJECT_0) TerminateThread(thread, 1);
    CloseHandle(thread);
    thread = NULL;
    SharedReset();
    CloseWakeSockets();
    WSACleanup();
  }
  SharedReset();
}
