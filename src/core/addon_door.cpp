/*
 * Counts nested calls through the add-on door; when the outermost passage ends, it runs the hook
 * that the module loader set.
 */
#include "addon_door.h"

namespace core {

uint32_t addonCallDepth = 0;

namespace {
OutermostReturnFn outermostReturn = nullptr;
}  // namespace

void SetOutermostReturnHook(OutermostReturnFn hook) { outermostReturn = hook; }

AddonPassage::AddonPassage(RunKind kind, uint32_t number, const void* code, const char* text)
    : running_(kind, number, code, text) {
  ++addonCallDepth;
}

AddonPassage::~AddonPassage() {
  if (--addonCallDepth == 0 && outermostReturn) outermostReturn();
}

}  // namespace core
