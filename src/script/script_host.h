// What a script run asks of the rest of the core: the log, modules, configuration files, the
// shell and the scheduler. The core defines these in script_host.cpp; a native build of the
// interpreter (the fuzzing harness) links its own stand-ins, so nothing here needs Windows.
#pragma once
#include <stdint.h>

#include "script_list.h"

namespace core {

// The level-1 line of a program stopped for a fault at a body offset of its image.
void ScriptLogStop(const ScriptBlock& image, uint32_t offset, const char* why);
// The level-1 line of a program that lies in no loaded image.
void ScriptLogNoImage(const void* program);
// The level-1 line of a program not run again because it is running already.
void ScriptLogRunning(const ScriptBlock& image, uint32_t offset);
// Whether text, which lies in no loaded image (a module's string), is readable up to its end.
bool ScriptForeignString(const char* text);

// Whether a module record's descriptor word is 0 or a descriptor the module loader returned
// and has not unloaded since.
bool ScriptModuleKnown(uint32_t descriptorWord);
// Calls a command of the module of the 12-byte record (loaded first when needed) and stores
// its result; false, with nothing called, when the command word or its address lies outside
// the module's own image.
bool ScriptModuleCall(uint8_t* record, uint32_t command, uintptr_t argument, const char* folder,
                      int32_t* result);
// Unloads the module of the record, when it is loaded, and clears its descriptor word.
void ScriptModuleUnload(uint8_t* record);

// Reads the integer into the 4-byte variable (CFG_READ) or writes its value (CFG_WRITE); a
// built file name that does not fit is neither read nor written.
void ScriptConfigRead(const char* section, const char* key, uint8_t* variable, const char* file,
                      const char* prefix);
void ScriptConfigWrite(const char* section, const char* key, int32_t value, const char* file,
                       const char* prefix);
// The shell request of SHELL; true when it started.
bool ScriptShell(const char* file, const char* parameters, const char* directory,
                 const char* prefix);
// START: queues the program on the scheduler.
void ScriptQueueStart(uint8_t* program);

}  // namespace core
