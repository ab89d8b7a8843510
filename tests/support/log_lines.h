// Counting the host log lines a test captured.
#pragma once
#include <stdint.h>

#include <string>

#include "host_log.h"

// Log lines with exactly this text; a level of 0 matches any level.
inline int CountLogLines(const std::string& text, uint32_t level = 0) {
  int count = 0;
  for (const LogLine& line : HostLogLines())
    count += line.text == text && (level == 0 || line.level == level);
  return count;
}
