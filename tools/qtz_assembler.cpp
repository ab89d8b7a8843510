/*
 * Assembles a line-oriented text listing into a QTZ image in two passes. Parse reads each line
 * into labels, header directives and Items, giving each Item its body offset as it goes, so that
 * labels used before their definition can still be resolved. Emit then resolves every Value
 * against the label table and writes the header, the gap and the body bytes. Lines hands back a
 * sorted offset-to-line table for tools that point into the source. Emit must follow a successful
 * Parse, and the Assembler reports its first error through the shared error string.
 */
#include "qtz_assembler.h"

#include <ctype.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "script_format.h"

namespace {

// Body offsets are 32-bit words; a body stays far below the size where they would wrap.
constexpr uint64_t kMaxBodySize = 16u << 20;

// A value that is either a number or a label plus an offset; a label is resolved to its body
// offset, made relative to the instruction in instruction operands.
struct Value {
  // Empty for a plain number; otherwise number is the signed addend, e.g. "loop+8" gives label
  // "loop" and number 8.
  std::string label;
  int64_t number = 0;
};

enum class ItemKind { Instruction, Bytes, Words, ModuleRecord, MenuRecord };

// One laid-out unit of the body: an instruction, raw bytes, a word list, or a module or menu
// record; offset is fixed when it is added.
struct Item {
  ItemKind kind;
  int line;
  uint32_t offset;
  // For OP lines info stays null, so no operand is treated as a reference and the prefix check is
  // skipped.
  uint16_t opcode = 0;
  const qtz::OpcodeInfo* info = nullptr;
  // Whether "length N" was written; otherwise length is set to the instruction's extent.
  bool hasLength = false;
  uint32_t length = 0;
  std::vector<Value> values;  // operands, words or record fields
  std::string bytes;          // Bytes
};

// Index 0 of words is never filled by a directive; the body offset comes from hasBodyOffset and
// bodyOffset or is derived from the gap's size.
struct Header {
  Value words[7];  // bodyOffset (unused), flags, start, stop, modules, menus, folder
  bool set[7] = {};
  int lines[7] = {};
  uint32_t version = qtz::kFormatVersion;
  uint32_t reserved = 0;
  char signature[8] = {};
  // Bytes from .gap lines, placed between the header and the body.
  std::string gap;
  bool hasBodyOffset = false;
  uint32_t bodyOffset = 0;
};

class Assembler {
 public:
  Assembler(std::string file, std::string& error) : file_(std::move(file)), error_(error) {
    memcpy(header_.signature, qtz::kSignature, sizeof header_.signature);
  }

  bool Parse(std::istream& in) {
    std::string text;
    while (std::getline(in, text)) {
      ++line_;
      text_ = text;
      pos_ = 0;
      if (!ParseLine()) return false;
    }
    return true;
  }

  bool Emit(std::string& out) {
    // The body is sized from the layout done in Parse, and each item writes at its own offset, so
    // emission order does not matter.
    std::string body(size_, '\0');
    for (const Item& item : items_) {
      line_ = item.line;
      // line_ is set per item so that a resolution error names the source line of that item.
      uint8_t* at = (uint8_t*)&body[item.offset];
      switch (item.kind) {
        case ItemKind::Bytes:
          memcpy(at, item.bytes.data(), item.bytes.size());
          break;
        case ItemKind::Words:
        case ItemKind::ModuleRecord:
          for (size_t i = 0; i < item.values.size(); ++i) {
            uint32_t word;
            if (!Absolute(item.values[i], word)) return false;
            qtz::WriteU32(at + 4 * i, word);
          }
          break;
        case ItemKind::MenuRecord: {
          uint32_t words[5];
          for (int i = 0; i < 5; ++i)
            if (!Absolute(item.values[i], words[i])) return false;
          qtz::WriteU32(at + qtz::kMenuCaption, words[0]);
          qtz::WriteU32(at + qtz::kMenuParent, words[1]);
          qtz::WriteU32(at + qtz::kMenuTarget, words[2]);
          // Flags and item id are stored as 16-bit fields, so larger resolved values are refused,
          // not truncated.
          if (words[3] > 0xFFFF || words[4] > 0xFFFF) return Fail("halfword values (0-65535)");
          qtz::WriteU16(at + qtz::kMenuFlags, (uint16_t)words[3]);
          qtz::WriteU16(at + qtz::kMenuItemId, (uint16_t)words[4]);
          break;
        }
        case ItemKind::Instruction: {
          qtz::WriteU16(at, item.opcode);
          qtz::WriteU16(at + 2, (uint16_t)item.length);
          for (size_t i = 0; i < item.values.size(); ++i) {
            uint32_t word;
            // Reference operands of named instructions are written relative to the instruction's
            // own offset; all other words are absolute.
            const bool relative = item.info && qtz::IsReference(item.info->operands[i]);
            if (!(relative ? Relative(item.values[i], item.offset, word)
                           : Absolute(item.values[i], word)))
              return false;
            // A prefix reference of 0 would name the instruction itself as the variable.
            const bool prefix = item.info && item.info->operands[i] == qtz::kOperandPrefix &&
                                !(item.info->optionalMask & (1u << i));
            if (prefix && word == 0)
              return Fail("a prefix variable, not 0 (that is the instruction itself)");
            qtz::WriteU32(at + qtz::kOperandOffset[i], word);
          }
          break;
        }
      }
    }
    uint8_t head[qtz::kHeaderSize] = {};
    // Header words 1 to 6; word 0 is the body offset, written below.
    for (int i = 1; i < 7; ++i) {
      line_ = header_.lines[i];
      uint32_t word = 0;
      if (header_.set[i] && !Absolute(header_.words[i], word)) return false;
      // 0 means none: a program, table or slot cannot begin at body offset 0.
      if (i > 1 && word == 0 && !header_.words[i].label.empty())
        return Fail("a label that is not at body offset 0 (0 means none): " +
                    header_.words[i].label);
      qtz::WriteU32(head + 4 * i, word);
    }
    // Without .bodyoffset the body starts right after the header and gap; a gap of 16 bytes puts
    // it at kHeaderSize + 16.
    const uint32_t bodyOffset = header_.hasBodyOffset
                                    ? header_.bodyOffset
                                    : qtz::kHeaderSize + (uint32_t)header_.gap.size();
    qtz::WriteU32(head + qtz::kHeaderBodyOffset, bodyOffset);
    qtz::WriteU32(head + qtz::kHeaderFormatVersion, header_.version);
    qtz::WriteU32(head + qtz::kHeaderReserved, header_.reserved);
    memcpy(head + qtz::kHeaderSignature, header_.signature, sizeof header_.signature);
    out.assign((const char*)head, sizeof head);
    out += header_.gap;
    // An explicit body offset is written as given; when it lies past the header and gap, nothing
    // fills the space between them and the body.
    if (bodyOffset >= qtz::kHeaderSize) {
      out += body;
      return true;
    }
    // A body offset inside the header: the body's first bytes are the header's last ones, and
    // the source must spell them as they are.
    line_ = 0;
    if (!header_.gap.empty()) return Fail("no .gap with a body offset inside the header");
    // For example, a body offset of kHeaderSize - 8 makes the first 8 body bytes share space with
    // the header's last 8; the overlap cannot exceed the body's own size.
    const size_t overlap = std::min<size_t>(qtz::kHeaderSize - bodyOffset, body.size());
    if (body.compare(0, overlap, out, bodyOffset, overlap) != 0)
      return Fail("body bytes equal to the header bytes from the body offset on");
    // Only the body bytes past the overlap are appended, since the header already holds the rest.
    out.append(body, overlap, std::string::npos);
    return true;
  }

  void Lines(QtzSourceLines& lines) const {
    // Items added at the same offset keep their source order after the stable sort; such items
    // take no space, such as ".zero 0".
    for (const Item& item : items_) lines.units.push_back({item.offset, item.line});
    std::stable_sort(lines.units.begin(), lines.units.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (int i = 0; i < 7; ++i) lines.headerWords[i] = header_.lines[i];
  }

 private:
  // Builds "file:line: expected ..." and always returns false so callers can return it directly;
  // the line is left out when line_ is 0.
  bool Fail(const std::string& expected) {
    error_ = file_;
    if (line_ > 0) error_ += ':' + std::to_string(line_);
    error_ += ": expected " + expected;
    return false;
  }

  // ---- Lexing: one line at a time.
  void SkipSpace() {
    while (pos_ < text_.size() &&
           (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\r'))
      ++pos_;
  }
  bool AtEnd() {
    SkipSpace();
    // A ';' begins a comment that runs to the end of the line.
    return pos_ >= text_.size() || text_[pos_] == ';';
  }
  bool Accept(char c) {
    SkipSpace();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  // Dots count as name characters, so a directive such as ".start" reads as one name; digits are
  // allowed after the first character.
  static bool NameChar(char c, bool first) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '.' ||
           (!first && c >= '0' && c <= '9');
  }
  std::string Name() {
    SkipSpace();
    const size_t start = pos_;
    while (pos_ < text_.size() && NameChar(text_[pos_], pos_ == start)) ++pos_;
    return text_.substr(start, pos_ - start);
  }
  // A '-' consumed here stays consumed when no digit follows.
  bool Number(int64_t& value) {
    SkipSpace();
    bool negative = Accept('-');
    SkipSpace();
    const char* start = text_.c_str() + pos_;
    if (!(*start >= '0' && *start <= '9')) return false;
    // Decimal, or hex after "0x": a leading zero does not make a number octal.
    const bool hex = start[0] == '0' && (start[1] == 'x' || start[1] == 'X');
    char* end = nullptr;
    const unsigned long long magnitude = strtoull(start, &end, hex ? 16 : 10);
    // Rejects magnitudes above 32 bits and digits that run into name characters, so "12ab" and
    // "0x1g" both fail.
    if (magnitude > 0xFFFFFFFFull || (end && NameChar(*end, false))) return false;
    pos_ += end - start;
    value = negative ? -(int64_t)magnitude : (int64_t)magnitude;
    // A negative number may reach -0x80000000, while a positive one may reach 0xFFFFFFFF.
    return !negative || magnitude <= 0x80000000ull;
  }
  bool ParseValue(Value& value) {
    SkipSpace();
    if (pos_ < text_.size() && NameChar(text_[pos_], true)) {
      value.label = Name();
      value.number = 0;
      SkipSpace();
      if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) {
        const bool minus = text_[pos_++] == '-';
        int64_t addend;
        // The sign sits outside the number, so "x+-4" fails; "x-4" stores -4 as the addend.
        if (!Number(addend) || addend < 0) return Fail("a number after '+' or '-'");
        value.number = minus ? -addend : addend;
      }
      return true;
    }
    value.label.clear();
    if (!Number(value.number)) return Fail("a number or a label");
    return true;
  }
  bool ParseString(std::string& out) {
    SkipSpace();
    if (!Accept('"')) return Fail("a string in double quotes");
    out.clear();
    while (pos_ < text_.size() && text_[pos_] != '"') {
      char c = text_[pos_++];
      if (c == '\\') {
        // A backslash at the end of the line leaves the loop, and the closing-quote check then
        // fails.
        if (pos_ >= text_.size()) break;
        const char e = text_[pos_++];
        if (e == 'n')
          c = '\n';
        else if (e == 'r')
          c = '\r';
        else if (e == 't')
          c = '\t';
        else if (e == '0')
          c = '\0';
        else if (e == '\\' || e == '"')
          c = e;
        else if (e == 'x' && pos_ + 2 <= text_.size() && isxdigit((unsigned char)text_[pos_]) &&
                 isxdigit((unsigned char)text_[pos_ + 1])) {
          // \x takes exactly two hex digits, e.g. "\x41" gives one byte of value 0x41.
          c = (char)strtoul(text_.substr(pos_, 2).c_str(), nullptr, 16);
          pos_ += 2;
        } else {
          return Fail("an escape \\n \\r \\t \\0 \\\\ \\\" or \\xHH");
        }
      }
      out += c;
    }
    if (!Accept('"')) return Fail("a closing double quote");
    return true;
  }
  // Consumes the rest of the line, so its callers need no separate end-of-line check.
  bool ParseHexBytes(std::string& out) {
    out.clear();
    while (!AtEnd()) {
      if (pos_ + 2 > text_.size() || !isxdigit((unsigned char)text_[pos_]) ||
          !isxdigit((unsigned char)text_[pos_ + 1]))
        return Fail("hex bytes such as 0A FF");
      out += (char)strtoul(text_.substr(pos_, 2).c_str(), nullptr, 16);
      pos_ += 2;
    }
    return true;
  }
  bool ParseList(std::vector<Value>& values) {
    do {
      Value value;
      if (!ParseValue(value)) return false;
      values.push_back(value);
    } while (Accept(','));
    return true;
  }
  bool EndOfLine() { return AtEnd() || Fail("the end of the line"); }

  // ---- Statements.
  bool ParseLine() {
    // A line may hold several labels before one statement, such as "a: b: NOP"; both get the same
    // offset.
    while (!AtEnd()) {
      const size_t start = pos_;
      const std::string name = Name();
      if (name.empty()) return Fail("a label, a directive or an instruction");
      if (Accept(':')) {
        if (name[0] == '.') return Fail("a label name not starting with '.'");
        if (labels_.count(name)) return Fail("a label not defined before: " + name);
        // A label takes the current body size, which is the offset of the next item added.
        labels_[name] = size_;
        continue;
      }
      // Moves back to just after the name, past the whitespace skipped by the failed Accept(':').
      pos_ = start + name.size();
      return name[0] == '.' ? Directive(name) : Instruction(name);
    }
    return true;
  }

  bool Add(Item item, uint32_t size) {
    // The 64-bit sum keeps the size check from wrapping near the 32-bit limit.
    if ((uint64_t)size_ + size > kMaxBodySize)
      return Fail("an image body of at most " + std::to_string(kMaxBodySize) + " bytes");
    item.line = line_;
    item.offset = size_;
    size_ += size;
    items_.push_back(std::move(item));
    return true;
  }

  bool Directive(const std::string& name) {
    static const char* const kHeaderWords[] = {nullptr,    ".flags", ".start", ".stop",
                                               ".modules", ".menus", ".folder"};
    for (int i = 1; i < 7; ++i) {
      if (name == kHeaderWords[i]) {
        if (!ParseValue(header_.words[i])) return false;
        header_.set[i] = true;
        header_.lines[i] = line_;
        return EndOfLine();
      }
    }
    int64_t number;
    if (name == ".version" || name == ".reserved" || name == ".bodyoffset") {
      if (!Number(number)) return Fail("a number");
      // Values are cast to 32 bits, so ".version -1" stores 0xFFFFFFFF.
      const uint32_t value = (uint32_t)number;
      if (name == ".version") header_.version = value;
      if (name == ".reserved") header_.reserved = value;
      if (name == ".bodyoffset") header_.hasBodyOffset = true, header_.bodyOffset = value;
      return EndOfLine();
    }
    if (name == ".signature") {
      std::string text;
      if (!ParseString(text)) return false;
      if (text.size() > sizeof header_.signature) return Fail("a signature of at most 8 bytes");
      memset(header_.signature, 0, sizeof header_.signature);
      memcpy(header_.signature, text.data(), text.size());
      return EndOfLine();
    }
    if (name == ".gap") {
      std::string bytes;
      if (!ParseHexBytes(bytes)) return false;
      // Several .gap lines add up in source order.
      header_.gap += bytes;
      return true;
    }
    Item item{};
    item.kind = ItemKind::Bytes;
    if (name == ".bytes") {
      if (!ParseHexBytes(item.bytes)) return false;
    } else if (name == ".string") {
      if (!ParseString(item.bytes)) return false;
      item.bytes += '\0';
      if (!EndOfLine()) return false;
    } else if (name == ".zero") {
      // The count is bounded separately here; Add still enforces the total body limit.
      if (!Number(number) || number < 0 || number > 0x1000000) return Fail("a byte count");
      item.bytes.assign((size_t)number, '\0');
      if (!EndOfLine()) return false;
    } else if (name == ".byte") {
      std::vector<Value> values;
      if (!ParseList(values)) return false;
      for (const Value& v : values) {
        // Labels are refused because bytes are fixed at parse time; -1 becomes 0xFF.
        if (!v.label.empty() || v.number < -128 || v.number > 255)
          return Fail("byte values (-128 to 255)");
        item.bytes += (char)(uint8_t)v.number;
      }
      if (!EndOfLine()) return false;
    } else if (name == ".word" || name == ".module" || name == ".menu") {
      item.kind = name == ".word"     ? ItemKind::Words
                  : name == ".module" ? ItemKind::ModuleRecord
                                      : ItemKind::MenuRecord;
      if (!ParseList(item.values)) return false;
      if (item.kind == ItemKind::ModuleRecord && item.values.size() != 3)
        return Fail("three values: descriptor, path, state");
      if (item.kind == ItemKind::MenuRecord && item.values.size() != 5)
        return Fail("five values: caption, parent, target, flags, itemId");
      if (!EndOfLine()) return false;
      // A menu record has the fixed kMenuRecordSize no matter how its five values pack; words and
      // module records take 4 bytes per value.
      const uint32_t size = item.kind == ItemKind::MenuRecord ? qtz::kMenuRecordSize
                                                              : 4 * (uint32_t)item.values.size();
      return Add(std::move(item), size);
    } else {
      return Fail("a known directive, not " + name);
    }
    const uint32_t size = (uint32_t)item.bytes.size();
    return Add(std::move(item), size);
  }

  // "length N" at the end of an operand list sets the length field; the bytes emitted are
  // always the opcode's operands.
  bool ParseLength(Item& item) {
    // When the next name is not "length", the position is restored so the caller can parse an
    // operand there.
    const size_t start = pos_;
    if (Name() != "length") {
      pos_ = start;
      return false;
    }
    int64_t length;
    if (!Number(length) || length < 0 || length > 0xFFFF) return Fail("a length (0-65535)");
    item.hasLength = true;
    item.length = (uint32_t)length;
    return true;
  }

  bool Instruction(const std::string& name) {
    Item item{};
    item.kind = ItemKind::Instruction;
    uint32_t extent = qtz::kInstructionHeaderSize;
    size_t operandCount = 0;
    // "OP n, ..." gives a raw opcode with up to five absolute operand words and an extent of 4
    // bytes per operand after the instruction header.
    if (name == "OP") {
      int64_t opcode;
      if (!Number(opcode) || opcode < 0 || opcode > 0xFFFF) return Fail("an opcode (0-65535)");
      item.opcode = (uint16_t)opcode;
      while (Accept(',')) {
        // "length N" ends the operand list; a value after it makes EndOfLine fail.
        if (ParseLength(item)) break;
        Value value;
        if (!ParseValue(value)) return false;
        if (item.values.size() == (size_t)qtz::kMaxOperands)
          return Fail("at most five operand words");
        item.values.push_back(value);
      }
      operandCount = item.values.size();
      extent += 4 * (uint32_t)operandCount;
    } else {
      // When no table entry matches, the name is refused; the entry fixes the opcode, extent and
      // exact operand count.
      for (const qtz::OpcodeInfo& info : qtz::kOpcodes)
        if (name == info.name) item.info = &info;
      if (!item.info) return Fail("an instruction name, not " + name);
      item.opcode = item.info->opcode;
      extent = item.info->extent;
      operandCount = (size_t)qtz::OperandCount(*item.info);
      for (size_t i = 0; i < operandCount; ++i) {
        if (i > 0 && !Accept(',')) return Fail(std::to_string(operandCount) + " operands");
        Value value;
        if (!ParseValue(value)) return false;
        item.values.push_back(value);
      }
      // Operands must all come before the optional ", length N".
      if (Accept(',') && !ParseLength(item)) return Fail("'length N' after the operands");
    }
    if (!EndOfLine()) return false;
    // The length field defaults to the bytes the instruction takes, yet the space reserved is
    // always the extent, whatever length says.
    if (!item.hasLength) item.length = extent;
    return Add(std::move(item), extent);
  }

  // ---- Resolution.
  bool Resolve(const Value& value, int64_t& result) {
    if (value.label.empty()) {
      result = value.number;
      return true;
    }
    auto found = labels_.find(value.label);
    if (found == labels_.end()) return Fail("a defined label, not " + value.label);
    // A label's offset plus its addend; with "data+4" and data at 0x40, the result is 0x44.
    result = (int64_t)found->second + value.number;
    return true;
  }
  bool Absolute(const Value& value, uint32_t& word) {
    int64_t result = 0;
    if (!Resolve(value, result)) return false;
    // Negative results wrap into 32 bits, e.g. -1 becomes 0xFFFFFFFF.
    word = (uint32_t)result;
    return true;
  }
  // Labels become offsets from the instruction; numbers are taken as the word itself.
  bool Relative(const Value& value, uint32_t instruction, uint32_t& word) {
    int64_t result = 0;
    if (!Resolve(value, result)) return false;
    // With a label at 0x40 and the instruction at 0x20 the word is 0x20; a target before the
    // instruction gives a wrapped negative word.
    word = value.label.empty() ? (uint32_t)result : (uint32_t)(result - instruction);
    return true;
  }

  std::string file_;
  std::string& error_;
  int line_ = 0;
  std::string text_;
  size_t pos_ = 0;
  Header header_;
  std::vector<Item> items_;
  std::map<std::string, uint32_t> labels_;
  uint32_t size_ = 0;
};

}  // namespace

bool AssembleQtz(const std::string& file, std::istream& source, std::string& image,
                 std::string& error, QtzSourceLines* lines) {
  Assembler assembler(file, error);
  // Emit runs only after the whole source parsed, and lines are filled only after a complete
  // image.
  if (!assembler.Parse(source) || !assembler.Emit(image)) return false;
  if (lines) assembler.Lines(*lines);
  return true;
}

int QtzSourceLines::Line(bool inHeader, uint32_t offset) const {
  if (inHeader) {
    // Header offsets map to 32-bit words, e.g. offset 9 is word 2 (.start); offsets past the seven
    // words give 0.
    const uint32_t word = offset / 4;
    return word < 7 ? headerWords[word] : 0;
  }
  // upper_bound finds the first unit starting after the offset, and the unit before it covers the
  // offset; with units (0,3) and (8,5), offset 10 gives 5, while an offset before the first unit
  // gives 0.
  const auto after =
      std::upper_bound(units.begin(), units.end(), offset,
                       [](uint32_t value, const auto& unit) { return value < unit.first; });
  return after == units.begin() ? 0 : std::prev(after)->second;
}
