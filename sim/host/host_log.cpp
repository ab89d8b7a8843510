/*
 * Keeps every logged line with its level in one list and, with echo on, prints it at once without
 * its trailing line breaks.
 */
#include "host_log.h"

#include <windows.h>

#include <stdarg.h>
#include <stdio.h>

namespace {

constexpr size_t kLineCapacity = 2048;

std::vector<LogLine> lines;
bool echo = false;

void Keep(const char* text, uint32_t level) {
  lines.push_back({level, text});
  if (!echo) return;
  std::string shown = text;
  while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r')) shown.pop_back();
  printf("[%u] %s\n", (unsigned)level, shown.c_str());
  fflush(stdout);
}

}  // namespace

// A null text is kept as an empty line.
void __stdcall HostLogText(const char* text, uint32_t level) { Keep(text ? text : "", level); }

void __cdecl HostLogFormat(const char* format, uint32_t level, ...) {
  char line[kLineCapacity];
  va_list inserts;
  va_start(inserts, level);
  const DWORD length =
      FormatMessageA(FORMAT_MESSAGE_FROM_STRING, format, 0, 0, line, sizeof line, &inserts);
  va_end(inserts);
  // When FormatMessageA fails, for instance on a text longer than kLineCapacity, the raw format is
  // kept with a prefix instead.
  if (length == 0) {
    Keep((std::string("(log line not formattable) ") + format).c_str(), level);
    return;
  }
  Keep(line, level);
}

const std::vector<LogLine>& HostLogLines() { return lines; }
void HostLogClear() { lines.clear(); }
void HostLogEcho(bool on) { echo = on; }
