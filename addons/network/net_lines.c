/*
 * Turns received bytes into command lines one byte at a time, then command lines into commands.
 * NetLineAdd collects printable ASCII into a NetLine and accepts a CR only directly before the LF.
 * NetParseCommand matches whole words exactly and passes PICK to PickNumber and ParseSequence,
 * which refuse signs, leading zeros and extra spaces.
 */
#include "net_lines.h"

#include <stdint.h>
#include <string.h>

int NetPrintable(char c) { return c >= ' ' && c <= '~'; }

NetLineEvent NetLineAdd(NetLine* line, char c) {
  /* The CR flag is read and cleared before anything else, so it only ever governs the byte right
     after the CR. */
  const int afterReturn = line->carriageReturn;
  line->carriageReturn = 0;
  if (c == '\n') {
    line->text[line->used] = '\0';
    line->used = 0;
    return kNetLineDone;
  }
  if (afterReturn) return kNetLineBinary; /* a CR inside the line */
  if (c == '\r') {
    line->carriageReturn = 1;
    return kNetLineMore;
  }
  if (!NetPrintable(c)) return kNetLineBinary;
  /* The 64th byte is refused, so a line holds at most 63 characters and the terminator written on
     a line feed always fits. */
  if (line->used + 1 >= kNetLineCapacity) return kNetLineTooLong;
  line->text[line->used++] = c;
  return kNetLineMore;
}

/* A window's number: 1 to 4294967295 written plainly, then the end of the line. */
static int ParseSequence(const char* at, uint32_t* sequence) {
  uint32_t value = 0;
  if (at[0] < '1' || at[0] > '9') return 0;
  for (; *at; ++at) {
    /* Overflow is caught before the multiply: with value 429496729, digit 5 passes since
       (4294967295-5)/10 is 429496729, giving 4294967295, but digit 6 fails. */
    if (*at < '0' || *at > '9' || value > (UINT32_MAX - (uint32_t)(*at - '0')) / 10) return 0;
    value = value * 10 + (uint32_t)(*at - '0');
  }
  *sequence = value;
  return 1;
}

/* "PICK n" or "PICK n s": n from 1 to 10 written plainly; the number, or -1 for anything
 * else. */
static int PickNumber(const char* line, uint32_t* sequence) {
  static const char kPick[] = "PICK ";
  if (strncmp(line, kPick, sizeof kPick - 1) != 0) return -1;
  const char* at = line + sizeof kPick - 1;
  int number = -1;
  /* "10" is tried before a single digit; "PICK 11" reads 1, then finds '1' where a space or the
     end must be, and is refused. */
  if (at[0] == '1' && at[1] == '0') {
    number = kNetMaxPick;
    at += 2;
  } else if (at[0] >= '1' && at[0] <= '9') {
    number = at[0] - '0';
    at += 1;
  }
  *sequence = 0;
  if (number < 0) return -1;
  if (at[0] == '\0') return number;
  return at[0] == ' ' && ParseSequence(at + 1, sequence) ? number : -1;
}

NetCommand NetParseCommand(const char* line, int* pick, uint32_t* sequence, const char** key) {
  static const char kKey[] = "KEY ";
  if (strcmp(line, "STATUS") == 0) return kNetCommandStatus;
  if (strcmp(line, "HELLO 2") == 0) return kNetCommandHello2;
  if (strcmp(line, "CYCLE") == 0) return kNetCommandCycle;
  if (strcmp(line, "QUIT") == 0) return kNetCommandQuit;
  /* KEY needs at least one byte after the space; the key itself is checked elsewhere. */
  if (strncmp(line, kKey, sizeof kKey - 1) == 0 && line[sizeof kKey - 1] != '\0') {
    *key = line + sizeof kKey - 1;
    return kNetCommandKey;
  }
  const int number = PickNumber(line, sequence);
  if (number < 0) return kNetCommandUnknown;
  *pick = number - 1;
  return kNetCommandPick;
}
