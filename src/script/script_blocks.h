// The blocks of the loaded script images: where a program may read and write, and the file
// to name when one of them goes wrong.
#pragma once
#include <stdint.h>

#include "loaded_script.h"

namespace core {

struct ScriptBlock {
  uint8_t* begin;
  uint32_t size;
  const char* folder;
  const char* name;
};

// False when the list cannot grow.
bool AddScriptBlock(const LoadedScript& record);
void RemoveScriptBlock(const uint8_t* body);
// The block that holds address; null when no loaded image does.
const ScriptBlock* FindScriptBlock(const void* address);
void ReleaseScriptBlocks();

}  // namespace core
