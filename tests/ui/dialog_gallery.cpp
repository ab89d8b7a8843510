// Shows one of the core's dialogs for a screenshot (scripts/dialog-screenshot.sh):
//   dialog_gallery module   the sample module's dialog in the common frame
//   dialog_gallery message  a message box of the core through KoltMB.dll
#include <windows.h>

#include <string.h>

#include "core_host.h"
#include "core_values.h"
#include "dialogs.h"
#include "messages.h"
#include "module_loader.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  core::instance = GetModuleHandleA(nullptr);
  lstrcpyA(core::coreFolder, ProgramFolder().c_str());
  lstrcpyA(core::configBase, (ProgramFolder() + "KoltGallery").c_str());
  if (strcmp(argv[1], "module") == 0) {
    ModuleDescriptor* sample = nullptr;
    if (core::LoadModule("$sample_module.dll", &sample, core::coreFolder) != 0) return 1;
    uint32_t state = 0;
    sample->commands[3](0, &state);
    core::UnloadModule(&sample);
  } else {
    core::UiInit();
    core::ShowMessage(core::instance, (const char*)108, (const char*)112, core::kMessageStyle,
                      core::kSeverityError, "C:\\FSX\\Kolt\\bin\\KoltXYZ.dll");
    core::UiDeinit();
  }
  return 0;
}
