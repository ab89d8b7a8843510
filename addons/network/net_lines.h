/* The network module's line protocol: received bytes become command lines, and command lines
 * become commands. Portable C without a Windows header, so that it can be fuzzed natively. */
#ifndef NET_LINES_H
#define NET_LINES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A command line holds at most this many bytes, terminator included. */
enum { kNetLineCapacity = 64, kNetMaxPick = 10 };

typedef struct NetLine {
  char text[kNetLineCapacity];
  size_t used;
  int carriageReturn; /* the last byte was a CR: only a LF may follow */
} NetLine;

typedef enum NetLineEvent {
  kNetLineMore,    /* the byte was kept (or was the carriage return before a line feed) */
  kNetLineDone,    /* a line feed ended the line: text holds it, terminated */
  kNetLineBinary,  /* a byte that is not printable ASCII, or a CR not followed by LF */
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
  kNetCommandPick,   /* PICK n [s], n from 1 to kNetMaxPick, s the window's number */
  kNetCommandQuit,   /* QUIT */
  kNetCommandKey,    /* KEY text: the access key (the text follows the one space) */
} NetCommand;

/* The command of one line without its end, exactly as written in docs/remote-protocol.md:
 * one space between words, numbers without sign or leading zero. For PICK, *pick is the item
 * index (n - 1) and *sequence the window's number it names (0: none, 1 to 4294967295); for
 * KEY, *key points at the key's text within line. */
NetCommand NetParseCommand(const char* line, int* pick, uint32_t* sequence, const char** key);

int NetPrintable(char c);

#ifdef __cplusplus
}
#endif

#endif /* NET_LINES_H */
