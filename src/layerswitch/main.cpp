// LayerSwitch: switches the optional layers of the airport scenery on and off by renaming
// their files in the SCENERY folder next to this program.
#include <windows.h>
#include <commctrl.h>
#include <ole2.h>

#include "elevated_restart.h"
#include "main_window.h"
#include "program_folder.h"
#include "rights_check.h"

namespace {

constexpr int kExitNormal = 0;
constexpr int kExitNoWindow = 1;
constexpr int kExitRightsNotObtained = 2;

int RunMessageLoop(HWND window) {
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    // Lets Tab and Space move between and press the controls.
    if (IsWindow(window) && IsDialogMessageA(window, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return kExitNormal;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR arguments, int showCommand) {
  InitCommonControls();

  // Renaming under the program folder may need administrator rights: get them first, or end.
  if (!layerswitch::ProcessIsElevated()) {
    if (layerswitch::HasRestartMark(arguments)) {
      layerswitch::ReportRightsNotObtained();
      return kExitRightsNotObtained;
    }
    layerswitch::RestartElevated(layerswitch::ProgramFolder(), layerswitch::ExecutableBaseName());
    return kExitNormal;
  }

  // The background picture's decoder is a COM object.
  const HRESULT com = CoInitialize(nullptr);
  HWND window = layerswitch::CreateMainWindow(instance, layerswitch::ProgramFolder());
  int exitCode = kExitNoWindow;
  if (window) {
    ShowWindow(window, showCommand);
    exitCode = RunMessageLoop(window);
  }
  if (SUCCEEDED(com)) CoUninitialize();
  return exitCode;
}
