/*
 * Starts LayerSwitch as a child process, with the answer to its rights check set in the
 * environment, and finds its windows from outside by enumerating top-level windows and matching
 * the owner process, visibility and a test for the kind of window. Waits poll through PollUntil
 * until kHangGuardMs runs out and stop early once the watched process ends. Error boxes are
 * answered by posting a click to their OK button and waiting until the box is gone. Processes are
 * matched to a program file by comparing their full image paths without regard to case.
 */
#include "running_program.h"

#include <tlhelp32.h>

#include "control_ids.h"

namespace {

// Set in the test's own environment, which each child copies when it is created.
constexpr char kRightsHookVariable[] = "LAYERSWITCH_TEST_RIGHTS";
constexpr char kErrorTitle[] = "Error!";
// The window class of standard dialogs, which message boxes use.
constexpr char kDialogClass[] = "#32770";
// The static control that holds a message box's text.
constexpr int kMessageBoxTextId = 0xFFFF;

// Calls look until it returns a non-empty value or the guard runs out; once the process has ended,
// one last look is returned, so a window shown just before the exit is not missed and no time is
// spent waiting for a window that cannot appear. A null process skips the exit check.
template <typename Found>
Found PollUntil(HANDLE process, Found (*look)(const void*), const void* context) {
  const ULONGLONG giveUp = GetTickCount64() + kHangGuardMs;
  while (GetTickCount64() < giveUp) {
    if (Found found = look(context)) return found;
    if (process && WaitForSingleObject(process, 0) == WAIT_OBJECT_0) return look(context);
    Sleep(kPollMs);
  }
  return Found{};
}

struct WindowSearch {
  DWORD processId;
  bool (*matches)(HWND);
  HWND found;
};

BOOL CALLBACK MatchWindow(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<WindowSearch*>(context);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  // Windows of other processes, hidden windows and windows that fail the test are passed over;
  // returning TRUE keeps the enumeration going.
  if (owner != search->processId || !IsWindowVisible(window) || !search->matches(window)) {
    return TRUE;
  }
  search->found = window;
  return FALSE;
}

HWND FindWindowOf(DWORD processId, bool (*matches)(HWND)) {
  WindowSearch search = {processId, matches, nullptr};
  EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The main window is recognised by having the Save and Close button among its children.
bool IsMainWindow(HWND window) { return GetDlgItem(window, layerswitch::kSaveButtonId) != nullptr; }

bool IsErrorBox(HWND window) {
  return WindowClass(window) == kDialogClass && WindowText(window) == kErrorTitle;
}

std::string ImagePath(DWORD processId) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
  if (!process) return {};
  char path[MAX_PATH];
  DWORD length = MAX_PATH;
  std::string image;
  // length is both the buffer size going in and the number of characters written coming out; if
  // the query fails the result stays empty, so that process never matches a path.
  if (QueryFullProcessImageNameA(process, 0, path, &length)) image.assign(path, length);
  CloseHandle(process);
  return image;
}

bool SamePath(const std::string& a, const std::string& b) {
  return lstrcmpiA(a.c_str(), b.c_str()) == 0;
}

constexpr int kStartAttempts = 5;
constexpr DWORD kStartRetryMs = 200;

}  // namespace

RunningProgram::RunningProgram(const std::string& programPath, Rights rights,
                               const std::string& arguments) {
  SetEnvironmentVariableA(kRightsHookVariable, rights == Rights::kGranted ? "granted" : "denied");
  // The path is quoted so that a folder name with spaces stays a single argument.
  std::string commandLine = "\"" + programPath + "\"";
  if (!arguments.empty()) commandLine += " " + arguments;
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  // On a heavily loaded machine Wine has been seen to refuse a start of a program copied a
  // moment before; a few tries a short while apart start it.
  for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
    // CreateProcessA may change the command line it is given, so a writable buffer is passed
    // rather than a literal.
    if (CreateProcessA(programPath.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                       nullptr, &startup, &process_)) {
      return;
    }
    // Cleared after a failed try so that Started() reports false if every attempt fails.
    process_ = {};
    Sleep(kStartRetryMs);
  }
}

RunningProgram::~RunningProgram() {
  if (!Started()) return;
  // Only a process that is still running is terminated; the wait lets it finish ending before its
  // handles are closed.
  if (WaitForSingleObject(process_.hProcess, 0) != WAIT_OBJECT_0) {
    TerminateProcess(process_.hProcess, 1);
    WaitForSingleObject(process_.hProcess, kHangGuardMs);
  }
  CloseHandle(process_.hThread);
  CloseHandle(process_.hProcess);
}

HWND RunningProgram::WaitForMainWindow() const {
  if (!Started()) return nullptr;
  // Waits until the child's message loop is idle, then polls for the window, which may appear a
  // little later.
  WaitForInputIdle(process_.hProcess, kHangGuardMs);
  const DWORD id = process_.dwProcessId;
  // The lambda captures nothing so that it can convert to PollUntil's function pointer; the
  // process id reaches it through the context pointer instead.
  return PollUntil<HWND>(
      process_.hProcess,
      [](const void* pid) { return FindWindowOf(*static_cast<const DWORD*>(pid), IsMainWindow); },
      &id);
}

std::optional<DWORD> RunningProgram::WaitForExit() const {
  if (!Started() || WaitForSingleObject(process_.hProcess, kHangGuardMs) != WAIT_OBJECT_0) {
    return std::nullopt;
  }
  DWORD code = 0;
  GetExitCodeProcess(process_.hProcess, &code);
  return code;
}

std::vector<std::string> RunningProgram::AnswerErrorBoxesUntilExit() const {
  std::vector<std::string> texts;
  const ULONGLONG giveUp = GetTickCount64() + kHangGuardMs;
  while (Started() && GetTickCount64() < giveUp) {
    // Each wait for the exit, of up to kPollMs, also serves as the pause between searches; the
    // box's text is read before OK is pressed, because the box closes afterwards.
    if (WaitForSingleObject(process_.hProcess, kPollMs) == WAIT_OBJECT_0) break;
    if (HWND box = FindErrorBox(process_.dwProcessId)) {
      texts.push_back(MessageBoxText(box));
      PressOk(box);
    }
  }
  return texts;
}

HWND FindErrorBox(DWORD processId) { return FindWindowOf(processId, IsErrorBox); }

HWND WaitForErrorBoxOfProgram(const std::string& programPath, DWORD* processId) {
  struct Search {
    std::string path;
    DWORD* processId;
  } search = {programPath, processId};
  // No single process is watched, because the box may come from a restarted copy with a different
  // id.
  return PollUntil<HWND>(
      nullptr,
      [](const void* context) -> HWND {
        const auto* s = static_cast<const Search*>(context);
        for (DWORD pid : ProcessesRunning(s->path)) {
          if (HWND box = FindErrorBox(pid)) {
            *s->processId = pid;
            return box;
          }
        }
        return nullptr;
      },
      &search);
}

std::string MessageBoxText(HWND box) { return WindowText(GetDlgItem(box, kMessageBoxTextId)); }

void PressOk(HWND box) {
  // Posted so the test does not block on the box's own message handling; the loop then waits until
  // the box is destroyed or the guard runs out.
  PostMessageA(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
  const ULONGLONG giveUp = GetTickCount64() + kHangGuardMs;
  while (IsWindow(box) && GetTickCount64() < giveUp) Sleep(kPollMs);
}

std::vector<DWORD> ProcessesRunning(const std::string& programPath) {
  std::vector<DWORD> ids;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return ids;
  PROCESSENTRY32 entry = {};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
    // Every running process is checked by its image path, so copies started elsewhere are found as
    // well.
    if (SamePath(ImagePath(entry.th32ProcessID), programPath)) ids.push_back(entry.th32ProcessID);
  }
  CloseHandle(snapshot);
  return ids;
}

std::string WindowText(HWND window) {
  char text[2048] = "";
  // WM_GETTEXT reaches into the other process; GetWindowText would not for its controls.
  const LRESULT length =
      SendMessageA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
  return std::string(text, static_cast<size_t>(length));
}

std::string WindowClass(HWND window) {
  char name[256] = "";
  const int length = GetClassNameA(window, name, sizeof name);
  return std::string(name, static_cast<size_t>(length));
}
