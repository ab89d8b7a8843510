// Dialog mode, the header band and the dialog colours, on real modal dialogs.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dialogs.h"
#include "linked_core_fixture.h"

namespace {

// Template ids in this test program's resources, found by caption in RunDialog; the tests treat
// control 1005, the subtitle, as present only where GetDlgItem finds it.
constexpr uint32_t kFullHeaderDialog = 200;
constexpr uint32_t kTitleOnlyDialog = 201;

// Runs inside the dialog's modal loop, once the dialog is up.
std::function<void(HWND)> whileOpen;
const char* openCaption = nullptr;

// A thread timer fires from the modal loop's message pump, so the action runs with the dialog
// already up. KillTimer comes first so it fires once, and a RunDialog nested in the action can set
// a timer of its own. The dialog's handle is not returned by RunModalDialog, so it is found by
// caption.
void CALLBACK RunWhileOpen(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  whileOpen(FindWindowA(nullptr, openCaption));
}

// The action and caption are stored before SetTimer, so the timer callback sees this call's
// dialog. A one-millisecond timer is only handled once the modal loop pumps messages.
INT_PTR RunDialog(uint32_t dialog, DLGPROC procedure, std::function<void(HWND)> action) {
  whileOpen = std::move(action);
  openCaption = dialog == kFullHeaderDialog ? "Styled dialog" : "Title dialog";
  SetTimer(nullptr, 0, 1, RunWhileOpen);
  return core::RunModalDialog(GetModuleHandleA(nullptr), dialog, procedure);
}

// GetWindowRect gives screen coordinates; mapping both corners to the dialog turns them into
// client pixels, which the layout tests compare.
RECT Placement(HWND dialog, int id) {
  RECT rect;
  GetWindowRect(GetDlgItem(dialog, id), &rect);
  MapWindowPoints(nullptr, dialog, (POINT*)&rect, 2);
  return rect;
}

// Snapshot of the SimConnect call counters; the tests compare counts before and after dialogs open
// and close.
SimConnectCalls Calls() {
  SimConnectCalls calls;
  SimConnectCtl_GetCalls(&calls);
  return calls;
}

// SimConnect is opened in SetUp so the dialog-mode system-state calls are recorded from the first
// dialog on.
class Dialogs : public LinkedCoreFixture {
 protected:
  void SetUp() override {
    LinkedCoreFixture::SetUp();
    OpenSimConnect();
  }
};

// Leaves the dialog unstyled for the test to style.
INT_PTR CALLBACK OpensInner(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

// Nesting: the outer open sends DialogMode 1 once, the inner open and close send nothing, and the
// outer close sends the second call with value 0.
TEST_F(Dialogs, NestedDialogsEnterAndLeaveDialogModeOnce) {
  SimConnectCalls inner{};
  bool bothOpen = false;
  const INT_PTR outer = RunDialog(kFullHeaderDialog, OpensInner, [&](HWND outerDialog) {
    const INT_PTR innerResult = RunDialog(kTitleOnlyDialog, nullptr, [&](HWND innerDialog) {
      inner = Calls();
      bothOpen = IsWindow(outerDialog) && IsWindow(innerDialog) && innerDialog != outerDialog;
      EndDialog(innerDialog, 7);
    });
    EXPECT_EQ(innerResult, 7);
    EXPECT_EQ(Calls().systemStates, 1u) << "the inner end keeps dialog mode";
    EndDialog(outerDialog, 3);
  });
  EXPECT_EQ(outer, 3);
  EXPECT_TRUE(bothOpen) << "the inner dialog runs inside the outer one";
  EXPECT_EQ(inner.systemStates, 1u);
  EXPECT_STREQ(inner.lastSystemState, "DialogMode");
  EXPECT_EQ(inner.lastSystemStateValue, 1u);
  EXPECT_EQ(Calls().systemStates, 2u);
  EXPECT_EQ(Calls().lastSystemStateValue, 0u);

  // Template 999 does not exist, so the call returns -1, yet it still sends a pair of calls, enter
  // then leave, taking the count from 2 to 4.
  EXPECT_EQ(core::RunModalDialog(GetModuleHandleA(nullptr), 999, nullptr), -1) << "no template";
  EXPECT_EQ(Calls().systemStates, 4u) << "no dialog counts as open: dialog mode is entered again";
  EXPECT_EQ(Calls().lastSystemStateValue, 0u);
}

// Each template is styled with flag 0 and flag 1. The band is 52 pixels high with a 42-pixel
// picture at the left, or at the right under flag 1, and the title moves aside to make room.
TEST_F(Dialogs, HeaderBandLayoutInPixels) {
  struct Case {
    uint32_t dialog;
    uint32_t flags;
  };
  for (const Case& c : {Case{kFullHeaderDialog, 0}, Case{kFullHeaderDialog, 1},
                        Case{kTitleOnlyDialog, 0}, Case{kTitleOnlyDialog, 1}}) {
    SCOPED_TRACE("dialog " + std::to_string(c.dialog) + " flags " + std::to_string(c.flags));
    RunDialog(c.dialog, OpensInner, [&](HWND dialog) {
      const RECT before = Placement(dialog, 1004);
      core::StyleDialogHeader(dialog, 0, c.flags);
      RECT client;
      GetClientRect(dialog, &client);
      const RECT title = Placement(dialog, 1004);
      const bool subtitle = GetDlgItem(dialog, 1005) != nullptr;
      EXPECT_EQ(title.top, 0);
      // With a subtitle the title takes rows 0 to 26 and the subtitle 26 to 52; without one the
      // title fills all 52.
      EXPECT_EQ(title.bottom, subtitle ? 26 : 52);
      if (c.flags & 1) {
        EXPECT_EQ(title.left, before.left);
        EXPECT_EQ(title.right, client.right - 42);
      } else {
        EXPECT_EQ(title.left, 42);
        EXPECT_EQ(title.right, before.right);
      }
      if (subtitle) {
        const RECT sub = Placement(dialog, 1005);
        EXPECT_EQ(sub.left, title.left);
        EXPECT_EQ(sub.right, title.right);
        EXPECT_EQ(sub.top, 26);
        EXPECT_EQ(sub.bottom, 52);
        const RECT picture = Placement(dialog, 1003);
        EXPECT_EQ(picture.left, (c.flags & 1) ? client.right - 42 : 0);
        EXPECT_EQ(picture.top, 0);
        EXPECT_EQ(picture.right - picture.left, 42);
        EXPECT_EQ(picture.bottom, 52);
        EXPECT_NE(SendDlgItemMessageA(dialog, 1003, STM_GETIMAGE, IMAGE_BITMAP, 0), 0);
      }
      EXPECT_NE(SendDlgItemMessageA(dialog, 1004, WM_GETFONT, 0, 0), 0);
      EndDialog(dialog, 1);
    });
  }
}

// Title and subtitle get the dark band colour with white text; other controls and the dialog
// itself get the light colour with black text.
TEST_F(Dialogs, ColoursDarkForTheHeaderLightForTheRest) {
  RunDialog(kFullHeaderDialog, OpensInner, [&](HWND dialog) {
    HDC context = GetDC(dialog);
    struct Case {
      HWND control;
      COLORREF background, text;
    };
    const Case cases[] = {{GetDlgItem(dialog, 1004), RGB(22, 53, 132), RGB(255, 255, 255)},
                          {GetDlgItem(dialog, 1005), RGB(22, 53, 132), RGB(255, 255, 255)},
                          {GetDlgItem(dialog, 1010), RGB(231, 239, 248), RGB(0, 0, 0)},
                          {dialog, RGB(231, 239, 248), RGB(0, 0, 0)}};
    HBRUSH dark = nullptr, light = nullptr;
    for (const Case& c : cases) {
      const HBRUSH brush = core::GetDialogColors(dialog, c.control, context);
      LOGBRUSH drawn;
      ASSERT_TRUE(GetObjectA(brush, sizeof drawn, &drawn));
      EXPECT_EQ(drawn.lbColor, c.background);
      EXPECT_EQ(GetBkColor(context), c.background);
      EXPECT_EQ(GetTextColor(context), c.text);
      (c.background == RGB(22, 53, 132) ? dark : light) = brush;
      EXPECT_EQ(brush, c.background == RGB(22, 53, 132) ? dark : light) << "brushes are kept";
    }
    ReleaseDC(dialog, context);
    EndDialog(dialog, 1);
  });
}

// Each posted WM_COMMAND passes through the modal loop and DefaultDialogProc, which ends the
// dialog with that button id as the result.
TEST_F(Dialogs, DefaultProcedureEndsOnButtonsOneToFourSixAndSeven) {
  for (WORD id : {1, 2, 3, 4, 6, 7}) {
    EXPECT_EQ(RunDialog(kFullHeaderDialog, nullptr,
                        [&](HWND dialog) { PostMessageA(dialog, WM_COMMAND, id, 0); }),
              id);
  }
  const INT_PTR result = RunDialog(kFullHeaderDialog, nullptr, [&](HWND dialog) {
    EXPECT_EQ(Placement(dialog, 1004).left, 42) << "styled at WM_INITDIALOG";
    // Ids outside the set return FALSE and do not end the dialog, so the 6 posted afterwards still
    // decides the result.
    for (WORD id : {0, 5, 8, 9, 1010}) {
      EXPECT_FALSE(core::DefaultDialogProc(dialog, WM_COMMAND, id, 0)) << id;
    }
    PostMessageA(dialog, WM_COMMAND, 6, 0);
  });
  EXPECT_EQ(result, 6);
}

}  // namespace
