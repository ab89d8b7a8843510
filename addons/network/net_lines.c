#include "net_lines.h"

#include <stdio.h>
#include <string.h>

int NetPrintable(char c) { return c >= ' ' && c <= '~'; }

NetLineEvent NetLineAdd(NetLine* line, char c) {
  if (c == '\r') return kNetLineMore;
  if (c == '\n') {
    line->text[line->used] = '\0';
    line->used = 0;
    return kNetLineDone;
  }
  if (!NetPrintable(c)) return kNetLineBinary;
  if (line->used + 1 >= kNetLineCapacity) return kNetLineTooLong;
  line->text[line->used++] = c;
  return kNetLineMore;
}

NetCommand NetParseCommand(const char* line, int* pick) {
  int item = 0;
  char extra = 0;
  if (strcmp(line, "STATUS") == 0) return kNetCommandStatus;
  if (strcmp(line, "CYCLE") == 0) return kNetCommandCycle;
  if (strcmp(line, "QUIT") == 0) return kNetCommandQuit;
  /* Exactly one number and nothing after it. */
  if (sscanf(line, "PICK %d%c", &item, &extra) == 1 && item >= 1 && item <= kNetMaxPick) {
    *pick = item - 1;
    return kNetCommandPick;
  }
  return kNetCommandUnknown;
}
