// A program on the same machine that talks to the core's message window, for the tests. It
// runs the steps given as arguments and prints every answer and every message it receives.
// The first argument is the core window's handle in hex (tests run side by side, each with a
// core window of its own; other programs find theirs with FindWindowA), or "find" for that.
// Steps:
//   hello | bye | byeother | statusget | sel:N | pump | waitbye
//   modulebye              a BYE naming the network module's window, as any program can send
//   modulepost:status:N | modulepost:sel:N   WNDSTATUS or WNDSEL posted to the module's window
//   follow:MS:SECONDS      follows the content for SECONDS, taking MS for each record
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
UINT hello, bye, statusGet, status, select, contentGet;
HWND core;
bool byeSeen = false;
DWORD recordMs = 0;  // how long a content record takes to be answered

LRESULT CALLBACK ClientProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COPYDATA) {
    Sleep(recordMs);
    printf("record\n");
    return 1;
  }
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

HWND ModuleWindow() { return FindWindowExA(HWND_MESSAGE, nullptr, "KoltNetModuleWindow", nullptr); }

void PumpFor(DWORD ms) {
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < ms) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    Pump();
  }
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
  contentGet = RegisterWindowMessageA(KLCX_MSG_WNDCONTENTGET);
  if (argc < 2) return 2;
  core = strcmp(argv[1], "find") == 0 ? FindWindowA(KLCX_CORE_WINDOW_CLASS, KLCX_CORE_WINDOW_TITLE)
                                      : (HWND)(uintptr_t)strtoull(argv[1], nullptr, 16);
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
    } else if (step == "modulebye") {
      printf("bye %d\n", (int)SendMessageA(core, bye, (WPARAM)ModuleWindow(), 0));
    } else if (step.rfind("modulepost:", 0) == 0) {
      const bool isStatus = step.rfind("modulepost:status:", 0) == 0;
      const int value = atoi(step.c_str() + step.rfind(':') + 1);
      printf("posted %d\n", (int)PostMessageA(ModuleWindow(), isStatus ? status : select,
                                              (WPARAM)(intptr_t)value, 0));
    } else if (step.rfind("follow:", 0) == 0) {
      recordMs = (DWORD)strtoul(step.c_str() + 7, nullptr, 10);
      const DWORD seconds = (DWORD)strtoul(step.c_str() + step.rfind(':') + 1, nullptr, 10);
      printf("follow %d\n", (int)SendMessageA(core, contentGet, (WPARAM)own, 0));
      PumpFor(seconds * 1000);
    }
  }
  return 0;
}
