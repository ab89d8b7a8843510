#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

// What the test build's rights check answers (LAYERSWITCH_TEST_RIGHTS).
enum class Rights { kGranted, kDenied };

// LayerSwitch started as a child process; ended by force if a test leaves it running.
class RunningProgram {
 public:
  RunningProgram(const std::string& programPath, Rights rights, const std::string& arguments = "");
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  bool Started() const { return process_.hProcess != nullptr; }
  DWORD Id() const { return process_.dwProcessId; }

  // The main window once it is shown; null if the program ends first.
  HWND WaitForMainWindow() const;
  // The exit code; empty if the program is still running when the hang guard runs out.
  std::optional<DWORD> WaitForExit() const;
  // Answers every "Error!" box with OK until the program ends; the boxes' texts in order.
  std::vector<std::string> AnswerErrorBoxesUntilExit() const;

 private:
  PROCESS_INFORMATION process_ = {};
};

// Long enough for a slow Wine start; only a hung program ever reaches it.
constexpr DWORD kHangGuardMs = 30000;
constexpr DWORD kPollMs = 50;

HWND FindErrorBox(DWORD processId);
// Waits for an "Error!" box shown by any process running the given program file.
HWND WaitForErrorBoxOfProgram(const std::string& programPath, DWORD* processId);
// The text of a message box, read from its text control.
std::string MessageBoxText(HWND box);
// Clicks OK and waits until the box is gone.
void PressOk(HWND box);
// Processes running the given program file.
std::vector<DWORD> ProcessesRunning(const std::string& programPath);
std::string WindowText(HWND window);
std::string WindowClass(HWND window);
