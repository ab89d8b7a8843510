// Writing to the host's log. Lines end with "\r\n"; inserts use FormatMessage syntax.
#pragma once
#include <stdint.h>

#include "core_values.h"
#include "klcx_module.h"

namespace core {

inline void LogText(const char* text, uint32_t level) {
  if (logText) logText(text, level);
}

// Each insert is passed as one word, as the host's formatter expects.
template <typename... Inserts>
void LogFormat(const char* format, uint32_t level, Inserts... inserts) {
  if (logFormat) logFormat(format, level, (KlcxWord)(inserts)...);
}

}  // namespace core
