/*
 * Restarts the program through the shell's "runas" request when it lacks administrator rights. The
 * mark passed on the command line lets the restarted copy tell that it already tried.
 * HasRestartMark finds the mark, RestartElevated starts the copy, and ReportRightsNotObtained is
 * the copy's message when elevation still failed.
 */
#include "elevated_restart.h"

#include <windows.h>
#include <shellapi.h>

#include <string>

namespace layerswitch {

namespace {

// ShellExecute answers values above 32 for success.
constexpr INT_PTR kShellExecuteFirstSuccess = 33;

constexpr char kNoRightsTitle[] = "Error!";
constexpr char kNoRightsText[] =
    "Administrator rights are needed to switch the scenery layers, and they were not "
    "granted.\nPlease start LayerSwitch again as an administrator.";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Compares ASCII letters without regard to case; other bytes must match exactly.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

}  // namespace

// The command line is split only at spaces and tabs, and the mark must be a whole token. Example:
// "x /ELEVATION-RESTART" is true, while "/elevation-restartx" is false.
bool HasRestartMark(std::string_view arguments) {
  size_t start = 0;
  while (start < arguments.size()) {
    while (start < arguments.size() && IsBlank(arguments[start])) ++start;
    size_t end = start;
    while (end < arguments.size() && !IsBlank(arguments[end])) ++end;
    if (end > start && EqualsIgnoringCase(arguments.substr(start, end - start), kRestartMark)) {
      return true;
    }
    start = end;
  }
  return false;
}

bool RestartElevated(std::string_view programFolder, std::string_view exeBaseName) {
  // Example: folder "C:\App" and base name "LayerSwitch" give "C:\App\LayerSwitch.exe".
  std::string file(programFolder);
  file += '\\';
  file += exeBaseName;
  file += ".exe";
  const HINSTANCE result =
      ShellExecuteA(nullptr, "runas", file.c_str(), kRestartMark, "", SW_SHOWNORMAL);
  return reinterpret_cast<INT_PTR>(result) >= kShellExecuteFirstSuccess;
}

void ReportRightsNotObtained() {
  MessageBoxA(nullptr, kNoRightsText, kNoRightsTitle, MB_ICONERROR | MB_OK);
}

}  // namespace layerswitch
