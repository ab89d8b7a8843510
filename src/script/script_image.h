// Script images as the core loads them: the header check, the load into one block of the
// simulator's memory, and the release.
#pragma once
#include <windows.h>

#include <stdint.h>

#include "loaded_script.h"

namespace core {

// Reads the 44 header bytes from the start of the file; false when the file is shorter.
bool ScriptHeaderRead(HANDLE file, uint8_t* header);

// True when the 44 header bytes carry the signature and the format version.
bool ScriptHeaderValid(const uint8_t* header);

// Loads the body of the open file (positioned anywhere) and the folder of path into one block
// and relocates the header words; record holds the header's first seven words. The file
// stays open. False, with nothing held, on any failure.
bool ScriptImageLoad(LoadedScript& record, HANDLE file, const char* path);

// Hands the block back and clears status bit 0.
void ScriptImageRelease(LoadedScript& record);

}  // namespace core
