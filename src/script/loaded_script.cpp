/*
 * Loads a compiled script image from a file into one memory block and turns the body offsets it
 * stores into 32-bit addresses. The block holds the body, then the folder part of the path ending
 * in a NUL, then the file name ending in a NUL; ImageFolder and ImageFileName point at those two
 * strings. LoadImageBlock comes first: it reads the body, checks the folder slot and the start and
 * stop programs, relocates the header's program and table words, and fills the folder slot.
 * RelocateModuleTable then takes the relocated table address and rewrites the path offsets inside
 * each record; RelocateMenuRecord does the same for one menu record, refusing any offset outside
 * the block.
 */
#include "loaded_script.h"

#include <string.h>

#include <initializer_list>

#include "addr32.h"

namespace qtz {
namespace {

// Replaces an offset into body with the 32-bit address of that byte.
bool RelocateWord(uint32_t& word, uint8_t* body) { return addr32::Store(word, body + word); }

uint32_t WordAt(const uint8_t* at) { return ReadU32(at); }

// 0 means no program. The bound is the block size rather than the body size, so the folder string
// counts as inside.
bool ProgramInside(uint32_t program, uint32_t blockSize) {
  return program == 0 || Inside(program, kInstructionHeaderSize, blockSize);
}

}  // namespace

LoadedScript RecordFromHeader(const FileHeader& header) {
  LoadedScript record = {};
  // Only the header words are copied; body, sizes and status stay zero until LoadImageBlock sets
  // them.
  static_cast<ScriptHeaderWords&>(record) = header;
  return record;
}

bool HeaderValid(const uint8_t* header, StringCompareFn compare) {
  // The comparison reads a NUL-terminated string: give it one even when byte 43 is not 0.
  char signature[sizeof kSignature + 1] = {};
  memcpy(signature, header + kHeaderSignature, sizeof kSignature);
  // The version must match exactly; a file of any other format version is refused.
  return compare(signature, kSignature) == 0 &&
         ReadU32(header + kHeaderFormatVersion) == kFormatVersion;
}

bool LoadImageBlock(LoadedScript& record, ScriptReader& reader, BlockAllocator& allocator,
                    const char* path) {
  record.body = nullptr;
  uint64_t fileSize = 0;
  if (!reader.Size(fileSize) || !reader.Seek(record.bodyOffset)) return false;
  // A body offset beyond the end leaves fewer bytes than asked for: the read below fails.
  const uint64_t bodySize = fileSize > record.bodyOffset ? fileSize - record.bodyOffset : 0;
  const size_t folderLength = FolderLength(path);
  const char* name = path + folderLength;
  const size_t nameLength = strlen(name);
  // Example: a 100-byte body with a 5-character folder gives blockSize 106; a 5-character name
  // makes the allocation 112.
  const uint64_t blockSize = bodySize + folderLength + 1;
  // Keeps every size and offset below 2^31, so the 32-bit casts below lose nothing.
  if (blockSize + nameLength + 1 > 0x7FFFFFFF) return false;
  uint8_t* block = allocator.Allocate((uint32_t)(blockSize + nameLength + 1));
  if (!block) return false;
  // Example: fileSize 100 and bodyOffset 120 give bodySize 0 and wanted 1. When the two are equal,
  // nothing is read.
  const uint32_t wanted = fileSize >= record.bodyOffset ? (uint32_t)bodySize
                                                        : (uint32_t)bodySize + 1;
  // The folder slot is written into the body: one outside it, or over the folder string it
  // would point to, makes the image unusable. So do start and stop programs outside the
  // image, which would run as part of whatever lies there.
  const bool slotInside = record.folderSlot == 0 ||
                          Inside(record.folderSlot, 4, (uint32_t)bodySize);
  const bool programsInside = ProgramInside(record.startProgram, (uint32_t)blockSize) &&
                              ProgramInside(record.stopProgram, (uint32_t)blockSize);
  // Relocated words hold 32-bit addresses, so the block must be reachable that way up to the
  // folder string's end.
  if (reader.Read(block, wanted) != wanted || !addr32::Fits(block + blockSize) || !slotInside ||
      !programsInside) {
    allocator.Free(block);
    return false;
  }
  memcpy(block + bodySize, path, folderLength);
  block[bodySize + folderLength] = '\0';
  memcpy(block + blockSize, name, nameLength + 1);
  record.body = block;
  record.bodySize = (uint32_t)bodySize;
  record.blockSize = (uint32_t)blockSize;
  record.status |= kScriptBlockHeld;
  for (uint32_t* word :
       {&record.startProgram, &record.stopProgram, &record.moduleTable, &record.menuTable}) {
    // A word of 0 means absent and stays 0.
    if (*word != 0) RelocateWord(*word, block);
  }
  if (record.folderSlot != 0) {
    uint32_t folderAddress = 0;
    // The script reads its own folder through this slot.
    addr32::Store(folderAddress, block + bodySize);
    WriteU32(block + record.folderSlot, folderAddress);
  }
  return true;
}

const char* ImageFolder(const LoadedScript& record) {
  return (const char*)record.body + record.bodySize;
}

const char* ImageFileName(const LoadedScript& record) {
  return (const char*)record.body + record.blockSize;
}

bool RelocateModuleTable(LoadedScript& record) {
  if (record.moduleTable == 0) return true;
  const uint32_t size = record.blockSize;
  // After LoadImageBlock the word holds an address, so it is turned back into a body offset to
  // walk the records.
  uint32_t offset = (uint32_t)(addr32::Load<uint8_t>(record.moduleTable) - record.body);
  for (;; offset += kModuleRecordSize) {
    if (!Inside(offset, kModuleRecordSize, size)) return false;
    uint8_t* pathWord = record.body + offset + kModuleRecordPath;
    const uint32_t path = WordAt(pathWord);
    // A path word of 0 ends the table. A table that runs past the block before one appears fails.
    if (path == 0) return true;
    if (!Inside(path, 1, size)) return false;
    uint32_t address = path;
    RelocateWord(address, record.body);
    WriteU32(pathWord, address);
  }
}

bool RelocateMenuRecord(LoadedScript& record, uint8_t* menuRecord) {
  const uint32_t size = record.blockSize;
  const uint32_t offset = (uint32_t)(menuRecord - record.body);
  if (!Inside(offset, kMenuRecordSize, size)) return false;
  // All three words are checked before any is written, so a rejected record is left unchanged.
  uint32_t caption = WordAt(menuRecord + kMenuCaption), parent = WordAt(menuRecord + kMenuParent),
           target = WordAt(menuRecord + kMenuTarget);
  const bool parentRecord = MenuParentIsRecord(parent);
  if (!Inside(caption, 1, size)) return false;
  if (parentRecord && !Inside(parent, kMenuRecordSize, size)) return false;
  if (target != 0 && !Inside(target, kInstructionHeaderSize, size)) return false;
  RelocateWord(caption, record.body);
  // A parent that is not a record keeps its value as it stands.
  if (parentRecord) RelocateWord(parent, record.body);
  if (target != 0) RelocateWord(target, record.body);
  WriteU32(menuRecord + kMenuCaption, caption);
  WriteU32(menuRecord + kMenuParent, parent);
  WriteU32(menuRecord + kMenuTarget, target);
  return true;
}

}  // namespace qtz
