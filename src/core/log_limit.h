// Log lines that a module or a script can cause at will (a null argument every frame, a
// program asked for again while it runs): the first line of a kind is written for each
// subject (a service, a program) and each add-on that runs, later ones within 10 s are
// counted, and the count goes out with the next line written after that.
#pragma once
#include <stdint.h>

#include "log.h"

namespace core {

constexpr uint32_t kLimitedLineIntervalMs = 10000;

// True when the line (format and subject, from the add-on running now) is due; writes the
// count of the lines left out since the last one first.
bool LimitedLineDue(const char* format, const void* subject, uint32_t level);
// Forgets every count (Deinit).
void LimitedLinesReset();
// Moves every kind's last line back by ms, as if that time had passed (tests).
void LimitedLinesAge(uint32_t ms);
// The lines left out and not yet counted in the log, of every kind (tests).
uint32_t LimitedLinesLeftOut();

template <typename... Inserts>
void LogFormatLimited(const void* subject, const char* format, uint32_t level, Inserts... inserts) {
  if (LimitedLineDue(format, subject, level)) LogFormat(format, level, inserts...);
}

}  // namespace core
