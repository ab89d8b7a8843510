// The key-assignment component, the real bindex.dll, driven through window messages: a timer
// plays the user, one step per tick, on whichever dialog of the thread is enabled (the list,
// or the box about taken keys while it is open). Keys go to the field itself, not to wherever
// the focus is; the field still takes keys only while it has the focus (leaving it keeps the
// old keys), so these tests run alone (SERIAL): any other program's window that comes to the
// front on the shared display takes the focus away from the field.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "core_services.h"
#include "dialogs.h"
#include "interface_windows.h"
#include "key_assignments_ids.h"
#include "key_listeners.h"
#include "key_names.h"
#include "linked_core_fixture.h"
#include "main_window.h"
#include "message_capture.h"
#include "settings_record.h"

namespace {

// The component's entry, found by ordinal 1 in SetUp, gets the core's services, the main window
// and the path of the configuration file. The tests read its result as 1 when the file was written
// and 0 after Cancel or a file that cannot be opened.
typedef int32_t(__stdcall* KeyAssignmentsEntry)(const CoreServices* services, HWND mainWindow,
                                                const char* configPath);
using Step = std::function<void(HWND dialog)>;

// Rows follow the order of the well-formed records in kConfig. kShift and kCtrl are the bits Hold
// and Press take, not the 0x100 and 0x200 bits of a stored key code.
constexpr int kCoreRow = 0, kAlphaRow = 1, kBetaRow = 2;
constexpr uint32_t kShift = 1, kCtrl = 2;

// Three good records' worth of rows, and four records that must be left out.
constexpr char kConfig[] =
    "[Keys]\r\n"
    "Tarvenn CORE=C:\\FS\\KoltCoreX.dll\r\n"
    "Module A=C:\\FS\\bin\\ModuleA.dll\r\n"
    "Broken code=C:\\FS\\bin\\Broken.dll\r\n"
    "Long name=C:\\FS\\bin\\Long.dll\r\n"
    "Empty owner=\r\n"
    "Out of range=C:\\FS\\bin\\Range.dll\r\n"
    "[Tarvenn CORE]\r\nCode0=855\r\nName0=Cycle transp. interf. windows\r\n"
    "[Module A]\r\nCode0=593\r\nName0=Alpha\r\nCode1=116\r\nName1=Beta\r\n"
    "[Broken code]\r\nCode0=W\r\nName0=Bad\r\n"
    "[Long name]\r\nCode0=65\r\nName0=A function name far longer than thirty-one characters\r\n"
    "[Empty owner]\r\nCode0=66\r\nName0=Orphan\r\n"
    "[Out of range]\r\nCode0=0x1057\r\nName0=Too high\r\n";

// Shared by Run and the timer callback: nextStep indexes the next step to play and ends equal to
// steps.size() when every step has run.
std::vector<Step> steps;
size_t nextStep = 0;
// Each entry is wParam in decimal, so 'W' is stored as "87". Signalled treats a key-down with
// wParam 0 as the sign that the core was told of new keys.
std::vector<std::string> simulatorKeys;  // key-downs that reached the simulator's procedure

LRESULT CALLBACK SimulatorProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN) simulatorKeys.push_back(std::to_string(wParam));
  return DefWindowProcA(window, message, wParam, lParam);
}

// "#32770" is the class of standard dialogs. Hidden or disabled ones are skipped, so while a modal
// box is open, its disabled owner list is passed over. Returning FALSE stops the enumeration at
// the first match.
BOOL CALLBACK FindEnabledDialog(HWND window, LPARAM found) {
  char className[16] = "";
  GetClassNameA(window, className, sizeof className);
  if (strcmp(className, "#32770") != 0 || !IsWindowVisible(window) || !IsWindowEnabled(window))
    return TRUE;
  *(HWND*)found = window;
  return FALSE;
}

// A tick that finds no enabled dialog plays nothing, so a step waits for its dialog rather than
// being lost. Ticks after the last step do nothing.
void CALLBACK PlayNextStep(HWND, UINT, UINT_PTR, DWORD) {
  HWND dialog = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindEnabledDialog, (LPARAM)&dialog);
  if (dialog && nextStep < steps.size()) steps[nextStep++](dialog);
}

// Shift and Ctrl as the keyboard state holds them, the way GetKeyState reads them.
void Hold(uint32_t modifiers) {
  // The whole state is read first so that only the Shift and Ctrl bytes change; 0x80 marks a key
  // as down.
  BYTE state[256] = {};
  GetKeyboardState(state);
  state[VK_SHIFT] = (modifiers & kShift) ? 0x80 : 0;
  state[VK_CONTROL] = (modifiers & kCtrl) ? 0x80 : 0;
  SetKeyboardState(state);
}

// Posting, not sending, lets the timer callback return before the dialog acts, so a click that
// closes a modal box does not run inside this tick.
Step Click(int id) {
  return [id](HWND dialog) {
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(dialog, id));
  };
}
// Picks a row and asks for new keys.
Step Change(int row) {
  // The row must be both selected and focused before Change is clicked.
  return [row](HWND dialog) {
    const HWND list = GetDlgItem(dialog, kKeyListId);
    ListView_SetItemState(list, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    Click(kChangeButtonId)(dialog);
  };
}
// Double-clicks a row, the other way to ask for new keys.
Step DoubleClick(int row) {
  return [row](HWND dialog) {
    const HWND list = GetDlgItem(dialog, kKeyListId);
    RECT item = {};
    // LVM_GETITEMRECT reads the kind of rectangle from left. The click lands 4 pixels inside the
    // label, halfway down the row.
    item.left = LVIR_LABEL;
    SendMessageA(list, LVM_GETITEMRECT, row, (LPARAM)&item);
    const LPARAM at = MAKELPARAM(item.left + 4, (item.top + item.bottom) / 2);
    // Down, up, double-click, up is the order a real double-click produces. MK_LBUTTON is set only
    // while the button is held.
    for (UINT message : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP})
      PostMessageA(list, message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, at);
  };
}
// Which window is in front, for a failure that is about the focus.
std::string Foreground() {
  // Used only in failure messages, since a window of another process in front takes the focus away
  // from the field.
  const HWND front = GetForegroundWindow();
  char className[64] = "", title[64] = "";
  GetClassNameA(front, className, sizeof className);
  GetWindowTextA(front, title, sizeof title);
  DWORD process = 0;
  GetWindowThreadProcessId(front, &process);
  return std::string("in front: class ") + className + " \"" + title + "\" of " +
         (process == GetCurrentProcessId() ? "this process" : "another process");
}

// Presses keys in the field, which must be waiting for them with the focus.
Step Press(WPARAM key, uint32_t modifiers) {
  return [key, modifiers](HWND dialog) {
    // The prompt text and the focus are checked first, because the field ignores keys unless it is
    // waiting with the focus. lParam 1 is a repeat count of one.
    const HWND field = GetDlgItem(dialog, kCaptureId);
    char text[64] = "";
    GetWindowTextA(field, text, sizeof text);
    EXPECT_STREQ(text, "Press the new keys (Esc keeps the old ones)") << Foreground();
    EXPECT_EQ(GetFocus(), field) << "the field waits for the keys; " << Foreground();
    Hold(modifiers);
    PostMessageA(field, WM_KEYDOWN, key, 1);
  };
}

std::string ItemText(HWND list, int row, int column) {
  char text[128] = "";
  ListView_GetItemText(list, row, column, text, sizeof text);
  return text;
}
// Each row is its three columns joined by " | ", the form the expectations use.
std::vector<std::string> Rows(HWND dialog) {
  const HWND list = GetDlgItem(dialog, kKeyListId);
  std::vector<std::string> rows;
  for (int row = 0; row < ListView_GetItemCount(list); ++row)
    rows.push_back(ItemText(list, row, 0) + " | " + ItemText(list, row, 1) + " | " +
                   ItemText(list, row, 2));
  return rows;
}

class KeyAssignments : public LinkedCoreFixture {
 protected:
  void SetUp() override {
    LinkedCoreFixture::SetUp();
    WindowCtl_StopClock(1);
    OpenSimConnect();
    simulatorKeys.clear();
    steps.clear();
    nextStep = 0;
    // The file is written fresh for every test, so tests that store keys do not affect one
    // another.
    UseCoreFolder();
    configPath = folder.path() + "KoltCore.CFG";
    folder.Write("KoltCore.CFG", kConfig);

    // The core's main window is made of this test's class, so key-downs that the core's procedure
    // passes on arrive in SimulatorProc.
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = SimulatorProc;
    windowClass.hInstance = core::instance;
    windowClass.lpszClassName = "KeyAssignmentsTest";
    RegisterClassA(&windowClass);
    core::mainWindow = CreateWindowA("KeyAssignmentsTest", "sim", WS_OVERLAPPEDWINDOW, 0, 0, 200,
                                     100, nullptr, nullptr, core::instance, nullptr);
    ASSERT_TRUE(core::InstallMainWindowProc());
    component = LoadLibraryA("bindex.dll");
    ASSERT_NE(component, nullptr);
    entry = (KeyAssignmentsEntry)(void*)GetProcAddress(component, MAKEINTRESOURCEA(1));
    ASSERT_NE(entry, nullptr);
  }
  // Deinit gives the window its procedure back before it goes.
  void TearDown() override {
    // The component is freed first. The window handle is kept before the fixture's teardown and
    // destroyed only afterwards, and Hold(0) releases Shift and Ctrl so later tests do not see
    // them held.
    if (component) FreeLibrary(component);
    const HWND window = core::mainWindow;
    LinkedCoreFixture::TearDown();
    DestroyWindow(window);
    Hold(0);
  }

  // Runs the component with the steps played while its dialogs are open; its result.
  int32_t Run(std::vector<Step> played, const std::string& path = "") {
    steps = std::move(played);
    nextStep = 0;
    // A thread timer with no window, every 20 ms. Its ticks arrive through the message loops of
    // the component's modal dialogs while entry blocks, and entry returns only once the list
    // dialog closes.
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, PlayNextStep);
    const int32_t saved =
        entry(&core::coreServices, core::mainWindow, (path.empty() ? configPath : path).c_str());
    KillTimer(nullptr, timer);
    EXPECT_EQ(nextStep, steps.size()) << "the dialog closed before every step was played";
    return saved;
  }
  // Read straight from the file, so a key or section that is missing gives "".
  std::string Value(const char* section, const char* key) {
    char value[128] = "";
    GetPrivateProfileStringA(section, key, "", value, sizeof value, configPath.c_str());
    return value;
  }
  bool Signalled() const {
    for (const std::string& key : simulatorKeys)
      if (key == "0") return true;
    return false;
  }

  MessageCapture messages;
  std::string configPath;
  HMODULE component = nullptr;
  KeyAssignmentsEntry entry = nullptr;
};

TEST_F(KeyAssignments, ListsEveryEntryOfTheWellFormedRecordsInTheCoreFrame) {
  std::vector<std::string> rows, columns;
  SimConnectCalls whileOpen{};
  int titleLeft = 0;
  // A single step gathers everything while the list is open, then cancels.
  const int32_t saved = Run({[&](HWND dialog) {
    rows = Rows(dialog);
    const HWND list = GetDlgItem(dialog, kKeyListId);
    for (int column = 0; column < 3; ++column) {
      char text[64] = "";
      LVCOLUMNA spec = {};
      spec.mask = LVCF_TEXT;
      spec.pszText = text;
      spec.cchTextMax = sizeof text;
      ListView_GetColumn(list, column, &spec);
      columns.push_back(text);
    }
    SimConnectCtl_GetCalls(&whileOpen);
    RECT title;
    GetWindowRect(GetDlgItem(dialog, 1004), &title);
    MapWindowPoints(nullptr, dialog, (POINT*)&title, 2);
    titleLeft = title.left;
    Click(IDCANCEL)(dialog);
  }});
  EXPECT_EQ(rows,
            (std::vector<std::string>{"Tarvenn CORE | Cycle transp. interf. windows | Shift+Ctrl+W",
                                      "Module A | Alpha | Ctrl+Q", "Module A | Beta | F5"}));
  EXPECT_EQ(columns, (std::vector<std::string>{"Application", "Function", "Keys"}));
  EXPECT_EQ(whileOpen.lastSystemStateValue, 1u) << "the simulator is in dialog mode";
  EXPECT_EQ(titleLeft, 42) << "the header band is the core's";

  std::vector<std::string> leftOut;
  for (const LogLine& line : HostLogLines())
    if (line.text.find("left out") != std::string::npos) leftOut.push_back(line.text);
  // One "left out" log line for each of the four bad records: a non-numeric code, a name over
  // thirty-one characters, an empty owner path and a code of 0x1057.
  ASSERT_EQ(leftOut.size(), 4u);
  for (const char* name : {"Broken code", "Long name", "Empty owner", "Out of range"})
    EXPECT_NE((leftOut[0] + leftOut[1] + leftOut[2] + leftOut[3]).find(name), std::string::npos)
        << name;
  EXPECT_EQ(saved, 0);
  EXPECT_EQ(folder.Read("KoltCore.CFG"), kConfig) << "Cancel writes nothing";
  EXPECT_FALSE(Signalled());
}

TEST_F(KeyAssignments, ANewCycleKeyIsStoredAndTheCoreCyclesWithIt) {
  InterfaceWindowHandle window = core::CreateInterfaceWindow(0, 0, nullptr, nullptr, 0, nullptr, 0);
  ASSERT_NE(window, nullptr);
  core::SetInterfaceWindowTextEx(window, "One", nullptr, 0, 0);  // mode 0: stays hidden
  ASSERT_FALSE(WindowCtl_OnScreen((SimTextWindow*)window));
  std::vector<std::string> rowsAfterPress;
  // F10 arrives as WM_SYSKEYDOWN and WM_SYSKEYUP. The field must not take it, so the following
  // Press still finds the prompt.
  const Step systemKeys = [](HWND dialog) {  // reach the core only as system keys: not taken
    Hold(0);
    PostMessageA(GetDlgItem(dialog, kCaptureId), WM_SYSKEYDOWN, VK_F10, 1);
    PostMessageA(GetDlgItem(dialog, kCaptureId), WM_SYSKEYUP, VK_F10, 1);
  };
  const int32_t saved =
      Run({DoubleClick(kCoreRow), systemKeys, Press('Q', kShift | kCtrl), [&](HWND dialog) {
             rowsAfterPress = Rows(dialog);
             Hold(0);
             Click(IDOK)(dialog);
           }});
  EXPECT_EQ(rowsAfterPress.at(kCoreRow),
            "Tarvenn CORE | Cycle transp. interf. windows | Shift+Ctrl+Q");
  EXPECT_EQ(saved, 1);
  // Shift+Ctrl+Q stores 849, which is 0x351: 0x100 for Shift, 0x200 for Ctrl, plus 0x51 for 'Q'.
  EXPECT_EQ(Value("Tarvenn CORE", "Code0"), "849");
  EXPECT_EQ(Value("Tarvenn CORE", "Name0"), "Cycle transp. interf. windows");
  EXPECT_EQ(Value("Keys", "Tarvenn CORE"), "C:\\FS\\KoltCoreX.dll");
  EXPECT_EQ(Value("Module A", "Code1"), "116") << "unchanged records stay as they were";
  EXPECT_EQ(Value("Broken code", "Code0"), "W") << "left-out records are never rewritten";
  EXPECT_TRUE(Signalled());
  EXPECT_EQ(core::coreKeyEntry.keyCode, 0x351u) << "the core read its record again";

  simulatorKeys.clear();
  Hold(kShift | kCtrl);
  // Shift and Ctrl are held through Hold, because that is where the core's procedure reads them.
  // Shift+Ctrl+W, the old keys, now reach SimulatorProc.
  SendMessageA(core::mainWindow, WM_KEYDOWN, 'Q', 0);
  EXPECT_TRUE(WindowCtl_OnScreen((SimTextWindow*)window)) << "the new keys cycle the windows";
  SendMessageA(core::mainWindow, WM_KEYDOWN, 'W', 0);
  EXPECT_EQ(simulatorKeys, (std::vector<std::string>{std::to_string('W')}))
      << "the old keys go on to the simulator";
}

TEST_F(KeyAssignments, TakenKeysAreRefusedOrAcceptedOnlyWhenTheUserSaysSo) {
  const std::string usedByAlpha =
      "This assignment is already used within the same application for the function:\n\nAlpha"
      "\n\nPress 'Try again' to assign a different key.";
  const std::string usedByCore =
      "This assignment is already used by:\nTarvenn CORE\n\nand may generate conflicts if the "
      "two applications are used together.\nIf you prefer to choose a different key, press "
      "'Try again'.";
  // One row per user choice. Every case changes Beta (F5, 116) and checks only Module A's Code1
  // afterwards.
  struct Case {
    const char* name;
    WPARAM key;
    uint32_t modifiers;
    const std::string* boxText;  // null: no box
    int answer;                  // IDRETRY or IDCONTINUE
    WPARAM retryKey;             // pressed after Try again
    int closeWith;
    const char* storedBeta;  // Module A's Code1 afterwards
  };
  // Ctrl+Q is Alpha's, and Shift+Ctrl+W is the core's. "Try again" followed by Esc keeps F5 (116),
  // F6 stores 117, Continue stores the core's 855, and a plain 'C' stores 67.
  const Case cases[] = {
      {"same application", 'Q', kCtrl, &usedByAlpha, IDRETRY, VK_ESCAPE, IDOK, "116"},
      {"other application, try again", 'W', kShift | kCtrl, &usedByCore, IDRETRY, VK_F6, IDOK,
       "117"},
      {"other application, continue", 'W', kShift | kCtrl, &usedByCore, IDCONTINUE, 0, IDOK, "855"},
      {"free keys, then Cancel", VK_F6, 0, nullptr, 0, 0, IDCANCEL, "116"},
      {"a letter without modifiers", 'C', 0, nullptr, 0, 0, IDOK, "67"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rewritten for each case, since earlier cases store keys in it.
    folder.Write("KoltCore.CFG", kConfig);
    simulatorKeys.clear();
    std::vector<Step> played = {Change(kBetaRow), Press(c.key, c.modifiers)};
    if (c.boxText) {
      played.push_back([&c, &usedByCore](HWND box) {
        char text[512] = "";
        GetDlgItemTextA(box, kChoiceTextId, text, sizeof text);
        EXPECT_EQ(text, *c.boxText);
        const bool otherApplication = c.boxText == &usedByCore;
        EXPECT_EQ(IsWindowVisible(GetDlgItem(box, IDCONTINUE)) != 0, otherApplication)
            << "Continue is offered only for another application";
        Click(c.answer)(box);
      });
    }
    // After "Try again" the field waits for keys again, so another press is played.
    if (c.retryKey) played.push_back(Press(c.retryKey, 0));
    played.push_back([&c](HWND dialog) {
      char field[64] = "";
      GetDlgItemTextA(dialog, kCaptureId, field, sizeof field);
      EXPECT_STREQ(field, "Press Change to enter new keys") << "the field waits no more";
      Click(c.closeWith)(dialog);
    });
    const int32_t saved = Run(played);
    // Every case that keeps 116 must also leave the file byte for byte unchanged, return 0 and
    // send no signal.
    const bool changed = std::string(c.storedBeta) != "116";
    EXPECT_EQ(Value("Module A", "Code1"), c.storedBeta);
    EXPECT_EQ(Value("Module A", "Code0"), "593");
    EXPECT_EQ(saved, changed ? 1 : 0);
    EXPECT_EQ(Signalled(), changed);
    if (!changed) {
      EXPECT_EQ(folder.Read("KoltCore.CFG"), kConfig);
    }
  }
}

TEST_F(KeyAssignments, AFileThatCannotBeOpenedIsNamedToTheUser) {
  const std::string missing = folder.path() + "Missing.CFG";
  // With no steps the component must return on its own. The one message shown names the full path.
  EXPECT_EQ(Run({}, missing), 0);
  ASSERT_EQ(MessageCapture::shown().size(), 1u);
  EXPECT_NE(MessageCapture::shown()[0].text.find("Could not open the file:\n\n" + missing),
            std::string::npos)
      << MessageCapture::shown()[0].text;
  EXPECT_FALSE(Signalled());
}

TEST(KeyNames, ModifiersThenTheKey) {
  // In a key code, bits 0-7 hold the virtual key, 0x100 means Shift and 0x200 means Ctrl. So 0x357
  // reads as Shift+Ctrl+W, and 0xFF, which has no name, reads as "Key 0xFF".
  const std::pair<uint32_t, const char*> cases[] = {
      {0x357, "Shift+Ctrl+W"}, {0x251, "Ctrl+Q"},  {0x130, "Shift+0"},    {0x70, "F1"},
      {0x87, "F24"},           {0x60, "Num 0"},    {0x26B, "Ctrl+Num +"}, {0x22, "Page Down"},
      {0x2E, "Delete"},        {0xFF, "Key 0xFF"},
  };
  for (const auto& [code, expected] : cases) {
    char name[kKeyNameCapacity];
    KeyCodeName(code, name);
    EXPECT_STREQ(name, expected) << std::hex << code;
  }
}

}  // namespace
