// Start-up and shut-down of the user-interface support with the real message-display library.
#include <gtest/gtest.h>

#include <string>

#include "linked_core_fixture.h"
#include "show_message.h"
#include "ui_support.h"

namespace {

class UiSupport : public LinkedCoreFixture {
 protected:
  void SetUp() override {
    LinkedCoreFixture::SetUp();
    UseCoreFolder();
  }
  // Places a built DLL in the core folder under the library's name.
  void InstallAs(const std::string& built) { Install(built, "KoltMB.dll"); }
  static std::string Log() {
    std::string text;
    for (const LogLine& line : HostLogLines()) text += std::to_string(line.level) + " " + line.text;
    return text;
  }
};

TEST_F(UiSupport, LibraryOrProcedureMissingLeavesNoDisplay) {
  core::UiInit();
  EXPECT_EQ(Log(), "1 UI Init 1 failed\r\n");
  EXPECT_EQ(core::messageDisplay, nullptr);

  HostLogClear();
  InstallAs("KoltNET_AP.dll");  // a library without the procedure
  core::UiInit();
  EXPECT_EQ(Log(), "4 UI Init 1 succeeded\r\n1 UI Init 2 failed\r\n");
  EXPECT_EQ(core::messageDisplay, nullptr);
}

// Ticks until the box is up, then reads and closes it.
void CALLBACK CloseBox(HWND, UINT, UINT_PTR timer, DWORD) {
  const HWND box = FindWindowA(nullptr, "Tarvenn Core FS Interface - Error");
  if (!box) return;
  KillTimer(nullptr, timer);
  char message[256] = "";
  GetDlgItemTextA(box, 1007, message, sizeof message);
  EXPECT_STREQ(message, "Could not load the library:\r\n\r\nC:\\x.dll");
  PostMessageA(box, WM_COMMAND, IDOK, 0);
}

TEST_F(UiSupport, MessagesShowInTheLibrarysBoxUntilDeinit) {
  InstallAs("KoltMB.dll");
  core::UiInit();
  EXPECT_EQ(Log(), "4 UI Init 1 succeeded\r\n4 UI Init 2 succeeded\r\n");
  ASSERT_NE(core::messageDisplay, nullptr);
  SetTimer(nullptr, 0, 10, CloseBox);
  EXPECT_EQ(core::ShowMessage(GetModuleHandleA(nullptr), (const char*)108, (const char*)112,
                              KLCX_MESSAGE_STYLE, KLCX_SEVERITY_ERROR, "C:\\x.dll"),
            IDOK);

  HostLogClear();
  core::UiDeinit();
  EXPECT_EQ(core::messageDisplay, nullptr);
  EXPECT_EQ(Log(), "4 UI system de-inited\r\n");
  EXPECT_EQ(core::ShowMessage(nullptr, "t", "x", 2, 4), 0) << "nothing to show with";
}

}  // namespace
