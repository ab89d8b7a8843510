/* The pilot's web panel, on the socket thread: GET / is the page (a resource of this DLL), GET
 * /events a Server-Sent Events stream of the window on screen, POST /pick and POST /cycle
 * drive it; nothing else is served. Requests from any address but 127.0.0.1 (asked for by
 * that name) must carry the access key; POSTs always carry the X-Panel-Key header, which no
 * other site can make a browser send. Every socket is non-blocking; a request must arrive
 * whole within kRequestMs and kRequestLimit bytes. A pick goes to the simulator's thread and
 * is answered when it has run there. Places: one address holds at most kSlotsPerAddress
 * requests (but 127.0.0.1), and kKeyedSlots are kept for addresses that gave the key. */
#include "http_server.h"

#include <ws2tcpip.h>

#include <stdio.h>
#include <string.h>

#include "http_request.h"
#include "net_lines.h"
#include "panel_resources.h"
#include "window_follow.h"

enum {
  kMaxRequests = 8,
  kMaxStreams = 8,
  kKeyedSlots = 2,      /* request places only addresses that gave the key may take */
  kSlotsPerAddress = 2, /* for every address but 127.0.0.1 */
  kKeyedAddresses = 8,  /* addresses remembered as having given the key */
  kMaxClosing = 8,      /* refused clients whose request is read before the close */
  kMaxQueued = 256,     /* accepted connections that wait for a request place */
  kQueuedMs = 2000,     /* and how long: then they are refused */
  kClosingMs = 2000,
  kRequestLimit = 4096,
  kRequestMs = 5000,
  kResponseMs = 10000,    /* a client that does not read its answer is dropped after this */
  kStreamStallMs = 10000, /* and a stream that takes nothing for this long */
  kKeepAliveMs = 15000,
  kHeadCapacity = 512,
  kDiscardCapacity = 256,
  kStreamSocketBuffer = 8192 /* a slow reader skips to the latest content, not the kernel */
};
enum { kStreamCapacity = kContentJsonCapacity + 64 };

typedef struct Request {
  SOCKET socket; /* INVALID_SOCKET: free */
  uint32_t client;
  DWORD started;
  struct in_addr from;
  int fromLoopback;
  uint8_t data[kRequestLimit];
  size_t used;
  int waiting;   /* its pick or cycle is with the simulator's thread */
  int answering; /* the answer is being sent; reading has ended */
  char head[kHeadCapacity];
  size_t headLength, headSent;
  const char* body;
  size_t bodyLength, bodySent;
} Request;

typedef struct Stream {
  SOCKET socket;
  struct in_addr from;
  DWORD started;
  char out[kStreamCapacity];
  size_t length, sent;
  int stale;        /* the content changed while an older event was still going out */
  DWORD lastSend;   /* when bytes last went out, or the stream began */
  DWORD stuckSince; /* since when the socket takes nothing; 0 while it takes bytes */
} Stream;

typedef struct Closing {
  SOCKET socket;
  DWORD since;
} Closing;

typedef struct Queued {
  SOCKET socket;
  struct in_addr from;
  DWORD since;
} Queued;

typedef struct KeyedAddress {
  struct in_addr address;
  DWORD seen;
} KeyedAddress;

static SOCKET listener = INVALID_SOCKET;
static char accessKey[kKeyDigits + 1];
static Request requests[kMaxRequests];
static Stream streams[kMaxStreams];
static Closing closing[kMaxClosing];
static Queued queued[kMaxQueued]; /* in the order they came */
static size_t queuedCount;
static KeyedAddress keyedAddresses[kKeyedAddresses];
static char eventText[kStreamCapacity];
static size_t eventLength;
static Refusals keyless =
    REFUSALS("KoltNET: panel request without the access key refused\r\n",
             "KoltNET: %u more panel requests without the access key in 10 s\r\n");
static Refusals busy = REFUSALS("KoltNET: too many panel requests at once, client refused\r\n",
                                "KoltNET: %u more panel clients refused as too many in 10 s\r\n");
static Refusals crowded =
    REFUSALS("KoltNET: too many panel streams, an older one closed for a new one\r\n",
             "KoltNET: %u more panel streams closed for new ones in 10 s\r\n");
static Refusals malformed = REFUSALS("KoltNET: malformed panel request, client dropped\r\n",
                                     "KoltNET: %u more malformed panel requests in 10 s\r\n");
static Refusals oversized = REFUSALS("KoltNET: panel request over 4 KB, client dropped\r\n",
                                     "KoltNET: %u more panel requests over 4 KB in 10 s\r\n");
static Refusals slowRequest =
    REFUSALS("KoltNET: panel request not whole within 5 seconds, client dropped\r\n",
             "KoltNET: %u more panel requests not whole in time in 10 s\r\n");
static Refusals unreadAnswer =
    REFUSALS("KoltNET: panel client does not read its answer, client dropped\r\n",
             "KoltNET: %u more panel clients that did not read their answer in 10 s\r\n");
static Refusals unreadStream =
    REFUSALS("KoltNET: panel stream not read, client dropped\r\n",
             "KoltNET: %u more unread panel streams dropped in 10 s\r\n");
static Refusals displaced =
    REFUSALS("KoltNET: a panel client made room for a newer one\r\n",
             "KoltNET: %u more panel clients made room for newer ones in 10 s\r\n");
static Refusals* const kAllRefusals[] = {&keyless,      &busy,         &crowded,
                                         &malformed,    &oversized,    &slowRequest,
                                         &unreadAnswer, &unreadStream, &displaced};

static const char kStreamHead[] =
    "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\n"
    "X-Content-Type-Options: nosniff\r\nConnection: close\r\n\r\nretry: 1000\n\n";
static const char kKeepAlive[] = ": keep-alive\n\n";

static void Drop(SOCKET* socket) {
  if (*socket == INVALID_SOCKET) return;
  closesocket(*socket);
  *socket = INVALID_SOCKET;
}

/* Reasons are counted: clients without the key must not fill the log. */
static void DropRequest(Request* request, Refusals* why) {
  if (why) Refused(why, GetTickCount());
  Drop(&request->socket);
}

static void DropStream(Stream* stream, Refusals* why) {
  if (why) Refused(why, GetTickCount());
  Drop(&stream->socket);
}

/* A client refused before its request was read: the answer goes out, the request is read
 * and thrown away until the client closes (or kClosingMs), so the client sees the answer
 * rather than a reset. */
static void CloseLingering(SOCKET socket, DWORD now) {
  shutdown(socket, SD_SEND);
  for (int i = 0; i < kMaxClosing; ++i) {
    if (closing[i].socket != INVALID_SOCKET) continue;
    closing[i].socket = socket;
    closing[i].since = now;
    return;
  }
  closesocket(socket);
}

/* ---- answers ------------------------------------------------------------------------- */

/* Head and body go out in one call: one segment for a small answer, not two. */
static void SendAnswer(Request* request) {
  while (request->headSent < request->headLength || request->bodySent < request->bodyLength) {
    WSABUF parts[2];
    DWORD count = 0, sent = 0;
    if (request->headSent < request->headLength) {
      parts[count].buf = request->head + request->headSent;
      parts[count++].len = (ULONG)(request->headLength - request->headSent);
    }
    if (request->bodySent < request->bodyLength) {
      parts[count].buf = (char*)request->body + request->bodySent;
      parts[count++].len = (ULONG)(request->bodyLength - request->bodySent);
    }
    if (WSASend(request->socket, parts, count, &sent, 0, NULL, NULL) != 0 || sent == 0) {
      if (WSAGetLastError() != WSAEWOULDBLOCK) DropRequest(request, NULL);
      return; /* the socket takes the rest when it can */
    }
    const size_t headLeft = request->headLength - request->headSent;
    const size_t toHead = sent < headLeft ? sent : headLeft;
    request->headSent += toHead;
    request->bodySent += sent - toHead;
  }
  shutdown(request->socket, SD_SEND);
  DropRequest(request, NULL);
}

/* extra: more header lines, each ended by CR LF. A 204 has neither body nor length. */
static void Answer(Request* request, const char* status, const char* type, const char* body,
                   size_t length, const char* extra) {
  /* The page names no outside address; this keeps it so and keeps it out of frames. */
  static const char kPageHeaders[] =
      "Content-Security-Policy: default-src 'none'; script-src 'unsafe-inline'; "
      "style-src 'unsafe-inline'; connect-src 'self'; form-action 'self'\r\n"
      "X-Frame-Options: DENY\r\nReferrer-Policy: no-referrer\r\n";
  char entity[kHeadCapacity / 2] = "";
  if (type)
    snprintf(entity, sizeof entity, "Content-Type: %s\r\nContent-Length: %u\r\n%s", type,
             (unsigned)length, strncmp(type, "text/html", 9) == 0 ? kPageHeaders : "");
  const int written = snprintf(request->head, sizeof request->head,
                               "HTTP/1.1 %s\r\n%sCache-Control: no-store\r\n"
                               "X-Content-Type-Options: nosniff\r\n%sConnection: close\r\n\r\n",
                               status, entity, extra ? extra : "");
  request->answering = 1;
  request->waiting = 0;
  request->started = GetTickCount(); /* from now, the time to read the answer */
  request->headLength = written > 0 && (size_t)written < sizeof request->head ? (size_t)written : 0;
  request->headSent = request->bodySent = 0;
  request->body = type ? body : NULL;
  request->bodyLength = type ? length : 0;
  SendAnswer(request);
}

static void AnswerText(Request* request, const char* status) {
  Answer(request, status, "text/plain; charset=utf-8", status, strlen(status), NULL);
}

static void AnswerNoContent(Request* request) {
  Answer(request, "204 No Content", NULL, NULL, 0, NULL);
}

/* ---- streams ------------------------------------------------------------------------- */

static void FlushStream(Stream* stream, DWORD now) {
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
        stream->stuckSince = now | 1;
      }
      return;
    }
    stream->sent += (size_t)sent;
    stream->lastSend = now;
    stream->stuckSince = 0; /* it reads, however slowly */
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
  const DWORD now = GetTickCount();
  for (int i = 0; i < kMaxStreams; ++i) {
    if (streams[i].socket == INVALID_SOCKET) continue;
    streams[i].stale = 1;
    if (streams[i].length == 0) FlushStream(&streams[i], now);
  }
}

/* A place for a new stream: a free one, else the oldest stream of the same address, else the
 * one stuck longest, else the oldest: streams that never read cannot keep a new one out. */
static Stream* StreamPlace(struct in_addr from) {
  Stream *sameAddress = NULL, *stuck = NULL, *oldest = NULL;
  for (int i = 0; i < kMaxStreams; ++i) {
    Stream* stream = &streams[i];
    if (stream->socket == INVALID_SOCKET) return stream;
    if (stream->from.s_addr == from.s_addr &&
        (!sameAddress || (int32_t)(stream->started - sameAddress->started) < 0))
      sameAddress = stream;
    if (stream->stuckSince && (!stuck || (int32_t)(stream->stuckSince - stuck->stuckSince) < 0))
      stuck = stream;
    if (!oldest || (int32_t)(stream->started - oldest->started) < 0) oldest = stream;
  }
  return sameAddress ? sameAddress : stuck ? stuck : oldest;
}

static void StartStream(Request* request, DWORD now) {
  Stream* stream = StreamPlace(request->from);
  if (stream->socket != INVALID_SOCKET) DropStream(stream, &crowded);
  stream->socket = request->socket;
  stream->from = request->from;
  stream->started = now;
  request->socket = INVALID_SOCKET; /* the stream owns it now */
  setsockopt(stream->socket, SOL_SOCKET, SO_SNDBUF, (const char*)&(int){kStreamSocketBuffer},
             sizeof(int));
  memcpy(stream->out, kStreamHead, sizeof kStreamHead - 1);
  stream->length = sizeof kStreamHead - 1;
  stream->sent = 0;
  stream->stale = 1; /* then the current content */
  stream->lastSend = now;
  stream->stuckSince = 0;
  RenderEvent();
  FlushStream(stream, now);
}

/* ---- requests ------------------------------------------------------------------------ */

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

static int KeyedAddressKnown(struct in_addr address) {
  for (int i = 0; i < kKeyedAddresses; ++i)
    if (keyedAddresses[i].seen && keyedAddresses[i].address.s_addr == address.s_addr) return 1;
  return 0;
}

/* The address gave the key: it may use the kept places from now on (the longest unseen of
 * the remembered addresses makes room). */
static void RememberKeyed(struct in_addr address, DWORD now) {
  KeyedAddress* place = &keyedAddresses[0];
  for (int i = 0; i < kKeyedAddresses; ++i) {
    KeyedAddress* at = &keyedAddresses[i];
    if (at->seen && at->address.s_addr == address.s_addr) {
      place = at;
      break;
    }
    if (!at->seen || now - at->seen > now - place->seen) place = at;
  }
  place->address = address;
  place->seen = now | 1;
}

static int Allowed(const Request* request, const HttpRequest* parsed, DWORD now) {
  const int local = request->fromLoopback && parsed->hasHost && IsLocalHost(parsed->host);
  const int headerKey = parsed->hasHeaderKey && NetKeyMatches(accessKey, parsed->headerKey);
  const int queryKey = parsed->hasQueryKey && NetKeyMatches(accessKey, parsed->queryKey);
  if (headerKey || queryKey) RememberKeyed(request->from, now);
  if (parsed->method == kMethodPost) return parsed->hasHeaderKey && (local || headerKey);
  return local || headerKey || queryKey;
}

/* The body of POST /pick: the item number 1-10, then maybe one space and the window's number
 * ("3 17"), written as the TCP protocol's PICK; 0 when it is not that. */
static int PickNumber(const uint8_t* body, size_t length, uint32_t* sequence) {
  char line[kNetLineCapacity];
  const char* key = NULL;
  int pick = 0;
  static const char kPick[] = "PICK ";
  if (length == 0 || length + sizeof kPick > sizeof line) return 0;
  memcpy(line, kPick, sizeof kPick - 1);
  memcpy(line + sizeof kPick - 1, body, length);
  line[sizeof kPick - 1 + length] = '\0';
  for (size_t i = 0; i < length; ++i)
    if (!NetPrintable((char)body[i])) return 0;
  if (NetParseCommand(line, &pick, sequence, &key) != kNetCommandPick) return 0;
  return pick + 1;
}

/* A pick or cycle for the simulator's thread; the answer waits for it. */
static void AskCore(Request* request, WorkCommand kind, int32_t value, uint32_t sequence,
                    DWORD now) {
  if (WorkerAsk(kind, request->client, value, sequence)) {
    request->waiting = 1;
  } else {
    Refused(&busy, now);
    AnswerText(request, "503 Service Unavailable");
  }
}

static void Route(Request* request, const HttpRequest* parsed, DWORD now) {
  const char* path = parsed->pathTooLong ? "" : parsed->path;
  const int get = parsed->method == kMethodGet, post = parsed->method == kMethodPost;
  size_t size = 0;
  if (!Allowed(request, parsed, now)) {
    Refused(&keyless, now);
    if (get && strcmp(path, "/") == 0) {
      const char* page = PanelResource(kKeyPageResource, &size);
      Answer(request, "403 Forbidden", "text/html; charset=utf-8", page, size, NULL);
    } else {
      AnswerText(request, "403 Forbidden");
    }
  } else if (strcmp(path, "/") == 0 && get) {
    const char* page = PanelResource(kPanelPageResource, &size);
    Answer(request, "200 OK", "text/html; charset=utf-8", page, size, NULL);
  } else if (strcmp(path, "/events") == 0 && get) {
    StartStream(request, now);
  } else if (strcmp(path, "/pick") == 0 && post) {
    uint32_t sequence = 0;
    const int number =
        PickNumber(request->data + parsed->bodyOffset, parsed->bodyLength, &sequence);
    if (number)
      AskCore(request, kCommandPick, number - 1, sequence, now);
    else
      AnswerText(request, "400 Bad Request");
  } else if (strcmp(path, "/cycle") == 0 && post) {
    AskCore(request, kCommandCycle, 0, 0, now);
  } else if (!strcmp(path, "/") || !strcmp(path, "/events")) {
    Answer(request, "405 Method Not Allowed", "text/plain; charset=utf-8", "405 Method Not Allowed",
           22, "Allow: GET\r\n");
  } else if (!strcmp(path, "/pick") || !strcmp(path, "/cycle")) {
    Answer(request, "405 Method Not Allowed", "text/plain; charset=utf-8", "405 Method Not Allowed",
           22, "Allow: POST\r\n");
  } else {
    AnswerText(request, "404 Not Found");
  }
}

void HttpEvent(const WorkItem* event) {
  if (event->kind != kEventDone || !event->client) return;
  for (int i = 0; i < kMaxRequests; ++i) {
    Request* request = &requests[i];
    if (request->socket == INVALID_SOCKET || request->client != event->client) continue;
    if (!request->waiting) return;
    if (event->value == kDoneTaken)
      AnswerNoContent(request);
    else if (event->value == kDoneDetached)
      AnswerText(request, "503 Service Unavailable"); /* no core window took it */
    else
      AnswerText(request, "409 Conflict"); /* not taken, or a window no longer on screen */
    return;
  }
}

static void ReadRequest(Request* request, DWORD now) {
  if (request->answering) { /* the answer is on its way: later bytes are not read */
    char discard[kDiscardCapacity];
    if (recv(request->socket, discard, sizeof discard, 0) == 0) DropRequest(request, NULL);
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
      Route(request, &parsed, now);
      break;
    case kHttpBad:
      Refused(&malformed, now);
      AnswerText(request, "400 Bad Request");
      break;
    case kHttpTooLarge:
      Refused(&oversized, now);
      AnswerText(request, "413 Content Too Large");
      break;
    default:
      break; /* more is coming */
  }
}

static int Incomplete(const Request* request) {
  return request->socket != INVALID_SOCKET && !request->waiting && !request->answering;
}

enum { kNoPlace = -1, kAddressFull = -2 };

/* The place for one more request, kNoPlace while every place is taken, or kAddressFull:
 * kSlotsPerAddress for each address but 127.0.0.1, and the kept places only for addresses
 * that gave the key. When the places are full the oldest request still being read of an
 * address without the key gives way, so that slow requests cannot keep a newcomer out. */
static int PlaceFor(struct in_addr from, int fromLoopback) {
  int sameAddress = 0, open = 0, free = -1, oldest = -1;
  for (int i = 0; i < kMaxRequests; ++i) {
    const Request* request = &requests[i];
    if (request->socket == INVALID_SOCKET) {
      if (free < 0) free = i;
      continue;
    }
    const int keyless = !request->fromLoopback && !KeyedAddressKnown(request->from);
    sameAddress += request->from.s_addr == from.s_addr;
    open += keyless;
    if (keyless && Incomplete(request) &&
        (oldest < 0 || (int32_t)(request->started - requests[oldest].started) < 0))
      oldest = i;
  }
  const int trusted = fromLoopback || KeyedAddressKnown(from);
  if (!trusted && sameAddress >= kSlotsPerAddress) return kAddressFull;
  if (free >= 0 && (trusted || open < kMaxRequests - kKeyedSlots)) return free;
  if (oldest >= 0) DropRequest(&requests[oldest], &displaced);
  return oldest >= 0 ? oldest : kNoPlace;
}

static void ReadRequest(Request* request, DWORD now);

static void RefuseBusy(SOCKET socket, DWORD now) {
  static const char kBusy[] =
      "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nRetry-After: 1\r\n"
      "Connection: close\r\n\r\n";
  Refused(&busy, now);
  send(socket, kBusy, sizeof kBusy - 1, 0);
  CloseLingering(socket, now);
}

/* A request place for the connection; kNoPlace when there is none yet, and the connection is
 * refused when its address has all it may have. */
static int Place(SOCKET socket, struct in_addr from, DWORD now) {
  const int fromLoopback = from.s_addr == htonl(INADDR_LOOPBACK);
  const int place = PlaceFor(from, fromLoopback);
  if (place == kAddressFull) RefuseBusy(socket, now);
  if (place < 0) return place;
  Request* request = &requests[place];
  request->socket = socket;
  request->client = WorkerNewClient();
  request->started = now;
  request->from = from;
  request->fromLoopback = fromLoopback;
  request->used = 0;
  request->waiting = 0;
  request->answering = 0;
  ReadRequest(request, now); /* what arrived with the connection is served at once */
  return place;
}

/* A burst waits a moment for places to free (most requests are answered at once) rather than
 * being refused at once; one that waits too long, or finds the queue full, gets 503. */
static void ServeQueued(DWORD now) {
  size_t kept = 0;
  for (size_t i = 0; i < queuedCount; ++i) {
    const Queued entry = queued[i];
    if (Place(entry.socket, entry.from, now) != kNoPlace) continue;
    if (now - entry.since > kQueuedMs)
      RefuseBusy(entry.socket, now);
    else
      queued[kept++] = entry;
  }
  queuedCount = kept;
}

static int QueuedFrom(struct in_addr from) {
  int count = 0;
  for (size_t i = 0; i < queuedCount; ++i) count += queued[i].from.s_addr == from.s_addr;
  return count;
}

/* Loopback and addresses that gave the key go before the queue; any other address may have
 * only kSlotsPerAddress connections waiting, so a flood of a few addresses cannot hold a
 * newcomer behind it. */
static void AcceptClient(SOCKET accepted, struct sockaddr_in from, int fromLength, DWORD now) {
  u_long nonBlocking = 1;
  ioctlsocket(accepted, FIONBIO, &nonBlocking);
  if (fromLength < (int)sizeof from || from.sin_family != AF_INET) from.sin_addr.s_addr = 0;
  const int trusted = from.sin_addr.s_addr == htonl(INADDR_LOOPBACK) ||
                      KeyedAddressKnown(from.sin_addr);
  if ((queuedCount == 0 || trusted) && Place(accepted, from.sin_addr, now) != kNoPlace) return;
  if (queuedCount == kMaxQueued || (!trusted && QueuedFrom(from.sin_addr) >= kSlotsPerAddress)) {
    RefuseBusy(accepted, now);
    return;
  }
  queued[queuedCount].socket = accepted;
  queued[queuedCount].from = from.sin_addr;
  queued[queuedCount++].since = now;
  ServeQueued(now); /* in the order they came */
}

/* Every connection waiting, not only one per round: a burst is not left to time out. */
static void AcceptClients(DWORD now) {
  for (;;) {
    struct sockaddr_in from;
    int fromLength = sizeof from;
    const SOCKET accepted = accept(listener, (struct sockaddr*)&from, &fromLength);
    if (accepted == INVALID_SOCKET) return;
    AcceptClient(accepted, from, fromLength, now);
  }
}

void HttpWatch(fd_set* reading, fd_set* writing, DWORD now) {
  (void)now;
  if (listener == INVALID_SOCKET) return;
  FD_SET(listener, reading);
  for (int i = 0; i < kMaxRequests; ++i) {
    const Request* request = &requests[i];
    if (request->socket == INVALID_SOCKET) continue;
    if (!request->waiting) FD_SET(request->socket, reading);
    if (request->answering) FD_SET(request->socket, writing);
  }
  for (int i = 0; i < kMaxStreams; ++i) {
    const Stream* stream = &streams[i];
    if (stream->socket == INVALID_SOCKET) continue;
    FD_SET(stream->socket, reading); /* only to see it close */
    if (stream->length) FD_SET(stream->socket, writing);
  }
  for (int i = 0; i < kMaxClosing; ++i)
    if (closing[i].socket != INVALID_SOCKET) FD_SET(closing[i].socket, reading);
}

void HttpServe(const fd_set* reading, const fd_set* writing, DWORD now) {
  char discard[kDiscardCapacity];
  if (listener == INVALID_SOCKET) return;
  for (int i = 0; i < kMaxRequests; ++i) {
    Request* request = &requests[i];
    const SOCKET socket = request->socket;
    if (socket == INVALID_SOCKET) continue;
    if (request->answering && FD_ISSET(socket, writing)) SendAnswer(request);
    if (request->socket == socket && !request->waiting && FD_ISSET(socket, reading))
      ReadRequest(request, now);
  }
  for (int i = 0; i < kMaxStreams; ++i) {
    Stream* stream = &streams[i];
    const SOCKET socket = stream->socket;
    if (socket == INVALID_SOCKET) continue;
    if (FD_ISSET(socket, reading)) { /* a stream's client has nothing to say */
      const int got = recv(socket, discard, sizeof discard, 0);
      if (got == 0 || (got < 0 && WSAGetLastError() != WSAEWOULDBLOCK)) {
        DropStream(stream, NULL);
        continue;
      }
    }
    if (FD_ISSET(socket, writing)) FlushStream(stream, now);
  }
  for (int i = 0; i < kMaxClosing; ++i) {
    Closing* client = &closing[i];
    if (client->socket == INVALID_SOCKET || !FD_ISSET(client->socket, reading)) continue;
    const int got = recv(client->socket, discard, sizeof discard, 0);
    if (got == 0 || (got < 0 && WSAGetLastError() != WSAEWOULDBLOCK)) Drop(&client->socket);
  }
  ServeQueued(now); /* into the places freed above */
  /* Last: a socket accepted now may reuse the handle of one closed above. */
  if (FD_ISSET(listener, reading)) AcceptClients(now);
}

/* Slow clients: a request not whole in time, an answer or a stream nobody reads. */
void HttpSweep(DWORD now) {
  if (listener == INVALID_SOCKET) return;
  for (int i = 0; i < kMaxRequests; ++i) {
    Request* request = &requests[i];
    if (request->socket == INVALID_SOCKET || request->waiting) continue;
    if (!request->answering && now - request->started > kRequestMs)
      DropRequest(request, &slowRequest);
    else if (request->answering && now - request->started > kResponseMs)
      DropRequest(request, &unreadAnswer);
  }
  for (int i = 0; i < kMaxStreams; ++i) {
    Stream* stream = &streams[i];
    if (stream->socket == INVALID_SOCKET) continue;
    if (stream->stuckSince && now - stream->stuckSince > kStreamStallMs) {
      DropStream(stream, &unreadStream);
    } else if (stream->length == 0 && now - stream->lastSend > kKeepAliveMs) {
      memcpy(stream->out, kKeepAlive, sizeof kKeepAlive - 1);
      stream->length = sizeof kKeepAlive - 1;
      FlushStream(stream, now);
    }
  }
  for (int i = 0; i < kMaxClosing; ++i)
    if (closing[i].socket != INVALID_SOCKET && now - closing[i].since > kClosingMs)
      Drop(&closing[i].socket);
  for (size_t i = 0; i < sizeof kAllRefusals / sizeof kAllRefusals[0]; ++i)
    RefusalsSweep(kAllRefusals[i], now);
}

void HttpAdopt(SOCKET socket, const char* key) {
  for (int i = 0; i < kMaxRequests; ++i) requests[i].socket = INVALID_SOCKET;
  for (int i = 0; i < kMaxStreams; ++i) streams[i].socket = INVALID_SOCKET;
  for (int i = 0; i < kMaxClosing; ++i) closing[i].socket = INVALID_SOCKET;
  queuedCount = 0;
  memset(keyedAddresses, 0, sizeof keyedAddresses);
  memcpy(accessKey, key, sizeof accessKey);
  listener = socket;
  RenderEvent();
}

void HttpClose(void) {
  if (listener == INVALID_SOCKET) return; /* the places exist only while it listens */
  for (int i = 0; i < kMaxRequests; ++i) Drop(&requests[i].socket);
  for (int i = 0; i < kMaxStreams; ++i) Drop(&streams[i].socket);
  for (int i = 0; i < kMaxClosing; ++i) Drop(&closing[i].socket);
  for (size_t i = 0; i < queuedCount; ++i) closesocket(queued[i].socket);
  queuedCount = 0;
  Drop(&listener);
  SecureZeroMemory(accessKey, sizeof accessKey);
  for (size_t i = 0; i < sizeof kAllRefusals / sizeof kAllRefusals[0]; ++i)
    kAllRefusals[i]->open = 0;
}
