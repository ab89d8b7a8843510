// The three fixed items of the core's submenu: the About box on a real modal dialog with real
// modules, the key-assignment command's failure path, and the web address setting.
#include "tcp_peer.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "about_box.h"
#include "api_dll.h"
#include "core_commands.h"
#include "dialogs.h"
#include "linked_core_fixture.h"
#include "message_capture.h"
#include "network_module.h"
#include "packages.h"
#include "settings_record.h"

namespace {

using Row = std::pair<std::string, std::string>;

// Runs inside the About box's modal loop once it is up.
std::function<void(HWND)> whileOpen;

// Recognizes the About box by its version list child; returning FALSE stops EnumThreadWindows at
// the first such window and leaves its handle in `found`.
BOOL CALLBACK FindAboutBox(HWND window, LPARAM found) {
  if (!GetDlgItem(window, core::kAboutVersionListId)) return TRUE;
  *(HWND*)found = window;
  return FALSE;
}

// Fires every millisecond inside the box's modal loop. It keeps firing until the box exists, then
// kills itself before running the action, so the action runs once even when it pumps messages
// itself.
void CALLBACK RunWhileOpen(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND box = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindAboutBox, (LPARAM)&box);
  if (!box) return;
  KillTimer(nullptr, timer);
  whileOpen(box);
}

// Both columns of each row as text, in list order; a cell longer than 63 characters comes back cut
// to fit its 64-byte buffer.
std::vector<Row> Rows(HWND box) {
  const HWND list = GetDlgItem(box, core::kAboutVersionListId);
  std::vector<Row> rows;
  const int count = (int)SendMessageA(list, LVM_GETITEMCOUNT, 0, 0);
  for (int row = 0; row < count; ++row) {
    // Zeroed, so a cell the list leaves unfilled reads as an empty string.
    char cells[2][64] = {};
    for (int column = 0; column < 2; ++column) {
      LVITEMA item = {};
      item.iSubItem = column;
      item.pszText = cells[column];
      item.cchTextMax = sizeof cells[column];
      SendMessageA(list, LVM_GETITEMTEXTA, row, (LPARAM)&item);
    }
    rows.emplace_back(cells[0], cells[1]);
  }
  return rows;
}

// SimConnect is opened and the core folder set as Init would, with the bin, Q_AP and mods folders
// the tests install into.
class CoreCommands : public LinkedCoreFixture {
 protected:
  void SetUp() override {
    LinkedCoreFixture::SetUp();
    OpenSimConnect();
    UseCoreFolder();
    for (const char* sub : {"bin", "Q_AP", "mods"})
      CreateDirectoryA((folder.path() + sub).c_str(), nullptr);
  }

  // The About box as the menu opens it; action runs while it is up.
  static uint32_t RunAbout(std::function<void(HWND)> action) {
    // Must be set before the timer can fire; the thread timer's id is what RunWhileOpen kills once
    // the box is found.
    whileOpen = std::move(action);
    SetTimer(nullptr, 0, 1, RunWhileOpen);
    return core::AboutCommand(0);
  }
};

TEST_F(CoreCommands, AboutListsTheCoreThenEveryLoadedModule) {
  // Built-in module, network module (its TCP side off in the settings) and three packages.
  static KLCX_MODULE_DESCRIPTOR(0) builtIn = {};
  builtIn.name = KLCX_BUILT_IN_SCENERY_NAME;
  builtIn.version = KLCX_MODULE_VERSION(4, 10);
  // The descriptor is static because the core keeps this pointer past the test body, up to
  // TearDown's Deinit.
  core::builtInModule = (ModuleDescriptor*)&builtIn;
  Install("KoltNET_AP.dll", "bin\\KoltNET_AP.dll");
  // A port from 40000 to 59999, clear of tcp_peer.h's blocks below 30000: process id 12345 gives
  // 52345.
  const uint16_t port = (uint16_t)(40000 + GetCurrentProcessId() % 20000);
  ApiConfigWriteInt("Net", "Port", port, core::configBase, kConfigFlags);
  ApiConfigWriteInt("Net", "StartTCP", 0, core::configBase, kConfigFlags);
  const char* modules[] = {"module_good.dll", "module_version_1_2.dll", "module_good_older.dll"};
  // Packages a.q_ap, b.q_ap and c.q_ap each hold the relative path of one installed module.
  for (int i = 0; i < 3; ++i) {
    Install(modules[i], std::string("mods\\") + modules[i]);
    folder.Write("Q_AP\\" + std::string(1, (char)('a' + i)) + ".q_ap",
                 std::string("mods\\") + modules[i]);
  }
  ASSERT_EQ(core::PackageScan(), 1);
  ASSERT_EQ(core::PackageModuleCount(), 3u);

  std::vector<Row> rows;
  uint32_t dialogMode = 0;
  std::wstring subtitle(32, L'\0');
  // Everything is read while the box is up: its rows, the last system-state value sent to
  // SimConnect, and the subtitle. An Escape key-down posted to the OK button then closes it.
  const uint32_t result = RunAbout([&](HWND box) {
    rows = Rows(box);
    SimConnectCalls calls;
    SimConnectCtl_GetCalls(&calls);
    dialogMode = calls.lastSystemStateValue;
    // The buffer holds 32 wide characters; GetDlgItemTextW returns the count copied, so the resize
    // drops the unused tail.
    subtitle.resize(GetDlgItemTextW(box, 1005, subtitle.data(), (int)subtitle.size()));
    PostMessageA(GetDlgItem(box, IDOK), WM_KEYDOWN, VK_ESCAPE, 0);
  });

  EXPECT_EQ(result, 2u);
  // Each package row goes in at (elements not yet visited + 2): the last package comes first.
  const std::vector<Row> expected = {
      {"Tarvenn CORE", "10.14"},    {"KoltNET", "1.0"},     {KLCX_BUILT_IN_SCENERY_NAME, "4.10"},
      {"module_good_older", "2.5"}, {"module_good", "2.5"}, {"module_version_1_2", "1.2"}};
  EXPECT_EQ(rows, expected);
  EXPECT_EQ(dialogMode, 1u) << "dialog mode while the box is open";
  EXPECT_EQ(subtitle, L"FS X Core\u00A0Module");
  SimConnectCalls calls;
  SimConnectCtl_GetCalls(&calls);
  EXPECT_EQ(calls.lastSystemStateValue, 0u) << "dialog mode ends with the box";
  // Opening the box started the network side although the settings leave it off.
  Peer peer(port);
  EXPECT_EQ(peer.Line(), "HELLO KoltNET 1");
}

TEST_F(CoreCommands, AboutWithNoModulesShowsTheCoreAlone) {
  std::vector<Row> rows;
  const uint32_t result = RunAbout([&](HWND box) {
    rows = Rows(box);
    SendMessageA(box, WM_COMMAND, IDOK, 0);
  });
  EXPECT_EQ(result, 2u);
  EXPECT_EQ(rows, (std::vector<Row>{{"Tarvenn CORE", "10.14"}}));
}

TEST_F(CoreCommands, KeyAssignmentsWithoutAUsableComponentWarnsWithItsPath) {
  MessageCapture capture;
  const std::string intro =
      "Tarvenn Core FS Interface - Warning\r\n\r\nCould not load the library:\r\n\r\n";
  // A component that is missing, one without export ordinal 1, and a core folder so long that
  // the component's path does not fit: the same warning, and nothing loaded.
  // Fits the core folder's buffer; with the component's name it is past 260 characters.
  const std::string longFolder = folder.path() + std::string(250 - folder.path().size() - 1, 'k') +
                                 "\\";
  const std::string folders[] = {folder.path(), folder.path() + "noentry\\", longFolder};
  CreateDirectoryA((folder.path() + "noentry").c_str(), nullptr);
  CreateDirectoryA((folder.path() + "noentry\\bin").c_str(), nullptr);
  Install("module_no_descriptor.dll", "noentry\\bin\\bindex.dll");
  // Each folder is copied straight into the core's buffer, which lstrcpynA cuts to its size. The
  // command must show exactly one warning naming the path it tried.
  for (const std::string& coreFolder : folders) {
    SCOPED_TRACE(coreFolder);
    capture.shown().clear();
    lstrcpynA(core::coreFolder, coreFolder.c_str(), sizeof core::coreFolder);
    core::KeyAssignmentsCommand(0);
    ASSERT_EQ(capture.shown().size(), 1u);
    EXPECT_EQ(capture.shown()[0].text, intro + coreFolder + "bin\\bindex.dll");
    EXPECT_EQ(capture.shown()[0].severity, 3u);
    EXPECT_EQ(GetModuleHandleA("bindex.dll"), nullptr) << "the component is unloaded";
  }
}

TEST_F(CoreCommands, KeyAssignmentsRunsTheComponentOnTheCoreFileAndUnloadsIt) {
  Install("bindex.dll", "bin\\bindex.dll");
  // The command reads the core's settings record, so it is loaded first.
  core::LoadCoreSettingsRecord();  // the core's record, as the first start writes it
  std::vector<Row> rows;
  uint32_t dialogMode = 0;
  // Reads subitems 1 and 2 of the first row (not column 0), then cancels the dialog.
  whileOpen = [&](HWND dialog) {
    char caption[64] = "";
    GetWindowTextA(dialog, caption, sizeof caption);
    EXPECT_STREQ(caption, "Key Assignments");
    SimConnectCalls calls;
    SimConnectCtl_GetCalls(&calls);
    dialogMode = calls.lastSystemStateValue;
    const HWND list = FindWindowExA(dialog, nullptr, WC_LISTVIEWA, nullptr);
    char cells[2][64] = {};
    for (int column = 0; column < 2; ++column) {
      LVITEMA item = {};
      item.iSubItem = column + 1;
      item.pszText = cells[column];
      item.cchTextMax = sizeof cells[column];
      SendMessageA(list, LVM_GETITEMTEXTA, 0, (LPARAM)&item);
    }
    rows.emplace_back(cells[0], cells[1]);
    SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
  };
  // Finds the dialog by its caption among all top-level windows, then runs whileOpen once and
  // stops the timer.
  SetTimer(nullptr, 0, 1, [](HWND, UINT, UINT_PTR timer, DWORD) {
    const HWND dialog = FindWindowA(nullptr, "Key Assignments");
    if (!dialog) return;
    KillTimer(nullptr, timer);
    whileOpen(dialog);
  });
  core::KeyAssignmentsCommand(0);
  EXPECT_EQ(rows, (std::vector<Row>{{"Cycle transp. interf. windows", "Shift+Ctrl+W"}}));
  EXPECT_EQ(dialogMode, 1u);
  EXPECT_EQ(GetModuleHandleA("bindex.dll"), nullptr) << "the component is unloaded";
}

TEST_F(CoreCommands, WebAddressComesFromTheSettingsWhenItIsOne) {
  const struct {
    const char* setting;  // null: no setting
    const char* opened;
  } cases[] = {
      {nullptr, core::kDefaultWebSite},
      {"https://flight.example/kolt", "https://flight.example/kolt"},
      {"HTTP://flight.example/", "HTTP://flight.example/"},
      {"C:\\Windows\\notepad.exe", core::kDefaultWebSite},
      {"file:///C:/x.exe", core::kDefaultWebSite},
      {"https://", core::kDefaultWebSite},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting ? c.setting : "(none)");
    // Clearing the section first keeps one case's setting from carrying into the next.
    ApiConfigRemoveSection(core::kWebSiteSection, core::configBase, kConfigFlags);
    if (c.setting)
      ApiConfigWriteString(core::kWebSiteSection, core::kWebSiteKey, c.setting, core::configBase,
                           kConfigFlags);
    // 260 characters: room for every address these cases expect.
    char address[260];
    core::ReadWebSiteAddress(address, sizeof address);
    EXPECT_STREQ(address, c.opened);
  }
}

}  // namespace
