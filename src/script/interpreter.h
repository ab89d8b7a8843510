// The script interpreter: runs one program of a loaded image, at once or on the scheduler.
#pragma once
#include <stdint.h>

namespace core {

// One run: the program's first instruction (the scheduler's key), where the run starts or
// resumes, and the wait counter of scheduled runs.
struct ScriptContext {
  uint8_t* entry;
  uint8_t* pc;
  int32_t wait;
};

enum ScriptMode : uint32_t {
  kScriptScheduled = 0,
  kScriptImmediate = 1,  // any value but 0 runs at once
};

// A run that goes this far without END, RETURN or a scheduled WAIT is stopped: far above any
// real script, it only ends programs that loop for ever. The budget covers the outermost run
// and every run nested in it (CALL, programs a module command runs at once).
#ifdef KLCX_SCRIPT_INSTRUCTION_BUDGET
// A native build for fuzzing runs many programs a second: it may ask for a smaller budget.
constexpr uint32_t kScriptInstructionBudget = KLCX_SCRIPT_INSTRUCTION_BUDGET;
#else
constexpr uint32_t kScriptInstructionBudget = 10000000;
#endif
// What an instruction that calls out of the interpreter (a module, a file, the shell, the
// menus, the scheduler) costs of the budget: a loop of them ends after 4000.
constexpr uint32_t kScriptCallOutCost = kScriptInstructionBudget / 4000;
// Nested runs (CALL, and services that run a program from inside a module command).
constexpr uint32_t kScriptMaxNesting = 64;

// 0 when the program ended (END, RETURN, or stopped for a fault, logged at level 1); 1 when a
// scheduled run paused, with pc holding the resume address.
uint32_t ScriptRun(ScriptContext* context, uint32_t mode);

}  // namespace core
