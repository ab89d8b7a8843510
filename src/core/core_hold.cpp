#include "core_hold.h"

#include <windows.h>

namespace core {
namespace {

HMODULE heldModule = nullptr;

}  // namespace

void HoldCore() {
  if (heldModule) return;
  // Without UNCHANGED_REFCOUNT the call adds one reference to the module holding this code.
  HMODULE module = nullptr;
  if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, (LPCSTR)(void*)&HoldCore,
                         &module)) {
    heldModule = module;
  }
}

void ReleaseCoreHold() {
  if (!heldModule) return;
  const HMODULE module = heldModule;
  heldModule = nullptr;
  FreeLibrary(module);
}

bool CoreHeld() { return heldModule != nullptr; }

}  // namespace core
