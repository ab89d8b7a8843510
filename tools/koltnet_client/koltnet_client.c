/* koltnet_client: follows the interface windows of a running core over TCP (the network
 * module's line protocol, docs/remote-protocol.md) and sends picks.
 *
 *   koltnet_client [--host ADDRESS] [--port PORT] [--key HEX] [--seconds N] [COMMAND ...]
 *
 * With --key the access key is the first line (peers from other addresses than 127.0.0.1
 * must give it). The exit code is 1 when the core answered any line with ERR.
 * Commands are sent in order once connected: "pick N" (1-10), "cycle", "status", "window"
 * (protocol version 2: the content of the window on screen, now and after every change, as
 * WINDOW lines). Every line
 * the core sends is printed. The program ends when the core closes the connection or after N
 * seconds (default 10; 0 ends as soon as the commands are sent and answered briefly).
 * Built natively for Linux and for Windows from this one file. */
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#include <fcntl.h>
#include <io.h>
#define CloseSocket closesocket
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
typedef int SOCKET;
#define INVALID_SOCKET (-1)
#define CloseSocket close
#endif

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

enum {
  kDefaultPort = 19540,
  kDefaultSeconds = 10,
  kGraceMs = 300,
  kLineCapacity = 64,
  kMaxChunksPerAnswer = 64,
  kKeepAliveSeconds = 60 /* a STATUS this often: the core drops peers silent for 5 minutes */
};

/* Whether a line the core sent began with "ERR", across the chunks it arrives in. */
static int lineStart = 1, lineAt = 0, sawError = 0;

static void Watch(const char* chunk, int length) {
  static const char kError[] = "ERR";
  for (int i = 0; i < length; ++i) {
    if (chunk[i] == '\n') {
      lineStart = 1;
      lineAt = 0;
      continue;
    }
    if (lineStart && lineAt < 3) {
      if (chunk[i] != kError[lineAt])
        lineStart = 0;
      else if (++lineAt == 3)
        sawError = 1;
    }
  }
}

static int SendLine(SOCKET peer, const char* line) {
  char text[kLineCapacity];
  const int length = snprintf(text, sizeof text, "%s\n", line);
  return length > 0 && length < (int)sizeof text && send(peer, text, length, 0) == length;
}

/* Waits up to ms for data and prints what arrived; 0 when the core closed the connection, 2
 * when data came, 1 when none did. */
static int Receive(SOCKET peer, int ms) {
  fd_set readable;
  struct timeval wait = {ms / 1000, (ms % 1000) * 1000};
  FD_ZERO(&readable);
  FD_SET(peer, &readable);
  if (select((int)peer + 1, &readable, NULL, NULL, &wait) <= 0) return 1;
  char chunk[256];
  const int got = recv(peer, chunk, sizeof chunk, 0);
  if (got <= 0) return 0;
  Watch(chunk, got);
  fwrite(chunk, 1, (size_t)got, stdout);
  fflush(stdout);
  return 2;
}

/* Prints what comes until the core has been quiet for ms (or a bounded number of chunks, for
 * a window that changes all the time); 0 when it closed the connection. */
static int ReceiveUntilQuiet(SOCKET peer, int ms) {
  int result = 2;
  for (int chunks = 0; result == 2 && chunks < kMaxChunksPerAnswer; ++chunks)
    result = Receive(peer, ms);
  return result;
}

static const char kUsage[] =
    "usage: koltnet_client [--host ADDRESS] [--port PORT] [--key HEX] [--seconds N] "
    "[pick N | cycle | status | window] ...\n";

static int Usage(void) {
  fputs(kUsage, stderr);
  return 2;
}

static int Help(void) {
  fputs(kUsage, stdout);
  fputs(
      "Follows the interface windows of a running core over TCP and sends picks; prints every\n"
      "line the core sends.\n"
      "  --host ADDRESS  the core's IPv4 address (default 127.0.0.1)\n"
      "  --port PORT     its TCP port, [Net] Port of KoltCore.CFG (default 19540)\n"
      "  --key HEX       the access key, [Net] AccessKey (needed from another machine)\n"
      "  --seconds N     end after N seconds (default 10; 0: once the commands are answered)\n"
      "  pick N          picks item N (1-10) of the window on screen\n"
      "  cycle           shows the next window, as the cycle key does\n"
      "  status          asks which window is on screen\n"
      "  window          asks for the window's content, now and after every change\n"
      "  --help          this text\n"
      "Exits with 1 when the core answers ERR (a wrong key, busy, a pick not taken).\n",
      stdout);
  return 0;
}

int main(int argc, char** argv) {
  const char* host = "127.0.0.1";
  const char* key = NULL;
  long port = kDefaultPort, seconds = kDefaultSeconds;
  int first = 1;
  if (argc > 1 && strcmp(argv[1], "--help") == 0) return Help();
  for (; first + 1 < argc && strncmp(argv[first], "--", 2) == 0; first += 2) {
    if (strcmp(argv[first], "--host") == 0)
      host = argv[first + 1];
    else if (strcmp(argv[first], "--port") == 0)
      port = strtol(argv[first + 1], NULL, 10);
    else if (strcmp(argv[first], "--key") == 0)
      key = argv[first + 1];
    else if (strcmp(argv[first], "--seconds") == 0)
      seconds = strtol(argv[first + 1], NULL, 10);
    else
      return Usage();
  }
  if (port <= 0 || port > 65535 || seconds < 0) return Usage();
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY); /* lines end as the core sent them */
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 1;
#endif
  struct sockaddr_in where;
  memset(&where, 0, sizeof where);
  where.sin_family = AF_INET;
  where.sin_port = htons((unsigned short)port);
  if (inet_pton(AF_INET, host, &where.sin_addr) != 1) {
    fprintf(stderr, "koltnet_client: %s is not an IPv4 address\n", host);
    return 1;
  }
  SOCKET peer = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (peer == INVALID_SOCKET || connect(peer, (struct sockaddr*)&where, sizeof where) != 0) {
    fprintf(stderr, "koltnet_client: cannot connect to %s:%ld\n", host, port);
    return 1;
  }
  int open = ReceiveUntilQuiet(peer, kGraceMs);
  if (open && key) {
    char line[kLineCapacity];
    const int length = snprintf(line, sizeof line, "KEY %s", key);
    if (length <= 0 || length >= (int)sizeof line) {
      CloseSocket(peer);
      return Usage();
    }
    open = SendLine(peer, line) && ReceiveUntilQuiet(peer, kGraceMs);
  }
  for (int i = first; open && i < argc; ++i) {
    char line[kLineCapacity];
    if (strcmp(argv[i], "pick") == 0 && i + 1 < argc) {
      snprintf(line, sizeof line, "PICK %d", atoi(argv[++i]));
    } else if (strcmp(argv[i], "cycle") == 0) {
      snprintf(line, sizeof line, "CYCLE");
    } else if (strcmp(argv[i], "status") == 0) {
      snprintf(line, sizeof line, "STATUS");
    } else if (strcmp(argv[i], "window") == 0) {
      snprintf(line, sizeof line, "HELLO 2");
    } else {
      CloseSocket(peer);
      return Usage();
    }
    if (!SendLine(peer, line)) break;
    open = ReceiveUntilQuiet(peer, kGraceMs);
  }
  const time_t end = time(NULL) + seconds;
  time_t lastSent = time(NULL);
  while (open && time(NULL) < end) {
    open = Receive(peer, kGraceMs);
    if (open && time(NULL) - lastSent >= kKeepAliveSeconds) {
      open = SendLine(peer, "STATUS");
      lastSent = time(NULL);
    }
  }
  if (open) SendLine(peer, "QUIT");
  CloseSocket(peer);
  return sawError ? 1 : 0;
}
