/* The network module's line protocol: received bytes become command lines, and command lines
 * become commands. Portable C without a Windows header, so that it can be fuzzed natively. */
#ifndef NET_LINES_H
#define NET_LINES_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A command line holds at most this many bytes, terminator included. */
enum { kNetLineCapacity = 64, kNetMaxPick = 10 };

typedef struct NetLine {
  char text[kNetLineCapacity];
  size_t used;
} NetLine;

typedef enum NetLineEvent {
  kNetLineMore,    /* the byte was kept (or was a carriage return) */
  kNetLineDone,    /* a line feed ended the line: text holds it, terminated */
  kNetLineBinary,  /* a byte that is not printable ASCII */
  kNetLineTooLong, /* the line would not fit */
} NetLineEvent;

/* Takes one received byte. After kNetLineDone the next byte starts a new line; after
 * kNetLineBinary or kNetLineTooLong the peer is to be dropped. */
NetLineEvent NetLineAdd(NetLine* line, char c);

typedef enum NetCommand {
  kNetCommandUnknown,
  kNetCommandStatus, /* STATUS */
  kNetCommandHello2, /* HELLO 2: the peer follows the window's content */
  kNetCommandCycle,  /* CYCLE */
  kNetCommandPick,   /* PICK n, n from 1 to kNetMaxPick */
  kNetCommandQuit,   /* QUIT */
} NetCommand;

/* The command of one line without its end; for PICK, *pick is the item index (n - 1). */
NetCommand NetParseCommand(const char* line, int* pick);

int NetPrintable(char c);

#ifdef __cplusplus
}
#endif

#endif /* NET_LINES_H */
