// A loaded script image: the core's record of it, and the load and relocation steps. The
// steps read the file through a small reader and take the block from an allocator, so this
// part builds without Windows headers and can be run natively.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "script_format.h"

// Bits of LoadedScript::status.
enum : uint32_t {
  kScriptBlockHeld = 1,
  kScriptStarted = 2,
};

// Words copied from the header; after loading, the four program and table words hold
// addresses (32 bits wide, like the words inside the block), folderSlot stays an offset.
struct LoadedScript : ScriptHeaderWords {
  uint32_t status;
  uint8_t* body;
  // Bytes of the body; the folder string follows them.
  uint32_t bodySize;
  // Bytes of the block that references may address: the body and the folder string.
  uint32_t blockSize;
};

// Reads the script file.
class ScriptReader {
 public:
  virtual bool Size(uint64_t& size) = 0;
  virtual bool Seek(uint32_t offset) = 0;
  // The number of bytes delivered; less than count at the end of the file or on failure.
  virtual uint32_t Read(void* into, uint32_t count) = 0;

 protected:
  ~ScriptReader() = default;
};

// Hands out and takes back the block (the simulator's memory service in the core). The
// block must lie below 4 GB: words inside it hold its addresses.
class BlockAllocator {
 public:
  virtual uint8_t* Allocate(uint32_t size) = 0;
  virtual void Free(uint8_t* block) = 0;

 protected:
  ~BlockAllocator() = default;
};

typedef int32_t (*StringCompareFn)(const char* a, const char* b);

namespace qtz {

// The header's first seven words, the rest of the record cleared.
LoadedScript RecordFromHeader(const FileHeader& header);

// Signature (through compare, 0 for equal) and format version.
bool HeaderValid(const uint8_t* header, StringCompareFn compare);

// Loads the body and the folder of path into one block and relocates the header words.
// The file name follows the block's addressable bytes, for messages. On failure nothing
// stays allocated and record.body is null.
bool LoadImageBlock(LoadedScript& record, ScriptReader& reader, BlockAllocator& allocator,
                    const char* path);

// Whether width bytes at `at` lie inside the image's addressable block.
inline bool BlockHolds(const LoadedScript& record, const uint8_t* at, uint32_t width) {
  return at >= record.body && (uintptr_t)(at - record.body) <= UINT32_MAX &&
         Inside((uint32_t)(at - record.body), width, record.blockSize);
}

// The folder string, and the file name kept behind the block for messages.
const char* ImageFileName(const LoadedScript& record);
const char* ImageFolder(const LoadedScript& record);

// Turns the path words of the module table into addresses. False, with the records before
// the faulty one relocated, when a record or its path lies outside the block.
bool RelocateModuleTable(LoadedScript& record);

// Relocates one menu record (caption, a record parent, target) just before its item is
// created. False, with nothing changed, when the record or a word it names lies outside.
bool RelocateMenuRecord(LoadedScript& record, uint8_t* menuRecord);

}  // namespace qtz
