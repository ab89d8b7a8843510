/*
 * Checks a script image and returns its findings, errors and warnings, each tied to a header word
 * or a body offset. After the header is validated, each body byte is tagged as free, code,
 * module-table record or menu-table record, with `owner_` pointing at the first byte of its unit.
 * Programs are then followed from the header, menu items, operands and module arguments through a
 * LIFO work stack, and each reached instruction is claimed as it goes. Checks after the walk look
 * up that finished map to test strings, prefix variables and stores, and to find free bytes that
 * still decode as code. Findings are sorted with header ones first, capped, and then printed in
 * one of two forms.
 */
#include "qtz_check.h"

#include <stdarg.h>
#include <string.h>

#include <algorithm>

#include "qtz_instruction_text.h"
#include "script_format.h"

namespace qtzcheck {
namespace {

// What a body byte belongs to, once the tables are read and the programs followed.
enum Unit : uint8_t { kFree, kCode, kModuleTable, kMenuTable };

// Files the checker reads whole; the core itself refuses blocks of 2 GiB or more.
constexpr size_t kLargestImage = 0x7FFFFFFF;
// A damaged file can give a finding per byte: past this many the rest is counted only.
constexpr size_t kMostFindings = 200;

// Names an operand kind for out-of-range operand messages. Any kind not listed here is called
// "operand".
const char* KindName(qtz::OperandKind kind) {
  switch (kind) {
    case qtz::kOperandVar32:
      return "32-bit variable";
    case qtz::kOperandVar8:
      return "byte variable";
    case qtz::kOperandString:
      return "string";
    case qtz::kOperandModuleRecord:
      return "module record";
    case qtz::kOperandMenuRecord:
      return "menu record";
    case qtz::kOperandPrefix:
      return "prefix variable";
    case qtz::kOperandProgram:
      return "program";
    case qtz::kOperandDisplacement:
      return "jump target";
    default:
      return "operand";
  }
}

// Formats into a 512-byte buffer. `vsnprintf` truncates longer text, so a message over 511
// characters is cut short.
std::string Printf(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// A string that a table record names.
struct TableString {
  // Body offset of the string, already known to start inside the body and to be NUL-terminated.
  uint32_t target;
  // Body offset of the table record, where a later finding about this string is reported.
  uint32_t record;
  // Noun for messages, such as "module path" or "menu caption".
  const char* what;
};

// A place that names a program: a header word, a menu item or an instruction.
struct Entry {
  // Body offset where an instruction is expected to start.
  uint32_t target;
  // True when `origin` is a header word's file offset, so a finding about this entry goes to the
  // header.
  bool fromHeader;
  // Where the reference was made: a header file offset, a menu record or an instruction.
  uint32_t origin;
  // Noun that starts the message, for example "start program" or "jump target".
  const char* what;
};

// A reference an instruction makes to data.
struct Use {
  // Body offset of the first byte referenced.
  uint32_t target;
  // Number of bytes the reference covers, taken from `qtz::ReferenceWidth`.
  uint32_t width;
  uint32_t at;  // the instruction
};

// Each `Checker` does one check: `Run` fills its vectors, and they are never cleared.
class Checker {
 public:
  // Keeps only the pointer, so the caller's buffer must stay valid through `Run`.
  Checker(const uint8_t* file, size_t size) : file_(file), fileSize_(size) {}

  // The order matters. Tables are claimed before programs, so an instruction that overlaps a table
  // is caught by `FirstTaken`. String, prefix and store checks need every reached instruction
  // claimed first. Unreached code is looked for last, among the bytes that are still free.
  std::vector<Finding> Run() {
    if (!CheckHeader()) return Sorted();
    unit_.assign(size_, kFree);
    owner_.assign(size_, 0);
    ReadModuleTable();
    ReadMenuTable();
    FollowPrograms();
    CheckTableStrings();
    CheckPrefixes();
    CheckStores();
    FindUnreachedCode();
    return Sorted();
  }

 private:
  // ---- Findings.
  void Add(Severity severity, bool inHeader, uint32_t offset, std::string message) {
    // Past `kMostFindings` the finding is only counted. Whether any dropped one was an error is
    // kept, so the summary line in `Sorted` has the right severity.
    if (findings_.size() >= kMostFindings) {
      ++leftOut_;
      if (severity == Severity::kError) leftOutErrors_ = true;
      return;
    }
    // The same message at the same place is kept once. The scan is linear, but it is bounded by
    // the cap.
    for (const Finding& f : findings_)
      if (f.inHeader == inHeader && f.offset == offset && f.message == message) return;
    findings_.push_back({severity, inHeader, offset, std::move(message)});
  }
  void Error(uint32_t at, std::string message) {
    Add(Severity::kError, false, at, std::move(message));
  }
  void Warning(uint32_t at, std::string message) {
    Add(Severity::kWarning, false, at, std::move(message));
  }
  void HeaderError(uint32_t at, std::string message) {
    Add(Severity::kError, true, at, std::move(message));
  }
  // Stable sort: header findings come first, then findings by offset, and findings at an equal
  // offset keep the order they were found in.
  std::vector<Finding> Sorted() {
    std::stable_sort(findings_.begin(), findings_.end(), [](const Finding& a, const Finding& b) {
      if (a.inHeader != b.inHeader) return a.inHeader;
      return a.offset < b.offset;
    });
    // Instruction text is attached only at offsets where an instruction really starts: a reached
    // instruction, or the first instruction of an unreached piece. This keeps decoding from
    // starting mid-operand.
    for (Finding& f : findings_)
      if (!f.inHeader &&
          (ReachedStart(f.offset) || std::count(unreached_.begin(), unreached_.end(), f.offset)))
        f.instruction = qtz::InstructionText(body_, size_, f.offset);
    // Appended after the sort, so the summary is always last. Its offset `size_` is one past the
    // last body byte.
    if (leftOut_)
      findings_.push_back({leftOutErrors_ ? Severity::kError : Severity::kWarning, false, size_,
                           Printf("%u more findings left out", leftOut_)});
    return findings_;
  }

  // ---- Reading.
  uint32_t Word(uint32_t offset) const { return qtz::ReadU32(body_ + offset); }
  // True when `[offset, offset + width)` fits in the body, as `qtz::Inside` decides it.
  bool Inside(uint32_t offset, uint32_t width) const { return qtz::Inside(offset, width, size_); }
  // Strings may also name the folder string that the core appends right after the body.
  bool StringStartInside(uint32_t offset) const { return offset <= size_; }
  // Precondition: `offset <= size_`. At `size_` there is nothing to search, so it counts as
  // terminated. Otherwise a NUL must occur between `offset` and the body's end.
  bool Terminated(uint32_t offset) const {
    return offset == size_ || memchr(body_ + offset, 0, size_ - offset) != nullptr;
  }
  std::string Body() const { return Printf("the %u-byte body", size_); }

  // Returns false only when the body cannot be located: the file is shorter than the header, too
  // large, or its body offset lies past the file's end. A wrong signature or format version is
  // reported, but checking goes on.
  bool CheckHeader() {
    if (fileSize_ < qtz::kHeaderSize) {
      HeaderError(0, Printf("the file has %u bytes, fewer than the %u-byte header: not a script "
                            "image",
                            (unsigned)fileSize_, qtz::kHeaderSize));
      return false;
    }
    // This bound keeps `fileSize_` below 2^31, so the `uint32_t` cast for `size_` below is exact.
    if (fileSize_ > kLargestImage) {
      HeaderError(0, "the file is too large for the core to load");
      return false;
    }
    header_ = qtz::ParseHeader(file_);
    if (memcmp(header_.signature, qtz::kSignature, sizeof qtz::kSignature) != 0)
      HeaderError(qtz::kHeaderSignature,
                  "the signature is not \"KoltQTZ\": the core passes over this file");
    if (header_.formatVersion != qtz::kFormatVersion)
      HeaderError(qtz::kHeaderFormatVersion,
                  Printf("format version 0x%08X: the core loads only 0x%08X", header_.formatVersion,
                         qtz::kFormatVersion));
    // A body offset equal to the file size is accepted and gives an empty body (`size_` 0).
    if (header_.bodyOffset > fileSize_) {
      HeaderError(qtz::kHeaderBodyOffset,
                  Printf("body offset %u lies beyond the end of the %u-byte file: the load fails",
                         header_.bodyOffset, (unsigned)fileSize_));
      return false;
    }
    // Only a warning: the body then starts inside the header, and both are read from the same
    // bytes.
    if (header_.bodyOffset < qtz::kHeaderSize)
      Add(Severity::kWarning, true, qtz::kHeaderBodyOffset,
          Printf("body offset %u lies inside the header: header bytes are body bytes too",
                 header_.bodyOffset));
    body_ = file_ + header_.bodyOffset;
    size_ = (uint32_t)(fileSize_ - header_.bodyOffset);

    struct HeaderWord {
      uint32_t value;
      uint32_t fileOffset;
      const char* name;
      uint32_t width;
    };
    // Each word comes with the width its target must have: an instruction header for a program,
    // one record for a table, 4 bytes for the folder slot.
    const HeaderWord words[] = {
        {header_.startProgram, qtz::kHeaderStartProgram, "start program",
         qtz::kInstructionHeaderSize},
        {header_.stopProgram, qtz::kHeaderStopProgram, "stop program", qtz::kInstructionHeaderSize},
        {header_.moduleTable, qtz::kHeaderModuleTable, "module table", qtz::kModuleRecordSize},
        {header_.menuTable, qtz::kHeaderMenuTable, "menu table", qtz::kMenuRecordSize},
        {header_.folderSlot, qtz::kHeaderFolderSlot, "folder slot", 4},
    };
    for (const HeaderWord& word : words) {
      // A zero word means the part is absent.
      if (word.value == 0 || Inside(word.value, word.width)) continue;
      HeaderError(word.fileOffset, Printf("the %s 0x%04X (%u bytes) lies outside %s", word.name,
                                          word.value, word.width, Body().c_str()));
    }
    return true;
  }

  // ---- Units.
  void Claim(uint32_t offset, uint32_t width, Unit unit) {
    // Callers first check with `Inside` and `FirstTaken` that the range is in the body and free.
    // Each byte records its unit's start, which `Describe` uses.
    for (uint32_t i = 0; i < width; ++i) {
      unit_[offset + i] = unit;
      owner_[offset + i] = offset;
    }
  }
  // The first byte of [offset, offset + width) that something already owns; width if none.
  uint32_t FirstTaken(uint32_t offset, uint32_t width) const {
    // Returns an index relative to `offset`. For example, with `offset` 0x10, `width` 8 and byte
    // 0x13 already claimed, it returns 3.
    for (uint32_t i = 0; i < width; ++i)
      if (unit_[offset + i] != kFree) return i;
    return width;
  }
  // Expects a claimed byte. A code unit is named by the opcode at its first byte; any other unit
  // is named as a table record.
  std::string Describe(uint32_t offset) const {
    const uint32_t start = owner_[offset];
    if (unit_[offset] == kCode) {
      const qtz::OpcodeInfo* info = qtz::FindOpcode(qtz::ReadU16(body_ + start));
      return Printf("the %s at %04X", info ? info->name : "instruction", start);
    }
    return Printf("%s record at %04X",
                  unit_[offset] == kModuleTable ? "the module table's" : "the menu table's", start);
  }
  // Linear search of the non-terminating module records, in table order.
  bool IsModuleRecord(uint32_t offset) const {
    return std::find(moduleRecords_.begin(), moduleRecords_.end(), offset) != moduleRecords_.end();
  }
  // Holds only the menu records accepted so far. `ReadMenuTable` relies on this to require that a
  // parent come earlier.
  bool IsMenuRecord(uint32_t offset) const {
    return std::find(menuRecords_.begin(), menuRecords_.end(), offset) != menuRecords_.end();
  }

  // ---- Tables.
  // A string a table word names: inside, terminated, not in code or a table (checked later).
  void CheckTableString(uint32_t record, uint32_t value, const char* what) {
    // Accepted strings are checked again in `CheckTableStrings`, after the walk, because code
    // claimed later may cover them.
    if (!StringStartInside(value)) {
      Error(record, Printf("the %s 0x%04X is not a string: it lies outside %s", what, value,
                           Body().c_str()));
    } else if (!Terminated(value)) {
      Error(record, Printf("the %s at %04X is not a string: no NUL before the end of the body",
                           what, value));
    } else {
      tableStrings_.push_back({value, record, what});
    }
  }

  // Walks consecutive records from the header's offset up to the first path of 0, and claims every
  // record, the terminator included. Reaching the body's end or an already claimed byte first
  // means the table is unterminated.
  void ReadModuleTable() {
    if (header_.moduleTable == 0 || !Inside(header_.moduleTable, qtz::kModuleRecordSize)) return;
    for (uint32_t at = header_.moduleTable;; at += qtz::kModuleRecordSize) {
      if (!Inside(at, qtz::kModuleRecordSize) ||
          FirstTaken(at, qtz::kModuleRecordSize) != qtz::kModuleRecordSize) {
        Error(at, "the module table has no record with path 0 to end it");
        return;
      }
      Claim(at, qtz::kModuleRecordSize, kModuleTable);
      const uint32_t path = Word(at + qtz::kModuleRecordPath);
      // The terminating record is claimed but not listed, so an operand naming it is not treated
      // as a module record.
      if (path == 0) return;
      moduleRecords_.push_back(at);
      CheckTableString(at, path, "module path");
      // A nonzero descriptor word is an error.
      if (Word(at + qtz::kModuleRecordDescriptor) != 0)
        Error(at, Printf("the descriptor word holds 0x%08X: the core would take it for a loaded "
                         "module's descriptor (write 0)",
                         Word(at + qtz::kModuleRecordDescriptor)));
    }
  }

  // Read after the module table, so menu records that run into module records are reported here as
  // unterminated.
  void ReadMenuTable() {
    if (header_.menuTable == 0 || !Inside(header_.menuTable, qtz::kMenuRecordSize)) return;
    for (uint32_t at = header_.menuTable;; at += qtz::kMenuRecordSize) {
      if (!Inside(at, qtz::kMenuRecordSize) ||
          FirstTaken(at, qtz::kMenuRecordSize) != qtz::kMenuRecordSize) {
        Error(at, "the menu table has no record with caption 0 to end it");
        return;
      }
      Claim(at, qtz::kMenuRecordSize, kMenuTable);
      const uint32_t caption = Word(at + qtz::kMenuCaption);
      if (caption == 0) return;
      CheckTableString(at, caption, "menu caption");
      const uint32_t parent = Word(at + qtz::kMenuParent);
      // A record is appended only after its parent check. A parent that names this record, or a
      // later one, therefore fails.
      if (parent == 0)
        Error(at, "parent 0: the core refuses the item and the image does not start");
      else if (qtz::MenuParentIsRecord(parent) && !IsMenuRecord(parent))
        Error(at, Printf("parent 0x%04X is not an earlier record of the menu table: the image "
                         "does not start",
                         parent));
      menuRecords_.push_back(at);
      const uint32_t target = Word(at + qtz::kMenuTarget);
      // A target of 0 means the item runs no program.
      if (target != 0) work_.push_back({target, false, at, "menu item's program"});
    }
  }

  // ---- Programs.
  void FollowPrograms() {
    // Header programs go last on the stack, so they are followed first.
    if (header_.stopProgram)
      work_.push_back({header_.stopProgram, true, qtz::kHeaderStopProgram, "stop program"});
    // The start program is pushed last, so it is followed before the stop program.
    if (header_.startProgram)
      work_.push_back({header_.startProgram, true, qtz::kHeaderStartProgram, "start program"});
    // Followed code can add new `MOD_CALL` arguments to `handed_`, so the stack and the arguments
    // are worked through in turns until neither adds work.
    for (;;) {
      while (!work_.empty()) {
        const Entry entry = work_.back();
        work_.pop_back();
        Follow(entry);
      }
      // A MOD_CALL argument that reads as an instruction is a program handed to the module to
      // run or start: an entry point too. Arguments that are data do not decode as one.
      for (auto& [target, at] : handed_) {
        // Requires a free, well-formed instruction, so an argument that holds data is not followed
        // as code.
        if (target < size_ && unit_[target] == kFree && WellFormed(target))
          work_.push_back({target, false, at, "program handed to a module"});
        // `UINT32_MAX` is above any `size_` (below 2^31), so the test above rejects this entry on
        // every later pass.
        target = UINT32_MAX;  // each is tried once
      }
      if (work_.empty()) return;
    }
  }

  // Prefixes the entry's noun and sends the finding to the header or to the referring place.
  void EntryError(const Entry& entry, const std::string& text) {
    const std::string message = std::string(entry.what) + " " + text;
    if (entry.fromHeader)
      HeaderError(entry.origin, message);
    else
      Error(entry.origin, message);
  }

  // Validates an entry, claims its instruction's bytes as code, and queues its successors and its
  // program operands.
  void Follow(const Entry& entry) {
    const uint32_t at = entry.target;
    if (!Inside(at, qtz::kInstructionHeaderSize)) {
      // Header words outside the body have their own finding already.
      if (!entry.fromHeader)
        EntryError(entry, Printf("0x%04X (%u bytes) lies outside %s", at,
                                 qtz::kInstructionHeaderSize, Body().c_str()));
      return;
    }
    // A code unit that starts here was followed already. Any other claimed byte means the target
    // lies mid-instruction or in a table.
    if (unit_[at] != kFree) {
      if (unit_[at] == kCode && owner_[at] == at) return;  // followed already
      EntryError(entry, Printf("%04X is not the start of an instruction: it lies in %s", at,
                               Describe(at).c_str()));
      return;
    }
    const uint16_t opcode = qtz::ReadU16(body_ + at);
    const uint16_t length = qtz::ReadU16(body_ + at + 2);
    const qtz::OpcodeInfo* info = qtz::FindOpcode(opcode);
    // An unknown opcode claims only the instruction header.
    const uint32_t extent = info ? info->extent : qtz::kInstructionHeaderSize;
    const char* name = info ? info->name : "instruction";
    if (!Inside(at, extent)) {
      Error(at, Printf("%s needs %u bytes here, but %s ends %u bytes on: the instruction lies "
                       "outside",
                       name, extent, Body().c_str(), size_ - at));
      return;
    }
    // No part of the instruction may overlap a byte that is already claimed.
    const uint32_t taken = FirstTaken(at, extent);
    if (taken != extent) {
      Error(at, Printf("%s (%u bytes) overlaps %s", name, extent, Describe(at + taken).c_str()));
      return;
    }
    // A target that lands on a reserved opcode inside a well-formed instruction was meant for
    // that instruction.
    if (!info) {
      // Looks back up to `kLongestInstruction - 1` bytes for a well-formed instruction whose
      // extent covers `at`. For example, a 12-byte instruction at 0x40 covers 0x44, because `back`
      // 4 is less than 12. The finding then names that instruction instead of the reserved opcode.
      for (uint32_t back = 1; back < qtz::kLongestInstruction && back <= at; ++back) {
        const uint32_t start = at - back;
        const qtz::OpcodeInfo* covering = qtz::FindOpcode(qtz::ReadU16(body_ + start));
        if (!covering || covering->extent <= back || !WellFormed(start, false)) continue;
        EntryError(entry, Printf("%04X is not the start of an instruction: it lies in the %s "
                                 "at %04X",
                                 at, covering->name, start));
        return;
      }
    }
    Claim(at, extent, kCode);
    if (!info) {
      Warning(at, Printf("reserved opcode 0x%04X: the core passes over it by its length", opcode));
    }
    // Instructions marked `ends` have no successor. For every other instruction the length word is
    // the step to the next one.
    if (!info || !info->ends) {
      const bool wait = opcode == qtz::kOpWait;
      // A length of 0 queues no successor.
      if (length == 0)
        Error(at, Printf("%s has length 0: the core stops the program here", name));
      else if (length < extent && !wait)
        Warning(at, Printf("%s has length %u, shorter than its %u bytes of operands", name, length,
                           extent));
      // `WAIT` resumes in two places: `length` bytes on for an immediate run and `kWaitResumeStep`
      // for a scheduled run. When the two differ, both are followed.
      if (wait && length != qtz::kWaitResumeStep)
        Warning(at, Printf("WAIT has length %u: a scheduled run goes on %u bytes further, an "
                           "immediate run %u",
                           length, qtz::kWaitResumeStep, length));
      if (length != 0) Next(at, at + length, name);
      if (wait && length != qtz::kWaitResumeStep) Next(at, at + qtz::kWaitResumeStep, name);
    }
    if (info) Operands(at, *info);
  }

  // Queues the successor, which needs room for an instruction header. `Follow` then checks it
  // fully.
  void Next(uint32_t at, uint32_t next, const char* name) {
    if (!Inside(next, qtz::kInstructionHeaderSize)) {
      Error(at, Printf("%s continues at 0x%04X, outside %s: the program runs off its end", name,
                       next, Body().c_str()));
      return;
    }
    work_.push_back({next, false, at, "the next instruction"});
  }

  // Each reference operand is an offset from the instruction's start, added with `uint32_t`
  // wraparound, so it can point backward. For example, `at` 0x100 with word 0xFFFFFFF0 gives
  // target 0xF0. A zero word is skipped when its bit in `optionalMask` is set.
  void Operands(uint32_t at, const qtz::OpcodeInfo& info) {
    const int count = qtz::OperandCount(info);
    for (int i = 0; i < count; ++i) {
      const qtz::OperandKind kind = info.operands[i];
      const uint32_t word = Word(at + qtz::kOperandOffset[i]);
      if (!qtz::IsReference(kind) || (word == 0 && (info.optionalMask >> i & 1))) continue;
      const uint32_t target = at + word;
      const uint32_t width = qtz::ReferenceWidth(kind);
      // Program and jump targets are only queued here; `Follow` validates them.
      if (kind == qtz::kOperandDisplacement || kind == qtz::kOperandProgram) {
        work_.push_back({target, false, at,
                         kind == qtz::kOperandDisplacement ? "jump target"
                         : info.opcode == qtz::kOpCall     ? "CALL target"
                         : info.opcode == qtz::kOpStart    ? "START target"
                                                           : "MENU_SET program"});
        continue;
      }
      // A string needs only a valid start and a NUL, so its width is not checked.
      if (kind == qtz::kOperandString) {
        if (!StringStartInside(target))
          Error(at, Printf("%s: operand %d, a string, at 0x%04X lies outside %s", info.name, i + 1,
                           target, Body().c_str()));
        else if (!Terminated(target))
          Error(at, Printf("%s: operand %d, the string at %04X, has no NUL before the end of "
                           "the body",
                           info.name, i + 1, target));
        continue;
      }
      if (!Inside(target, width)) {
        Error(at, Printf("%s: operand %d, a %s (%u bytes), at 0x%04X lies outside %s", info.name,
                         i + 1, KindName(kind), width, target, Body().c_str()));
        continue;
      }
      // Prefixes, `MOD_CALL` byte arguments and written operands are recorded here for the checks
      // after the walk.
      if (kind == qtz::kOperandPrefix) prefixes_.push_back({target, width, at});
      if (info.opcode == qtz::kOpModCall && kind == qtz::kOperandVar8)
        handed_.push_back({target, at});
      if (info.writtenMask >> i & 1) stores_.push_back({target, width, at});
      // Only `MOD_CALL` makes a wrong module record an error; other opcodes get a warning.
      if (kind == qtz::kOperandModuleRecord && !IsModuleRecord(target)) {
        if (info.opcode == qtz::kOpModCall)
          Error(at, Printf("MOD_CALL: %04X is not a record of the module table: its path never "
                           "becomes an address and the core stops the program",
                           target));
        else
          Warning(at, Printf("%s: %04X is not a record of the module table", info.name, target));
      }
      if (kind == qtz::kOperandMenuRecord && !IsMenuRecord(target))
        Warning(at, Printf("MENU_SET: %04X is not a record of the menu table: it changes no item",
                           target));
    }
    // The bounds are the words at offsets 12 and 16, read as signed. A low bound above the high
    // bound is reported as never jumping for `JUMP_IN` and always jumping for `JUMP_OUT`.
    if (info.opcode == qtz::kOpJumpIn || info.opcode == qtz::kOpJumpOut) {
      const int32_t low = (int32_t)Word(at + 12), high = (int32_t)Word(at + 16);
      if (low > high)
        Warning(at, Printf("%s: low bound %d above high bound %d: it %s jumps", info.name, low,
                           high, info.opcode == qtz::kOpJumpIn ? "never" : "always"));
    }
  }

  // ---- After the walk: what the programs use must be what they take it for.
  void CheckTableStrings() {
    // `target < size_` leaves out a string at `size_`, since no unit covers that position.
    for (const TableString& use : tableStrings_) {
      if (use.target < size_ && unit_[use.target] != kFree)
        Error(use.record, Printf("the %s at %04X is not a string: it lies in %s", use.what,
                                 use.target, Describe(use.target).c_str()));
    }
  }

  // True when any store overlaps the 4-byte word at `offset`. For example, a 1-byte store at 0x20
  // overlaps the word at 0x1E, because 0x20 < 0x22 and 0x1E < 0x21.
  bool Stored(uint32_t offset) const {
    for (const Use& store : stores_)
      if (store.target < offset + 4 && offset < store.target + store.width) return true;
    return false;
  }

  // A prefix must lie wholly in free bytes. Its word must be 0 unless it is the folder slot or
  // some instruction writes to it.
  void CheckPrefixes() {
    for (const Use& use : prefixes_) {
      const uint32_t taken = FirstTaken(use.target, use.width);
      if (taken != use.width) {
        Error(use.at, Printf("the prefix operand %04X is not a variable: it lies in %s", use.target,
                             Describe(use.target + taken).c_str()));
        continue;
      }
      const bool folderSlot = header_.folderSlot != 0 && use.target == header_.folderSlot;
      const uint32_t value = Word(use.target);
      if (!folderSlot && value != 0 && !Stored(use.target))
        Error(use.at, Printf("the prefix variable at %04X holds 0x%08X, which is no string's "
                             "address: only the folder slot receives one (0 drops the \"$\")",
                             use.target, value));
    }
  }

  // Looks at the first claimed byte of each written range. For a module record, only a store
  // before `kModuleRecordState` (the descriptor or path) is reported; the words from there on may
  // be written.
  void CheckStores() {
    for (const Use& store : stores_) {
      const uint32_t taken = FirstTaken(store.target, store.width);
      if (taken == store.width) continue;
      const uint32_t offset = store.target + taken;
      // `FindOpcode` cannot fail here: stores are recorded only from `Operands`, which has a known
      // opcode.
      const char* name = qtz::FindOpcode(qtz::ReadU16(body_ + store.at))->name;
      if (unit_[offset] == kCode) {
        Warning(store.at, Printf("%s stores into the bytes of %s: the program changes itself", name,
                                 Describe(offset).c_str()));
      } else if (unit_[offset] == kModuleTable) {
        const uint32_t word = offset - owner_[offset];
        if (word < qtz::kModuleRecordState)
          Warning(store.at, Printf("%s stores into the descriptor or path of %s", name,
                                   Describe(offset).c_str()));
      } else {
        Warning(store.at, Printf("%s stores into %s", name, Describe(offset).c_str()));
      }
    }
  }

  // ---- Code that nothing reaches: free bytes that decode as a chain of well-formed
  // instructions ending in END, RETURN or JUMP, or running into reached code.
  bool WellFormed(uint32_t at, bool free = true) const {
    // Stricter than `Follow`. It needs a known opcode, the whole extent inside the body (and free
    // when `free` is set), a length equal to the extent, and every non-optional reference operand
    // landing inside.
    if (!Inside(at, qtz::kInstructionHeaderSize)) return false;
    const qtz::OpcodeInfo* info = qtz::FindOpcode(qtz::ReadU16(body_ + at));
    if (!info || !Inside(at, info->extent) ||
        (free && FirstTaken(at, info->extent) != info->extent))
      return false;
    const uint16_t length = qtz::ReadU16(body_ + at + 2);
    if (length != info->extent) return false;
    const int count = qtz::OperandCount(*info);
    for (int i = 0; i < count; ++i) {
      const qtz::OperandKind kind = info->operands[i];
      const uint32_t word = Word(at + qtz::kOperandOffset[i]);
      if (!qtz::IsReference(kind) || (word == 0 && (info->optionalMask >> i & 1))) continue;
      const uint32_t target = at + word;
      if (kind == qtz::kOperandString ? !StringStartInside(target)
                                      : !Inside(target, qtz::ReferenceWidth(kind)))
        return false;
    }
    return true;
  }
  // Also guards against `unit_` being shorter than `size_`.
  bool ReachedStart(uint32_t at) const {
    return at < size_ && at < unit_.size() && unit_[at] == kCode && owner_[at] == at;
  }

  // Backward pass: a free, well-formed instruction at `o` qualifies if it ends, or if its
  // successor starts reached code or itself qualifies. Successors lie after `o`, so they are
  // computed first. Forward pass: one warning per chain. For example, free instructions at 0x80
  // (extent 8) and 0x88 (END) give a single warning, "2 instructions, to 0088", and the scan
  // resumes past 0x88.
  void FindUnreachedCode() {
    // codeLike[o]: a chain from o qualifies; filled from the end, each link points forward.
    std::vector<uint8_t> codeLike(size_, 0);
    for (uint32_t o = size_; o-- > 0;) {
      if (unit_[o] != kFree || !WellFormed(o)) continue;
      const qtz::OpcodeInfo* info = qtz::FindOpcode(qtz::ReadU16(body_ + o));
      const uint32_t next = o + info->extent;
      codeLike[o] = info->ends || ReachedStart(next) || (next < size_ && codeLike[next]);
    }
    for (uint32_t o = 0; o < size_;) {
      if (!codeLike[o]) {
        ++o;
        continue;
      }
      uint32_t count = 0, last = o;
      // The walk stops at an ending instruction or at a successor that does not qualify, such as
      // reached code.
      for (uint32_t at = o; at < size_ && codeLike[at];) {
        const qtz::OpcodeInfo* info = qtz::FindOpcode(qtz::ReadU16(body_ + at));
        ++count;
        last = at;
        if (info->ends) break;
        at += info->extent;
      }
      Warning(o, Printf("code that nothing reaches: %u instruction%s, to %04X", count,
                        count == 1 ? "" : "s", last));
      unreached_.push_back(o);
      // Resumes past the last instruction, so offsets inside a reported piece never start another
      // piece.
      o = last + qtz::FindOpcode(qtz::ReadU16(body_ + last))->extent;
    }
  }

  // The caller's whole file: header first, then the body.
  const uint8_t* file_;
  size_t fileSize_;
  qtz::FileHeader header_{};
  // Points into `file_` at the body offset; it may lie inside the header.
  const uint8_t* body_ = nullptr;
  uint32_t size_ = 0;
  // One entry per body byte, indexed by body offset.
  std::vector<Unit> unit_;
  // For each claimed byte, the body offset of its unit's first byte.
  std::vector<uint32_t> owner_;
  std::vector<uint32_t> moduleRecords_, menuRecords_;
  // LIFO stack: the entry pushed last is followed first.
  std::vector<Entry> work_;
  std::vector<TableString> tableStrings_;
  // `stores_` holds operands whose bit in `writtenMask` is set.
  std::vector<Use> prefixes_, stores_;
  std::vector<std::pair<uint32_t, uint32_t>> handed_;  // MOD_CALL argument, the instruction
  std::vector<uint32_t> unreached_;  // the first instruction of each piece nothing reaches
  std::vector<Finding> findings_;
  unsigned leftOut_ = 0;
  bool leftOutErrors_ = false;
};

}  // namespace

// Creates a `Checker` and runs it once on the caller's buffer.
std::vector<Finding> CheckImage(const uint8_t* file, size_t size) {
  return Checker(file, size).Run();
}

// A header finding shows `header+` with a two-digit hex offset; a body finding shows four hex
// digits.
std::string FormatFinding(const std::string& file, const Finding& finding) {
  const char* severity = finding.severity == Severity::kError ? "error" : "warning";
  if (finding.inHeader)
    return Printf("%s: header+%02X: %s: ", file.c_str(), finding.offset, severity) +
           finding.message;
  return Printf("%s: %04X: %s: ", file.c_str(), finding.offset, severity) + finding.message;
}

// Returns true when no finding is an error; warnings do not change it. The summary finding counts
// as an error when any dropped finding was one.
bool ReportFindings(const std::string& file, const std::vector<Finding>& findings, FILE* out,
                    const SourceLine& sourceLine) {
  bool clean = true;
  for (const Finding& finding : findings) {
    // An empty callback, or a line of 0 or less, falls back to the offset-only form.
    const int line = sourceLine ? sourceLine(finding) : 0;
    if (line > 0) {
      fprintf(out, "%s:%d: %s: %s\n", file.c_str(), line,
              finding.severity == Severity::kError ? "error" : "warning", finding.message.c_str());
      fprintf(out, "    %s\n",
              (finding.inHeader
                   ? Printf("header+%02X", finding.offset)
                   : Printf("%04X", finding.offset) + (finding.instruction.empty() ? "" : "  ") +
                         finding.instruction)
                  .c_str());
    } else {
      fprintf(out, "%s\n", FormatFinding(file, finding).c_str());
      if (!finding.instruction.empty())
        fprintf(out, "    %04X  %s\n", finding.offset, finding.instruction.c_str());
    }
    if (finding.severity == Severity::kError) clean = false;
  }
  return clean;
}

}  // namespace qtzcheck
