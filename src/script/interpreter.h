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
// and every run nested in it (CALL, programs a module command runs at once); a run that an
// event starts (ScriptRunOutermost) has a budget of its own, even when the event comes while
// another run waits in a call out (a frame or a menu choice inside a box).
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
// scheduled run paused, with pc holding the resume address. A program that is running already
// (a run of it waits in a call out) is not run again: a scheduled run answers 1 and stays
// where it is; an immediate one answers 0 after a level-1 line. Runs started by CALL are the
// program's own and may nest, up to kScriptMaxNesting.
uint32_t ScriptRun(ScriptContext* context, uint32_t mode);
// The same, as an outermost run with a budget of its own: for the runs that events start (the
// scheduler's, a menu choice's, a package's start and stop programs).
uint32_t ScriptRunOutermost(ScriptContext* context, uint32_t mode);

}  // namespace core
