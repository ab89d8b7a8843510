#include "net_lines.h"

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

/* "PICK", spaces, an optional sign and decimal digits up to the end of the line; the number,
 * or -1 when there is none or it is out of range. Digits are counted exactly: a number too
 * large for an int is out of range, never wrapped into it. */
static int PickNumber(const char* line) {
  static const char kPick[] = "PICK";
  if (strncmp(line, kPick, sizeof kPick - 1) != 0) return -1;
  const char* at = line + sizeof kPick - 1;
  while (*at == ' ') ++at;
  const int negative = *at == '-';
  if (*at == '-' || *at == '+') ++at;
  if (*at < '0' || *at > '9') return -1;
  int number = 0;
  for (; *at >= '0' && *at <= '9'; ++at) {
    number = number * 10 + (*at - '0');
    if (number > kNetMaxPick) return -1;
  }
  if (*at != '\0' || negative || number < 1) return -1;
  return number;
}

NetCommand NetParseCommand(const char* line, int* pick) {
  if (strcmp(line, "STATUS") == 0) return kNetCommandStatus;
  if (strcmp(line, "HELLO 2") == 0) return kNetCommandHello2;
  if (strcmp(line, "CYCLE") == 0) return kNetCommandCycle;
  if (strcmp(line, "QUIT") == 0) return kNetCommandQuit;
  const int number = PickNumber(line);
  if (number < 0) return kNetCommandUnknown;
  *pick = number - 1;
  return kNetCommandPick;
}
