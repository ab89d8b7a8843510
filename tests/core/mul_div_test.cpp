#include <windows.h>

#include <gtest/gtest.h>

#include "mul_div.h"

// The inline version answers as the system's MulDiv, overflows and zero divisors included.
TEST(MulDivRounded, AnswersAsTheSystemDoes) {
  const int32_t values[] = {0,      1,       -1,      2,      -2,        3,
                            7,      -7,      32768,   -32768, 65535,     65536,
                            -65536, 1000001, -999999, 46341,  INT32_MAX, -INT32_MAX};
  for (int32_t a : values)
    for (int32_t b : values)
      for (int32_t c : values)
        ASSERT_EQ(core::MulDivRounded(a, b, c), MulDiv(a, b, c)) << a << " * " << b << " / " << c;
}
