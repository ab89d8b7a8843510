// The window as the user sees it: caption, frame, size, place and the controls' layout.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <map>
#include <optional>
#include <string>

#include "control_ids.h"
#include "running_program.h"
#include "temp_program_folder.h"

namespace {

constexpr char kCaption[] = "Ramplex2 HXB 3X  QXTR - Velmar-Osthof Configuration";
// Only the client area is checked here, so the outer frame's size may differ with the system's
// border and caption sizes.
constexpr int kClientWidth = 638;
constexpr int kClientHeight = 435;

// Every layer present, so every box is shown.
class LayerSwitchWindow : public testing::Test {
 protected:
  // Rights are granted so the program opens its window and does not restart itself through the
  // elevation prompt; the files must exist before the start so that the boxes reflect them.
  void SetUp() override {
    ASSERT_TRUE(folder_.InstallProgram());
    for (const char* file : {"Ramplex-QXTR-FLIB.BGL", "Ramplex-QXTR-VOR.BGL",
                             "Ramplex-QXTR-ZUF.off", "Ramplex-QXTR-BAB.off"}) {
      folder_.AddSceneryFile(file);
    }
    // emplace is needed because RunningProgram can neither be copied nor built without arguments.
    program_.emplace(folder_.ProgramPath(), Rights::kGranted);
    window_ = program_->WaitForMainWindow();
    ASSERT_NE(window_, nullptr);
  }

  // A RECT is laid out as two POINTs, so one MapWindowPoints call turns both the top-left and the
  // bottom-right corner from screen into client coordinates.
  RECT ClientRectOf(int id) const {
    RECT r;
    GetWindowRect(GetDlgItem(window_, id), &r);
    MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&r), 2);
    return r;
  }

  // Members are destroyed in reverse order, so program_ ends the process before folder_ removes
  // the files it may still hold open.
  TempProgramFolder folder_;
  std::optional<RunningProgram> program_;
  HWND window_ = nullptr;
};

TEST_F(LayerSwitchWindow, HasTheCaptionAndAFixedFrameWithoutMinimiseOrMaximise) {
  EXPECT_EQ(WindowText(window_), kCaption);
  const LONG style = GetWindowLongA(window_, GWL_STYLE);
  EXPECT_TRUE(style & WS_CAPTION);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_FALSE(style & WS_THICKFRAME);
  EXPECT_FALSE(style & WS_MINIMIZEBOX);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
}

TEST_F(LayerSwitchWindow, HasTheFixedClientAreaCentredOnTheScreen) {
  RECT client;
  GetClientRect(window_, &client);
  EXPECT_EQ(client.right - client.left, kClientWidth);
  EXPECT_EQ(client.bottom - client.top, kClientHeight);

  RECT frame;
  GetWindowRect(window_, &frame);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  // Centred means half the leftover space on each side; for example, a 644-pixel frame on a
  // 1024-pixel screen starts at (1024 - 644) / 2 = 190.
  EXPECT_EQ(frame.left, (GetSystemMetrics(SM_CXSCREEN) - width) / 2);
  EXPECT_EQ(frame.top, (GetSystemMetrics(SM_CYSCREEN) - height) / 2);
}

struct ControlPlace {
  int id;
  RECT at;  // client pixels
  // The button type, compared with the style after BS_TYPEMASK, so that flags such as WS_VISIBLE
  // do not take part.
  LONG kind;
  const char* text;
};

TEST_F(LayerSwitchWindow, PlacesTheBoxesAndTheButton) {
  const ControlPlace kPlaces[] = {
      {layerswitch::BoxId(1), {199, 218, 213, 235}, BS_AUTOCHECKBOX, ""},
      {layerswitch::BoxId(2), {216, 288, 230, 305}, BS_AUTOCHECKBOX, ""},
      {layerswitch::BoxId(3), {474, 202, 488, 219}, BS_AUTOCHECKBOX, ""},
      {layerswitch::kSaveButtonId, {495, 399, 632, 424}, BS_PUSHBUTTON, "Save and Close"},
  };
  for (const ControlPlace& place : kPlaces) {
    SCOPED_TRACE(place.id);
    HWND control = GetDlgItem(window_, place.id);
    ASSERT_NE(control, nullptr);
    const RECT at = ClientRectOf(place.id);
    EXPECT_EQ(at.left, place.at.left);
    EXPECT_EQ(at.top, place.at.top);
    EXPECT_EQ(at.right, place.at.right);
    EXPECT_EQ(at.bottom, place.at.bottom);
    EXPECT_EQ(GetWindowLongA(control, GWL_STYLE) & BS_TYPEMASK, place.kind);
    EXPECT_EQ(WindowText(control), place.text);
  }
}

// The tool texts live in the program's memory, so they are read through a buffer there.
class RemoteBuffer {
 public:
  // If the allocation fails, address_ is null; the caller checks Address() before use, and the
  // destructor frees only a successful allocation.
  RemoteBuffer(HANDLE process, size_t size)
      : process_(process),
        address_(VirtualAllocEx(process, nullptr, size, MEM_COMMIT, PAGE_READWRITE)) {}
  ~RemoteBuffer() {
    if (address_) VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
  }
  char* Address() const { return static_cast<char*>(address_); }
  bool Write(size_t offset, const void* data, size_t size) const {
    return WriteProcessMemory(process_, Address() + offset, data, size, nullptr);
  }
  bool Read(size_t offset, void* data, size_t size) const {
    return ReadProcessMemory(process_, Address() + offset, data, size, nullptr);
  }

 private:
  HANDLE process_;
  void* address_;
};

// Returns the first tooltip window the process owns, or null; visibility is not checked, so a
// tooltip that is not showing is still found.
HWND FindTooltips(DWORD processId) {
  struct Search {
    DWORD processId;
    HWND found;
  } search = {processId, nullptr};
  EnumWindows(
      [](HWND window, LPARAM context) -> BOOL {
        auto* s = reinterpret_cast<Search*>(context);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner != s->processId || WindowClass(window) != TOOLTIPS_CLASSA) return TRUE;
        s->found = window;
        // Returning FALSE stops EnumWindows at the first match.
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

TEST_F(LayerSwitchWindow, GivesEachBoxItsTooltip) {
  HWND tips = FindTooltips(program_->Id());
  ASSERT_NE(tips, nullptr);
  // One tool for each of the three boxes.
  EXPECT_EQ(SendMessageA(tips, TTM_GETTOOLCOUNT, 0, 0), 3);

  HANDLE process =
      OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, program_->Id());
  ASSERT_NE(process, nullptr);
  constexpr size_t kTextSize = 256;
  std::map<int, std::string> tipByBox;
  {
    // Holds a TTTOOLINFOA followed by the text space, so the tooltip control writes both into its
    // own process; a pointer into the test's memory would mean nothing there.
    RemoteBuffer remote(process, sizeof(TTTOOLINFOA) + kTextSize);
    ASSERT_NE(remote.Address(), nullptr);
    for (int i = 0; i < 3; ++i) {
      TTTOOLINFOA tool = {};
      tool.cbSize = sizeof tool;
      // Points the text field at the space right after the structure, inside the other process.
      tool.lpszText = remote.Address() + sizeof tool;
      // The structure is written again on each round so that cbSize and lpszText are set when
      // TTM_ENUMTOOLSA fills it.
      ASSERT_TRUE(remote.Write(0, &tool, sizeof tool));
      ASSERT_TRUE(
          SendMessageA(tips, TTM_ENUMTOOLSA, i, reinterpret_cast<LPARAM>(remote.Address())));
      char text[kTextSize] = "";
      ASSERT_TRUE(remote.Read(0, &tool, sizeof tool));
      // One byte less is read, so the zero-filled local buffer stays terminated even when the
      // remote text fills its space.
      ASSERT_TRUE(remote.Read(sizeof tool, text, sizeof text - 1));
      // The tool's uId is taken to be the box's window handle, and the box's control id becomes
      // the key.
      tipByBox[GetDlgCtrlID(reinterpret_cast<HWND>(tool.uId))] = text;
    }
  }
  // Closed only after the scope above, because the RemoteBuffer destructor still needs the handle
  // to free the memory.
  CloseHandle(process);

  const std::map<int, std::string> expected = {
      {layerswitch::BoxId(1), "Apron North"},
      {layerswitch::BoxId(2), "Apron South"},
      {layerswitch::BoxId(3), "City"},
  };
  EXPECT_EQ(tipByBox, expected);
}

}  // namespace
