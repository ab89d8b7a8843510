/* The TCP line protocol's peers, on the socket thread (docs/remote-protocol.md). A peer from
 * anywhere but 127.0.0.1 gives the access key first. A peer's command that needs the core
 * goes to the simulator's thread and the peer is not read until its answer is back, so each
 * answer reaches the peer that asked; a peer also reads at most kLinesPerSecond lines a
 * second. */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <stdio.h>
#include <string.h>

#include "net_lines.h"
#include "net_module.h"
#include "net_worker.h"
#include "send_queue.h"

enum {
  kMaxPeers = 8,
  kMaxPeersWithoutKey = 4, /* the other places are kept for peers that have the key */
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
  int keyed;     /* from 127.0.0.1, or it gave the key */
  int waiting;   /* a command of it is with the simulator's thread */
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

static int SocketSend(void* context, const char* data, int length) {
  const int sent = send(*(SOCKET*)context, data, length, 0);
  if (sent != SOCKET_ERROR) return sent;
  return WSAGetLastError() == WSAEWOULDBLOCK ? kSendWouldBlock : kSendFailed;
}

static void Disconnect(Peer* peer, const char* reason) {
  if (reason) WorkerLog(reason);
  closesocket(peer->socket);
  peer->socket = INVALID_SOCKET;
  peer->client = 0;
}

/* Lines go out whole and in order; a peer that stops reading is dropped once its queue is
 * full, so it cannot hold the module's memory. */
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

static void Broadcast(const char* text) {
  if (listener == INVALID_SOCKET) return;
  for (int i = 0; i < kMaxPeers; ++i)
    if (peers[i].socket != INVALID_SOCKET && peers[i].keyed) SendText(&peers[i], text);
}

void TcpWindowLines(const char* lines) {
  if (listener == INVALID_SOCKET) return;
  for (int i = 0; i < kMaxPeers; ++i)
    if (peers[i].socket != INVALID_SOCKET && peers[i].keyed && peers[i].version == 2)
      SendText(&peers[i], lines);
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
      if (!event->value) SendText(peer, "ERR detached\n");
      break;
  }
}

/* A command for the simulator's thread; the peer waits for its answer. */
static void Ask(Peer* peer, WorkCommand kind, int32_t value) {
  if (WorkerAsk(kind, peer->client, value))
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
  const char* key = NULL;
  const NetCommand command = NetParseCommand(peer->line.text, &pick, &key);
  peer->lastHeard = now;
  if (!peer->keyed) {
    if (command == kNetCommandKey && NetKeyMatches(WorkerTcpKey(), key)) {
      peer->keyed = 1;
      SendText(peer, "KEY OK\n");
      if (peer->socket != INVALID_SOCKET) Ask(peer, kCommandStatus, 0);
    } else {
      Refused(&keyless, now);
      SendText(peer, "ERR key\n");
      Disconnect(peer, NULL);
    }
    return;
  }
  switch (command) {
    case kNetCommandStatus:
      Ask(peer, kCommandStatus, 0);
      break;
    case kNetCommandHello2:
      UpgradePeer(peer);
      break;
    case kNetCommandCycle:
      Ask(peer, kCommandCycle, 0);
      break;
    case kNetCommandPick:
      Ask(peer, kCommandPick, pick);
      break;
    case kNetCommandKey:
      break; /* a peer that needs no key may still give one */
    case kNetCommandQuit:
      Disconnect(peer, NULL);
      break;
    case kNetCommandUnknown:
      Disconnect(peer, "KoltNET: unknown command, peer disconnected\r\n");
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
        Disconnect(peer, "KoltNET: binary data, peer disconnected\r\n");
        break;
      case kNetLineTooLong:
        Disconnect(peer, "KoltNET: line too long, peer disconnected\r\n");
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

static int PeersWithoutKey(void) {
  int count = 0;
  for (int i = 0; i < kMaxPeers; ++i) count += peers[i].socket != INVALID_SOCKET && !peers[i].keyed;
  return count;
}

static void AcceptPeer(DWORD now) {
  struct sockaddr_in from;
  int fromLength = sizeof from;
  const SOCKET accepted = accept(listener, (struct sockaddr*)&from, &fromLength);
  if (accepted == INVALID_SOCKET) return;
  u_long nonBlocking = 1;
  ioctlsocket(accepted, FIONBIO, &nonBlocking);
  const int local = fromLength >= (int)sizeof from && from.sin_family == AF_INET &&
                    from.sin_addr.s_addr == htonl(INADDR_LOOPBACK);
  Peer* peer = NULL;
  for (int i = 0; i < kMaxPeers && !peer; ++i)
    if (peers[i].socket == INVALID_SOCKET) peer = &peers[i];
  if (!peer || (!local && PeersWithoutKey() >= kMaxPeersWithoutKey)) {
    Refused(&busy, now);
    send(accepted, "ERR busy\n", 9, 0);
    shutdown(accepted, SD_SEND);
    closesocket(accepted);
    return;
  }
  memset(peer, 0, sizeof *peer);
  peer->socket = accepted;
  peer->client = WorkerNewClient();
  peer->version = 1;
  peer->keyed = local;
  peer->connected = peer->lastHeard = peer->secondStart = now;
  setsockopt(accepted, SOL_SOCKET, SO_SNDBUF, (const char*)&(int){kPeerSocketBuffer}, sizeof(int));
  SendText(peer, "HELLO KoltNET 1\n");
  if (peer->socket != INVALID_SOCKET && peer->keyed) Ask(peer, kCommandStatus, 0);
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
    if (FD_ISSET(socket, writing))
      SendResultOf(peer, SendQueueFlush(&peer->out, SocketSend, &peer->socket));
    if (peer->socket == socket && FD_ISSET(socket, reading) && Readable(peer, now))
      ReadPeer(peer, now);
    else if (peer->socket == socket)
      TakeLines(peer, now); /* what waited for an answer or for the next second */
  }
  /* Last: a socket accepted now may reuse the handle of one closed above. */
  if (FD_ISSET(listener, reading)) AcceptPeer(now);
}

void TcpSweep(DWORD now) {
  if (listener == INVALID_SOCKET) return;
  for (int i = 0; i < kMaxPeers; ++i) {
    Peer* peer = &peers[i];
    if (peer->socket == INVALID_SOCKET) continue;
    if (!peer->keyed && now - peer->connected > kKeyWaitMs) {
      Refused(&keyless, now);
      Disconnect(peer, NULL);
    } else if (now - peer->lastHeard > kPeerIdleMs) {
      Disconnect(peer, "KoltNET: peer silent for 5 minutes, disconnected\r\n");
    }
  }
  RefusalsSweep(&busy, now);
  RefusalsSweep(&keyless, now);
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
  busy.open = keyless.open = 0;
}
