// The loaded script images, one entry each: the core's record of the image and the view of its
// block that runs use. One list holds them, in address order, because every run looks up the
// image its program lies in; each entry also carries its place in the load order, in which the
// package shutdown stops the images.
#pragma once
#include <stdint.h>

#include "loaded_script.h"

namespace core {

// Where a program may read and write, and the file to name when one of them goes wrong.
struct ScriptBlock {
  uint8_t* begin;
  uint32_t size;
  const char* folder;
  const char* name;
};

// An entry stays at its address from its reservation to its removal, so the record can be
// held across later loads.
struct LoadedImage {
  LoadedScript record;
  ScriptBlock block;  // set from the record when the entry is placed
  uint32_t loadOrder;
};

// A place in the list and a cleared entry for an image about to be loaded; null when the list
// cannot grow or the entry cannot be allocated. The entry is not found by address until placed.
LoadedImage* ScriptListReserve();
// Makes a reserved entry, whose record now holds its block, findable by address.
void ScriptListPlace(LoadedImage& entry);
// Hands the entry's block back when its record holds one, then takes the entry, placed or only
// reserved, off the list and frees it.
void ScriptImageRelease(LoadedImage& entry);
// The placed entry loaded earliest; null when none is left.
LoadedImage* ScriptListFirstLoaded();
// The block that holds address; null when no loaded image does.
const ScriptBlock* FindScriptBlock(const void* address);
// Releases the images left, as ScriptImageRelease does, and the list's storage.
void ScriptListRelease();

}  // namespace core
