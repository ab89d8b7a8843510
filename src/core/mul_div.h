// The system's MulDiv, done inline: a per-frame loop over a thousand objects should not pay a
// call into the system each time. Same answers: a * b / c in 64 bits, rounded to the nearest
// with halves away from zero, and -1 when c is 0 or the result does not fit.
#pragma once
#include <stdint.h>

namespace core {

inline int32_t MulDivRounded(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return -1;
  if (c < 0) {  // a positive divisor, the sign moved to a
    a = (int32_t)(0u - (uint32_t)a);
    c = (int32_t)(0u - (uint32_t)c);
  }
  const int64_t product = (int64_t)a * b;
  const int64_t half = c / 2;
  const int64_t result = ((a < 0) == (b < 0) ? product + half : product - half) / c;
  return result > INT32_MAX || result < -INT32_MAX ? -1 : (int32_t)result;
}

}  // namespace core
