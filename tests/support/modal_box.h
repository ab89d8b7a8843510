// A real message box on the test's thread with the stand-in's frames running inside its loop,
// from a timer, as the simulator's own message loop keeps firing them: for tests of callbacks
// that are entered again while a box they opened is up.
#pragma once
#include <windows.h>

#include <stdint.h>
#include <string.h>

#include <functional>

#include "sim_control.h"

namespace modal_box {

constexpr char kCaption[] = "Frames go on";
constexpr UINT kFrameTimerMs = 1;

inline uint32_t framesWanted = 0;
inline uint32_t framesRun = 0;
inline std::function<void(uint32_t)> afterFrame;

inline BOOL CALLBACK FindOwn(HWND window, LPARAM found) {
  char caption[sizeof kCaption + 1] = "";
  GetWindowTextA(window, caption, sizeof caption);
  if (strcmp(caption, kCaption) != 0) return TRUE;
  *(HWND*)found = window;
  return FALSE;
}

// Tests run side by side on one display: only a box of this thread is ours to close.
inline HWND OwnBox() {
  HWND found = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindOwn, (LPARAM)&found);
  return found;
}

inline void CALLBACK Frame(HWND, UINT, UINT_PTR, DWORD) {
  const HWND box = OwnBox();
  if (!box) return;
  if (framesRun == framesWanted) {
    PostMessageA(box, WM_COMMAND, IDOK, 0);  // as a pilot would close it
    return;
  }
  ++framesRun;
  SimCtl_RunFrame();
  if (afterFrame) afterFrame(framesRun);
}

}  // namespace modal_box

// Shows the box until `frames` frames have run inside it; after the n-th, after(n) runs.
inline int ShowBoxWithFrames(const char* text, uint32_t frames,
                             std::function<void(uint32_t)> after = nullptr) {
  modal_box::framesWanted = frames;
  modal_box::framesRun = 0;
  modal_box::afterFrame = std::move(after);
  const UINT_PTR timer = SetTimer(nullptr, 0, modal_box::kFrameTimerMs, modal_box::Frame);
  const int result = MessageBoxA(nullptr, text, modal_box::kCaption, MB_OK);
  KillTimer(nullptr, timer);
  modal_box::afterFrame = nullptr;
  return result;
}

// The frames the last box ran inside it.
inline uint32_t FramesRunInBox() { return modal_box::framesRun; }
