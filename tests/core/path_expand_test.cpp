/*
 * Checks core::ExpandPath and its bounded form core::ExpandPathInto against one table. Only a
 * leading "$" is replaced by the folder, a null folder just drops the "$", and any other path is
 * copied as it is. The bounded form must also refuse, leaving an empty string, when the result and
 * its terminator would not fit.
 */
#include <gtest/gtest.h>

#include <string>

#include "path_expand.h"

namespace {

struct ExpandCase {
  const char* source;
  const char* folder;
  const char* expected;
};

TEST(ExpandPath, DollarTakesTheFolderOtherPathsStayUnchanged) {
  const ExpandCase cases[] = {
      {"$bin\\KoltPrxX_AP.dll", "C:\\FSX\\Kolt\\", "C:\\FSX\\Kolt\\bin\\KoltPrxX_AP.dll"},
      {"D:\\x\\a.dll", "C:\\FSX\\Kolt\\", "D:\\x\\a.dll"},
      {"rel\\a.dll", "C:\\F\\", "rel\\a.dll"},
      {"$bin\\a.dll", nullptr, "bin\\a.dll"},
      {"$", "C:\\F\\", "C:\\F\\"},
      {"a$b", "C:\\F\\", "a$b"},
      {"", "C:\\F\\", ""},
  };
  for (const ExpandCase& c : cases) {
    SCOPED_TRACE(c.source);
    // Prefilled, so a call that wrote nothing would fail the string check.
    char destination[300] = "garbage";
    EXPECT_EQ(core::ExpandPath(c.source, destination, c.folder), 0);
    EXPECT_STREQ(destination, c.expected);

    char bounded[300] = "garbage";
    EXPECT_TRUE(core::ExpandPathInto(c.source, c.folder, bounded, sizeof bounded));
    EXPECT_STREQ(bounded, c.expected);
  }
}

TEST(ExpandPath, BoundedFormRefusesWhatDoesNotFit) {
  char destination[8];
  // "1234abc" plus its terminator fills all 8 bytes exactly; "$abcd" would need 9.
  EXPECT_TRUE(core::ExpandPathInto("$abc", "1234", destination, sizeof destination));
  EXPECT_STREQ(destination, "1234abc");
  EXPECT_FALSE(core::ExpandPathInto("$abcd", "1234", destination, sizeof destination));
  EXPECT_STREQ(destination, "") << "never cut silently";
  // Refused even with no "$", because 8 characters need a ninth byte for the terminator.
  EXPECT_FALSE(core::ExpandPathInto("12345678", nullptr, destination, sizeof destination));
}

}  // namespace
