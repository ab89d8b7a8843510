// What of the add-ons the core is running at this moment: a small stack of words, pushed and
// popped around every call into module code and around the core's own entries that lead to
// one (menu items, frame events). A fault report reads it; nothing else does. Pushing and
// popping store a few words: no allocation, no call.
#pragma once
#include <stdint.h>

namespace core {

enum RunKind : uint32_t {
  kRunModuleInit = 1,    // code: the init entry
  kRunModuleDeinit,      // code: the deinit entry
  kRunModuleCommand,     // code: the command entry; number: the command index
  kRunScriptModuleCall,  // a script's MOD_CALL; number: the command index
  kRunMenuItem,          // number: the core item id
  kRunKeyListener,       // code: the listener; number: the virtual key
  kRunWindowCallback,    // code: the callback; number: the code passed
  kRunFrameEvent,        // number: the event
  kRunAircraftWatcher,   // code: the watcher
  kRunAircraftOverride,  // code: the override
  kRunDialogProcedure,   // code: the procedure; number: the message
  kRunNetworkEntry,      // code: the entry; number: the descriptor word
};

struct RunEntry {
  uint32_t kind;
  uint32_t number;
  const void* code;
  const char* text;  // what the pilot calls it (a menu item's caption), or null
};

// Deeper nesting is counted but not kept: the innermost calls beyond it are not named.
constexpr uint32_t kRunStackCapacity = 16;

struct RunStack {
  RunEntry entries[kRunStackCapacity];
  uint32_t depth;
};
extern RunStack runStack;

// Marks one call for as long as it lives on the stack.
class RunningNow {
 public:
  RunningNow(RunKind kind, uint32_t number, const void* code = nullptr,
             const char* text = nullptr) {
    if (runStack.depth < kRunStackCapacity)
      runStack.entries[runStack.depth] = {kind, number, code, text};
    ++runStack.depth;
  }
  ~RunningNow() { --runStack.depth; }
  RunningNow(const RunningNow&) = delete;
  RunningNow& operator=(const RunningNow&) = delete;
};

}  // namespace core
