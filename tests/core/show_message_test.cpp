#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>

#include "linked_core_fixture.h"
#include "message_capture.h"
#include "show_message.h"
#include "string_ids.h"

namespace {

const char* Id(int id) { return MAKEINTRESOURCEA(id); }

class ShowMessageTest : public LinkedCoreFixture {
 protected:
  MessageCapture capture;
};

TEST_F(ShowMessageTest, TitleBlankLineTextAndInserts) {
  EXPECT_EQ(core::ShowMessage(core::instance, Id(KLCX_STR_TITLE_ERROR), Id(kStrCannotLoadLibrary),
                              2, 4, "C:\\x.dll"),
            MessageCapture::kDisplayResult);
  ASSERT_EQ(capture.shown().size(), 1u);
  EXPECT_EQ(
      capture.shown()[0].text,
      "Tarvenn Core FS Interface - Error\r\n\r\nCould not load the library:\r\n\r\nC:\\x.dll");
  EXPECT_EQ(capture.shown()[0].style, 2u);
  EXPECT_EQ(capture.shown()[0].severity, 4u);
}

TEST_F(ShowMessageTest, StringsAndNumberInsertsAndLeadingNewlines) {
  core::ShowMessage(core::instance, "My title", "\n\n\r\nValue %1!d! of %2", 2, 3, 42, "thing");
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

namespace {

// A display whose box's loop runs frames: each box shown opens the next message of a list
// from inside its loop, as a failing scheduled program would.
std::vector<std::string> nested;  // the messages the next boxes try to open
std::vector<std::string> displayed;
std::vector<int32_t> innerResults;

int32_t __stdcall OpenNextInsideTheBox(const char* text, uint32_t, uint32_t) {
  displayed.push_back(text);
  if (!nested.empty()) {
    const std::string next = nested.front();
    nested.erase(nested.begin());
    innerResults.push_back(core::ShowMessage(core::instance, "T", next.c_str(), 2, 4));
  }
  return IDOK;
}

using ShowMessageNesting = LinkedCoreFixture;

TEST_F(ShowMessageNesting, TheSameMessageIsNotOpenedOverItselfAndBoxesStackOnlySoDeep) {
  core::messageDisplay = OpenNextInsideTheBox;
  nested = {"B", "A"};
  EXPECT_EQ(core::ShowMessage(core::instance, "T", "A", 2, 4), IDOK);
  // A's box opens B; B's box tries A again, which is refused and logged.
  EXPECT_EQ(displayed, (std::vector<std::string>{"T\r\n\r\nA", "T\r\n\r\nB"}));
  EXPECT_EQ(innerResults, (std::vector<int32_t>{0, IDOK}));
  ASSERT_EQ(HostLogLines().size(), 1u);
  EXPECT_EQ(HostLogLines()[0].text,
            "Message not shown, the same is on screen or too many are: T  A\r\n");
  EXPECT_EQ(HostLogLines()[0].level, 1u);

  // Once closed, the same message opens again; four boxes stack, a fifth is refused.
  displayed.clear();
  innerResults.clear();
  HostLogClear();
  nested = {"B", "C", "D", "E"};
  EXPECT_EQ(core::ShowMessage(core::instance, "T", "A", 2, 4), IDOK);
  EXPECT_EQ(displayed.size(), 4u);
  EXPECT_EQ(innerResults, (std::vector<int32_t>{0, IDOK, IDOK, IDOK}));
  EXPECT_EQ(HostLogLines().size(), 1u);
}

}  // namespace
