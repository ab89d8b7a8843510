// The script trace: one line per instruction that a program runs, with what it did, for
// authors following their scripts in the simulator stand-in (simhost --trace). The stand-in's
// api.dll offers the sink, found by name at run time like its log; in the simulator there is
// none, and every run takes the interpreter's untraced loop.
#pragma once
#include <stdint.h>

#include "interpreter.h"
#include "script_list.h"

namespace core {

// Whether runs of this image go through the traced loop: a sink is there and wants it.
bool ScriptTraceWanted(const ScriptBlock& image);

// Around a traced run (nested runs are indented), and before each of its instructions.
void ScriptTraceRunBegin(const ScriptBlock& image, const ScriptContext& context, bool immediate);
void ScriptTraceRunEnd(const ScriptBlock& image, const ScriptContext& context, uint32_t result);
void ScriptTraceStep(const ScriptBlock& image, uint32_t at);
// Forgets the sink: the next run after a restart looks it up again.
void ScriptTraceShutdown();

}  // namespace core
