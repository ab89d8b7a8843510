/*
 * Keeps a list of the loaded image blocks, each with its addressable size, folder and file name,
 * so an address can be traced to the image that holds it. Entries are added from a record and
 * removed by body address.
 */
#include "script_blocks.h"

#include "api_dll.h"

namespace core {
namespace {

constexpr uint32_t kBlockListGrowth = 4;
HostArray blockList = MakeHostArray(kBlockListGrowth, sizeof(ScriptBlock));

ScriptBlock* Blocks() { return (ScriptBlock*)blockList.elements; }

}  // namespace

bool AddScriptBlock(const LoadedScript& record) {
  auto* entry = (ScriptBlock*)ApiArrayAppend(&blockList);
  if (!entry) return false;
  *entry = {record.body, record.blockSize, qtz::ImageFolder(record), qtz::ImageFileName(record)};
  return true;
}

void RemoveScriptBlock(const uint8_t* body) {
  for (uint32_t i = 0; i < blockList.count; ++i) {
    if (Blocks()[i].begin == body) {
      ApiArrayRemove(&blockList, &Blocks()[i]);
      return;
    }
  }
}

const ScriptBlock* FindScriptBlock(const void* address) {
  const uint8_t* at = (const uint8_t*)address;
  for (uint32_t i = 0; i < blockList.count; ++i) {
    const ScriptBlock& block = Blocks()[i];
    // The end is exclusive and uses blockSize, so the folder string counts as inside but the file
    // name kept after it does not.
    if (at >= block.begin && at < block.begin + block.size) return &block;
  }
  return nullptr;
}

// The simulator's arrays are emptied before their storage goes.
void ReleaseScriptBlocks() {
  ApiArrayClear(&blockList);
  ApiArrayRelease(&blockList);
}

}  // namespace core
