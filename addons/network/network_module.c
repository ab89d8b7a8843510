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
#include "net_lines.h"
#include "net_module.h"
#include "send_queue.h"

enum { kMaxPeers = 8, kReceiveChunk = 64, kListenBacklog = 4 };
enum { kSocketMessage = WM_APP + 1 };
static const uint32_t kHighestPort = 0xFFFF;
static const char kWindowClass[] = "KoltNetModuleWindow";
static const int kPeerSocketBuffer = 8192;

static uint32_t KLCX_CALL NetInit(void);
static void KLCX_CALL NetDeinit(void);
static int32_t KLCX_CALL NetAttach(HWND coreWindow, uint32_t* ignored);
static int32_t KLCX_CALL NetStartTcp(const char* address, uint32_t port);
static LRESULT KLCX_CALL NetCopyData(WPARAM wParam, LPARAM lParam);

NetworkDescriptor networkDescriptor = {0,
                                       0,
                                       KLCX_REQUIRED_CORE_VERSION,
                                       KLCX_MODULE_VERSION(KLCX_NETWORK_PANEL_MAJOR, 0),
                                       KLCX_NETWORK_MODULE_NAME,
                                       1,
                                       NetInit,
                                       NetDeinit,
                                       0,
                                       0,
                                       0,
                                       NetAttach,
                                       NetStartTcp,
                                       HttpStart,
                                       ShowPanel,
                                       NetCopyData};

typedef struct Peer {
  SOCKET socket; /* INVALID_SOCKET: free slot */
  NetLine line;
  SendQueue out; /* what the socket has not taken yet */
  int version;   /* 2: it asked for the WINDOW lines */
} Peer;

enum { kHello, kBye, kStatusGet, kStatus, kSelect, kContentGet, kMessageCount };
static const char* const kMessageNames[kMessageCount] = {
    KLCX_MSG_HELLO,     KLCX_MSG_BYE,    KLCX_MSG_WNDSTATUSGET,
    KLCX_MSG_WNDSTATUS, KLCX_MSG_WNDSEL, KLCX_MSG_WNDCONTENTGET};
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

static int SocketSend(void* context, const char* data, int length) {
  const int sent = send(*(SOCKET*)context, data, length, 0);
  if (sent != SOCKET_ERROR) return sent;
  return WSAGetLastError() == WSAEWOULDBLOCK ? kSendWouldBlock : kSendFailed;
}

static void Disconnect(Peer* peer, const char* reason);

/* Lines go out whole and in order; a peer that stops reading is dropped once its queue is
 * full, so it cannot hold the simulator's memory or thread. */
static void SendResultOf(Peer* peer, SendResult result) {
  if (result == kSendFellBehind) {
    Disconnect(peer, "KoltNET: peer does not read its lines, disconnected\r\n");
  } else if (result == kSendBroken) {
    Disconnect(peer, NULL);
  }
}

static void SendText(Peer* peer, const char* text) {
  if (peer->socket == INVALID_SOCKET) return;
  SendResultOf(peer, SendQueueWrite(&peer->out, text, strlen(text), SocketSend, &peer->socket));
}

static void FlushPeer(Peer* peer) {
  SendResultOf(peer, SendQueueFlush(&peer->out, SocketSend, &peer->socket));
}

static void Broadcast(const char* text) {
  for (int i = 0; i < kMaxPeers; ++i)
    if (peers[i].socket != INVALID_SOCKET) SendText(&peers[i], text);
}

static void Disconnect(Peer* peer, const char* reason) {
  if (reason) Log(reason, KLCX_LOG_FAILURE);
  closesocket(peer->socket);
  peer->socket = INVALID_SOCKET;
  peer->line.used = 0;
  peer->out.used = 0;
  if (statusRequester == peer) statusRequester = NULL;
}

void NetLog(const char* text, uint32_t level) { Log(text, level); }
HWND NetOwnWindow(void) { return ownWindow; }
HINSTANCE NetInstance(void) { return moduleInstance; }

void NetSelect(WPARAM choice) {
  if (coreWindow) SendMessageA(coreWindow, messages[kSelect], choice, 0);
}

void NetBroadcastWindow(const char* lines) {
  for (int i = 0; i < kMaxPeers; ++i)
    if (peers[i].socket != INVALID_SOCKET && peers[i].version == 2) SendText(&peers[i], lines);
}

/* "HELLO 2": the peer follows the window's content from now on, starting with the current. */
static void UpgradePeer(Peer* peer) {
  static char lines[kWindowLinesCapacity];
  peer->version = 2;
  SendText(peer, "HELLO KoltNET 2\n");
  if (peer->socket != INVALID_SOCKET && PanelContentLines(CurrentContent(), lines, sizeof lines))
    SendText(peer, lines);
}

static void AskStatus(Peer* peer) {
  if (!coreWindow) return;
  statusRequester = peer;
  SendMessageA(coreWindow, messages[kStatusGet], (WPARAM)ownWindow, 0);
  statusRequester = NULL;
}

/* One command line, without its end; 1 when it was understood. QUIT is for peers only. */
static int RunCommand(Peer* peer, const char* line) {
  int pick = 0;
  switch (NetParseCommand(line, &pick)) {
    case kNetCommandStatus:
      AskStatus(peer);
      return 1;
    case kNetCommandHello2:
      if (!peer) break;
      UpgradePeer(peer);
      return 1;
    case kNetCommandCycle:
      if (coreWindow) SendMessageA(coreWindow, messages[kSelect], KLCX_WNDSEL_CYCLE, 0);
      return 1;
    case kNetCommandPick:
      if (coreWindow) SendMessageA(coreWindow, messages[kSelect], (WPARAM)pick, 0);
      return 1;
    case kNetCommandQuit:
    case kNetCommandUnknown:
      break;
  }
  return 0;
}

static void ReadPeer(Peer* peer) {
  char chunk[kReceiveChunk];
  const int received = recv(peer->socket, chunk, sizeof chunk, 0);
  if (received <= 0) {
    if (received == 0 || WSAGetLastError() != WSAEWOULDBLOCK) Disconnect(peer, NULL);
    return;
  }
  for (int i = 0; i < received && peer->socket != INVALID_SOCKET; ++i) {
    switch (NetLineAdd(&peer->line, chunk[i])) {
      case kNetLineMore:
        break;
      case kNetLineDone:
        if (strcmp(peer->line.text, "QUIT") == 0) {
          Disconnect(peer, NULL);
        } else if (!RunCommand(peer, peer->line.text)) {
          Disconnect(peer, "KoltNET: unknown command, peer disconnected\r\n");
        }
        break;
      case kNetLineBinary:
        Disconnect(peer, "KoltNET: binary data, peer disconnected\r\n");
        break;
      case kNetLineTooLong:
        Disconnect(peer, "KoltNET: line too long, peer disconnected\r\n");
        break;
    }
  }
}

static void AcceptPeer(void) {
  const SOCKET accepted = accept(listener, NULL, NULL);
  if (accepted == INVALID_SOCKET) return;
  for (int i = 0; i < kMaxPeers; ++i) {
    if (peers[i].socket != INVALID_SOCKET) continue;
    peers[i].socket = accepted;
    peers[i].line.used = 0;
    peers[i].out.used = 0;
    peers[i].version = 1;
    /* What a peer may leave unread is the module's to bound, not the system's to grow. */
    setsockopt(accepted, SOL_SOCKET, SO_SNDBUF, (const char*)&kPeerSocketBuffer,
               sizeof kPeerSocketBuffer);
    WSAAsyncSelect(accepted, ownWindow, kSocketMessage, FD_READ | FD_WRITE | FD_CLOSE);
    SendText(&peers[i], "HELLO KoltNET 1\n");
    if (peers[i].socket != INVALID_SOCKET) AskStatus(&peers[i]);
    return;
  }
  Log("KoltNET: too many connections, peer refused\r\n", KLCX_LOG_FAILURE);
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
  if (WSAGETSELECTEVENT(event) == FD_WRITE) FlushPeer(peer);
  if (WSAGETSELECTEVENT(event) == FD_CLOSE) Disconnect(peer, NULL);
}

static LRESULT CALLBACK NetWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  char line[32];
  if (HttpHandleMessage(message, wParam, lParam)) return 0;
  if (message == WM_COPYDATA) return FollowWindowCopyData(lParam);
  if (message == kSocketMessage) {
    SocketEvent((SOCKET)wParam, lParam);
  } else if (message == messages[kStatus] && message) {
    snprintf(line, sizeof line, "STATUS %d\n", (int)(intptr_t)wParam);
    if (statusRequester)
      SendText(statusRequester, line);
    else
      Broadcast(line);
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
  HttpStop();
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
  FollowWindowForget();
  statusRequester = NULL;
}

static int32_t KLCX_CALL NetAttach(HWND window, uint32_t* ignored) {
  (void)ignored;
  if (!window || SendMessageA(window, messages[kHello], (WPARAM)ownWindow, 0) != 1) return -1;
  coreWindow = window;
  SendMessageA(window, messages[kContentGet], (WPARAM)ownWindow, 0); /* an older core: 0 */
  return 0;
}

int NetParseListenAddress(const char* address, uint32_t port, struct sockaddr_in* where) {
  memset(where, 0, sizeof *where);
  if (port == 0 || port > kHighestPort) return 0;
  where->sin_family = AF_INET;
  where->sin_port = htons((u_short)port);
  /* Loopback unless the pilot named another address. */
  if (!address || !address[0]) {
    where->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  } else if (inet_pton(AF_INET, address, &where->sin_addr) != 1) {
    Log("KoltNET: IPAddr is not an IPv4 address\r\n", KLCX_LOG_FAILURE);
    return 0;
  }
  return 1;
}

SOCKET NetListen(const struct sockaddr_in* where, int backlog, UINT message) {
  SOCKET socketListening = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (socketListening == INVALID_SOCKET) return INVALID_SOCKET;
  if (bind(socketListening, (const struct sockaddr*)where, sizeof *where) != 0 ||
      listen(socketListening, backlog) != 0 ||
      WSAAsyncSelect(socketListening, ownWindow, message, FD_ACCEPT) != 0) {
    closesocket(socketListening);
    return INVALID_SOCKET;
  }
  return socketListening;
}

static int32_t KLCX_CALL NetStartTcp(const char* address, uint32_t port) {
  WSADATA data;
  struct sockaddr_in where;
  if (!NetParseListenAddress(address, port, &where)) return -1;
  if (!winsockStarted && WSAStartup(MAKEWORD(2, 2), &data) != 0) return -1;
  winsockStarted = 1;
  listener = NetListen(&where, kListenBacklog, kSocketMessage);
  if (listener == INVALID_SOCKET) {
    Log("KoltNET: cannot listen on the address and port\r\n", KLCX_LOG_FAILURE);
    return -1;
  }
  Log("KoltNET: listening\r\n", KLCX_LOG_PROGRESS);
  return 0;
}

/* A command line from a local program, tagged "Kolt"; 1 when it was run. The record comes
 * from any process: nothing past cbData is read. */
static LRESULT KLCX_CALL NetCopyData(WPARAM wParam, LPARAM lParam) {
  (void)wParam;
  const COPYDATASTRUCT* record = (const COPYDATASTRUCT*)lParam;
  char line[kNetLineCapacity];
  if (!record || !record->lpData || record->cbData == 0 || record->cbData >= sizeof line) return 0;
  memcpy(line, record->lpData, record->cbData);
  line[record->cbData] = '\0';
  const size_t length = strlen(line); /* a terminator inside the data ends the command */
  for (size_t i = 0; i < length; ++i)
    if (!NetPrintable(line[i])) return 0;
  return RunCommand(NULL, line);
}
