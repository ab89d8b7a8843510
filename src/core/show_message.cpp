/*
 * Builds a message from a title and a text, each a string id or a string, joined by one blank
 * line. It fills %1-style inserts from the variable arguments with FormatMessageA and hands the
 * result to messageDisplay. Each display is bracketed by MessageOpening and MessageClosed; a
 * message that MessageOpening refuses is written to the log on one line instead.
 */
#include "show_message.h"

#include <stdarg.h>
#include <string.h>

#include "log.h"
#include "messages_on_screen.h"

namespace core {

MessageDisplayFn messageDisplay = nullptr;

namespace {

constexpr char kTitleSeparator[] = "\n\n";

// Appends a string-table entry or a string at end; returns the new length. Both are cut to
// the space left.
size_t AppendIdOrText(HINSTANCE instance, const char* idOrText, char* buffer, size_t length) {
  // Keeps one byte for the terminator. Example: at length 510, left is 2, so at most one character
  // is added.
  const size_t left = kMessageBufferSize - length;
  if (left <= 1) return length;
  // IS_INTRESOURCE tells a string id (below 0x10000) from a string address. LoadStringA cuts the
  // entry to fit left bytes, terminator included.
  if (IS_INTRESOURCE(idOrText)) {
    return length +
           (size_t)LoadStringA(instance, (UINT)(uintptr_t)idOrText, buffer + length, (int)left);
  }
  const size_t copied = strnlen(idOrText, left - 1);
  memcpy(buffer + length, idOrText, copied);
  buffer[length + copied] = '\0';
  return length + copied;
}

// The log gets the message on one line.
void LogNotShown(const char* text) {
  char line[kMessageBufferSize];
  size_t length = 0;
  // Carriage returns are dropped and line feeds become spaces. The text stops at 511 characters,
  // so the terminator always fits.
  for (const char* at = text; *at && length + 1 < sizeof line; ++at) {
    if (*at == '\r') continue;
    line[length++] = *at == '\n' ? ' ' : *at;
  }
  line[length] = '\0';
  LogFormat("Message not shown, the same is on screen or too many are: %1\r\n", kLogFailure, line);
}

}  // namespace

extern "C" int32_t __cdecl ShowMessage(HINSTANCE instance, const char* title, const char* text,
                                       uint32_t style, uint32_t severity, ...) {
  char composed[kMessageBufferSize] = "";
  size_t length = AppendIdOrText(instance, title, composed, 0);
  // The separator is a string address, not an id, so it is copied.
  length = AppendIdOrText(instance, kTitleSeparator, composed, length);
  const size_t textStart = length;
  AppendIdOrText(instance, text, composed, length);
  // Exactly one blank line between title and text, whatever the text starts with.
  const size_t newlines = strspn(composed + textStart, "\r\n");
  memmove(composed + textStart, composed + textStart + newlines,
          strlen(composed + textStart + newlines) + 1);

  char formatted[kMessageBufferSize];
  va_list inserts;
  va_start(inserts, severity);
  // The whole composed text, title included, is read as a format string, so a '%' in either part
  // is taken as an insert.
  const DWORD formattedLength = FormatMessageA(FORMAT_MESSAGE_FROM_STRING, composed, 0, 0,
                                               formatted, sizeof formatted, &inserts);
  va_end(inserts);
  if (formattedLength == 0) return kShowMessageFormatFailed;
  // With no display, nothing is shown and nothing is logged.
  if (!messageDisplay) return 0;
  if (!MessageOpening(formatted)) {
    LogNotShown(formatted);
    return 0;
  }
  const int32_t result = messageDisplay(formatted, style, severity);
  // Called only after a successful MessageOpening, so each opening gets exactly one closing.
  MessageClosed();
  return result;
}

}  // namespace core
