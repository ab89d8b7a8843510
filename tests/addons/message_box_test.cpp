// KoltMB.dll's boxes one over another: frames go on in a box's loop, so a box may open while
// another is on screen. Each keeps its own fonts and brushes.
#include <gtest/gtest.h>

#include <windows.h>

#include <stdint.h>

#include <string>

namespace {

typedef int32_t(__stdcall* DisplayFn)(const char* text, uint32_t style, uint32_t severity);

DisplayFn display = nullptr;
int step = 0;
HWND outer = nullptr;
int32_t innerResult = 0;
bool outerBrushValid = false;

bool PaintsWithALiveBrush(HWND box) {
  const HDC dc = GetDC(box);
  const HGDIOBJ brush = (HGDIOBJ)SendMessageA(box, WM_CTLCOLORDLG, (WPARAM)dc, (LPARAM)box);
  ReleaseDC(box, dc);
  return brush && GetObjectType(brush) == OBJ_BRUSH;
}

// Runs in the boxes' loops: opens the inner box from the outer one's loop, closes it, then
// looks at the outer box again and closes it.
void CALLBACK Drive(HWND, UINT, UINT_PTR, DWORD) {
  if (step == 0) {
    outer = FindWindowA(nullptr, "Outer");
    if (!outer) return;
    step = 1;
    innerResult = display("Inner\n\nThe second box", 2, 3);
    outerBrushValid = PaintsWithALiveBrush(outer);
    step = 3;
    PostMessageA(outer, WM_COMMAND, IDOK, 0);
  } else if (step == 1) {
    const HWND inner = FindWindowA(nullptr, "Inner");
    if (!inner) return;
    step = 2;
    PostMessageA(inner, WM_COMMAND, IDOK, 0);
  }
}

std::string ProgramFolder() {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string folder(path, length);
  return folder.substr(0, folder.find_last_of('\\') + 1);
}

TEST(MessageBoxLibrary, ABoxOpenedOverAnotherLeavesTheOtherIntact) {
  const HMODULE library = LoadLibraryA((ProgramFolder() + "KoltMB.dll").c_str());
  ASSERT_NE(library, nullptr);
  display = (DisplayFn)(void*)GetProcAddress(library, "KoltShowMessageBoxWithHeaderStyled");
  ASSERT_NE(display, nullptr);
  const UINT_PTR timer = SetTimer(nullptr, 0, 10, Drive);
  EXPECT_EQ(display("Outer\n\nThe first box", 2, 4), IDOK);
  KillTimer(nullptr, timer);
  EXPECT_EQ(step, 3);
  EXPECT_EQ(innerResult, IDOK);
  EXPECT_TRUE(outerBrushValid) << "the inner box deleted the outer one's brush";
  FreeLibrary(library);
}

}  // namespace
