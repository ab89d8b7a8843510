#include "log_limit.h"

#include <windows.h>

#include "fault_record.h"
#include "running_now.h"

namespace core {
namespace {

struct LimitedLine {
  const char* format;
  const void* subject;
  uintptr_t addon;  // the image of the add-on code that ran, 0 for none
  DWORD since;      // when the last line of this kind was written
  uint32_t more;    // lines left out since
};
// Kinds of line at once; beyond, the one written longest ago makes room.
constexpr uint32_t kLimitedCapacity = 64;
LimitedLine lines[kLimitedCapacity];
uint32_t lineCount = 0;

// The image of the innermost add-on code on the run stack: the module that asked.
uintptr_t RunningAddon() {
  const uint32_t kept = runStack.depth < kRunStackCapacity ? runStack.depth : kRunStackCapacity;
  for (uint32_t i = kept; i-- > 0;)
    if (runStack.entries[i].code) return FaultPlaceBaseOf((uintptr_t)runStack.entries[i].code);
  return 0;
}

LimitedLine* Slot(const char* format, const void* subject, uintptr_t addon, DWORD now) {
  LimitedLine* oldest = nullptr;
  for (uint32_t i = 0; i < lineCount; ++i) {
    LimitedLine& line = lines[i];
    if (line.format == format && line.subject == subject && line.addon == addon) return &line;
    if (!oldest || now - line.since > now - oldest->since) oldest = &line;
  }
  LimitedLine* slot = lineCount < kLimitedCapacity ? &lines[lineCount++] : oldest;
  *slot = {format, subject, addon, now, 0};
  slot->format = nullptr;  // new: due at once
  return slot;
}

}  // namespace

bool LimitedLineDue(const char* format, const void* subject, uint32_t level) {
  const DWORD now = GetTickCount();
  const uintptr_t addon = RunningAddon();
  LimitedLine* line = Slot(format, subject, addon, now);
  if (!line->format) {
    line->format = format;
    return true;
  }
  if (now - line->since < kLimitedLineIntervalMs) {
    ++line->more;
    return false;
  }
  if (line->more > 0)
    LogFormat("KoltCore: %1!u! more lines like the next one left out in %2!u! s\r\n", level,
              line->more, (uint32_t)((now - line->since) / 1000));
  line->since = now;
  line->more = 0;
  return true;
}

void LimitedLinesReset() { lineCount = 0; }

uint32_t LimitedLinesLeftOut() {
  uint32_t total = 0;
  for (uint32_t i = 0; i < lineCount; ++i) total += lines[i].more;
  return total;
}

void LimitedLinesAge(uint32_t ms) {
  for (uint32_t i = 0; i < lineCount; ++i) lines[i].since -= ms;
}

}  // namespace core
