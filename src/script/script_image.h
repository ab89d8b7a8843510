// Script images as the core loads them: the header check, the load into one block of the
// simulator's memory, and the release.
#pragma once
#include <windows.h>

#include <stdint.h>

#include "loaded_script.h"
#include "script_list.h"

namespace core {

// A script image file, read whole in one read.
struct ImageFile {
  uint8_t* bytes = nullptr;  // from the process heap; null when the file could not be read
  uint32_t size = 0;
};

// Opens path and reads it whole; false when it cannot be opened. A file that opens but cannot
// be read whole gives no bytes, which no header check passes.
bool ImageFileRead(const char* path, ImageFile& file);
void ImageFileRelease(ImageFile& file);

// Copies the 44 header bytes from the start of the file; false when the file is shorter.
bool ScriptHeaderRead(const ImageFile& file, uint8_t* header);

// True when the 44 header bytes carry the signature and the format version.
bool ScriptHeaderValid(const uint8_t* header);

enum class ImageLoad : uint8_t { kLoaded, kFailed, kListFull };

// Lists an entry for the image whose header is given, then loads the body of the file and the
// folder of path into one block and relocates the header words. The file's bytes stay the
// caller's. Unless kLoaded, nothing is held; *loaded is the entry, which stays where it is
// until ScriptImageRelease.
ImageLoad ScriptImageLoad(const qtz::FileHeader& header, const ImageFile& file, const char* path,
                          LoadedImage** loaded);

}  // namespace core
