#include <gtest/gtest.h>

#include <string>

#include "core_values.h"
#include "message_capture.h"
#include "messages.h"
#include "strings.h"

namespace {

const char* Id(int id) { return MAKEINTRESOURCEA(id); }

class ShowMessageTest : public ::testing::Test {
 protected:
  void SetUp() override { core::instance = GetModuleHandleA(nullptr); }
  MessageCapture capture;
};

TEST_F(ShowMessageTest, TitleBlankLineTextAndInserts) {
  EXPECT_EQ(core::ShowMessage(core::instance, Id(kStrTitleError), Id(kStrCannotLoadLibrary), 2, 4,
                              "C:\\x.dll"),
            MessageCapture::kDisplayResult);
  ASSERT_EQ(capture.shown().size(), 1u);
  EXPECT_EQ(capture.shown()[0].text,
            "Tarvenn Core FS Interface - Error\r\n\r\nCould not load the library:\r\n\r\nC:\\x.dll");
  EXPECT_EQ(capture.shown()[0].style, 2u);
  EXPECT_EQ(capture.shown()[0].severity, 4u);
}

TEST_F(ShowMessageTest, StringsAndNumberInsertsAndLeadingNewlines) {
  core::ShowMessage(core::instance, "My title", "\n\n\r\nValue %1!d! of %2", 2, 3, 42,
                    "thing");
  ASSERT_EQ(capture.shown().size(), 1u);
  EXPECT_EQ(capture.shown()[0].text, "My title\r\n\r\nValue 42 of thing");
}

// Formatting writes each line feed as CR LF, so "T", the blank line and the text fill the
// 511 characters of the result with a text of 506.
TEST_F(ShowMessageTest, FormattedTextMustFit511Characters) {
  const std::string fits(506, 't');
  EXPECT_EQ(core::ShowMessage(core::instance, "T", fits.c_str(), 2, 4),
            MessageCapture::kDisplayResult);
  ASSERT_EQ(capture.shown().size(), 1u);
  EXPECT_EQ(capture.shown()[0].text, "T\r\n\r\n" + fits);

  for (size_t length : {507u, 600u}) {
    EXPECT_EQ(core::ShowMessage(core::instance, "T", std::string(length, 't').c_str(), 2, 4),
              core::kShowMessageFormatFailed);
  }
  const std::string insert(500, 'i');
  EXPECT_EQ(core::ShowMessage(core::instance, "Title", "Text %1", 2, 4, insert.c_str()),
            core::kShowMessageFormatFailed);
  EXPECT_EQ(capture.shown().size(), 1u) << "nothing more shown";
}

TEST_F(ShowMessageTest, WithoutADisplayNothingIsShown) {
  core::messageDisplay = nullptr;
  EXPECT_EQ(core::ShowMessage(core::instance, "Title", "Text", 2, 4), 0);
  EXPECT_TRUE(capture.shown().empty());
}

}  // namespace
