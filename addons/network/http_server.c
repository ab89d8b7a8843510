/* The pilot's web panel: a small HTTP server on the module's window, like the TCP side. GET /
 * is the page (a resource of this DLL), GET /events a Server-Sent Events stream of the window
 * on screen, POST /pick and POST /cycle drive it; nothing else is served. Requests from any
 * address but 127.0.0.1 (asked for by that name) must carry the access key; POSTs always
 * carry the X-Panel-Key header, which no other site can make a browser send. Every socket is
 * non-blocking; a request must arrive whole within kRequestMs and kRequestLimit bytes. */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <stdio.h>
#include <string.h>

#include "http_request.h"
#include "net_module.h"
#include "panel_resources.h"

enum {
  kMaxRequests = 8,
  kMaxStreams = 8,
  kRequestLimit = 4096,
  kRequestMs = 5000,
  kResponseMs = 10000,    /* a client that does not read its answer is dropped after this */
  kStreamStallMs = 10000, /* and a stream that takes nothing for this long */
  kKeepAliveMs = 15000,
  kSweepMs = 500,
  kHeadCapacity = 512,
  kListenBacklog = 8,
  kKeyDigits = 32,
  kMaxPick = 10,
  kDiscardCapacity = 256
};
enum { kHttpSocketMessage = WM_APP + 2, kSweepTimer = 0x4B50 };
enum { kStreamCapacity = kContentJsonCapacity + 64 };

typedef struct Request {
  SOCKET socket; /* INVALID_SOCKET: free */
  DWORD started;
  int fromLoopback;
  uint8_t data[kRequestLimit];
  size_t used;
  int answering; /* the answer is being sent; reading has ended */
  char head[kHeadCapacity];
  size_t headLength, headSent;
  const char* body;
  size_t bodyLength, bodySent;
} Request;

typedef struct Stream {
  SOCKET socket;
  char out[kStreamCapacity];
  size_t length, sent;
  int stale;        /* the content changed while an older event was still going out */
  DWORD lastSend;   /* when bytes last went out, or the stream began */
  DWORD stuckSince; /* when the socket last refused bytes; 0 while it takes them */
} Stream;

static SOCKET listener = INVALID_SOCKET;
static int winsockStarted;
static char accessKey[kKeyDigits + 1];
static uint16_t listenPort;
static struct in_addr listenAddress;
static Request requests[kMaxRequests];
static Stream streams[kMaxStreams];
static char eventText[kStreamCapacity];
static size_t eventLength;

static const char kStreamHead[] =
    "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\n"
    "X-Content-Type-Options: nosniff\r\n\r\nretry: 1000\n\n";
static const char kKeepAlive[] = ": keep-alive\n\n";

static void Drop(SOCKET* socket) {
  if (*socket == INVALID_SOCKET) return;
  closesocket(*socket);
  *socket = INVALID_SOCKET;
}

static void DropRequest(Request* request, const char* why) {
  if (why) NetLog(why, KLCX_LOG_FAILURE);
  Drop(&request->socket);
}

static void DropStream(Stream* stream, const char* why) {
  if (why) NetLog(why, KLCX_LOG_FAILURE);
  Drop(&stream->socket);
}

/* ---- answers ------------------------------------------------------------------------- */

static void SendAnswer(Request* request) {
  while (request->headSent < request->headLength || request->bodySent < request->bodyLength) {
    const int head = request->headSent < request->headLength;
    const char* from = head ? request->head + request->headSent : request->body + request->bodySent;
    const size_t left = head ? request->headLength - request->headSent
                             : request->bodyLength - request->bodySent;
    const int sent = send(request->socket, from, (int)left, 0);
    if (sent <= 0) {
      if (WSAGetLastError() != WSAEWOULDBLOCK) DropRequest(request, NULL);
      return; /* FD_WRITE brings the rest */
    }
    if (head)
      request->headSent += (size_t)sent;
    else
      request->bodySent += (size_t)sent;
  }
  shutdown(request->socket, SD_SEND);
  DropRequest(request, NULL);
}

static void Answer(Request* request, const char* status, const char* type, const char* body,
                   size_t length) {
  /* The page names no outside address; this keeps it so and keeps it out of frames. */
  static const char kPageHeaders[] =
      "Content-Security-Policy: default-src 'none'; script-src 'unsafe-inline'; "
      "style-src 'unsafe-inline'; connect-src 'self'; form-action 'self'\r\n"
      "X-Frame-Options: DENY\r\nReferrer-Policy: no-referrer\r\n";
  const int written = snprintf(
      request->head, sizeof request->head,
      "HTTP/1.1 %s\r\nContent-Type: %s\r\nContent-Length: %u\r\nCache-Control: no-store\r\n"
      "X-Content-Type-Options: nosniff\r\n%sConnection: close\r\n\r\n",
      status, type, (unsigned)length, strncmp(type, "text/html", 9) == 0 ? kPageHeaders : "");
  request->answering = 1;
  request->headLength = written > 0 && (size_t)written < sizeof request->head ? (size_t)written : 0;
  request->headSent = request->bodySent = 0;
  request->body = body;
  request->bodyLength = length;
  WSAAsyncSelect(request->socket, NetOwnWindow(), kHttpSocketMessage, FD_WRITE | FD_CLOSE);
  SendAnswer(request);
}

static void AnswerText(Request* request, const char* status) {
  Answer(request, status, "text/plain; charset=utf-8", status, strlen(status));
}

/* ---- streams ------------------------------------------------------------------------- */

static void FlushStream(Stream* stream) {
  for (;;) {
    if (stream->sent == stream->length) {
      stream->sent = stream->length = 0;
      if (!stream->stale) {
        stream->stuckSince = 0;
        return;
      }
      memcpy(stream->out, eventText, eventLength);
      stream->length = eventLength;
      stream->stale = 0;
      if (stream->length == 0) return;
    }
    const int sent =
        send(stream->socket, stream->out + stream->sent, (int)(stream->length - stream->sent), 0);
    if (sent <= 0) {
      if (WSAGetLastError() != WSAEWOULDBLOCK) {
        DropStream(stream, NULL);
      } else if (!stream->stuckSince) {
        stream->stuckSince = GetTickCount() | 1;
      }
      return;
    }
    stream->sent += (size_t)sent;
    stream->lastSend = GetTickCount();
  }
}

static void RenderEvent(void) {
  static char json[kContentJsonCapacity];
  const size_t length = PanelContentJson(CurrentContent(), json, sizeof json);
  const int written =
      snprintf(eventText, sizeof eventText, "event: window\ndata: %.*s\n\n", (int)length, json);
  eventLength = written > 0 && (size_t)written < sizeof eventText ? (size_t)written : 0;
}

void HttpContentChanged(void) {
  if (listener == INVALID_SOCKET) return;
  RenderEvent();
  for (int i = 0; i < kMaxStreams; ++i) {
    if (streams[i].socket == INVALID_SOCKET) continue;
    streams[i].stale = 1;
    if (streams[i].length == 0) FlushStream(&streams[i]);
  }
}

static void StartStream(Request* request) {
  Stream* stream = NULL;
  for (int i = 0; i < kMaxStreams && !stream; ++i)
    if (streams[i].socket == INVALID_SOCKET) stream = &streams[i];
  if (!stream) {
    NetLog("KoltNET: too many panel streams, client refused\r\n", KLCX_LOG_FAILURE);
    AnswerText(request, "503 Service Unavailable");
    return;
  }
  stream->socket = request->socket;
  request->socket = INVALID_SOCKET; /* the stream owns it now */
  memcpy(stream->out, kStreamHead, sizeof kStreamHead - 1);
  stream->length = sizeof kStreamHead - 1;
  stream->sent = 0;
  stream->stale = 1; /* then the current content */
  stream->lastSend = GetTickCount();
  stream->stuckSince = 0;
  RenderEvent();
  WSAAsyncSelect(stream->socket, NetOwnWindow(), kHttpSocketMessage, FD_READ | FD_WRITE | FD_CLOSE);
  FlushStream(stream);
}

/* ---- requests ------------------------------------------------------------------------ */

/* The same time whatever the text: no byte of the key leaks through how long a wrong one
 * takes. */
static int KeyMatches(const char* text) {
  const size_t length = strlen(text);
  unsigned difference = (unsigned)(length != kKeyDigits);
  for (size_t i = 0; i < kKeyDigits; ++i) {
    const char given = i < length ? text[i] : 0;
    difference |= (unsigned)(unsigned char)(given ^ accessKey[i]);
  }
  return difference == 0;
}

/* Loopback asked for by its own name: a site whose name was made to point at 127.0.0.1
 * still sends its own name as Host. */
static int IsLocalHost(const char* host) {
  static const char* const kNames[] = {"127.0.0.1", "localhost"};
  for (size_t i = 0; i < sizeof kNames / sizeof kNames[0]; ++i) {
    const size_t length = strlen(kNames[i]);
    if (strncmp(host, kNames[i], length) == 0 && (host[length] == '\0' || host[length] == ':'))
      return 1;
  }
  return 0;
}

static int Allowed(const Request* request, const HttpRequest* parsed) {
  const int local = request->fromLoopback && parsed->hasHost && IsLocalHost(parsed->host);
  if (parsed->method == kMethodPost)
    return parsed->hasHeaderKey && (local || KeyMatches(parsed->headerKey));
  return local || (parsed->hasHeaderKey && KeyMatches(parsed->headerKey)) ||
         (parsed->hasQueryKey && KeyMatches(parsed->queryKey));
}

/* The body of POST /pick: the item number 1-10 and nothing else; 0 when it is not one. */
static int PickNumber(const uint8_t* body, size_t length) {
  int number = 0;
  if (length == 0 || length > 2) return 0;
  for (size_t i = 0; i < length; ++i) {
    if (body[i] < '0' || body[i] > '9') return 0;
    number = number * 10 + (body[i] - '0');
  }
  return number >= 1 && number <= kMaxPick ? number : 0;
}

static void Route(Request* request, const HttpRequest* parsed) {
  const char* path = parsed->pathTooLong ? "" : parsed->path;
  const int get = parsed->method == kMethodGet, post = parsed->method == kMethodPost;
  size_t size = 0;
  if (!Allowed(request, parsed)) {
    NetLog("KoltNET: panel request without the access key refused\r\n", KLCX_LOG_FAILURE);
    if (get && strcmp(path, "/") == 0) {
      const char* page = PanelResource(kKeyPageResource, &size);
      Answer(request, "403 Forbidden", "text/html; charset=utf-8", page, size);
    } else {
      AnswerText(request, "403 Forbidden");
    }
  } else if (strcmp(path, "/") == 0 && get) {
    const char* page = PanelResource(kPanelPageResource, &size);
    Answer(request, "200 OK", "text/html; charset=utf-8", page, size);
  } else if (strcmp(path, "/events") == 0 && get) {
    StartStream(request);
  } else if (strcmp(path, "/pick") == 0 && post) {
    const int number = PickNumber(request->data + parsed->bodyOffset, parsed->bodyLength);
    if (number) NetSelect((WPARAM)(number - 1));
    AnswerText(request, number ? "204 No Content" : "400 Bad Request");
  } else if (strcmp(path, "/cycle") == 0 && post) {
    NetSelect(KLCX_WNDSEL_CYCLE);
    AnswerText(request, "204 No Content");
  } else if (!strcmp(path, "/") || !strcmp(path, "/events") || !strcmp(path, "/pick") ||
             !strcmp(path, "/cycle")) {
    AnswerText(request, "405 Method Not Allowed");
  } else {
    AnswerText(request, "404 Not Found");
  }
}

static void ReadRequest(Request* request) {
  if (request->answering) { /* the answer is on its way: later bytes are not read */
    char discard[kDiscardCapacity];
    recv(request->socket, discard, sizeof discard, 0);
    return;
  }
  const int received = recv(request->socket, (char*)request->data + request->used,
                            (int)(sizeof request->data - request->used), 0);
  if (received <= 0) {
    if (received == 0 || WSAGetLastError() != WSAEWOULDBLOCK) DropRequest(request, NULL);
    return;
  }
  request->used += (size_t)received;
  HttpRequest parsed;
  switch (HttpParseRequest(request->data, request->used, sizeof request->data, &parsed)) {
    case kHttpComplete:
      Route(request, &parsed);
      break;
    case kHttpBad:
      NetLog("KoltNET: malformed panel request, client dropped\r\n", KLCX_LOG_FAILURE);
      AnswerText(request, "400 Bad Request");
      break;
    case kHttpTooLarge:
      NetLog("KoltNET: panel request over 4 KB, client dropped\r\n", KLCX_LOG_FAILURE);
      AnswerText(request, "413 Content Too Large");
      break;
    default:
      break; /* more is coming */
  }
}

static void AcceptClient(void) {
  struct sockaddr_in from;
  int fromLength = sizeof from;
  const SOCKET accepted = accept(listener, (struct sockaddr*)&from, &fromLength);
  if (accepted == INVALID_SOCKET) return;
  for (int i = 0; i < kMaxRequests; ++i) {
    Request* request = &requests[i];
    if (request->socket != INVALID_SOCKET) continue;
    request->socket = accepted;
    request->started = GetTickCount();
    request->fromLoopback = fromLength >= (int)sizeof from && from.sin_family == AF_INET &&
                            from.sin_addr.s_addr == htonl(INADDR_LOOPBACK);
    request->used = 0;
    request->answering = 0;
    WSAAsyncSelect(accepted, NetOwnWindow(), kHttpSocketMessage, FD_READ | FD_CLOSE);
    return;
  }
  NetLog("KoltNET: too many panel requests at once, client refused\r\n", KLCX_LOG_FAILURE);
  static const char kBusy[] =
      "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  u_long nonBlocking = 1;
  ioctlsocket(accepted, FIONBIO, &nonBlocking);
  send(accepted, kBusy, sizeof kBusy - 1, 0);
  closesocket(accepted);
}

static void SocketEvent(SOCKET socket, LPARAM event) {
  const int what = WSAGETSELECTEVENT(event);
  if (socket == listener) {
    if (what == FD_ACCEPT) AcceptClient();
    return;
  }
  for (int i = 0; i < kMaxRequests; ++i) {
    Request* request = &requests[i];
    if (request->socket != socket) continue;
    if (what == FD_READ) ReadRequest(request);
    if (what == FD_WRITE && request->answering) SendAnswer(request);
    if (what == FD_CLOSE) DropRequest(request, NULL);
    return;
  }
  for (int i = 0; i < kMaxStreams; ++i) {
    Stream* stream = &streams[i];
    if (stream->socket != socket) continue;
    if (what == FD_READ) { /* a stream's client has nothing to say */
      char discard[kDiscardCapacity];
      recv(socket, discard, sizeof discard, 0);
    }
    if (what == FD_WRITE) FlushStream(stream);
    if (what == FD_CLOSE) DropStream(stream, NULL);
    return;
  }
}

/* Slow clients: a request not whole in time, an answer or a stream nobody reads. */
static void Sweep(void) {
  const DWORD now = GetTickCount();
  for (int i = 0; i < kMaxRequests; ++i) {
    Request* request = &requests[i];
    if (request->socket == INVALID_SOCKET) continue;
    if (!request->answering && now - request->started > kRequestMs)
      DropRequest(request, "KoltNET: panel request not whole within 5 seconds, client dropped\r\n");
    else if (request->answering && now - request->started > kResponseMs)
      DropRequest(request, "KoltNET: panel client does not read its answer, client dropped\r\n");
  }
  for (int i = 0; i < kMaxStreams; ++i) {
    Stream* stream = &streams[i];
    if (stream->socket == INVALID_SOCKET) continue;
    if (stream->stuckSince && now - stream->stuckSince > kStreamStallMs) {
      DropStream(stream, "KoltNET: panel stream not read, client dropped\r\n");
    } else if (stream->length == 0 && now - stream->lastSend > kKeepAliveMs) {
      memcpy(stream->out, kKeepAlive, sizeof kKeepAlive - 1);
      stream->length = sizeof kKeepAlive - 1;
      FlushStream(stream);
    }
  }
}

int HttpHandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kHttpSocketMessage) {
    SocketEvent((SOCKET)wParam, lParam);
    return 1;
  }
  if (message == WM_TIMER && wParam == kSweepTimer) {
    Sweep();
    return 1;
  }
  return 0;
}

static int IsKey(const char* key) {
  if (strlen(key) != kKeyDigits) return 0;
  for (size_t i = 0; i < kKeyDigits; ++i)
    if (!((key[i] >= '0' && key[i] <= '9') || (key[i] >= 'a' && key[i] <= 'f'))) return 0;
  return 1;
}

int32_t KLCX_CALL HttpStart(const KlcxHttpSettings* settings, uint32_t* ignored) {
  WSADATA data;
  struct sockaddr_in where;
  (void)ignored;
  if (listener != INVALID_SOCKET) return 0;
  if (!settings || !IsKey(settings->key)) return -1;
  if (!NetParseListenAddress(settings->address, settings->port, &where)) return -1;
  for (int i = 0; i < kMaxRequests; ++i) requests[i].socket = INVALID_SOCKET;
  for (int i = 0; i < kMaxStreams; ++i) streams[i].socket = INVALID_SOCKET;
  if (!winsockStarted && WSAStartup(MAKEWORD(2, 2), &data) != 0) return -1;
  winsockStarted = 1;
  listener = NetListen(&where, kListenBacklog, kHttpSocketMessage);
  if (listener == INVALID_SOCKET || !SetTimer(NetOwnWindow(), kSweepTimer, kSweepMs, NULL)) {
    NetLog("KoltNET: the panel cannot listen on the address and port\r\n", KLCX_LOG_FAILURE);
    Drop(&listener);
    WSACleanup(); /* HttpStop only undoes a start that listens */
    winsockStarted = 0;
    return -1;
  }
  memcpy(accessKey, settings->key, sizeof accessKey);
  listenPort = (uint16_t)settings->port;
  listenAddress = where.sin_addr;
  NetLog("KoltNET: pilot panel listening\r\n", KLCX_LOG_PROGRESS);
  return 0;
}

void HttpStop(void) {
  if (listener == INVALID_SOCKET) return; /* the slots exist only while it listens */
  for (int i = 0; i < kMaxRequests; ++i) Drop(&requests[i].socket);
  for (int i = 0; i < kMaxStreams; ++i) Drop(&streams[i].socket);
  if (listener != INVALID_SOCKET) KillTimer(NetOwnWindow(), kSweepTimer);
  Drop(&listener);
  if (winsockStarted) WSACleanup();
  winsockStarted = 0;
  SecureZeroMemory(accessKey, sizeof accessKey);
}

int HttpListening(struct in_addr* address, uint16_t* port, const char** key) {
  if (listener == INVALID_SOCKET) return 0;
  *address = listenAddress;
  *port = listenPort;
  *key = accessKey;
  return 1;
}
