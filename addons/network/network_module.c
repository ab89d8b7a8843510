/* KoltNET_AP.dll: the core's network module. It attaches to the core's message window as one
 * more client (HELLO with a window of its own), and on startTcp serves the interface windows
 * over TCP with a line protocol (docs/remote-protocol.md): peers follow the window status and
 * pick items or cycle. One thread: the sockets are non-blocking and report through window
 * messages to the module's window (WSAAsyncSelect). */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <stdio.h>
#include <string.h>

#include "klcx_network.h"

enum { kLogFailure = 1, kLogProgress = 4 };
enum { kMaxPeers = 8, kLineCapacity = 64, kMaxPick = 10, kListenBacklog = 4 };
enum { kSocketMessage = WM_APP + 1 };
static const char kWindowClass[] = "KoltNetModuleWindow";

static uint32_t KLCX_CALL NetInit(void);
static void KLCX_CALL NetDeinit(void);
static int32_t KLCX_CALL NetAttach(HWND coreWindow, uint32_t* ignored);
static int32_t KLCX_CALL NetStartTcp(const char* address, uint32_t port);
static LRESULT KLCX_CALL NetCopyData(WPARAM wParam, LPARAM lParam);

NetworkDescriptor networkDescriptor = {
    0, 0, KLCX_REQUIRED_CORE_VERSION, KLCX_MODULE_VERSION(1, 0), "KoltNET", 1, NetInit,
    NetDeinit, 0, 0, 0, NetAttach, NetStartTcp, 0, 0, NetCopyData};

typedef struct Peer {
  SOCKET socket; /* INVALID_SOCKET: free slot */
  char line[kLineCapacity];
  size_t used;
} Peer;

enum { kHello, kBye, kStatusGet, kStatus, kSelect, kMessageCount };
static const char* const kMessageNames[kMessageCount] = {
    KLCX_MSG_HELLO, KLCX_MSG_BYE, KLCX_MSG_WNDSTATUSGET, KLCX_MSG_WNDSTATUS, KLCX_MSG_WNDSEL};
static UINT messages[kMessageCount];

static HINSTANCE moduleInstance;
static HWND ownWindow;
static HWND coreWindow;
static SOCKET listener = INVALID_SOCKET;
static int winsockStarted;
static Peer peers[kMaxPeers];
static Peer* statusRequester; /* the peer a synchronous WNDSTATUS answers, or none */

static void Log(const char* text, uint32_t level) {
  if (networkDescriptor.hostLogText) networkDescriptor.hostLogText(text, level);
}

static void SendText(Peer* peer, const char* text) {
  /* Lines are short and peers few: a peer whose buffer is full loses the line. */
  send(peer->socket, text, (int)strlen(text), 0);
}

static void Broadcast(const char* text) {
  for (int i = 0; i < kMaxPeers; ++i)
    if (peers[i].socket != INVALID_SOCKET) SendText(&peers[i], text);
}

static void Disconnect(Peer* peer, const char* reason) {
  if (reason) Log(reason, kLogFailure);
  closesocket(peer->socket);
  peer->socket = INVALID_SOCKET;
  peer->used = 0;
  if (statusRequester == peer) statusRequester = NULL;
}

static void AskStatus(Peer* peer) {
  if (!coreWindow) return;
  statusRequester = peer;
  SendMessageA(coreWindow, messages[kStatusGet], (WPARAM)ownWindow, 0);
  statusRequester = NULL;
}

/* One command line, without its end; 1 when it was understood. */
static int RunCommand(Peer* peer, const char* line) {
  int item = 0;
  char extra = 0;
  if (strcmp(line, "STATUS") == 0) {
    AskStatus(peer);
  } else if (strcmp(line, "CYCLE") == 0) {
    if (coreWindow) SendMessageA(coreWindow, messages[kSelect], KLCX_WNDSEL_CYCLE, 0);
  } else if (sscanf(line, "PICK %d%c", &item, &extra) == 1 && item >= 1 && item <= kMaxPick) {
    if (coreWindow) SendMessageA(coreWindow, messages[kSelect], (WPARAM)(item - 1), 0);
  } else {
    return 0;
  }
  return 1;
}

static int Printable(unsigned char c) { return c >= ' ' && c <= '~'; }

static void ReadPeer(Peer* peer) {
  char chunk[kLineCapacity];
  const int received = recv(peer->socket, chunk, sizeof chunk, 0);
  if (received <= 0) {
    if (received == 0 || WSAGetLastError() != WSAEWOULDBLOCK) Disconnect(peer, NULL);
    return;
  }
  for (int i = 0; i < received && peer->socket != INVALID_SOCKET; ++i) {
    const char c = chunk[i];
    if (c == '\r') continue;
    if (c == '\n') {
      peer->line[peer->used] = '\0';
      peer->used = 0;
      if (strcmp(peer->line, "QUIT") == 0) {
        Disconnect(peer, NULL);
      } else if (!RunCommand(peer, peer->line)) {
        Disconnect(peer, "KoltNET: unknown command, peer disconnected\r\n");
      }
    } else if (!Printable(c)) {
      Disconnect(peer, "KoltNET: binary data, peer disconnected\r\n");
    } else if (peer->used + 1 >= kLineCapacity) {
      Disconnect(peer, "KoltNET: line too long, peer disconnected\r\n");
    } else {
      peer->line[peer->used++] = c;
    }
  }
}

static void AcceptPeer(void) {
  const SOCKET accepted = accept(listener, NULL, NULL);
  if (accepted == INVALID_SOCKET) return;
  for (int i = 0; i < kMaxPeers; ++i) {
    if (peers[i].socket != INVALID_SOCKET) continue;
    peers[i].socket = accepted;
    peers[i].used = 0;
    WSAAsyncSelect(accepted, ownWindow, kSocketMessage, FD_READ | FD_CLOSE);
    SendText(&peers[i], "HELLO KoltNET 1\n");
    AskStatus(&peers[i]);
    return;
  }
  Log("KoltNET: too many connections, peer refused\r\n", kLogFailure);
  send(accepted, "ERR busy\n", 9, 0);
  closesocket(accepted);
}

static Peer* PeerOf(SOCKET socket) {
  for (int i = 0; i < kMaxPeers; ++i)
    if (peers[i].socket == socket) return &peers[i];
  return NULL;
}

static void SocketEvent(SOCKET socket, LPARAM event) {
  if (socket == listener) {
    if (WSAGETSELECTEVENT(event) == FD_ACCEPT) AcceptPeer();
    return;
  }
  Peer* peer = PeerOf(socket);
  if (!peer) return;
  if (WSAGETSELECTEVENT(event) == FD_READ) ReadPeer(peer);
  if (WSAGETSELECTEVENT(event) == FD_CLOSE) Disconnect(peer, NULL);
}

static LRESULT CALLBACK NetWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  char line[32];
  if (message == kSocketMessage) {
    SocketEvent((SOCKET)wParam, lParam);
  } else if (message == messages[kStatus] && message) {
    snprintf(line, sizeof line, "STATUS %d\n", (int)(intptr_t)wParam);
    if (statusRequester) SendText(statusRequester, line); else Broadcast(line);
  } else if (message == messages[kSelect] && message) {
    snprintf(line, sizeof line, "PICKED %d\n", (int)wParam + 1);
    Broadcast(line);
  } else if (message == messages[kBye] && message && (HWND)wParam == coreWindow) {
    coreWindow = NULL;
  } else {
    return DefWindowProcA(window, message, wParam, lParam);
  }
  return 0;
}

static uint32_t KLCX_CALL NetInit(void) {
  moduleInstance = (HINSTANCE)networkDescriptor.module;
  for (int i = 0; i < kMaxPeers; ++i) peers[i].socket = INVALID_SOCKET;
  for (int i = 0; i < kMessageCount; ++i) messages[i] = RegisterWindowMessageA(kMessageNames[i]);
  WNDCLASSA windowClass = {0};
  windowClass.lpfnWndProc = NetWindowProc;
  windowClass.hInstance = moduleInstance;
  windowClass.lpszClassName = kWindowClass;
  if (!RegisterClassA(&windowClass)) return 1;
  ownWindow = CreateWindowExA(0, kWindowClass, "KoltNET", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL,
                              moduleInstance, NULL);
  if (!ownWindow) {
    UnregisterClassA(kWindowClass, moduleInstance);
    return 1;
  }
  return 0;
}

static void KLCX_CALL NetDeinit(void) {
  for (int i = 0; i < kMaxPeers; ++i)
    if (peers[i].socket != INVALID_SOCKET) Disconnect(&peers[i], NULL);
  if (listener != INVALID_SOCKET) closesocket(listener);
  listener = INVALID_SOCKET;
  if (winsockStarted) WSACleanup();
  winsockStarted = 0;
  if (coreWindow) SendMessageA(coreWindow, messages[kBye], (WPARAM)ownWindow, 0);
  coreWindow = NULL;
  DestroyWindow(ownWindow);
  ownWindow = NULL;
  UnregisterClassA(kWindowClass, moduleInstance);
}

static int32_t KLCX_CALL NetAttach(HWND window, uint32_t* ignored) {
  (void)ignored;
  if (!window || SendMessageA(window, messages[kHello], (WPARAM)ownWindow, 0) != 1) return -1;
  coreWindow = window;
  return 0;
}

static int32_t KLCX_CALL NetStartTcp(const char* address, uint32_t port) {
  WSADATA data;
  struct sockaddr_in where = {0};
  where.sin_family = AF_INET;
  where.sin_port = htons((u_short)port);
  /* Loopback unless the user named another address. */
  if (!address || !address[0]) {
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  } else if (inet_pton(AF_INET, address, &where.sin_addr) != 1) {
    Log("KoltNET: IPAddr is not an IPv4 address\r\n", kLogFailure);
    return -1;
  }
  if (port == 0 || port > 0xFFFF) return -1;
  if (!winsockStarted && WSAStartup(MAKEWORD(2, 2), &data) != 0) return -1;
  winsockStarted = 1;
  listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (listener == INVALID_SOCKET) return -1;
  if (bind(listener, (struct sockaddr*)&where, sizeof where) != 0 ||
      listen(listener, kListenBacklog) != 0 ||
      WSAAsyncSelect(listener, ownWindow, kSocketMessage, FD_ACCEPT) != 0) {
    Log("KoltNET: cannot listen on the address and port\r\n", kLogFailure);
    closesocket(listener);
    listener = INVALID_SOCKET;
    return -1;
  }
  Log("KoltNET: listening\r\n", kLogProgress);
  return 0;
}

/* A command line from a local program, tagged "Kolt"; 1 when it was run. The record comes
 * from any process: nothing past cbData is read. */
static LRESULT KLCX_CALL NetCopyData(WPARAM wParam, LPARAM lParam) {
  (void)wParam;
  const COPYDATASTRUCT* record = (const COPYDATASTRUCT*)lParam;
  char line[kLineCapacity];
  if (!record || !record->lpData || record->cbData == 0 || record->cbData >= sizeof line)
    return 0;
  memcpy(line, record->lpData, record->cbData);
  line[record->cbData] = '\0';
  const size_t length = strlen(line);  /* a terminator inside the data ends the command */
  for (size_t i = 0; i < length; ++i)
    if (!Printable(line[i])) return 0;
  return RunCommand(NULL, line);
}
