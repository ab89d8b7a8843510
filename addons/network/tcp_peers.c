/* The TCP line protocol's peers, on the socket thread (docs/remote-protocol.md). A peer from
 * anywhere but 127.0.0.1 gives the access key first. A peer's command that needs the core
 * goes to the simulator's thread and the peer is not read until its answer is back, so each
 * answer reaches the peer that asked; a peer also reads at most kLinesPerSecond lines a
 * second. */
#include "tcp_peers.h"

#include <ws2tcpip.h>

#include <stdio.h>
#include <string.h>

#include "net_lines.h"
#include "send_queue.h"
#include "window_follow.h"

enum {
  kMaxPeers = 8,
  kMaxPeersWithoutKey = 4, /* the other places are kept for peers that have the key */
  kMaxKeylessPerAddress = 1,
  kReceiveChunk = 64,
  kLinesPerSecond = 50,
  kSecondMs = 1000,
  kKeyWaitMs = 10000,      /* a peer that must give the key has this long */
  kPeerIdleMs = 300000,    /* a peer that sends nothing for this long is dropped */
  kPeerSocketBuffer = 8192 /* what a peer may leave unread is the module's to bound */
};

typedef struct Peer {
  SOCKET socket; /* INVALID_SOCKET: free slot */
  uint32_t client;
  NetLine line;
  SendQueue out; /* what the socket has not taken yet */
  int version;   /* 2: it asked for the WINDOW lines */
  int local;     /* from 127.0.0.1: it needs no key and is never dropped for silence */
  int keyed;     /* from 127.0.0.1, or it gave the key */
  int windowDue; /* a WINDOW block waits until the lines before it are taken */
  struct in_addr from;
  int waiting; /* a command of it is with the simulator's thread */
  DWORD connected, lastHeard, secondStart;
  uint32_t linesThisSecond;
  char received[kReceiveChunk]; /* bytes read but not yet taken as lines */
  size_t receivedUsed, receivedAt;
} Peer;

static SOCKET listener = INVALID_SOCKET;
static Peer peers[kMaxPeers]; /* their sockets are set when the listener comes */
static Refusals busy = REFUSALS("KoltNET: too many connections, peer refused\r\n",
                                "KoltNET: %u more TCP peers refused as too many in 10 s\r\n");
static Refusals keyless = REFUSALS("KoltNET: peer without the access key disconnected\r\n",
                                   "KoltNET: %u more TCP peers without the access key in 10 s\r\n");
static Refusals displaced =
    REFUSALS("KoltNET: peer without the access key made room for a newer one\r\n",
             "KoltNET: %u more TCP peers without the key made room in 10 s\r\n");
static Refusals unknown =
    REFUSALS("KoltNET: unknown command, peer disconnected\r\n",
             "KoltNET: %u more peers disconnected for unknown commands in 10 s\r\n");
static Refusals binary =
    REFUSALS("KoltNET: binary data, peer disconnected\r\n",
             "KoltNET: %u more peers disconnected for binary data in 10 s\r\n");
static Refusals tooLong =
    REFUSALS("KoltNET: line too long, peer disconnected\r\n",
             "KoltNET: %u more peers disconnected for lines too long in 10 s\r\n");
static Refusals silent = REFUSALS("KoltNET: peer silent for 5 minutes, disconnected\r\n",
                                  "KoltNET: %u more silent peers disconnected in 10 s\r\n");
static Refusals unread =
    REFUSALS("KoltNET: peer does not read its lines, disconnected\r\n",
             "KoltNET: %u more peers that did not read disconnected in 10 s\r\n");
static Refusals* const kAllRefusals[] = {&busy,   &keyless, &displaced, &unknown,
                                         &binary, &tooLong, &silent,    &unread};

static int SocketSend(void* context, const char* data, int length) {
  const int sent = send(*(SOCKET*)context, data, length, 0);
  if (sent != SOCKET_ERROR) return sent;
  return WSAGetLastError() == WSAEWOULDBLOCK ? kSendWouldBlock : kSendFailed;
}

/* Reasons are counted: a client without the key must not fill the log. */
static void Disconnect(Peer* peer, Refusals* reason) {
  if (reason) Refused(reason, GetTickCount());
  closesocket(peer->socket);
  peer->socket = INVALID_SOCKET;
  peer->client = 0;
}

/* Lines go out whole and in order; a peer that stops reading is dropped once its queue is
 * full, so it cannot hold the module's memory. */
static void SendResultOf(Peer* peer, SendResult result) {
  if (result == kSendFellBehind) {
    Disconnect(peer, &unread);
  } else if (result == kSendBroken) {
    Disconnect(peer, NULL);
  }
}

static void SendText(Peer* peer, const char* text) {
  if (peer->socket == INVALID_SOCKET) return;
  SendResultOf(peer, SendQueueWrite(&peer->out, text, strlen(text), SocketSend, &peer->socket));
}

static void Broadcast(const char* text) {
  if (listener == INVALID_SOCKET) return;
  for (int i = 0; i < kMaxPeers; ++i)
    if (peers[i].socket != INVALID_SOCKET && peers[i].keyed) SendText(&peers[i], text);
}

/* A peer still taking older lines gets only the latest block once it has taken them: one
 * that reads slowly skips to the latest content instead of falling further behind. */
static void SendWindow(Peer* peer, const char* lines) {
  peer->windowDue = peer->out.used != 0;
  if (!peer->windowDue && lines[0]) SendText(peer, lines);
}

void TcpWindowLines(const char* lines) {
  if (listener == INVALID_SOCKET) return;
  for (int i = 0; i < kMaxPeers; ++i)
    if (peers[i].socket != INVALID_SOCKET && peers[i].keyed && peers[i].version == 2)
      SendWindow(&peers[i], lines);
}

static Peer* PeerOf(uint32_t client) {
  for (int i = 0; i < kMaxPeers && client && listener != INVALID_SOCKET; ++i)
    if (peers[i].socket != INVALID_SOCKET && peers[i].client == client) return &peers[i];
  return NULL;
}

void TcpEvent(const WorkItem* event) {
  char line[32];
  Peer* peer = PeerOf(event->client);
  switch (event->kind) {
    case kEventStatus:
      snprintf(line, sizeof line, "STATUS %d\n", (int)event->value);
      Broadcast(line);
      break;
    case kEventPicked:
      snprintf(line, sizeof line, "PICKED %d\n", (int)event->value + 1);
      Broadcast(line);
      break;
    case kEventStatusReply:
      if (!peer) break;
      peer->waiting = 0;
      snprintf(line, sizeof line, "STATUS %d\n", (int)event->value);
      SendText(peer, line);
      break;
    case kEventDone:
      if (!peer) break;
      peer->waiting = 0;
      if (event->value == kDoneDetached) SendText(peer, "ERR detached\n");
      if (event->value == kDoneNotTaken) SendText(peer, "ERR not taken\n");
      if (event->value == kDoneStale) SendText(peer, "ERR stale\n");
      break;
  }
}

/* A command for the simulator's thread; the peer waits for its answer. */
static void Ask(Peer* peer, WorkCommand kind, int32_t value, uint32_t sequence) {
  if (WorkerAsk(kind, peer->client, value, sequence))
    peer->waiting = 1;
  else
    SendText(peer, "ERR busy\n");
}

/* "HELLO 2": the peer follows the window's content from now on, starting with the current. */
static void UpgradePeer(Peer* peer) {
  static char lines[kWindowLinesCapacity];
  peer->version = 2;
  SendText(peer, "HELLO KoltNET 2\n");
  if (peer->socket != INVALID_SOCKET && PanelContentLines(CurrentContent(), lines, sizeof lines))
    SendText(peer, lines);
}

static void RunLine(Peer* peer, DWORD now) {
  int pick = 0;
  uint32_t sequence = 0;
  const char* key = NULL;
  const NetCommand command = NetParseCommand(peer->line.text, &pick, &sequence, &key);
  peer->lastHeard = now;
  if (!peer->keyed) {
    if (command == kNetCommandKey && NetKeyMatches(WorkerTcpKey(), key)) {
      peer->keyed = 1;
      SendText(peer, "KEY OK\n");
      if (peer->socket != INVALID_SOCKET) Ask(peer, kCommandStatus, 0, 0);
    } else {
      SendText(peer, "ERR key\n");
      if (peer->socket != INVALID_SOCKET) Disconnect(peer, &keyless);
    }
    return;
  }
  switch (command) {
    case kNetCommandStatus:
      Ask(peer, kCommandStatus, 0, 0);
      break;
    case kNetCommandHello2:
      UpgradePeer(peer);
      break;
    case kNetCommandCycle:
      Ask(peer, kCommandCycle, 0, 0);
      break;
    case kNetCommandPick:
      Ask(peer, kCommandPick, pick, sequence);
      break;
    case kNetCommandKey:
      break; /* a peer that needs no key may still give one */
    case kNetCommandQuit:
      Disconnect(peer, NULL);
      break;
    case kNetCommandUnknown:
      Disconnect(peer, &unknown);
      break;
  }
}

/* Takes the bytes read so far as lines until the peer waits or has used its second. */
static void TakeLines(Peer* peer, DWORD now) {
  if (now - peer->secondStart >= kSecondMs) {
    peer->secondStart = now;
    peer->linesThisSecond = 0;
  }
  while (peer->socket != INVALID_SOCKET && !peer->waiting &&
         peer->receivedAt < peer->receivedUsed && peer->linesThisSecond < kLinesPerSecond) {
    switch (NetLineAdd(&peer->line, peer->received[peer->receivedAt++])) {
      case kNetLineMore:
        break;
      case kNetLineDone:
        ++peer->linesThisSecond;
        RunLine(peer, now);
        break;
      case kNetLineBinary:
        Disconnect(peer, &binary);
        break;
      case kNetLineTooLong:
        Disconnect(peer, &tooLong);
        break;
    }
  }
}

static int Readable(const Peer* peer, DWORD now) {
  return !peer->waiting && peer->receivedAt == peer->receivedUsed &&
         (peer->linesThisSecond < kLinesPerSecond || now - peer->secondStart >= kSecondMs);
}

static void ReadPeer(Peer* peer, DWORD now) {
  const int received = recv(peer->socket, peer->received, sizeof peer->received, 0);
  if (received <= 0) {
    if (received == 0 || WSAGetLastError() != WSAEWOULDBLOCK) Disconnect(peer, NULL);
    return;
  }
  peer->receivedUsed = (size_t)received;
  peer->receivedAt = 0;
  TakeLines(peer, now);
}

/* A place for a newcomer: a free one, or the one of the oldest peer that still owes the key
 * (of the newcomer's own address first), so that silent connections cannot keep a peer
 * that is about to give the key out. Peers that need no key or gave it keep theirs. */
static Peer* PlaceFor(int local, struct in_addr from) {
  Peer *free = NULL, *oldest = NULL, *sameAddress = NULL;
  int keyless = 0, keylessHere = 0;
  for (int i = 0; i < kMaxPeers; ++i) {
    Peer* peer = &peers[i];
    if (peer->socket == INVALID_SOCKET) {
      if (!free) free = peer;
      continue;
    }
    if (peer->keyed) continue;
    ++keyless;
    if (!oldest || (int32_t)(peer->connected - oldest->connected) < 0) oldest = peer;
    if (peer->from.s_addr == from.s_addr) {
      ++keylessHere;
      if (!sameAddress || (int32_t)(peer->connected - sameAddress->connected) < 0)
        sameAddress = peer;
    }
  }
  if (!local && keylessHere >= kMaxKeylessPerAddress) return sameAddress;
  if (free && (local || keyless < kMaxPeersWithoutKey)) return free;
  return oldest;
}

static void AcceptPeer(SOCKET accepted, const struct sockaddr_in* from, int fromLength, DWORD now) {
  u_long nonBlocking = 1;
  ioctlsocket(accepted, FIONBIO, &nonBlocking);
  const int known = fromLength >= (int)sizeof *from && from->sin_family == AF_INET;
  const int local = known && from->sin_addr.s_addr == htonl(INADDR_LOOPBACK);
  struct in_addr address;
  address.s_addr = known ? from->sin_addr.s_addr : 0;
  Peer* peer = PlaceFor(local, address);
  if (!peer) {
    Refused(&busy, now);
    send(accepted, "ERR busy\n", 9, 0);
    shutdown(accepted, SD_SEND);
    closesocket(accepted);
    return;
  }
  if (peer->socket != INVALID_SOCKET) {
    SendText(peer, "ERR busy\n");
    if (peer->socket != INVALID_SOCKET) Disconnect(peer, &displaced);
  }
  memset(peer, 0, sizeof *peer);
  peer->socket = accepted;
  peer->client = WorkerNewClient();
  peer->version = 1;
  peer->local = local;
  peer->keyed = local;
  peer->from = address;
  peer->connected = peer->lastHeard = peer->secondStart = now;
  setsockopt(accepted, SOL_SOCKET, SO_SNDBUF, (const char*)&(int){kPeerSocketBuffer}, sizeof(int));
  /* Lines are small and answer the peer: none waits for the next one. */
  setsockopt(accepted, IPPROTO_TCP, TCP_NODELAY, (const char*)&(int){1}, sizeof(int));
  SendText(peer, "HELLO KoltNET 1\n");
  if (peer->socket != INVALID_SOCKET && peer->keyed) Ask(peer, kCommandStatus, 0, 0);
}

/* Every connection waiting, not only one per round: a burst is not left to time out. */
static void AcceptPeers(DWORD now) {
  for (;;) {
    struct sockaddr_in from;
    int fromLength = sizeof from;
    const SOCKET accepted = accept(listener, (struct sockaddr*)&from, &fromLength);
    if (accepted == INVALID_SOCKET) return;
    AcceptPeer(accepted, &from, fromLength, now);
  }
}

void TcpWatch(fd_set* reading, fd_set* writing, DWORD now) {
  if (listener == INVALID_SOCKET) return;
  FD_SET(listener, reading);
  for (int i = 0; i < kMaxPeers; ++i) {
    const Peer* peer = &peers[i];
    if (peer->socket == INVALID_SOCKET) continue;
    if (Readable(peer, now)) FD_SET(peer->socket, reading);
    if (peer->out.used) FD_SET(peer->socket, writing);
  }
}

void TcpServe(const fd_set* reading, const fd_set* writing, DWORD now) {
  if (listener == INVALID_SOCKET) return;
  for (int i = 0; i < kMaxPeers; ++i) {
    Peer* peer = &peers[i];
    if (peer->socket == INVALID_SOCKET) continue;
    const SOCKET socket = peer->socket;
    if (FD_ISSET(socket, writing)) {
      SendResultOf(peer, SendQueueFlush(&peer->out, SocketSend, &peer->socket));
      if (peer->socket == socket && peer->windowDue && peer->out.used == 0)
        SendWindow(peer, CurrentWindowLines());
    }
    if (peer->socket == socket && FD_ISSET(socket, reading) && Readable(peer, now))
      ReadPeer(peer, now);
    else if (peer->socket == socket)
      TakeLines(peer, now); /* what waited for an answer or for the next second */
  }
  /* Last: a socket accepted now may reuse the handle of one closed above. */
  if (FD_ISSET(listener, reading)) AcceptPeers(now);
}

void TcpSweep(DWORD now) {
  if (listener == INVALID_SOCKET) return;
  for (int i = 0; i < kMaxPeers; ++i) {
    Peer* peer = &peers[i];
    if (peer->socket == INVALID_SOCKET) continue;
    if (!peer->keyed && now - peer->connected > kKeyWaitMs) {
      SendText(peer, "ERR key\n");
      if (peer->socket != INVALID_SOCKET) Disconnect(peer, &keyless);
    } else if (!peer->local && now - peer->lastHeard > kPeerIdleMs) {
      Disconnect(peer, &silent);
    }
  }
  for (size_t i = 0; i < sizeof kAllRefusals / sizeof kAllRefusals[0]; ++i)
    RefusalsSweep(kAllRefusals[i], now);
}

void TcpAdopt(SOCKET socket) {
  if (listener != INVALID_SOCKET)
    closesocket(listener);
  else
    for (int i = 0; i < kMaxPeers; ++i) peers[i].socket = INVALID_SOCKET;
  listener = socket;
}

void TcpClose(void) {
  if (listener == INVALID_SOCKET) return;
  for (int i = 0; i < kMaxPeers; ++i)
    if (peers[i].socket != INVALID_SOCKET) Disconnect(&peers[i], NULL);
  if (listener != INVALID_SOCKET) closesocket(listener);
  listener = INVALID_SOCKET;
  for (size_t i = 0; i < sizeof kAllRefusals / sizeof kAllRefusals[0]; ++i)
    kAllRefusals[i]->open = 0;
}
