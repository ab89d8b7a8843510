#include "script_blocks.h"

#include <string.h>

#include "api_dll.h"

namespace core {
namespace {

constexpr uint32_t kBlockListGrowth = 4;
// In address order: every scheduled run looks its block up, so the lookup is a binary search
// rather than a walk of every loaded image.
HostArray blockList = MakeHostArray(kBlockListGrowth, sizeof(ScriptBlock));

ScriptBlock* Blocks() { return (ScriptBlock*)blockList.elements; }

// The index of the first block that begins above address.
uint32_t UpperBound(const uint8_t* address) {
  uint32_t low = 0, high = blockList.count;
  while (low < high) {
    const uint32_t middle = low + (high - low) / 2;
    if (Blocks()[middle].begin <= address) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

}  // namespace

bool AddScriptBlock(const LoadedScript& record) {
  const uint32_t at = UpperBound(record.body);
  if (!ApiArrayAppend(&blockList)) return false;
  memmove(&Blocks()[at + 1], &Blocks()[at], (blockList.count - 1 - at) * sizeof(ScriptBlock));
  Blocks()[at] = {record.body, record.blockSize, qtz::ImageFolder(record),
                  qtz::ImageFileName(record)};
  return true;
}

void RemoveScriptBlock(const uint8_t* body) {
  for (uint32_t i = 0; i < blockList.count; ++i) {
    if (Blocks()[i].begin == body) {
      ApiArrayRemove(&blockList, &Blocks()[i]);  // later blocks move down, still in order
      return;
    }
  }
}

const ScriptBlock* FindScriptBlock(const void* address) {
  const uint8_t* at = (const uint8_t*)address;
  const uint32_t above = UpperBound(at);
  if (above == 0) return nullptr;
  const ScriptBlock& block = Blocks()[above - 1];
  return at < block.begin + block.size ? &block : nullptr;
}

// The simulator's arrays are emptied before their storage goes.
void ReleaseScriptBlocks() {
  ApiArrayClear(&blockList);
  ApiArrayRelease(&blockList);
}

}  // namespace core
