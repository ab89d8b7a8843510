// The host's two log functions as handed to the core: every line is kept with its level
// and, when echo is on, printed at once.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

struct LogLine {
  uint32_t level;
  std::string text;  // as logged, with its "\r\n"
};

void __stdcall HostLogText(const char* text, uint32_t level);
void __cdecl HostLogFormat(const char* format, uint32_t level, ...);

const std::vector<LogLine>& HostLogLines();
void HostLogClear();
void HostLogEcho(bool echo);
