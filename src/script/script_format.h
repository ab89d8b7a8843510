// The compiled script image (.QTZ): header layout, table records, instruction encoding and the
// operand layout of every opcode. No Windows header: the core, qtzasm and qtzdump share it.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "klcx_menu.h"

namespace qtz {

constexpr uint32_t kHeaderSize = 44;
constexpr uint32_t kFormatVersion = 0x000A000A;
constexpr char kSignature[8] = {'K', 'o', 'l', 't', 'Q', 'T', 'Z', '\0'};
constexpr uint32_t kFlagInactive = 2;

// Byte offsets of the header words.
enum HeaderOffset : uint32_t {
  kHeaderBodyOffset = 0,
  kHeaderFlags = 4,
  kHeaderStartProgram = 8,
  kHeaderStopProgram = 12,
  kHeaderModuleTable = 16,
  kHeaderMenuTable = 20,
  kHeaderFolderSlot = 24,
  kHeaderFormatVersion = 28,
  kHeaderReserved = 32,
  kHeaderSignature = 36,
};

}  // namespace qtz

// The header's first seven words, which the core keeps for each loaded image.
struct ScriptHeaderWords {
  uint32_t bodyOffset;
  uint32_t flags;
  uint32_t startProgram;
  uint32_t stopProgram;
  uint32_t moduleTable;
  uint32_t menuTable;
  uint32_t folderSlot;
};

namespace qtz {

struct FileHeader : ScriptHeaderWords {
  uint32_t formatVersion;
  uint32_t reserved;
  char signature[8];
};
static_assert(sizeof(FileHeader) == kHeaderSize, "the header is 44 bytes");

// Table records in the body, little-endian, read and written through the offsets below.
// A module record (the sdk's ModuleRecord): descriptor, path, state; a path of 0 ends the
// table.
struct ModuleRecordLayout {
  uint32_t descriptor;
  uint32_t path;
  uint32_t state;
};
// A menu record: caption, parent (KLCX_MENU_TOP, KLCX_MENU_CORE, or an earlier record of the
// table), target program, then the item flags and the item id the core writes when it has
// made the item. A caption of 0 ends the table.
struct MenuRecordLayout {
  uint32_t caption;
  uint32_t parent;
  uint32_t target;
  uint16_t flags;
  uint16_t itemId;
};

enum ModuleRecordOffset : uint32_t {
  kModuleRecordDescriptor = offsetof(ModuleRecordLayout, descriptor),
  kModuleRecordPath = offsetof(ModuleRecordLayout, path),
  kModuleRecordState = offsetof(ModuleRecordLayout, state),
};
enum MenuRecordOffset : uint32_t {
  kMenuCaption = offsetof(MenuRecordLayout, caption),
  kMenuParent = offsetof(MenuRecordLayout, parent),
  kMenuTarget = offsetof(MenuRecordLayout, target),
  kMenuFlags = offsetof(MenuRecordLayout, flags),
  kMenuItemId = offsetof(MenuRecordLayout, itemId),
};
constexpr uint32_t kModuleRecordSize = sizeof(ModuleRecordLayout);
constexpr uint32_t kMenuRecordSize = sizeof(MenuRecordLayout);
static_assert(kModuleRecordSize == 12 && kModuleRecordPath == 4, "module records are 12 bytes");
static_assert(kMenuRecordSize == 16 && kMenuParent == 4 && kMenuTarget == 8 && kMenuFlags == 12 &&
                  kMenuItemId == 14,
              "menu records are 16 bytes: three words, then two halfwords");
// A parent word above the last position code names a record of the menu table.
inline bool MenuParentIsRecord(uint32_t parent) { return parent > KLCX_MENU_LAST_POSITION_CODE; }

inline uint32_t ReadU32(const uint8_t* at) {
  return (uint32_t)at[0] | (uint32_t)at[1] << 8 | (uint32_t)at[2] << 16 | (uint32_t)at[3] << 24;
}
inline uint16_t ReadU16(const uint8_t* at) { return (uint16_t)(at[0] | at[1] << 8); }
inline void WriteU32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = (uint8_t)(value >> (8 * i));
}
inline void WriteU16(uint8_t* at, uint16_t value) {
  at[0] = (uint8_t)value;
  at[1] = (uint8_t)(value >> 8);
}

inline FileHeader ParseHeader(const uint8_t* bytes) {
  FileHeader header;
  header.bodyOffset = ReadU32(bytes + kHeaderBodyOffset);
  header.flags = ReadU32(bytes + kHeaderFlags);
  header.startProgram = ReadU32(bytes + kHeaderStartProgram);
  header.stopProgram = ReadU32(bytes + kHeaderStopProgram);
  header.moduleTable = ReadU32(bytes + kHeaderModuleTable);
  header.menuTable = ReadU32(bytes + kHeaderMenuTable);
  header.folderSlot = ReadU32(bytes + kHeaderFolderSlot);
  header.formatVersion = ReadU32(bytes + kHeaderFormatVersion);
  header.reserved = ReadU32(bytes + kHeaderReserved);
  memcpy(header.signature, bytes + kHeaderSignature, sizeof header.signature);
  return header;
}

// The length of the folder part of a script path: up to and including its last separator,
// "\" or "/" (Windows takes both); 0 when there is neither.
inline size_t FolderLength(const char* path) {
  const char* backslash = strrchr(path, '\\');
  const char* slash = strrchr(path, '/');
  const char* separator = !backslash ? slash : (!slash || backslash > slash) ? backslash : slash;
  return separator ? (size_t)(separator - path) + 1 : 0;
}

// Every instruction begins with opcode (u16) and length (u16); operand words follow at 4,
// 8, 12, 16 and 20.
constexpr uint32_t kInstructionHeaderSize = 4;
constexpr uint32_t kOperandOffset[] = {4, 8, 12, 16, 20};

enum Opcode : uint16_t {
  kOpEnd = 0,
  kOpReturn = 1,
  kOpJump = 2,
  kOpStore = 3,
  kOpJumpIn = 5,
  kOpJumpOut = 7,
  kOpMenuSet = 13,
  kOpModUnload = 18,
  kOpModCall = 19,
  kOpCfgRead = 25,
  kOpCfgWrite = 26,
  kOpCall = 27,
  kOpStart = 28,
  kOpShell = 46,
  kOpWait = 0x8000,
};
// A scheduled WAIT resumes this many bytes further on, whatever its length says.
constexpr uint32_t kWaitResumeStep = 8;
// One unit of a WAIT count in scheduler ticks.
constexpr int32_t kWaitTicksPerCount = 6;

// What an operand word holds; sizes are the bytes a reference must leave inside the block.
enum OperandKind : uint8_t {
  kOperandNone,
  kOperandDisplacement,  // jump target: an instruction
  kOperandImmediate,     // literal 32-bit value
  kOperandIndex,         // unsigned number
  kOperandVar32,         // reference to a 32-bit variable
  kOperandVar8,          // reference to a byte variable
  kOperandString,        // reference to a NUL-terminated string
  kOperandModuleRecord,  // reference to a 12-byte module record
  kOperandMenuRecord,    // reference to a 16-byte menu record
  kOperandProgram,       // reference to an instruction
  kOperandPrefix,        // reference to a 32-bit prefix variable
};

constexpr int kMaxOperands = 5;

struct OpcodeInfo {
  uint16_t opcode;
  const char* name;
  // Bytes the operands occupy: the instruction's usual length.
  uint16_t extent;
  OperandKind operands[kMaxOperands];
  // Bit i set: operand i may be 0, meaning absent.
  uint8_t optionalMask;
  // Bit i set: the run stores into what operand i refers to.
  uint8_t writtenMask;
  // The run never continues to the next instruction after it.
  bool ends;
};

// The one list of opcodes, in ascending order: the interpreter's dispatch table, qtzasm,
// qtzdump, qtzcheck and the trace are all built from it. One row per opcode, by hand.
// clang-format off
constexpr OpcodeInfo kOpcodes[] = {
    {kOpEnd, "END", 4, {}, 0, 0, true},
    {kOpReturn, "RETURN", 4, {}, 0, 0, true},
    {kOpJump, "JUMP", 8, {kOperandDisplacement}, 0, 0, true},
    {kOpStore, "STORE", 12, {kOperandVar32, kOperandImmediate}, 0, 1 << 0, false},
    {kOpJumpIn, "JUMP_IN", 20,
     {kOperandDisplacement, kOperandVar32, kOperandImmediate, kOperandImmediate}, 0, 0, false},
    {kOpJumpOut, "JUMP_OUT", 20,
     {kOperandDisplacement, kOperandVar32, kOperandImmediate, kOperandImmediate}, 0, 0, false},
    {kOpMenuSet, "MENU_SET", 20,
     {kOperandMenuRecord, kOperandString, kOperandProgram, kOperandImmediate}, 0, 0, false},
    {kOpModUnload, "MOD_UNLOAD", 12, {kOperandModuleRecord, kOperandVar8}, 0, 1 << 1, false},
    {kOpModCall, "MOD_CALL", 24,
     {kOperandModuleRecord, kOperandIndex, kOperandVar8, kOperandVar32, kOperandPrefix},
     1 << 2, 1 << 3, false},
    {kOpCfgRead, "CFG_READ", 24,
     {kOperandVar32, kOperandString, kOperandString, kOperandString, kOperandPrefix},
     0, 1 << 0, false},
    {kOpCfgWrite, "CFG_WRITE", 24,
     {kOperandVar32, kOperandString, kOperandString, kOperandString, kOperandPrefix},
     0, 0, false},
    {kOpCall, "CALL", 8, {kOperandProgram}, 0, 0, false},
    {kOpStart, "START", 8, {kOperandProgram}, 0, 0, false},
    {kOpShell, "SHELL", 24,
     {kOperandString, kOperandString, kOperandString, kOperandPrefix, kOperandVar8},
     (1 << 1) | (1 << 2) | (1 << 3), 1 << 4, false},
    {kOpWait, "WAIT", 8, {kOperandImmediate}, 0, 0, false},
};
// clang-format on

// Null for a reserved opcode.
constexpr const OpcodeInfo* FindOpcode(uint16_t opcode) {
  for (const OpcodeInfo& info : kOpcodes)
    if (info.opcode == opcode) return &info;
  return nullptr;
}

// The operand words an instruction of its usual length holds.
constexpr int OperandCount(const OpcodeInfo& info) {
  return (int)(info.extent - kInstructionHeaderSize) / 4;
}

// The usual length of a listed opcode.
constexpr uint32_t Extent(Opcode opcode) { return FindOpcode(opcode)->extent; }

// Opcodes below this value dispatch through the interpreter's table: one past the largest
// listed opcode below WAIT. WAIT dispatches with every opcode above; the rest is reserved.
constexpr uint32_t DispatchOpcodes() {
  uint32_t count = 0;
  for (const OpcodeInfo& info : kOpcodes)
    if (info.opcode < kOpWait && info.opcode >= count) count = info.opcode + 1u;
  return count;
}
constexpr uint32_t kDispatchOpcodes = DispatchOpcodes();

// The longest instruction of the list.
constexpr uint32_t LongestInstruction() {
  uint32_t longest = 0;
  for (const OpcodeInfo& info : kOpcodes)
    if (info.extent > longest) longest = info.extent;
  return longest;
}
constexpr uint32_t kLongestInstruction = LongestInstruction();

// Every entry: listed once and in order, its extent the header and one word per operand, its
// masks naming only operands it has.
constexpr bool OpcodeListConsistent() {
  int previous = -1;
  for (const OpcodeInfo& info : kOpcodes) {
    if ((int)info.opcode <= previous) return false;
    previous = info.opcode;
    int count = 0;
    while (count < kMaxOperands && info.operands[count] != kOperandNone) ++count;
    for (int i = count; i < kMaxOperands; ++i)
      if (info.operands[i] != kOperandNone) return false;
    if (info.extent != kInstructionHeaderSize + 4 * count || OperandCount(info) != count)
      return false;
    if ((info.optionalMask | info.writtenMask) >> count) return false;
  }
  return true;
}
static_assert(OpcodeListConsistent(), "each opcode once, in order, its length its operands");
static_assert(sizeof kOperandOffset / sizeof kOperandOffset[0] == kMaxOperands,
              "one offset per operand word");

// Bytes a reference of this kind must have inside the block (strings: at least the NUL).
inline uint32_t ReferenceWidth(OperandKind kind) {
  switch (kind) {
    case kOperandVar8:
    case kOperandString:
      return 1;
    case kOperandModuleRecord:
      return kModuleRecordSize;
    case kOperandMenuRecord:
      return kMenuRecordSize;
    case kOperandDisplacement:
    case kOperandProgram:
      return kInstructionHeaderSize;
    case kOperandVar32:
    case kOperandPrefix:
      return 4;
    default:
      return 0;
  }
}

inline bool IsReference(OperandKind kind) { return ReferenceWidth(kind) != 0; }

// Whether [offset, offset + width) lies inside a block of size bytes.
inline bool Inside(uint32_t offset, uint32_t width, uint32_t size) {
  return size >= width && offset <= size - width;
}

}  // namespace qtz
