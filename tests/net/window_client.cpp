// A program on the same machine that talks to the core's message window, for the tests. It
// runs the steps given as arguments and prints every answer and every message it receives.
// The first argument is the core window's handle in hex (tests run side by side, each with a
// core window of its own; other programs find theirs with FindWindowA). Steps:
//   hello | bye | byeother | statusget | sel:N | pump | waitbye
//   copy:TAG:TEXT[:SIZE]   WM_COPYDATA with dwData TAG (hex), TEXT as data ('_' for a
//                          space), SIZE as cbData (the text padded with 'A' up to it)
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "klcx_network.h"

namespace {

constexpr DWORD kByeWaitMs = 20000;
UINT hello, bye, statusGet, status, select;
HWND core;
bool byeSeen = false;

LRESULT CALLBACK ClientProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == status) {
    printf("status %d\n", (int)(intptr_t)wParam);
  } else if (message == select) {
    printf("picked %d\n", (int)wParam);
  } else if (message == bye) {
    printf("bye from core %s\n", (HWND)wParam == core ? "window" : "other");
    byeSeen = true;
  } else {
    return DefWindowProcA(window, message, wParam, lParam);
  }
  return 0;
}

void Pump() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
}

void Copy(HWND own, const std::string& step) {
  const size_t second = step.find(':', 5);
  const size_t third = step.find(':', second + 1);
  const uint32_t tag = (uint32_t)strtoul(step.substr(5, second - 5).c_str(), nullptr, 16);
  std::string text =
      step.substr(second + 1, third == std::string::npos ? std::string::npos : third - second - 1);
  const DWORD size = third == std::string::npos
                         ? (DWORD)text.size()
                         : (DWORD)strtoul(step.c_str() + third + 1, nullptr, 10);
  for (char& c : text) c = c == '_' ? ' ' : c;  // arguments carry no spaces
  if (text.size() < size) text.resize(size, 'A');
  COPYDATASTRUCT record = {tag, size, text.data()};
  printf("copy %d\n", (int)SendMessageA(core, WM_COPYDATA, (WPARAM)own, (LPARAM)&record));
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IONBF, 0);
  _setmode(_fileno(stdout), _O_BINARY);
  hello = RegisterWindowMessageA(KLCX_MSG_HELLO);
  bye = RegisterWindowMessageA(KLCX_MSG_BYE);
  statusGet = RegisterWindowMessageA(KLCX_MSG_WNDSTATUSGET);
  status = RegisterWindowMessageA(KLCX_MSG_WNDSTATUS);
  select = RegisterWindowMessageA(KLCX_MSG_WNDSEL);
  if (argc < 2) return 2;
  core = (HWND)(uintptr_t)strtoull(argv[1], nullptr, 16);
  if (!IsWindow(core)) {
    printf("no core window\n");
    return 1;
  }
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = ClientProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = "KoltTestClient";
  RegisterClassA(&windowClass);
  const HWND own = CreateWindowExA(0, "KoltTestClient", "client", 0, 0, 0, 0, 0, nullptr, nullptr,
                                   windowClass.hInstance, nullptr);
  for (int i = 2; i < argc; ++i) {
    const std::string step = argv[i];
    if (step == "hello") {
      printf("hello %d\n", (int)SendMessageA(core, hello, (WPARAM)own, 0));
    } else if (step == "bye") {
      printf("bye %d\n", (int)SendMessageA(core, bye, (WPARAM)own, 0));
    } else if (step == "byeother") {
      printf("bye %d\n", (int)SendMessageA(core, bye, (WPARAM)GetDesktopWindow(), 0));
    } else if (step == "statusget") {
      printf("statusget %d\n", (int)SendMessageA(core, statusGet, (WPARAM)own, 0));
    } else if (step.rfind("sel:", 0) == 0) {
      printf("sel %d\n", (int)SendMessageA(core, select, (WPARAM)atoi(step.c_str() + 4), 0));
    } else if (step == "pump") {
      Pump();
    } else if (step == "waitbye") {
      const DWORD start = GetTickCount();
      while (!byeSeen && GetTickCount() - start < kByeWaitMs) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
        Pump();
      }
    } else if (step.rfind("copy:", 0) == 0) {
      Copy(own, step);
    }
  }
  return 0;
}
