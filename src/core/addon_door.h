// The one door into add-on code. Every call the core makes into code that an add-on handed
// over (init, deinit, commands, listeners, window callbacks, watchers, overrides, dialog
// procedures, the network module's entries) passes AddonDoor::Call, which for as long as the
// call lasts
//   - keeps every library unloaded meanwhile mapped: its FreeLibrary waits until the
//     outermost call has returned to the core (LibraryFreeMustWait, the outermost-return
//     hook);
//   - names the call on the run stack, which the fault record reads; the module's address
//     range stays known to the fault record until its library is really freed.
// The addresses are kept as KlcxAddonCode (sdk), whose call only this door can reach.
#pragma once
#include <stdint.h>

#include "klcx_module.h"
#include "running_now.h"

namespace core {

// Calls into add-on code under way, counted by the door.
extern uint32_t addonCallDepth;

// Run when the outermost call through the door has returned: frees the libraries whose
// unloading waited. Set by the module loader.
using OutermostReturnFn = void (*)();
void SetOutermostReturnHook(OutermostReturnFn hook);

// True while a call into add-on code is under way: a library unloaded now must stay mapped.
inline bool LibraryFreeMustWait() { return addonCallDepth > 0; }

// True while the core or an add-on is in the middle of something (a call through the door, a
// menu item, a frame event): work that other programs send waits for such a moment to pass.
inline bool CoreCallInProgress() { return addonCallDepth > 0 || runStack.depth > 0; }

class AddonPassage {
 public:
  AddonPassage(RunKind kind, uint32_t number, const void* code, const char* text);
  ~AddonPassage();
  AddonPassage(const AddonPassage&) = delete;
  AddonPassage& operator=(const AddonPassage&) = delete;

 private:
  RunningNow running_;
};

struct AddonDoor {
  // kind and number name the call for the fault record; text (optional) names it for the
  // pilot. A null code is the caller's to check: the door calls what it is given.
  template <typename Fn, typename... Args>
  static auto Call(RunKind kind, uint32_t number, KlcxAddonCode<Fn> code, Args... args) {
    const AddonPassage passage(kind, number, code.Address(), nullptr);
    return code.code_(args...);
  }
  template <typename Fn, typename... Args>
  static auto CallNamed(RunKind kind, uint32_t number, const char* text, KlcxAddonCode<Fn> code,
                        Args... args) {
    const AddonPassage passage(kind, number, code.Address(), text);
    return code.code_(args...);
  }
};

}  // namespace core
