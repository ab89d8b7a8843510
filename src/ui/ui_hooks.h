// What the user interface asks of the layers above it: the program a menu item runs, the
// programs outside the simulator that follow the interface windows, the modules the About box
// lists. The ui cannot include those layers; the composition root fills this table in
// (src/app/ui_hooks.cpp). The binding is made at link time, so the table is constant and
// Deinit has nothing to reset; the price is that the ui links only together with the app,
// which every program that links the ui (the DLL, the tests, the bench) does.
#pragma once
#include <stdint.h>

#include "klcx_module.h"

namespace core {

struct UiHooks {
  // Runs the program an item carries (its user value) when the pilot chooses the item.
  uint32_t(__stdcall* runMenuProgram)(const void* program);
  // The window status changed: the item count of the window on screen, -1 when none is on
  // screen, -2 when there is no window.
  void (*windowStatus)(int32_t status);
  // The pilot picked the item at this index (0 to 9) of the window on screen.
  void (*windowSelected)(uint32_t index);
  // Something the content of the window on screen shows may have changed.
  void (*windowContentChanged)();
  // The About box's rows besides the core's own: the network module, which opening the box
  // starts (null when it cannot), and the modules loaded from packages in load order (null
  // once unloaded).
  const ModuleDescriptor* (*networkModule)();
  uint32_t (*packageModuleCount)();
  ModuleDescriptor* (*packageModule)(uint32_t index);
};

extern const UiHooks uiHooks;

}  // namespace core
