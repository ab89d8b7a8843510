/*
 * Reads a PE image's machine and imported DLL names from a byte buffer of known size. ReadPeFacts
 * checks the MZ and PE signatures, takes the machine from the file header, finds the import entry
 * of the optional header's data directory and hands its RVA to ReadImports. Every read goes
 * through Reader::Holds, so a short or malformed file yields zeros or an early stop instead of
 * reading past size. FileOffset maps RVAs to file offsets through the section table, and
 * ReadImports copies each name, cut to fit, into PeFacts.
 */
#include "pe_facts.h"

#include <string.h>

namespace core {
namespace {

constexpr uint32_t kDosLfanew = 0x3C;
constexpr uint32_t kFileHeaderSize = 20;
constexpr uint32_t kSectionSize = 40;
constexpr uint32_t kImportDescriptorSize = 20;
constexpr uint16_t kOptionalMagic32 = 0x10B;
constexpr uint16_t kOptionalMagic64 = 0x20B;
constexpr uint32_t kImportDirectory = 1;
// An import table longer than this is no module's: the walk stops there.
constexpr uint32_t kMaxImportDescriptors = 1024;

class Reader {
 public:
  Reader(const uint8_t* file, size_t size) : file_(file), size_(size) {}
  // Testing offset first keeps size_ - offset from wrapping, and offset + width is never formed;
  // e.g. size 10, offset 8, width 4 fails because 4 > 2.
  bool Holds(uint64_t offset, uint64_t width) const {
    return offset <= size_ && width <= size_ - offset;
  }
  uint16_t U16(uint64_t offset) const {
    // Little-endian; an out-of-range field reads as 0, which callers treat as absent.
    return Holds(offset, 2) ? (uint16_t)(file_[offset] | file_[offset + 1] << 8) : 0;
  }
  uint32_t U32(uint64_t offset) const {
    return Holds(offset, 4) ? (uint32_t)U16(offset) | (uint32_t)U16(offset + 2) << 16 : 0;
  }
  // Unchecked: callers test Holds before using the pointer.
  const uint8_t* At(uint64_t offset) const { return file_ + offset; }
  size_t size() const { return size_; }

 private:
  const uint8_t* file_;
  size_t size_;
};

// File offset of the first 40-byte section header, and the file header's section count.
struct Sections {
  uint64_t table;
  uint32_t count;
};

// The file offset of a relative virtual address, or false when no section's file bytes hold it.
bool FileOffset(const Reader& reader, const Sections& sections, uint32_t rva, uint64_t& offset) {
  for (uint32_t i = 0; i < sections.count; ++i) {
    const uint64_t section = sections.table + (uint64_t)i * kSectionSize;
    if (!reader.Holds(section, kSectionSize)) return false;
    const uint32_t address = reader.U32(section + 12);
    const uint32_t rawSize = reader.U32(section + 16);
    // Only the section's raw (file) size counts, and the subtraction avoids address + rawSize
    // overflowing; e.g. address 0x1000, rawSize 0x200, rva 0x1100 maps to PointerToRawData +
    // 0x100.
    if (rva >= address && rva - address < rawSize) {
      offset = (uint64_t)reader.U32(section + 20) + (rva - address);
      return true;
    }
  }
  return false;
}

void ReadImports(const Reader& reader, const Sections& sections, uint32_t importRva,
                 PeFacts& facts) {
  uint64_t table;
  if (!FileOffset(reader, sections, importRva, table)) return;
  for (uint32_t i = 0; i < kMaxImportDescriptors; ++i) {
    const uint64_t descriptor = table + (uint64_t)i * kImportDescriptorSize;
    if (!reader.Holds(descriptor, kImportDescriptorSize)) return;
    const uint32_t nameRva = reader.U32(descriptor + 12);
    if (nameRva == 0) return;  // the all-zero descriptor ends the table
    uint64_t name;
    if (facts.importCount == kPeMaxImports) return;
    // A name that maps to no file bytes is skipped; the walk goes on to the next descriptor.
    if (!FileOffset(reader, sections, nameRva, name) || !reader.Holds(name, 1)) continue;
    const size_t available = reader.size() - (size_t)name;
    const size_t room = kPeImportNameCapacity - 1;
    // At most 63 bytes or the rest of the file are searched; with no NUL there the name is cut,
    // and out[length] still fits the 64-byte slot.
    const void* end = memchr(reader.At(name), 0, available < room ? available : room);
    const size_t length = end ? (size_t)((const uint8_t*)end - reader.At(name))
                              : (available < room ? available : room);
    char* out = facts.imports[facts.importCount++];
    memcpy(out, reader.At(name), length);
    out[length] = '\0';
  }
}

}  // namespace

bool ReadPeFacts(const uint8_t* file, size_t size, PeFacts& facts) {
  memset(&facts, 0, sizeof facts);
  const Reader reader(file, size);
  if (!reader.Holds(0, kDosLfanew + 4) || file[0] != 'M' || file[1] != 'Z') return false;
  const uint64_t nt = reader.U32(kDosLfanew);
  if (!reader.Holds(nt, 4 + kFileHeaderSize) || memcmp(reader.At(nt), "PE\0\0", 4) != 0)
    return false;
  const uint64_t fileHeader = nt + 4;
  facts.machine = reader.U16(fileHeader);
  const uint64_t optional = fileHeader + kFileHeaderSize;
  const uint32_t optionalSize = reader.U16(fileHeader + 16);
  // The section table starts after SizeOfOptionalHeader bytes, whatever the magic says.
  const Sections sections = {optional + optionalSize, reader.U16(fileHeader + 2)};
  const uint16_t magic = reader.U16(optional);
  // An unknown optional header still counts as PE: the machine is kept, with no imports.
  if (magic != kOptionalMagic32 && magic != kOptionalMagic64) return true;
  // NumberOfRvaAndSizes lies at 92 in PE32 and 108 in PE32+; the 8-byte directory entries follow
  // it, import being entry 1.
  const uint64_t countOffset = optional + (magic == kOptionalMagic64 ? 108 : 92);
  const uint64_t directories = countOffset + 4;
  const uint64_t import = directories + kImportDirectory * 8;
  // The import entry must be among the declared entries and inside the declared optional header.
  if (reader.U32(countOffset) <= kImportDirectory || import + 8 > optional + optionalSize)
    return true;
  const uint32_t importRva = reader.U32(import);
  if (importRva != 0) ReadImports(reader, sections, importRva, facts);
  return true;
}

const char* PeMachineName(uint16_t machine) {
  switch (machine) {
    case kPeMachineI386:
      return "32-bit (i686)";
    case kPeMachineAmd64:
      return "64-bit (x86_64)";
  }
  return nullptr;
}

}  // namespace core
