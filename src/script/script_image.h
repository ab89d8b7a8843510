// Script images as the core loads them: the header check, the load into one block of the
// simulator's memory, and the release.
#pragma once
#include <windows.h>

#include <stdint.h>

#include "loaded_script.h"
#include "script_list.h"

namespace core {

// Reads the 44 header bytes from the start of the file; false when the file is shorter.
bool ScriptHeaderRead(HANDLE file, uint8_t* header);

// True when the 44 header bytes carry the signature and the format version.
bool ScriptHeaderValid(const uint8_t* header);

enum class ImageLoad : uint8_t { kLoaded, kFailed, kListFull };

// Lists an entry for the image whose header is given, then loads the body of the open file
// (positioned anywhere) and the folder of path into one block and relocates the header words.
// The file stays open. Unless kLoaded, nothing is held; *loaded is the entry, which stays where
// it is until ScriptImageRelease.
ImageLoad ScriptImageLoad(const qtz::FileHeader& header, HANDLE file, const char* path,
                          LoadedImage** loaded);

}  // namespace core
