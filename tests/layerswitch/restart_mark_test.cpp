// Only the exact switch, as a word of its own, marks the restarted copy.
#include <gtest/gtest.h>

#include "elevated_restart.h"

namespace {

struct MarkCase {
  const char* arguments;
  bool marked;
};

TEST(LayerSwitchRestartMark, FindsTheSwitchAsAWholeWord) {
  const MarkCase kCases[] = {
      {"", false},
      {"/elevation-restart", true},
      {"  /ELEVATION-RESTART\t", true},
      {"other /elevation-restart", true},
      {"/elevation-restarted", false},
      {"x/elevation-restart", false},
      {"/elevation", false},
  };
  for (const MarkCase& c : kCases) {
    EXPECT_EQ(layerswitch::HasRestartMark(c.arguments), c.marked) << '"' << c.arguments << '"';
  }
}

}  // namespace
