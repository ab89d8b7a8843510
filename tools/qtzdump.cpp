// qtzdump: prints a .QTZ script image as the text form that qtzasm assembles, and flags every
// reference that leaves the image's block.
//
//   qtzdump IMAGE.QTZ
//
// Programs are found from the header's start and stop programs, the menu table's targets and
// every jump, CALL and START target; all other bytes are printed as data. Assembling the
// output gives the same file again. Lines marked "; !" point outside the block; their count
// goes to stderr.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "loaded_script.h"
#include "qts_line_map.h"
#include "qtz_instruction_text.h"
#include "script_format.h"

namespace {

// Each body byte gets one kind; kData marks bytes that no table record or instruction has claimed.
enum UnitKind : uint8_t { kData, kInstruction, kModuleRecord, kMenuRecord };

// The comparator passed to HeaderValid for the signature, answering as strcmp does, zero when
// equal.
int32_t ExactCompare(const char* a, const char* b) { return strcmp(a, b); }

class Dumper {
 public:
  explicit Dumper(std::string file) : file_(std::move(file)) {}

  // Tables are claimed before programs, so an instruction can never take a record's bytes. All
  // analysis runs before any printing, because labels are collected from both the header and the
  // body.
  int Run() {
    if (file_.size() < qtz::kHeaderSize) {
      fprintf(stderr, "qtzdump: shorter than the %u-byte header\n", qtz::kHeaderSize);
      return 1;
    }
    header_ = qtz::ParseHeader((const uint8_t*)file_.data());
    const uint32_t bodyOffset = header_.bodyOffset;
    const uint32_t fileSize = (uint32_t)file_.size();
    // A body offset past the file's end is clamped to the end, which leaves an empty body: a
    // 0x100-byte file with bodyOffset 0x200 gives bodyStart 0x100 and size_ 0.
    const uint32_t bodyStart = bodyOffset > fileSize ? fileSize : bodyOffset;
    body_ = (const uint8_t*)file_.data() + bodyStart;
    size_ = fileSize - bodyStart;
    // unitStart_ holds, for each body byte, the offset where its unit begins, or -1 when
    // unclaimed. int64_t holds every uint32_t offset as well as -1.
    unitStart_.assign(size_, -1);
    unitKind_.assign(size_, kData);

    FindTables();
    FindPrograms();
    PrintHeader(bodyStart);
    PrintBody();
    if (flagged_) fprintf(stderr, "qtzdump: %u references leave the block\n", flagged_);
    return 0;
  }

 private:
  // ---- Analysis.
  bool Free(uint32_t offset, uint32_t width) const {
    // Answers false when the span leaves the body or any of its bytes already belongs to a unit.
    // The first claimer of a byte therefore keeps it, and units never overlap.
    if (!qtz::Inside(offset, width, size_)) return false;
    for (uint32_t i = 0; i < width; ++i)
      if (unitStart_[offset + i] >= 0) return false;
    return true;
  }
  // Does no bounds check of its own; every caller checks the span with Free first.
  void Claim(uint32_t offset, uint32_t width, UnitKind kind) {
    for (uint32_t i = 0; i < width; ++i) {
      unitStart_[offset + i] = offset;
      unitKind_[offset + i] = kind;
    }
  }
  // Reads without a bounds check of its own.
  uint32_t Word(uint32_t offset) const { return qtz::ReadU32(body_ + offset); }

  // Records up to and including the terminating one.
  void FindTable(uint32_t table, uint32_t recordSize, uint32_t endWord, UnitKind kind) {
    // A table word of 0 means there is no table. Records are claimed one after another until one
    // whose endWord is zero, which is itself included. Claiming also stops at the first record
    // that does not fit or overlaps a claimed byte.
    if (table == 0) return;
    for (uint32_t at = table; Free(at, recordSize); at += recordSize) {
      Claim(at, recordSize, kind);
      if (Word(at + endWord) == 0) return;
    }
  }
  void FindTables() {
    // The module table is claimed first, so any bytes it shares with the menu table stay module
    // records.
    FindTable(header_.moduleTable, qtz::kModuleRecordSize, qtz::kModuleRecordPath, kModuleRecord);
    FindTable(header_.menuTable, qtz::kMenuRecordSize, qtz::kMenuCaption, kMenuRecord);
  }

  // Depth-first worklist seeded with the header's start and stop programs and each menu record's
  // nonzero target. A popped offset becomes an instruction only when both its header and its
  // extent are free. Already claimed offsets are dropped, which ends loops and stops jumps back
  // into code already followed.
  void FindPrograms() {
    std::vector<uint32_t> work = {header_.startProgram, header_.stopProgram};
    // unitStart_[at] == at picks each menu record once, at its first byte.
    for (uint32_t at = 0; at < size_; ++at)
      if (unitKind_[at] == kMenuRecord && unitStart_[at] == (int64_t)at &&
          Word(at + qtz::kMenuTarget) != 0)
        work.push_back(Word(at + qtz::kMenuTarget));
    while (!work.empty()) {
      const uint32_t at = work.back();
      work.pop_back();
      if (at == 0 || !Free(at, qtz::kInstructionHeaderSize)) continue;
      const uint16_t opcode = qtz::ReadU16(body_ + at);
      const uint16_t length = qtz::ReadU16(body_ + at + 2);
      const qtz::OpcodeInfo* info = qtz::FindOpcode(opcode);
      // An unknown opcode claims only the instruction header, since its operand layout is not
      // known.
      const uint32_t extent = info ? info->extent : qtz::kInstructionHeaderSize;
      if (!Free(at, extent)) continue;
      Claim(at, extent, kInstruction);
      // Instructions that do not end a program continue at at + length; a zero length is not
      // followed. WAIT also continues at the fixed kWaitResumeStep.
      if (!info || !info->ends) {
        if (length) work.push_back(at + length);
        if (opcode == qtz::kOpWait) work.push_back(at + qtz::kWaitResumeStep);
      }
      if (!info) continue;
      for (int i = 0; i < qtz::OperandCount(*info); ++i) {
        const qtz::OperandKind kind = info->operands[i];
        // Displacement and program operands are relative to the instruction: word 0x30 at 0x100
        // queues 0x130.
        if (kind != qtz::kOperandDisplacement && kind != qtz::kOperandProgram) continue;
        work.push_back(at + Word(at + qtz::kOperandOffset[i]));
      }
    }
  }

  // ---- Names of places.
  std::string Hex(uint32_t value, int digits = 4) const {
    char text[16];
    snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
  }
  // A body offset as a label expression; offsets inside a unit name the unit's start.
  std::string Place(uint32_t offset) {
    // An offset inside a unit but not at its start is written as the unit's label plus a decimal
    // distance: 0x106 inside an instruction at 0x100 reads "L_0100+6". Each label named here is
    // printed later.
    if (offset < size_ && unitStart_[offset] >= 0 && unitStart_[offset] != (int64_t)offset) {
      const uint32_t start = (uint32_t)unitStart_[offset];
      labels_.insert(start);
      return "L_" + Hex(start) + "+" + std::to_string(offset - start);
    }
    labels_.insert(offset);
    return "L_" + Hex(offset);
  }
  // A body offset held by a header or table word: a label when inside the body.
  std::string BodyWord(uint32_t value, uint32_t width, bool zeroIsNone) {
    if (zeroIsNone && value == 0) return "0";
    // A value equal to size_ names the body's end, whose label is printed after the last line.
    if (value <= size_ && (qtz::Inside(value, width, size_) || value == size_)) return Place(value);
    // Any other value prints as its raw word and is flagged; the flag marks the next line written.
    return Flag("0x" + Hex(value, 8));
  }
  // Counts the reference for the stderr total and sets pendingFlag_, which Emit or HeaderWord
  // consume to mark the line they write.
  std::string Flag(const std::string& text) {
    ++flagged_;
    pendingFlag_ = true;
    return text;
  }

  // ---- Printing. Lines are collected first: labels are only known once all are named.
  struct Line {
    uint32_t offset;
    std::string text;
  };

  // pendingFlag_ is set by any Flag call made while the text was built, and is cleared here so
  // that only this line is marked.
  void Emit(uint32_t offset, const std::string& text) {
    lines_.push_back({offset, text + (pendingFlag_ ? "  ; ! leaves the block" : "")});
    pendingFlag_ = false;
  }

  // Prints the signature and version only when they differ from the loadable ones. Reserved and
  // flags are printed only when nonzero. Bytes between the header and the body are written as .gap
  // lines of 16.
  void PrintHeader(uint32_t bodyStart) {
    printf("; script image, %u body bytes\n", size_);
    // The core's own header check, with an exact signature comparison.
    if (!qtz::HeaderValid((const uint8_t*)file_.data(), ExactCompare))
      printf("; ! the core does not load this image\n");
    if (memcmp(header_.signature, qtz::kSignature, sizeof qtz::kSignature) != 0) {
      std::string text;
      for (char c : header_.signature) text += Escape((uint8_t)c);
      printf(".signature \"%s\"  ; not the script signature\n", text.c_str());
    }
    if (header_.formatVersion != qtz::kFormatVersion)
      printf(".version 0x%08X  ; not the loadable version\n", header_.formatVersion);
    if (header_.reserved) printf(".reserved 0x%08X\n", header_.reserved);
    // Shown when the body offset was clamped past the file's end, or when it lies inside the
    // header.
    if (header_.bodyOffset != bodyStart || bodyStart < qtz::kHeaderSize)
      printf(".bodyoffset %u  ; %s\n", header_.bodyOffset,
             bodyStart < qtz::kHeaderSize ? "overlaps the header" : "beyond the end");
    if (bodyStart > qtz::kHeaderSize) {
      for (uint32_t at = qtz::kHeaderSize; at < bodyStart; at += 16) {
        printf(".gap");
        for (uint32_t i = at; i < bodyStart && i < at + 16; ++i) printf(" %02X", (uint8_t)file_[i]);
        printf("\n");
      }
    }
    if (header_.flags) printf(".flags 0x%X\n", header_.flags);
  }

  // A zero word gives an empty string, which is skipped when printing. Its flag is consumed here
  // because these lines do not pass through Emit.
  std::string HeaderWord(const char* name, uint32_t value, uint32_t width) {
    if (value == 0) return "";
    return std::string(name) + " " + BodyWord(value, width, true) +
           (pendingFlag_ ? (pendingFlag_ = false, "  ; ! leaves the block") : "");
  }

  // The six named characters get their backslash escapes. Other control and non-ASCII bytes become
  // \xHH, for example 0xE9 becomes "\xE9".
  static std::string Escape(uint8_t c) {
    switch (c) {
      case '\n':
        return "\\n";
      case '\r':
        return "\\r";
      case '\t':
        return "\\t";
      case '\0':
        return "\\0";
      case '\\':
        return "\\\\";
      case '"':
        return "\\\"";
    }
    if (c < 0x20 || c >= 0x7F)
      return "\\x" + std::string(1, "0123456789ABCDEF"[c >> 4]) +
             std::string(1, "0123456789ABCDEF"[c & 15]);
    return std::string(1, (char)c);
  }

  // Targets inside the body become labels through Place; targets outside print the stored word in
  // hex and are flagged.
  std::string Instruction(uint32_t at) {
    return qtz::InstructionText(body_, size_, at,
                                [this](uint32_t target, uint32_t word, bool inside) {
                                  return inside ? Place(target) : Flag("0x" + Hex(word, 8));
                                });
  }

  // A module record prints its descriptor, path and state. A menu record prints its caption,
  // parent, target, flags in hex and item id. The parent prints as a plain number unless
  // MenuParentIsRecord says it names a record.
  std::string Record(uint32_t at, UnitKind kind) {
    if (kind == kModuleRecord) {
      return ".module " + std::to_string(Word(at + qtz::kModuleRecordDescriptor)) + ", " +
             BodyWord(Word(at + qtz::kModuleRecordPath), 1, true) + ", " +
             std::to_string(Word(at + qtz::kModuleRecordState));
    }
    const uint32_t parent = Word(at + qtz::kMenuParent);
    return ".menu " + BodyWord(Word(at + qtz::kMenuCaption), 1, true) + ", " +
           (!qtz::MenuParentIsRecord(parent) ? std::to_string(parent)
                                             : BodyWord(parent, qtz::kMenuRecordSize, false)) +
           ", " + BodyWord(Word(at + qtz::kMenuTarget), qtz::kInstructionHeaderSize, true) +
           ", 0x" + Hex(qtz::ReadU16(body_ + at + qtz::kMenuFlags)) + ", " +
           std::to_string(qtz::ReadU16(body_ + at + qtz::kMenuItemId));
  }

  // Printable bytes ending in a single NUL, at least two bytes in all, print as .string: 41 42 00
  // becomes .string "AB". Exactly four bytes print as a decimal .word, and anything else as .bytes
  // lines of 16.
  void Data(uint32_t from, uint32_t to) {
    const uint8_t* bytes = body_ + from;
    const uint32_t count = to - from;
    bool text = count >= 2 && bytes[count - 1] == 0;
    for (uint32_t i = 0; text && i + 1 < count; ++i) text = bytes[i] >= 0x20 && bytes[i] < 0x7F;
    if (text) {
      std::string s;
      for (uint32_t i = 0; i + 1 < count; ++i) s += Escape(bytes[i]);
      Emit(from, ".string \"" + s + "\"");
      return;
    }
    if (count == 4) {
      Emit(from, ".word " + std::to_string(qtz::ReadU32(bytes)));
      return;
    }
    for (uint32_t at = 0; at < count; at += 16) {
      std::string line = ".bytes";
      for (uint32_t i = at; i < count && i < at + 16; ++i)
        line.append(" ").append(Hex(bytes[i], 2));
      Emit(from + at, line);
    }
  }

  // Works in two passes. The first emits each unit, which names every label its references need.
  // The second rebuilds the lines in offset order, splitting unclaimed spans at labels so that
  // every label starts a line. Only then is anything printed.
  void PrintBody() {
    // Header words are rendered here, before the body, so that the labels they name exist when
    // data is split.
    std::vector<std::string> headerLines = {
        HeaderWord(".start", header_.startProgram, qtz::kInstructionHeaderSize),
        HeaderWord(".stop", header_.stopProgram, qtz::kInstructionHeaderSize),
        HeaderWord(".modules", header_.moduleTable, qtz::kModuleRecordSize),
        HeaderWord(".menus", header_.menuTable, qtz::kMenuRecordSize),
        HeaderWord(".folder", header_.folderSlot, 4)};
    // Units first, so that every label they name is known before data is split at labels.
    for (uint32_t at = 0; at < size_;) {
      if (unitStart_[at] < 0) {
        ++at;
        continue;
      }
      const UnitKind kind = unitKind_[at];
      Emit(at, kind == kInstruction ? Instruction(at) : Record(at, kind));
      while (at < size_ && unitStart_[at] == unitStart_[lines_.back().offset]) ++at;
    }
    std::vector<Line> units;
    units.swap(lines_);
    size_t next = 0;
    for (uint32_t at = 0; at < size_;) {
      if (unitStart_[at] >= 0) {
        // Units were emitted in offset order, so units[next] is the unit that begins at at.
        lines_.push_back(units[next++]);
        const int64_t start = unitStart_[at];
        while (at < size_ && unitStart_[at] == start) ++at;
        continue;
      }
      uint32_t end = at + 1;
      while (end < size_ && unitStart_[end] < 0 && !labels_.count(end)) ++end;
      Data(at, end);
      at = end;
    }
    for (const std::string& line : headerLines)
      if (!line.empty()) printf("%s\n", line.c_str());
    printf("\n");
    // With a line map, each instruction's source line and each name, as comments.
    qts::LineMap map;
    const bool mapped = qts::ReadLineMap((const uint8_t*)file_.data(), file_.size(), map);
    uint32_t shownLine = 0;
    for (const Line& line : lines_) {
      const std::string name = mapped ? map.NameAt(line.offset) : std::string();
      if (!name.empty()) printf("; %s\n", name.c_str());
      // printedLabels_ keeps each label to a single printing.
      if (labels_.count(line.offset) && printedLabels_.insert(line.offset).second)
        printf("L_%s:\n", Hex(line.offset).c_str());
      const uint32_t source =
          mapped && unitKind_[line.offset] == kInstruction ? SourceLine(map, line.offset) : 0;
      // The source line is shown only when it changes from the last one shown, with the
      // instruction padded to column 50.
      if (source && source != shownLine)
        printf("    %-50s ; %s:%u\n", line.text.c_str(), map.source.c_str(), source);
      else
        printf("    %s\n", line.text.c_str());
      if (source) shownLine = source;
    }
    if (labels_.count(size_)) printf("L_%s:\n", Hex(size_).c_str());
  }

  // The line of the instruction that begins at offset, 0 when the map has none there.
  static uint32_t SourceLine(const qts::LineMap& map, uint32_t offset) {
    for (const auto& entry : map.lines)
      if (entry.first == offset) return entry.second;
    return 0;
  }

  std::string file_;
  qtz::FileHeader header_{};
  const uint8_t* body_ = nullptr;
  uint32_t size_ = 0;
  std::vector<int64_t> unitStart_;
  std::vector<UnitKind> unitKind_;
  std::set<uint32_t> labels_;
  std::set<uint32_t> printedLabels_;
  std::vector<Line> lines_;
  bool pendingFlag_ = false;
  unsigned flagged_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && strcmp(argv[1], "--help") == 0) {
    printf(
        "usage: qtzdump IMAGE.QTZ\n"
        "Prints a script image as the text form that qtzasm assembles back into the same file;\n"
        "labels L_XXXX name body offsets, lines marked \"; !\" point outside the image.\n"
        "  --help  this text\n");
    return 0;
  }
  if (argc != 2) {
    fprintf(stderr, "usage: qtzdump IMAGE.QTZ\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    fprintf(stderr, "%s: cannot be read\n", argv[1]);
    return 1;
  }
  std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return Dumper(std::move(file)).Run();
}
