/*
 * Compiles a script's source into a loadable image in one pass: Next turns characters into tokens,
 * Declaration and Statement parse by recursive descent, and expressions become a small node tree,
 * folded where constant, before instructions go into the code space. Variables, constants, strings
 * and standard-module blocks go into a data space, and module and menu records into spaces of
 * their own. Any word whose final address is unknown is queued as a fixup. Finish lays the spaces
 * out in order, resolves the fixups and prepends a header and an optional line map. Any error
 * throws CompileError, which Run turns into the one error message.
 */
#include "qts_compiler.h"

#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <string_view>
#include <unordered_set>
#include <memory>

#include "qts_line_map.h"
#include "script_format.h"

namespace qts {
namespace {

// Bounds that keep every source, however odd, to bounded time and memory.
constexpr size_t kLargestSource = 4 * 1024 * 1024;
// Deeper counts one level for each Expression (so each parenthesis), each 'not', each unary minus
// and each statement block, and throws past this.
constexpr int kDeepestNesting = 200;
// CheckSize compares the code, the data and the module and menu record space against this before
// every emitted instruction.
constexpr uint32_t kLargestBody = 16 * 1024 * 1024;
// Bounds both one quoted text after escapes and a text buffer's declared size.
constexpr uint32_t kLargestText = 4096;
constexpr size_t kLongestName = 64;

// The standard module's commands and operations (addons/standard/standard_module.c).
enum StdCommand : uint32_t {
  // These numbers go into a module call's command operand, and each one picks the block layout
  // that the statements below build for it.
  kStdCompute = 0,
  kStdText = 1,
  kStdStop = 2,
  kStdShow = 3,
  kStdHide = 4
};
// The enum order gives the numbers written as a compute block's first word, kAdd 0 through kGe 10,
// so it must not be reordered.
enum StdOp : uint32_t { kAdd, kSub, kMul, kDiv, kRem, kEq, kNe, kLt, kLe, kGt, kGe };
// One WAIT count is 6 ticks; we take the simulator's tick as 1/18 s, so a second is 3 counts.
constexpr int32_t kCountsPerSecond = 3;

// Formats into a fixed 600-byte buffer; vsnprintf cuts longer output rather than overrunning it.
std::string Format(const char* format, ...) {
  char text[600];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// Thrown to abandon the whole compile at the first error; Run catches it and turns it into a
// "name:line:column: error:" message.
struct CompileError {
  int line, column;
  std::string message;
};

// kEnd also stands for the token before the first Next and after the last byte of source.
enum class Tok { kEnd, kName, kNumber, kString, kSymbol };

// A single Token is reused for the whole source; Next clears and refills it, so names, text and
// number from an earlier token are gone once Next runs.
struct Token {
  Tok kind = Tok::kEnd;
  std::string text;  // a name, a symbol, or a string's bytes after escapes
  // Up to 0xFFFFFFFF for hex; Primary turns it into an int32 by wrapping, so 0xFFFFFFFF reads as
  // -1.
  int64_t number = 0;
  int line = 1, column = 1;
};

// Where a body word points: a space and an offset in it, or a program not yet placed.
enum class Space : uint8_t { kCode, kData, kModules, kMenus };

struct Symbol;

// A target address still to be resolved; when program is set, space and offset are ignored and
// Finish uses the program's code offset, known only once the program is defined.
struct Ref {
  Space space = Space::kData;
  uint32_t offset = 0;
  Symbol* program = nullptr;  // set for programs: their offset is known at the end
};

enum class Kind { kVar, kByte, kText, kConst, kModule, kMenu, kProgram };

// Names a kind for messages; the default branch covers kProgram.
const char* KindWord(Kind kind) {
  switch (kind) {
    case Kind::kVar:
      return "variable";
    case Kind::kByte:
      return "byte variable";
    case Kind::kText:
      return "text buffer";
    case Kind::kConst:
      return "constant";
    case Kind::kModule:
      return "module";
    case Kind::kMenu:
      return "menu";
    default:
      return "program";
  }
}

// Owned by symbols_ (or standard_), so Symbol pointers held in refs, fixups and nodes stay valid
// until the compile ends.
struct Symbol {
  Kind kind;
  std::string name;
  int line = 0, column = 0;
  // Only programs are declared before they are defined; for them this stays false until a
  // 'program' block is read.
  bool defined = false;
  uint32_t offset = 0;    // data offset, module or menu record offset, or code offset
  int32_t value = 0;      // constants
  uint32_t capacity = 0;  // text buffers
  // Programs: how they are run, and their first wait.
  bool runAtOnce = false, runScheduled = false, runUnknown = false;
  int waitLine = 0, waitColumn = 0;
  // Where the program was first named; used to point at that place when it is never defined.
  int firstUseLine = 0, firstUseColumn = 0;
};

// An expression read into a tree before it is emitted.
struct Node {
  // One node of an expression tree; nodes live in nodes_, and a and b are indexes into it, -1
  // where unused.
  enum K { kConst, kVar, kNeg, kNot, kAnd, kOr, kArith, kCompare } k;
  StdOp op = kAdd;
  int32_t value = 0;
  Symbol* symbol = nullptr;
  int a = -1, b = -1;
  int line = 0, column = 0;
};

// A value ready for an instruction: a constant or a 32-bit word in the body.
struct Operand {
  bool constant = false;
  int32_t value = 0;
  Ref ref;
};

using JumpList = std::vector<uint32_t>;

// Jumps still to be patched at a loop's end; continueBackward is true for while loops, whose
// continue jumps straight back to continueTarget, while for loops collect continues and land them
// on the step code.
struct Loop {
  JumpList breaks, continues;
  bool continueBackward;
  uint32_t continueTarget;
};

// A word to fill in once the spaces are laid out.
struct Fixup {
  Space space;    // where the word lies
  uint32_t at;    // its offset in that space
  uint32_t from;  // code only: the instruction the offset counts from
  bool relative;  // an operand (target minus instruction) or an absolute body offset
  Ref target;
};

// Used once per source by Compile: constructed, Run called once, then dropped.
class Compiler {
 public:
  Compiler(const std::string& name, const std::string& source, const CompileOptions& options)
      : name_(name), source_(source), options_(options) {}

  // Runs the whole compile inside one try block, so the first error stops everything and leaves
  // result.ok false.
  CompileResult Run() {
    CompileResult result;
    try {
      if (source_.size() > kLargestSource)
        throw CompileError{1, 1, "the source is larger than 4 MiB; split it into several scripts"};
      // Room for a typical image of this source at once: no growing copies on the way.
      code_.reserve(source_.size());
      fixups_.reserve(source_.size() / 16);
      lines_.reserve(source_.size() / 32);
      // Puts a zero word first, so no program ever starts at offset 0 and the header can keep 0 in
      // a start or stop program field that has no program.
      Word(code_, 0);  // body offset 0 is never a program
      Next();
      while (token_.kind != Tok::kEnd) Declaration();
      Finish(result);
      result.ok = true;
    } catch (const CompileError& error) {
      messages_.push_back(Format("%s:%d:%d: error: ", name_.c_str(), error.line, error.column) +
                          error.message);
    }
    result.messages = messages_;
    return result;
  }

 private:
  // ---- Errors and warnings.
  [[noreturn]] void Fail(const std::string& message) const {
    throw CompileError{token_.line, token_.column, message};
  }
  [[noreturn]] static void FailAt(int line, int column, const std::string& message) {
    throw CompileError{line, column, message};
  }
  void Warn(int line, int column, const std::string& message) {
    messages_.push_back(Format("%s:%d:%d: warning: ", name_.c_str(), line, column) + message);
  }

  // ---- Tokens.
  char Peek(size_t ahead = 0) const {
    return pos_ + ahead < source_.size() ? source_[pos_ + ahead] : '\0';
  }
  // Counts columns in bytes and only '\n' starts a new line, so a '\r' before it takes a column.
  void Advance() {
    if (source_[pos_] == '\n') {
      ++line_;
      column_ = 1;
    } else {
      ++column_;
    }
    ++pos_;
  }

  // Skips whitespace and '--' comments, which run to the end of the line, until a token starts or
  // the source ends.
  void Next() {
    for (;;) {
      while (pos_ < source_.size() &&
             (Peek() == ' ' || Peek() == '\t' || Peek() == '\r' || Peek() == '\n'))
        Advance();
      if (Peek() == '-' && Peek(1) == '-') {
        while (pos_ < source_.size() && Peek() != '\n') Advance();
        continue;
      }
      break;
    }
    token_.kind = Tok::kEnd;
    // Clears the text but keeps its storage, so reading tokens does not allocate afresh each time.
    token_.text.clear();  // keeps its storage: no allocation per token
    token_.number = 0;
    token_.line = line_;
    token_.column = column_;
    if (pos_ >= source_.size()) return;
    const char c = Peek();
    if (isalpha((unsigned char)c) || c == '_') {
      token_.kind = Tok::kName;
      while (isalnum((unsigned char)Peek()) || Peek() == '_') {
        token_.text.push_back(Peek());
        Advance();
      }
      if (token_.text.size() > kLongestName)
        Fail(Format("a name of %u characters: names hold at most %u", (unsigned)token_.text.size(),
                    (unsigned)kLongestName));
      return;
    }
    if (isdigit((unsigned char)c)) {
      token_.kind = Tok::kNumber;
      // After '0x' digits may be hex; decimal numbers stop at the first non-decimal character, so
      // "12ab" stops at 'a' and is rejected below as a number running into a name.
      const bool hex = c == '0' && (Peek(1) == 'x' || Peek(1) == 'X');
      if (hex) Advance(), Advance();
      int digits = 0;
      while (isxdigit((unsigned char)Peek()) && (hex || isdigit((unsigned char)Peek()))) {
        const int digit = isdigit((unsigned char)Peek()) ? Peek() - '0'
                                                         : (tolower(Peek()) - 'a' + 10);
        token_.number = token_.number * (hex ? 16 : 10) + digit;
        // Checked after each digit, so the int64 never grows past 0xFFFFFFFF times 16 plus 15 and
        // cannot overflow.
        if (token_.number > 0xFFFFFFFFll)
          Fail("this number does not fit 32 bits; numbers are 32-bit integers");
        ++digits;
        Advance();
      }
      if (hex && digits == 0) Fail("0x needs hex digits after it, as in 0x1F");
      if (isalpha((unsigned char)Peek()) || Peek() == '_')
        Fail("a number runs into a name here; put a space between them");
      // Decimal allows one past INT32_MAX so that '-2147483648' works: Primary wraps 2147483648 to
      // INT32_MIN and Unary's wrapping negation keeps it there.
      if (!hex && token_.number > 0x80000000ll)
        Fail("this number does not fit a signed 32-bit integer (at most 2147483647)");
      return;
    }
    if (c == '"') {
      token_.kind = Tok::kString;
      Advance();
      for (;;) {
        if (pos_ >= source_.size() || Peek() == '\n')
          Fail("this text has no closing \"; end it on the same line");
        char ch = Peek();
        Advance();
        if (ch == '"') break;
        // A backslash at the very end of the source leaves the escape unread; the loop then
        // reaches the end and fails for the missing closing quote.
        if (ch == '\\') {
          const char e = Peek();
          if (pos_ >= source_.size()) continue;
          Advance();
          switch (e) {
            case 'n':
              ch = '\n';
              break;
            case 't':
              ch = '\t';
              break;
            case 'r':
              ch = '\r';
              break;
            case '\\':
              ch = '\\';
              break;
            case '"':
              ch = '"';
              break;
            // Marked as 0x01 so ReadText can tell an escaped brace from one that starts a {name}
            // piece; ExpectString turns it back into '{' unless keepBraces is set.
            case '{':
              ch = '\x01';
              break;  // a brace that starts no piece
            default:
              // Advance has already passed the backslash and the escape character, so column_ - 2
              // points at the backslash.
              FailAt(line_, column_ - 2,
                     "unknown escape; write \\n \\t \\r \\\\ \\\" or \\{ (a brace of its own)");
          }
        }
        // A NUL byte is refused because texts are stored NUL-terminated by String.
        if (ch == '\0') Fail("a text cannot hold a NUL byte");
        token_.text.push_back(ch);
        if (token_.text.size() > kLargestText)
          Fail(Format("a text longer than %u bytes; split it", kLargestText));
      }
      return;
    }
    // Two-character symbols first, then one character.
    static const char kPairs[][3] = {"==", "!=", "~=", "<=", ">="};
    // Pairs are tried only when the next byte is '=', so "<=" becomes one token while "<" alone
    // falls to the single-character list; "~" and "!" alone match nothing and fail.
    if (pos_ + 1 < source_.size() && Peek(1) == '=') {
      for (const char* pair : kPairs) {
        if (c != pair[0]) continue;
        token_.kind = Tok::kSymbol;
        token_.text.assign(pair, 2);
        Advance(), Advance();
        return;
      }
    }
    // The zero check is needed because strchr also finds a string's own terminator.
    if (c != 0 && strchr("=<>+-*/%(),.[]", c)) {
      token_.kind = Tok::kSymbol;
      token_.text.assign(1, c);
      Advance();
      return;
    }
    Fail(Format("the character '%s' means nothing here",
                isprint((unsigned char)c) ? std::string(1, c).c_str()
                                          : Format("\\x%02X", (unsigned char)c).c_str()));
  }

  // Only names and symbols can match, so a quoted "end" is never taken for the keyword; the
  // first-character test skips most strcmp calls.
  bool Is(const char* text) const {
    return (token_.kind == Tok::kName || token_.kind == Tok::kSymbol) && !token_.text.empty() &&
           token_.text[0] == text[0] && strcmp(token_.text.c_str(), text) == 0;
  }
  bool Accept(const char* text) {
    if (!Is(text)) return false;
    Next();
    return true;
  }
  std::string Describe() const {
    switch (token_.kind) {
      case Tok::kEnd:
        return "the end of the file";
      case Tok::kNumber:
        return "a number";
      case Tok::kString:
        return "a text";
      default:
        return "'" + token_.text + "'";
    }
  }
  void Expect(const char* text, const char* what) {
    if (!Accept(text)) Fail(Format("expected '%s' %s, found %s", text, what, Describe().c_str()));
  }
  // Keywords are refused, so no declaration can take the name of a reserved word.
  std::string ExpectName(const char* what) {
    if (token_.kind != Tok::kName || IsKeyword(token_.text))
      Fail(Format("expected %s, found %s", what, Describe().c_str()));
    std::string name = token_.text;
    Next();
    return name;
  }
  // keepBraces: a brace written \{ stays marked as \x01, for texts with pieces.
  std::string ExpectString(const char* what, bool keepBraces = false) {
    if (token_.kind != Tok::kString)
      Fail(Format("expected %s in quotes, found %s", what, Describe().c_str()));
    std::string text = token_.text;
    for (char& c : text)
      if (c == '\x01' && !keepBraces) c = '{';
    Next();
    return text;
  }
  // Words that count only in a given place, such as in, top, core, run, flags, command, s and
  // ticks, are not listed and remain usable as names.
  static bool IsKeyword(const std::string& word) {
    static const std::unordered_set<std::string_view> kWords = {
        "module", "var",   "byte",   "text", "const",  "menu",   "on",   "program", "end",
        "if",     "then",  "elseif", "else", "while",  "do",     "for",  "break",   "continue",
        "wait",   "call",  "start",  "stop", "return", "unload", "read", "write",   "from",
        "to",     "shell", "set",    "show", "hide",   "and",    "or",   "not",     "window"};
    // No keyword is longer than 8 characters, so longer words skip the set lookup.
    return word.size() <= 8 && kWords.count(word) != 0;
  }

  // ---- Symbols.
  Symbol* Find(const std::string& name) {
    auto it = symbols_.find(name);
    return it == symbols_.end() ? nullptr : it->second.get();
  }
  // A program named before its definition may be declared again as a program, which keeps the same
  // Symbol (and so every Ref already pointing at it) and moves its position to the definition.
  Symbol* Declare(const std::string& name, Kind kind, int line, int column) {
    if (Symbol* old = Find(name)) {
      if (old->kind == Kind::kProgram && kind == Kind::kProgram && !old->defined) {
        old->line = line, old->column = column;
        return old;
      }
      // For a program known only by its uses, the earlier line shown is where it was first used,
      // since it has no declaration line of its own.
      FailAt(line, column,
             Format("'%s' is already the name of a %s (line %d); choose another name", name.c_str(),
                    KindWord(old->kind),
                    old->kind == Kind::kProgram && !old->defined ? old->firstUseLine : old->line));
    }
    auto symbol = std::make_unique<Symbol>();
    symbol->kind = kind;
    symbol->name = name;
    symbol->line = line, symbol->column = column;
    Symbol* raw = symbol.get();
    symbols_[name] = std::move(symbol);
    order_.push_back(raw);
    return raw;
  }
  Symbol* Use(const std::string& name, int line, int column) {
    Symbol* symbol = Find(name);
    if (!symbol)
      FailAt(line, column,
             Format("'%s' is not declared; declare it with var, text, const, "
                    "module, menu or program first",
                    name.c_str()));
    return symbol;
  }
  // A program may be named before it is defined.
  Symbol* UseProgram(const std::string& name, int line, int column) {
    Symbol* symbol = Find(name);
    if (!symbol) {
      symbol = Declare(name, Kind::kProgram, line, column);
      symbol->firstUseLine = line, symbol->firstUseColumn = column;
    }
    if (symbol->kind != Kind::kProgram)
      FailAt(line, column,
             Format("'%s' is a %s, not a program", name.c_str(), KindWord(symbol->kind)));
    // Records the first use when the program was defined before anyone named it, since Declare
    // leaves these zero.
    if (!symbol->firstUseLine) symbol->firstUseLine = line, symbol->firstUseColumn = column;
    return symbol;
  }

  // ---- Data.
  static void Word(std::vector<uint8_t>& bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.push_back((uint8_t)(value >> (8 * i)));
  }
  static void SetWord(std::vector<uint8_t>& bytes, uint32_t at, uint32_t value) {
    qtz::WriteU32(bytes.data() + at, value);
  }
  // Returns the word's offset within the data space; Finish adds the data space's base.
  uint32_t DataWord(uint32_t value) {
    const uint32_t at = (uint32_t)data_.size();
    Word(data_, value);
    return at;
  }
  Ref DataRef(uint32_t offset) const { return Ref{Space::kData, offset, nullptr}; }
  // Each distinct constant takes one data word, shared by every instruction that needs that value.
  Ref Constant(int32_t value) {
    auto it = constants_.find(value);
    if (it != constants_.end()) return DataRef(it->second);
    const uint32_t at = DataWord((uint32_t)value);
    constants_[value] = at;
    return DataRef(at);
  }
  // Equal texts share storage; each is NUL-terminated and padded to 4 bytes, so "abc" takes 4
  // bytes and "abcd" takes 8.
  Ref String(const std::string& text) {
    auto it = strings_.find(text);
    if (it != strings_.end()) return DataRef(it->second);
    const uint32_t at = (uint32_t)data_.size();
    data_.insert(data_.end(), text.begin(), text.end());
    data_.push_back(0);
    while (data_.size() % 4) data_.push_back(0);
    strings_[text] = at;
    return DataRef(at);
  }
  // A shared word for results nobody reads; stored as offset + 1 so that 0 means not yet made.
  Ref Scratch() {
    if (!scratch_) scratch_ = DataWord(0) + 1;
    return DataRef(scratch_ - 1);
  }
  // Temporaries are reused by every statement, because Statement resets nextTemp_; the pool only
  // grows to the largest count one statement needs.
  Ref Temp(int index) {
    while ((int)temps_.size() <= index) temps_.push_back(DataWord(0));
    return DataRef(temps_[index]);
  }
  // Its body address goes into the header's folder slot and into every module call, config read or
  // write and shell instruction.
  Ref Folder() {
    if (!folder_) folder_ = DataWord(0) + 1;
    return DataRef(folder_ - 1);
  }
  // Throws at the current token, so an image that grows too large is reported at the statement
  // that tipped it over.
  void CheckSize() const {
    if (code_.size() + data_.size() + 16 * modules_.size() + 16 * menus_.size() > kLargestBody)
      Fail("the image grows beyond 16 MiB; split the script");
  }

  // ---- Code.
  uint32_t Here() const { return (uint32_t)code_.size(); }
  // An instruction of the opcode's usual length with zero operands; returns its offset.
  uint32_t Emit(qtz::Opcode opcode) {
    CheckSize();
    const uint32_t at = Here();
    const uint32_t extent = qtz::Extent(opcode);
    code_.push_back((uint8_t)opcode);
    code_.push_back((uint8_t)(opcode >> 8));
    code_.push_back((uint8_t)extent);
    code_.push_back((uint8_t)(extent >> 8));
    code_.resize(at + extent, 0);
    // Maps this code offset to the statement's line, for the line map and Listing.
    if (lines_.empty() || lines_.back().first != at)
      lines_.push_back({at, (uint32_t)line_of_stmt_});
    // Remembers whether the instruction ends the flow, so Reachable can tell whether code after it
    // can run.
    lastEnds_ = opcode == qtz::kOpEnd || opcode == qtz::kOpReturn || opcode == qtz::kOpJump;
    return at;
  }
  void SetOperand(uint32_t instruction, int index, uint32_t value) {
    SetWord(code_, instruction + qtz::kOperandOffset[index], value);
  }
  // Jump targets are relative to the instruction's own start, which Finish subtracts from the
  // target's final address.
  void OperandRef(uint32_t instruction, int index, const Ref& target) {
    fixups_.push_back(
        {Space::kCode, instruction + qtz::kOperandOffset[index], instruction, true, target});
  }
  // A jump's operand is target minus its own offset: a jump at 0x40 patched to 0x80 holds 0x40,
  // and one patched back to 0x10 holds 0xFFFFFFD0.
  void Patch(const JumpList& list, uint32_t target) {
    for (uint32_t at : list) SetOperand(at, 0, target - at);
    // A label at the current end makes the following code reachable even after an end, return or
    // jump.
    if (!list.empty() && target == Here()) labelHere_ = Here();
  }
  bool Reachable() const { return !lastEnds_ || labelHere_ == Here(); }
  uint32_t Jump(JumpList* list, uint32_t target = 0) {
    const uint32_t at = Emit(qtz::kOpJump);
    if (list)
      list->push_back(at);
    else
      SetOperand(at, 0, target - at);
    return at;
  }
  // Operand 0, the jump offset, is patched later through list; operands 2 and 3 are the inclusive
  // bounds of the range.
  void Range(bool inside, const Ref& var, int32_t low, int32_t high, JumpList& list) {
    const uint32_t at = Emit(inside ? qtz::kOpJumpIn : qtz::kOpJumpOut);
    OperandRef(at, 1, var);
    SetOperand(at, 2, (uint32_t)low);
    SetOperand(at, 3, (uint32_t)high);
    list.push_back(at);
  }
  void Store(const Ref& var, int32_t value) {
    const uint32_t at = Emit(qtz::kOpStore);
    OperandRef(at, 0, var);
    SetOperand(at, 1, (uint32_t)value);
  }

  // The standard module's record, added at its first use.
  Symbol* Standard() {
    if (!standard_) {
      standard_ = std::make_unique<Symbol>();
      standard_->kind = Kind::kModule;
      standard_->offset = ModuleRecord(options_.standardModule);
      names_.push_back({standard_->offset, NameKind::kModule, "standard", Space::kModules});
    }
    return standard_.get();
  }
  // Module records are fixed-size slots; the path's string address is filled in by Finish as an
  // absolute body offset.
  uint32_t ModuleRecord(const std::string& path) {
    const uint32_t at = (uint32_t)modules_.size();
    modules_.resize(at + qtz::kModuleRecordSize, 0);
    absolutes_.push_back({Space::kModules, at + qtz::kModuleRecordPath, 0, false, String(path)});
    return at;
  }
  // Operand 2, the argument, stays 0 when there is none; the result and the folder word are always
  // given.
  void ModCall(Symbol* module, uint32_t command, const Ref* argument, const Ref& result) {
    const uint32_t at = Emit(qtz::kOpModCall);
    OperandRef(at, 0, Ref{Space::kModules, module->offset, nullptr});
    SetOperand(at, 1, command);
    if (argument) OperandRef(at, 2, *argument);
    OperandRef(at, 3, result);
    OperandRef(at, 4, Folder());
  }
  // A standard-module block in the data: its words, each either a number or a reference to a
  // data word (written as an offset from the block). Equal blocks are shared.
  struct BlockWord {
    bool reference;
    uint32_t value;
  };
  // Equal word lists share one block; the key holds each value and its reference flag, so a number
  // and a reference with the same value stay apart.
  Ref Block(const std::vector<BlockWord>& words) {
    std::vector<uint32_t> key;
    for (const BlockWord& w : words) {
      key.push_back(w.value);
      key.push_back(w.reference);
    }
    auto it = blocks_.find(key);
    if (it != blocks_.end()) return DataRef(it->second);
    const uint32_t at = (uint32_t)data_.size();
    // A reference is stored as target minus the block's own offset; both lie in the data space, so
    // the difference survives layout: a block at data 0x20 naming data 0x08 stores 0xFFFFFFE8.
    for (const BlockWord& w : words) Word(data_, w.reference ? w.value - at : w.value);
    blocks_[key] = at;
    return DataRef(at);
  }
  Ref InMemory(const struct Operand& operand) {
    return operand.constant ? Constant(operand.value) : operand.ref;
  }
  // The compute block holds the operation, then the left and right words as block-relative
  // references; equal computations share a block.
  void Compute(StdOp op, const struct Operand& a, const struct Operand& b, const Ref& result) {
    const Ref left = InMemory(a), right = InMemory(b);
    const Ref block = Block({{false, op}, {true, left.offset}, {true, right.offset}});
    ModCall(Standard(), kStdCompute, &block, result);
  }

  // ---- Expressions.
  int Add(Node node) {
    // Caps the node count so that long but shallow expressions stay bounded in memory.
    if (nodes_.size() > 100000) Fail("this expression is too large; split it");
    nodes_.push_back(node);
    return (int)nodes_.size() - 1;
  }
  void Deeper() {
    if (++depth_ > kDeepestNesting) Fail("nested too deeply; split it into smaller pieces");
  }
  // Precedence rises from or, through and, not, comparison, sum and product, to unary minus and
  // primaries; each level calls the next tighter one.
  int Expression() {
    Deeper();
    int left = AndExpression();
    while (Is("or")) {
      const int line = token_.line, column = token_.column;
      Next();
      Node node{Node::kOr};
      node.a = left, node.b = AndExpression(), node.line = line, node.column = column;
      left = Add(node);
    }
    --depth_;
    return left;
  }
  int AndExpression() {
    int left = NotExpression();
    while (Is("and")) {
      Next();
      Node node{Node::kAnd};
      node.a = left, node.b = NotExpression();
      left = Add(node);
    }
    return left;
  }
  int NotExpression() {
    if (Is("not")) {
      Next();
      Deeper();
      Node node{Node::kNot};
      node.a = NotExpression();
      --depth_;
      const Node& inner = nodes_[node.a];
      // 'not' on a constant folds at once: not 0 is 1, not 5 is 0.
      if (inner.k == Node::kConst) return Const(inner.value == 0);
      return Add(node);
    }
    return Comparison();
  }
  int Comparison() {
    int left = Sum();
    static const struct {
      const char* text;
      StdOp op;
    } kCompares[] = {{"==", kEq}, {"!=", kNe}, {"~=", kNe}, {"<=", kLe},
                     {">=", kGe}, {"<", kLt},  {">", kGt}};
    for (const auto& compare : kCompares) {
      if (!Is(compare.text)) continue;
      const int line = token_.line, column = token_.column;
      Next();
      const int right = Sum();
      // A second comparison right after the first is refused rather than parsed, so "a < b < c" is
      // an error.
      if (Is("==") || Is("!=") || Is("<") || Is(">") || Is("<=") || Is(">="))
        Fail("comparisons do not chain; join two comparisons with 'and'");
      const Node &a = nodes_[left], &b = nodes_[right];
      // Both sides constant: the comparison folds to 1 or 0 with no code at all.
      if (a.k == Node::kConst && b.k == Node::kConst)
        return Const(Fold(compare.op, a.value, b.value, line, column));
      Node node{Node::kCompare};
      node.op = compare.op, node.a = left, node.b = right, node.line = line, node.column = column;
      return Add(node);
    }
    // A lone '=' left after a full sum can only be a mistaken comparison.
    if (Is("=")) Fail("'=' assigns a value; compare two values with '=='");
    return left;
  }
  int Sum() {
    int left = Product();
    while (Is("+") || Is("-")) {
      const StdOp op = Is("+") ? kAdd : kSub;
      const int line = token_.line, column = token_.column;
      Next();
      left = Arith(op, left, Product(), line, column);
    }
    return left;
  }
  int Product() {
    int left = Unary();
    while (Is("*") || Is("/") || Is("%")) {
      const StdOp op = Is("*") ? kMul : Is("/") ? kDiv : kRem;
      const int line = token_.line, column = token_.column;
      Next();
      left = Arith(op, left, Unary(), line, column);
    }
    return left;
  }
  // Folds two constants at parse time; otherwise keeps a node for Value to emit.
  int Arith(StdOp op, int left, int right, int line, int column) {
    const Node &a = nodes_[left], &b = nodes_[right];
    if (a.k == Node::kConst && b.k == Node::kConst)
      return Const(Fold(op, a.value, b.value, line, column));
    Node node{Node::kArith};
    node.op = op, node.a = left, node.b = right, node.line = line, node.column = column;
    return Add(node);
  }
  int Const(int32_t value) {
    Node node{Node::kConst};
    node.value = value;
    return Add(node);
  }
  // Works in unsigned arithmetic so overflow wraps as on a 32-bit machine: INT32_MAX + 1 folds to
  // INT32_MIN.
  static int32_t Fold(StdOp op, int32_t a, int32_t b, int line, int column) {
    const uint32_t x = (uint32_t)a, y = (uint32_t)b;
    switch (op) {
      case kAdd:
        return (int32_t)(x + y);
      case kSub:
        return (int32_t)(x - y);
      case kMul:
        return (int32_t)(x * y);
      case kDiv:
      case kRem:
        if (b == 0)
          FailAt(line, column, "division by zero in constants; the divisor must not be 0");
        // A divisor of -1 is handled apart so INT32_MIN / -1 gives INT32_MIN by wrapping and the
        // remainder is 0, instead of the overflowing signed division.
        if (b == -1) return op == kDiv ? (int32_t)(0u - x) : 0;
        // Signed division truncates toward zero: -7 / 2 folds to -3 and -7 % 2 to -1.
        return op == kDiv ? a / b : a % b;
      case kEq:
        return a == b;
      case kNe:
        return a != b;
      case kLt:
        return a < b;
      case kLe:
        return a <= b;
      case kGt:
        return a > b;
      default:
        return a >= b;
    }
  }
  int Unary() {
    if (Is("-")) {
      Next();
      Deeper();
      const int inner = Unary();
      --depth_;
      if (nodes_[inner].k == Node::kConst)
        return Const((int32_t)(0u - (uint32_t)nodes_[inner].value));
      Node node{Node::kNeg};
      node.a = inner;
      return Add(node);
    }
    return Primary();
  }
  int Primary() {
    const int line = token_.line, column = token_.column;
    if (token_.kind == Tok::kNumber) {
      const int32_t value = (int32_t)(uint32_t)token_.number;
      Next();
      return Const(value);
    }
    if (Accept("(")) {
      const int inner = Expression();
      Expect(")", "to close the parenthesis");
      return inner;
    }
    if (token_.kind == Tok::kString)
      Fail("a text is not a number; texts go into text buffers and 'show'");
    if (token_.kind != Tok::kName || IsKeyword(token_.text))
      Fail(Format("expected a number, a variable or '(', found %s", Describe().c_str()));
    Symbol* symbol = Use(token_.text, line, column);
    Next();
    // Constants are replaced by their value while parsing, so they take no data word unless an
    // instruction needs one.
    if (symbol->kind == Kind::kConst) return Const(symbol->value);
    if (symbol->kind != Kind::kVar && symbol->kind != Kind::kByte)
      FailAt(line, column,
             Format("'%s' is a %s; only numbers, variables and constants have a "
                    "value here",
                    symbol->name.c_str(), KindWord(symbol->kind)));
    Node node{Node::kVar};
    node.symbol = symbol;
    return Add(node);
  }

  // The value of a node in a word (or a constant). The result goes to dest when given.
  struct Operand Value(int index, const Ref* dest) {
    const Node node = nodes_[index];
    struct Operand out;
    switch (node.k) {
      case Node::kConst:
        out.constant = true;
        out.value = node.value;
        return out;
      case Node::kVar:
        out.ref = DataRef(node.symbol->offset);
        return out;
      case Node::kNeg:
      case Node::kArith: {
        struct Operand a, b;
        if (node.k == Node::kNeg) {
          // Negation is computed as 0 minus the value: a is a constant whose value is left 0.
          a.constant = true;
          b = Value(node.a, nullptr);
        } else {
          a = Value(node.a, nullptr);
          b = Value(node.b, nullptr);
        }
        // Computing straight into dest lets "x = y + 1" emit a single compute into x, with no
        // temporary and no copy.
        out.ref = dest ? *dest : Temp(nextTemp_++);
        Compute(node.k == Node::kNeg ? kSub : node.op, a, b, out.ref);
        return out;
      }
      default: {
        // A truth value: 1 or 0 through the jumps that test it.
        out.ref = dest ? *dest : Temp(nextTemp_++);
        JumpList isFalse, done;
        JumpIf(index, false, isFalse);
        Store(out.ref, 1);
        Jump(&done);
        Patch(isFalse, Here());
        Store(out.ref, 0);
        Patch(done, Here());
        return out;
      }
    }
  }

  // Emits code that jumps to list when the node's truth equals sense and goes on otherwise.
  void JumpIf(int index, bool sense, JumpList& list) {
    const Node node = nodes_[index];
    switch (node.k) {
      case Node::kConst:
        if ((node.value != 0) == sense) Jump(&list);
        return;
      case Node::kNot:
        JumpIf(node.a, !sense, list);
        return;
      case Node::kAnd:
      case Node::kOr: {
        // and with sense false / or with sense true: either side decides alone.
        if ((node.k == Node::kAnd) != sense) {
          JumpIf(node.a, sense, list);
          JumpIf(node.b, sense, list);
          return;
        }
        // Both sides must agree: when the left side fails, skip jumps past the test of the right
        // side.
        JumpList skip;
        JumpIf(node.a, !sense, skip);
        JumpIf(node.b, sense, list);
        Patch(skip, Here());
        return;
      }
      case Node::kCompare: {
        struct Operand a = Value(node.a, nullptr), b = Value(node.b, nullptr);
        StdOp op = node.op;
        // Moves a constant to the right and mirrors the operator, so "3 < x" is tested as "x > 3"
        // with one range jump.
        if (a.constant && !b.constant) {
          std::swap(a, b);
          op = op == kLt ? kGt : op == kGt ? kLt : op == kLe ? kGe : op == kGe ? kLe : op;
        }
        if (b.constant) {
          RangeJump(op, a.ref, b.value, sense, list);
          return;
        }
        // Two words: compute the comparison into a temporary, then jump on whether it is nonzero.
        const Ref truth = Temp(nextTemp_++);
        Compute(op, a, b, truth);
        RangeJump(kNe, truth, 0, sense, list);
        return;
      }
      default: {
        const struct Operand value = Value(index, nullptr);
        RangeJump(kNe, value.ref, 0, sense, list);
        return;
      }
    }
  }

  // var op constant as one range jump: JUMP_IN where the comparison holds inside a range,
  // JUMP_OUT where it holds outside it.
  void RangeJump(StdOp op, const Ref& var, int32_t c, bool sense, JumpList& list) {
    bool inside = true, never = false;
    int32_t low = INT32_MIN, high = INT32_MAX;
    switch (op) {
      case kEq:
        low = high = c;
        break;
      case kNe:
        inside = false, low = high = c;
        break;
      case kLt:
        // "x < INT32_MIN" can never hold, so no range exists; the same goes for "x > INT32_MAX".
        never = c == INT32_MIN, high = c - (c != INT32_MIN);
        break;
      case kLe:
        high = c;
        break;
      case kGt:
        never = c == INT32_MAX, low = c + (c != INT32_MAX);
        break;
      default:
        low = c;
        break;
    }
    // A comparison that never holds jumps only when asked to jump on false, and then always.
    if (never) {
      if (!sense) Jump(&list);
      return;
    }
    // inside == sense picks the opcode: "x != 5" tested for true becomes a JUMP_OUT of [5, 5],
    // tested for false a JUMP_IN.
    Range(inside == sense, var, low, high, list);
  }

  // ---- Declarations.
  void Declaration() {
    // Sets the line that any instruction this declaration emits is mapped to.
    line_of_stmt_ = token_.line;
    const int line = token_.line, column = token_.column;
    if (Accept("module")) {
      const std::string name = ExpectName("the module's name");
      Expect("=", "after the module's name");
      Symbol* symbol = Declare(name, Kind::kModule, line, column);
      symbol->offset = ModuleRecord(ExpectString("the module's path"));
      names_.push_back({symbol->offset, NameKind::kModule, name, Space::kModules});
    } else if (Is("var") || Is("byte")) {
      const bool byte = Is("byte");
      Next();
      const std::string name = ExpectName("the variable's name");
      int32_t value = 0;
      if (Accept("=")) value = ConstantExpression();
      if (byte && (value < 0 || value > 255)) FailAt(line, column, "a byte holds 0 to 255");
      Symbol* symbol = Declare(name, byte ? Kind::kByte : Kind::kVar, line, column);
      // Byte variables take a whole word like any variable; only their values are held to 0 to
      // 255.
      symbol->offset = DataWord((uint32_t)value);
      names_.push_back({symbol->offset, NameKind::kVariable, name, Space::kData});
    } else if (Accept("text")) {
      const std::string name = ExpectName("the text buffer's name");
      Expect("[", "and the buffer's size in bytes, as in text line[32]");
      const int32_t size = ConstantExpression();
      if (size < 1 || size > (int32_t)kLargestText)
        FailAt(line, column, Format("a text buffer holds 1 to %u bytes", kLargestText));
      Expect("]", "after the buffer's size");
      std::string initial;
      if (Accept("=")) {
        const int sline = token_.line, scolumn = token_.column;
        initial = ExpectString("the initial text");
        if (initial.size() + 1 > (uint32_t)size)
          FailAt(sline, scolumn,
                 Format("a text of %u bytes does not fit the %d-byte buffer (one "
                        "byte is the terminator); make the buffer larger",
                        (unsigned)initial.size(), size));
      }
      Symbol* symbol = Declare(name, Kind::kText, line, column);
      symbol->capacity = (uint32_t)size;
      // The buffer holds the initial text followed by zeros, padded to 4 bytes: "text line[5] =
      // \"ab\"" takes 8 bytes.
      symbol->offset = (uint32_t)data_.size();
      data_.insert(data_.end(), initial.begin(), initial.end());
      data_.resize(symbol->offset + ((size + 3) & ~3), 0);
      names_.push_back({symbol->offset, NameKind::kText, name, Space::kData});
    } else if (Accept("const")) {
      const std::string name = ExpectName("the constant's name");
      Expect("=", "after the constant's name");
      const int32_t value = ConstantExpression();
      Declare(name, Kind::kConst, line, column)->value = value;
    } else if (Accept("window")) {
      // A later 'window' replaces an earlier one; ShowStatement reads the title at each show, so
      // shows before it use the earlier title.
      title_ = ExpectString("the window's title");
    } else if (Accept("menu")) {
      MenuDeclaration(line, column);
    } else if (Accept("on")) {
      // Marks the program as run at once and takes the one start or stop slot, whose offset Finish
      // writes into the header.
      const bool start = Is("start");
      if (!start && !Is("stop")) Fail("expected 'start' or 'stop' after 'on'");
      Next();
      const int pline = token_.line, pcolumn = token_.column;
      Symbol* program = UseProgram(ExpectName("the program's name"), pline, pcolumn);
      program->runAtOnce = true;
      Symbol*& slot = start ? startProgram_ : stopProgram_;
      if (slot)
        FailAt(line, column,
               Format("the image has one %s program already", start ? "start" : "stop"));
      slot = program;
    } else if (Accept("program")) {
      ProgramDefinition(line, column);
    } else {
      Fail(
          Format("expected a declaration (module, var, byte, text, const, window, menu, on, "
                 "program), found %s",
                 Describe().c_str()));
    }
  }

  // Clears the node tree, so it is only called where no other expression is still being read.
  int32_t ConstantExpression() {
    nodes_.clear();
    const int line = token_.line, column = token_.column;
    const int index = Expression();
    if (nodes_[index].k != Node::kConst)
      FailAt(line, column, "this must be a constant: numbers and constants only");
    return nodes_[index].value;
  }

  // The options after the caption may come in any order; a repeated one replaces the earlier one.
  void MenuDeclaration(int line, int column) {
    const std::string name = ExpectName("the menu item's name");
    const std::string caption = ExpectString("the caption");
    uint32_t parent = KLCX_MENU_CORE;
    Symbol* parentMenu = nullptr;
    Symbol* program = nullptr;
    int32_t flags = 0;
    for (;;) {
      if (Accept("in")) {
        const int pline = token_.line, pcolumn = token_.column;
        if (Accept("top")) {
          parent = KLCX_MENU_TOP;
        } else if (Accept("core")) {
          parent = KLCX_MENU_CORE;
        } else {
          // The parent must already be declared: Use does not accept names declared later.
          parentMenu = Use(ExpectName("top, core or an earlier menu's name"), pline, pcolumn);
          if (parentMenu->kind != Kind::kMenu)
            FailAt(pline, pcolumn,
                   Format("'%s' is a %s, not a menu", parentMenu->name.c_str(),
                          KindWord(parentMenu->kind)));
        }
      } else if (Accept("run")) {
        const int pline = token_.line, pcolumn = token_.column;
        program = UseProgram(ExpectName("the program the item runs"), pline, pcolumn);
        program->runAtOnce = true;
      } else if (Accept("flags")) {
        flags = ConstantExpression();
        // The error points at the menu declaration, not at the flags.
        if (flags < 0 || flags > 0xFFFF) FailAt(line, column, "menu flags are 16 bits");
      } else {
        break;
      }
    }
    Symbol* symbol = Declare(name, Kind::kMenu, line, column);
    symbol->offset = (uint32_t)menus_.size();
    menus_.resize(symbol->offset + qtz::kMenuRecordSize, 0);
    absolutes_.push_back(
        {Space::kMenus, symbol->offset + qtz::kMenuCaption, 0, false, String(caption)});
    // A named parent gets its record's absolute body offset at Finish; otherwise the fixed top or
    // core value is written now.
    if (parentMenu)
      absolutes_.push_back({Space::kMenus, symbol->offset + qtz::kMenuParent, 0, false,
                            Ref{Space::kMenus, parentMenu->offset, nullptr}});
    else
      SetWord(menus_, symbol->offset + qtz::kMenuParent, parent);
    if (program)
      absolutes_.push_back({Space::kMenus, symbol->offset + qtz::kMenuTarget, 0, false,
                            Ref{Space::kCode, 0, program}});
    qtz::WriteU16(menus_.data() + symbol->offset + qtz::kMenuFlags, (uint16_t)flags);
  }

  // The program starts at the current code offset; current_ lets wait statements inside it be
  // noted for Finish's warnings.
  void ProgramDefinition(int line, int column) {
    const std::string name = ExpectName("the program's name");
    Symbol* program = Find(name);
    if (program && program->kind == Kind::kProgram && program->defined)
      FailAt(line, column,
             Format("the program '%s' is defined already (line %d); choose another "
                    "name",
                    name.c_str(), program->line));
    program = Declare(name, Kind::kProgram, line, column);
    program->defined = true;
    program->offset = Here();
    names_.push_back({program->offset, NameKind::kProgram, name, Space::kCode});
    current_ = program;
    // A new program starts reachable, whatever the previous one ended with.
    lastEnds_ = false;
    Block();
    line_of_stmt_ = token_.line;
    Expect("end", Format("to end the program '%s' (begun on line %d)", name.c_str(), line).c_str());
    // An end instruction is added only when the last statement could fall through.
    if (Reachable()) Emit(qtz::kOpEnd);
    current_ = nullptr;
    (void)column;
  }

  // ---- Statements.
  bool BlockEnds() const {
    return token_.kind == Tok::kEnd || Is("end") || Is("else") || Is("elseif");
  }
  void Block() {
    Deeper();
    while (!BlockEnds()) Statement();
    --depth_;
  }

  // Each statement starts a fresh node tree and reuses the temporaries from the first.
  void Statement() {
    line_of_stmt_ = token_.line;
    nodes_.clear();
    nextTemp_ = 0;
    const int line = token_.line, column = token_.column;
    // Each branch's condition jumps to isFalse, which lands at the next elseif, else or the end;
    // each branch that can fall through jumps to done.
    if (Accept("if")) {
      JumpList done;
      for (;;) {
        nodes_.clear();
        nextTemp_ = 0;
        JumpList isFalse;
        JumpIf(Expression(), false, isFalse);
        Expect("then", "after the condition");
        Block();
        if (Is("elseif") || Is("else")) {
          // No jump is added after a branch that already ends in return, end or jump.
          if (Reachable()) Jump(&done);
        }
        Patch(isFalse, Here());
        line_of_stmt_ = token_.line;
        if (Accept("elseif")) continue;
        if (Accept("else")) Block();
        Expect("end", Format("to end the 'if' of line %d", line).c_str());
        break;
      }
      Patch(done, Here());
    } else if (Accept("while")) {
      // Marking the top as a label keeps it reachable for the backward jumps that target it; a
      // false condition joins the breaks.
      const uint32_t top = Here();
      labelHere_ = top;
      Loop loop{{}, {}, true, top};
      JumpIf(Expression(), false, loop.breaks);
      Expect("do", "after the condition");
      LoopBody(loop, line);
      // The jump back is left out when the body already ends the flow.
      if (Reachable()) Jump(nullptr, top);
      Patch(loop.breaks, Here());
    } else if (Accept("for")) {
      ForLoop(line);
    } else if (Is("break") || Is("continue")) {
      // break always waits for the loop's end; continue goes straight back to a while loop's top
      // or waits for a for loop's step.
      const bool isContinue = Is("continue");
      Next();
      if (loops_.empty())
        FailAt(line, column, Format("'%s' outside a loop", isContinue ? "continue" : "break"));
      Loop& loop = *loops_.back();
      if (!isContinue)
        Jump(&loop.breaks);
      else if (loop.continueBackward)
        Jump(nullptr, loop.continueTarget);
      else
        Jump(&loop.continues);
    } else if (Accept("return")) {
      Emit(qtz::kOpReturn);
    } else if (Accept("wait")) {
      WaitStatement(line, column);
    } else if (Is("call") || Is("start")) {
      // call marks the program as run at once and start as scheduled; Finish uses these to decide
      // which warnings apply.
      const bool call = Is("call");
      Next();
      const int pline = token_.line, pcolumn = token_.column;
      Symbol* program = UseProgram(ExpectName("the program's name"), pline, pcolumn);
      (call ? program->runAtOnce : program->runScheduled) = true;
      const uint32_t at = Emit(call ? qtz::kOpCall : qtz::kOpStart);
      OperandRef(at, 0, Ref{Space::kCode, 0, program});
    } else if (Accept("stop")) {
      const int pline = token_.line, pcolumn = token_.column;
      Symbol* program = UseProgram(ExpectName("the program's name"), pline, pcolumn);
      const Ref target{Space::kCode, 0, program};
      // Stopping goes through the standard module, with the program's address as the argument.
      ModCall(Standard(), kStdStop, &target, Scratch());
    } else if (Accept("unload")) {
      Symbol* module = UseKind(Kind::kModule, "the module's name");
      const uint32_t at = Emit(qtz::kOpModUnload);
      OperandRef(at, 0, Ref{Space::kModules, module->offset, nullptr});
      OperandRef(at, 1, Scratch());
    } else if (Is("read") || Is("write")) {
      const bool read = Is("read");
      Next();
      Symbol* var = UseKind(Kind::kVar, "a variable");
      Expect(read ? "from" : "to",
             "and the file, section and key, as in read x from \"$x.cfg\", \"Section\", \"Key\"");
      const Ref file = String(ExpectString("the file name"));
      Expect(",", "between the file and the section");
      const Ref section = String(ExpectString("the section"));
      Expect(",", "between the section and the key");
      const Ref key = String(ExpectString("the key"));
      // Operands are the variable, section, key and file, then the folder word, in that order,
      // whatever order the source names them in.
      const uint32_t at = Emit(read ? qtz::kOpCfgRead : qtz::kOpCfgWrite);
      OperandRef(at, 0, DataRef(var->offset));
      OperandRef(at, 1, section);
      OperandRef(at, 2, key);
      OperandRef(at, 3, file);
      OperandRef(at, 4, Folder());
    } else if (Accept("shell")) {
      const Ref file = String(ExpectString("the file or address to open"));
      // Parameters and folder are optional; their operands stay 0 when not given.
      Ref parameters{}, directory{};
      bool hasParameters = false, hasDirectory = false;
      if (Accept(",")) {
        parameters = String(ExpectString("the parameters")), hasParameters = true;
        if (Accept(",")) directory = String(ExpectString("the folder")), hasDirectory = true;
      }
      const uint32_t at = Emit(qtz::kOpShell);
      OperandRef(at, 0, file);
      if (hasParameters) OperandRef(at, 1, parameters);
      if (hasDirectory) OperandRef(at, 2, directory);
      OperandRef(at, 3, Folder());
      OperandRef(at, 4, Scratch());
    } else if (Accept("set")) {
      Symbol* menu = UseKind(Kind::kMenu, "the menu item's name");
      const Ref caption = String(ExpectString("the new caption"));
      Expect("run", "and the program the item runs from now on");
      const int pline = token_.line, pcolumn = token_.column;
      Symbol* program = UseProgram(ExpectName("the program's name"), pline, pcolumn);
      program->runAtOnce = true;
      int32_t flags = 0;
      // Flags are optional and default to 0; no range check is made here, unlike in menu
      // declarations.
      if (Accept("flags")) flags = ConstantExpression();
      const uint32_t at = Emit(qtz::kOpMenuSet);
      OperandRef(at, 0, Ref{Space::kMenus, menu->offset, nullptr});
      OperandRef(at, 1, caption);
      OperandRef(at, 2, Ref{Space::kCode, 0, program});
      SetOperand(at, 3, (uint32_t)flags);
    } else if (Accept("show")) {
      ShowStatement();
    } else if (Accept("hide")) {
      ModCall(Standard(), kStdHide, nullptr, Scratch());
    } else if (token_.kind == Tok::kName && !IsKeyword(token_.text)) {
      Assignment();
    } else {
      Fail(Format("expected a statement, found %s", Describe().c_str()));
    }
  }

  Symbol* UseKind(Kind kind, const char* what) {
    const int line = token_.line, column = token_.column;
    Symbol* symbol = Use(ExpectName(what), line, column);
    // Asking for a variable also accepts a byte variable.
    if (symbol->kind != kind && !(kind == Kind::kVar && symbol->kind == Kind::kByte))
      FailAt(line, column,
             Format("'%s' is a %s; expected %s", symbol->name.c_str(), KindWord(symbol->kind),
                    what));
    return symbol;
  }

  // The loop is visible to break and continue only while its body is read.
  void LoopBody(Loop& loop, int line) {
    loops_.push_back(&loop);
    Block();
    loops_.pop_back();
    line_of_stmt_ = token_.line;
    Expect("end", Format("to end the loop of line %d", line).c_str());
  }

  // "for i = 1, 3 do" runs with i = 1, 2 and 3, then exits at the top test when i = 4 > 3; a
  // negative step tests for less than instead.
  void ForLoop(int line) {
    Symbol* var = UseKind(Kind::kVar, "the loop variable");
    const Ref counter = DataRef(var->offset);
    Expect("=", "after the loop variable");
    Assign(counter, Value(Expression(), &counter));
    Expect(",", "between the first and the last value");
    nodes_.clear();
    nextTemp_ = 0;
    const int lastIndex = Expression();
    struct Operand last;
    if (nodes_[lastIndex].k == Node::kConst) {
      last.constant = true;
      last.value = nodes_[lastIndex].value;
    } else {
      // A bound that is not constant gets its own data word, filled once before the loop, so
      // changes to its inputs inside the loop do not move it.
      last.ref = DataRef(DataWord(0));  // the bound, read once before the loop
      Assign(last.ref, Value(lastIndex, &last.ref));
    }
    int32_t step = 1;
    if (Accept(",")) {
      step = ConstantExpression();
      // The step must be a nonzero constant, since its sign picks the exit test when compiling.
      if (step == 0) Fail("a step of 0 never ends the loop; give a step other than 0");
    }
    Expect("do", "after the loop's bounds");
    const uint32_t top = Here();
    labelHere_ = top;
    Loop loop{{}, {}, false, 0};
    if (last.constant) {
      RangeJump(step > 0 ? kGt : kLt, counter, last.value, true, loop.breaks);
    } else {
      struct Operand now;
      now.ref = counter;
      const Ref truth = Temp(0);
      Compute(step > 0 ? kGt : kLt, now, last, truth);
      RangeJump(kNe, truth, 0, true, loop.breaks);
    }
    LoopBody(loop, line);
    // Continues land on the step, so a continue still advances the counter.
    Patch(loop.continues, Here());
    if (Reachable()) {
      struct Operand now, by;
      now.ref = counter;
      by.constant = true, by.value = step;
      Compute(kAdd, now, by, counter);
      Jump(nullptr, top);
    }
    Patch(loop.breaks, Here());
  }

  // Seconds become 3 counts each; ticks are rounded up to whole counts, so any nonzero number of
  // ticks waits at least one count.
  void WaitStatement(int line, int column) {
    const int32_t amount = ConstantExpression();
    int64_t count;
    if (Accept("s")) {
      count = (int64_t)amount * kCountsPerSecond;
    } else if (Accept("ticks")) {
      count = ((int64_t)amount + qtz::kWaitTicksPerCount - 1) / qtz::kWaitTicksPerCount;
    } else {
      Fail("expected 's' (seconds) or 'ticks' after the wait's amount, as in wait 2 s");
    }
    // The negative check comes after the count is worked out, but both are checked before anything
    // is emitted.
    if (amount < 0 || count > 0x7FFFFFFF / qtz::kWaitTicksPerCount)
      FailAt(line, column, "a wait is 0 or more and less than 100 million seconds");
    const uint32_t at = Emit(qtz::kOpWait);
    SetOperand(at, 0, (uint32_t)count);
    // Only the first wait in a program is remembered, for the warning about programs that only run
    // at once.
    if (current_ && !current_->waitLine) current_->waitLine = line, current_->waitColumn = column;
  }

  // Text from a literal with {name} pieces or from a text buffer: a block of the standard
  // module's text command that writes it into buffer.
  struct TextPieces {
    std::vector<std::pair<uint32_t, Ref>> pieces;  // kind, what
    bool literalOnly = true;
    std::string literal;
    uint32_t longest = 0;  // the most bytes it can give
  };
  // A name gives the whole buffer as one text piece; a quoted literal is split into runs of plain
  // text and {name} pieces.
  TextPieces ReadText() {
    TextPieces text;
    const int line = token_.line, column = token_.column;
    if (token_.kind == Tok::kName) {
      Symbol* symbol = UseKind(Kind::kText, "a text buffer");
      text.pieces.push_back({0, DataRef(symbol->offset)});
      text.literalOnly = false;
      text.longest = symbol->capacity - 1;
      return text;
    }
    const std::string raw = ExpectString("the text", true);
    std::string run;
    auto flush = [&]() {
      if (run.empty()) return;
      text.pieces.push_back({0, String(run)});
      text.longest += (uint32_t)run.size();
      run.clear();
    };
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '\x01') {
        run.push_back('{');
        continue;
      }
      if (raw[i] != '{') {
        run.push_back(raw[i]);
        continue;
      }
      const size_t close = raw.find('}', i);
      // An unclosed brace gives an empty name, which no symbol has, so it is reported like an
      // unknown piece.
      const std::string name = close == std::string::npos ? "" : raw.substr(i + 1, close - i - 1);
      Symbol* symbol = Find(name);
      if (!symbol || (symbol->kind != Kind::kVar && symbol->kind != Kind::kByte &&
                      symbol->kind != Kind::kConst && symbol->kind != Kind::kText))
        FailAt(line, column,
               Format("the piece {%s} names no variable, constant or text buffer; "
                      "write \\{ for a brace of its own",
                      name.c_str()));
      i = close;
      // A constant is written into the surrounding text as its decimal value, so "{max}" with max
      // = 5 just adds "5".
      if (symbol->kind == Kind::kConst) {
        run += Format("%d", symbol->value);
        continue;
      }
      flush();
      text.literalOnly = false;
      text.pieces.push_back({symbol->kind == Kind::kText ? 0u : 1u, DataRef(symbol->offset)});
      text.longest += symbol->kind == Kind::kText ? symbol->capacity - 1 : 11;
    }
    // Taken before the last flush, while run still holds the whole text, which is all literal when
    // no variable or buffer was named.
    if (text.literalOnly) text.literal = run;
    flush();
    return text;
  }
  // The block holds the destination buffer, its capacity and the piece count, then a kind and a
  // block-relative reference for each piece.
  void BuildText(const TextPieces& text, uint32_t buffer, uint32_t capacity) {
    if (text.pieces.size() > 64) Fail("a text of more than 64 pieces; split it");
    std::vector<BlockWord> words{{true, buffer},
                                 {false, capacity},
                                 {false, (uint32_t)text.pieces.size()}};
    for (const auto& piece : text.pieces) {
      words.push_back({false, piece.first});
      words.push_back({true, piece.second.offset});
    }
    const Ref block = Block(words);
    ModCall(Standard(), kStdText, &block, Scratch());
  }

  void ShowStatement() {
    const TextPieces text = ReadText();
    int32_t seconds = 0;
    if (Accept("for")) {
      seconds = ConstantExpression();
      Expect("s", "after the display time, as in show \"Hello\" for 5 s");
    }
    Ref shown;
    // Plain text is shown straight from its string; only texts with variable pieces are built into
    // a buffer first.
    if (text.literalOnly) {
      shown = String(text.literal);
    } else {
      // One buffer serves every show; it grows (a new one) when a text needs more room.
      const uint32_t needed = std::min<uint32_t>(kShowBuffer, (text.longest + 1 + 3) & ~3u);
      if (!showBuffer_ || needed > showBufferSize_) {
        // A larger need gets a new, larger buffer at the data's end; the earlier one stays in the
        // data unused.
        showBuffer_ = (uint32_t)data_.size() + 1;
        showBufferSize_ = needed;
        data_.resize(data_.size() + needed, 0);
      }
      shown = DataRef(showBuffer_ - 1);
      BuildText(text, shown.offset, showBufferSize_);
    }
    const Ref title = String(title_.empty() ? DefaultTitle() : title_);
    const Ref block =
        Block({{true, title.offset}, {true, shown.offset}, {false, (uint32_t)seconds}});
    ModCall(Standard(), kStdShow, &block, Scratch());
  }
  // The script name without its last extension: "tower.qts" gives "tower"; a name like ".qts",
  // with the dot first, stays whole.
  std::string DefaultTitle() const {
    const size_t dot = name_.rfind('.');
    return dot == std::string::npos || dot == 0 ? name_ : name_.substr(0, dot);
  }

  void Assignment() {
    const int line = token_.line, column = token_.column;
    const std::string name = ExpectName("a name");
    Symbol* symbol = Use(name, line, column);
    // "tower.command(...)" as a statement of its own sends its result to the scratch word.
    if (symbol->kind == Kind::kModule && Accept(".")) {
      ModuleCommand(symbol, Scratch());
      return;
    }
    if (symbol->kind == Kind::kProgram)
      FailAt(line, column,
             Format("'%s' is a program; run it with 'call %s' or 'start %s'", name.c_str(),
                    name.c_str(), name.c_str()));
    if (symbol->kind != Kind::kVar && symbol->kind != Kind::kByte && symbol->kind != Kind::kText)
      FailAt(line, column,
             Format("'%s' is a %s and cannot be assigned", name.c_str(), KindWord(symbol->kind)));
    Expect("=", Format("after '%s' to assign it", name.c_str()).c_str());
    const Ref target = DataRef(symbol->offset);
    if (symbol->kind == Kind::kText) {
      const int sline = token_.line, scolumn = token_.column;
      const TextPieces text = ReadText();
      // A plain text that is too long is an error; a text with pieces that may be too long only
      // warns, since it is cut when run.
      if (text.literalOnly && text.literal.size() + 1 > symbol->capacity)
        FailAt(sline, scolumn,
               Format("a text of %u bytes does not fit '%s' (%u bytes, one of "
                      "them the terminator); make the buffer larger",
                      (unsigned)text.literal.size(), name.c_str(), symbol->capacity));
      if (!text.literalOnly && text.longest + 1 > symbol->capacity)
        Warn(sline, scolumn,
             Format("this text can reach %u bytes, more than '%s' holds (%u with "
                    "the terminator): longer ones are cut",
                    text.longest, name.c_str(), symbol->capacity));
      BuildText(text, symbol->offset, symbol->capacity);
      return;
    }
    // "x = tower.command(...)" sends the module's result straight into x.
    if (token_.kind == Tok::kName && Find(token_.text) &&
        Find(token_.text)->kind == Kind::kModule) {
      Symbol* module = Find(token_.text);
      Next();
      Expect(".", "after the module's name, as in tower.command(3, x)");
      ModuleCommand(module, target);
      return;
    }
    const int valueLine = token_.line, valueColumn = token_.column;
    // Passing the target lets the expression's last compute write straight into it.
    const struct Operand value = Value(Expression(), &target);
    // Only a constant can be checked against a byte's range when compiling; computed values are
    // not checked.
    if (value.constant && symbol->kind == Kind::kByte && (value.value < 0 || value.value > 255))
      FailAt(valueLine, valueColumn, "a byte holds 0 to 255");
    Assign(target, value);
  }

  // Puts a value Value left elsewhere into target.
  void Assign(const Ref& target, const struct Operand& value) {
    if (value.constant) {
      Store(target, value.value);
    } else if (value.ref.space != target.space || value.ref.offset != target.offset) {
      struct Operand zero;
      zero.constant = true;
      Compute(kAdd, value, zero, target);
    }
  }

  void ModuleCommand(Symbol* module, const Ref& result) {
    Expect("command", "after the module's name and '.', as in tower.command(3, x)");
    Expect("(", "after 'command'");
    // Checked before ConstantExpression so that a variable is refused with a plain message about
    // command numbers.
    if (token_.kind != Tok::kNumber && !(token_.kind == Tok::kName && Find(token_.text) &&
                                         Find(token_.text)->kind == Kind::kConst))
      Fail(
          Format("the command number must be a number or a constant, found %s; commands are "
                 "numbered from 0 in the module's descriptor",
                 Describe().c_str()));
    const int32_t command = ConstantExpression();
    if (command < 0 || command > 0xFFFFFF) Fail("a command number lies between 0 and 16777215");
    Ref argument{};
    bool hasArgument = false;
    if (Accept(",")) {
      hasArgument = true;
      const int line = token_.line, column = token_.column;
      // A string becomes its text's address; a declared name other than a constant becomes its
      // address; an unknown name is taken for a program defined later; anything else must be a
      // constant, stored in a data word.
      if (token_.kind == Tok::kString) {
        argument = String(ExpectString("the argument"));
      } else if (token_.kind == Tok::kName && Find(token_.text) &&
                 Find(token_.text)->kind != Kind::kConst) {
        Symbol* symbol = Use(ExpectName("the argument"), line, column);
        if (symbol->kind == Kind::kProgram) {
          symbol->runUnknown = true;
          argument = Ref{Space::kCode, 0, symbol};
        } else if (symbol->kind == Kind::kVar || symbol->kind == Kind::kByte ||
                   symbol->kind == Kind::kText) {
          argument = DataRef(symbol->offset);
        } else if (symbol->kind == Kind::kMenu) {
          argument = Ref{Space::kMenus, symbol->offset, nullptr};
        } else {
          FailAt(line, column,
                 Format("a %s cannot be a command's argument", KindWord(symbol->kind)));
        }
      } else if (token_.kind == Tok::kName && !Find(token_.text) && !IsKeyword(token_.text)) {
        Symbol* symbol = UseProgram(ExpectName("the argument"), line, column);
        symbol->runUnknown = true;
        argument = Ref{Space::kCode, 0, symbol};
      } else {
        argument = Constant(ConstantExpression());
      }
    }
    Expect(")", "to close the command's arguments");
    ModCall(module, (uint32_t)command, hasArgument ? &argument : nullptr, result);
  }

  // ---- The image.
  void Finish(CompileResult& result) {
    for (Symbol* symbol : order_) {
      if (symbol->kind != Kind::kProgram) continue;
      if (!symbol->defined)
        FailAt(symbol->firstUseLine, symbol->firstUseColumn,
               Format("the program '%s' is used but never defined; add 'program %s ... end'",
                      symbol->name.c_str(), symbol->name.c_str()));
      const bool reached = symbol->runAtOnce || symbol->runScheduled || symbol->runUnknown;
      if (!reached)
        Warn(symbol->line, symbol->column,
             Format("the program '%s' is never run: no 'on', menu item, call, start or module "
                    "argument names it",
                    symbol->name.c_str()));
      else if (symbol->waitLine && !symbol->runScheduled && !symbol->runUnknown)
        Warn(symbol->waitLine, symbol->waitColumn,
             Format("'%s' only ever runs at once (on start/stop, a menu item or call), where the "
                    "engine passes every wait over; run it with 'start %s' to make it wait",
                    symbol->name.c_str(), symbol->name.c_str()));
    }
    while (data_.size() % 4) data_.push_back(0);
    // Each space's base is the sum of the sizes before it, so data starts right after the last
    // instruction.
    const uint32_t dataBase = (uint32_t)code_.size();
    const uint32_t modulesBase = dataBase + (uint32_t)data_.size();
    if (!modules_.empty()) modules_.resize(modules_.size() + qtz::kModuleRecordSize, 0);
    const uint32_t menusBase = modulesBase + (uint32_t)modules_.size();
    if (!menus_.empty()) menus_.resize(menus_.size() + qtz::kMenuRecordSize, 0);
    auto base = [&](Space space) {
      return space == Space::kCode      ? 0
             : space == Space::kData    ? dataBase
             : space == Space::kModules ? modulesBase
                                        : menusBase;
    };
    // Programs resolve to their code offset; other refs to their space's base plus their offset.
    auto absolute = [&](const Ref& ref) {
      return ref.program ? ref.program->offset : base(ref.space) + ref.offset;
    };
    std::vector<uint8_t> body = code_;
    body.insert(body.end(), data_.begin(), data_.end());
    body.insert(body.end(), modules_.begin(), modules_.end());
    body.insert(body.end(), menus_.begin(), menus_.end());
    // Relative fixups hold target minus the instruction that uses them.
    for (const Fixup& fix : fixups_)
      qtz::WriteU32(body.data() + fix.at, absolute(fix.target) - fix.from);
    // Absolute fixups hold the target's offset within the body, written where the record lies in
    // its own space.
    for (const Fixup& fix : absolutes_)
      qtz::WriteU32(body.data() + base(fix.space) + fix.at, absolute(fix.target));

    LineMap map;
    map.source = name_;
    map.lines = lines_;
    for (const NamedPlace& named : names_)
      map.names.push_back({base(named.space) + named.offset, named.kind, named.name});
    // With a line map, its text sits between the header and the body; the header's body offset
    // skips over it.
    const std::string gap = options_.lineMap ? WriteLineMap(map) : std::string();

    uint8_t header[qtz::kHeaderSize] = {};
    qtz::WriteU32(header + qtz::kHeaderBodyOffset, qtz::kHeaderSize + (uint32_t)gap.size());
    if (startProgram_) qtz::WriteU32(header + qtz::kHeaderStartProgram, startProgram_->offset);
    if (stopProgram_) qtz::WriteU32(header + qtz::kHeaderStopProgram, stopProgram_->offset);
    if (!modules_.empty()) qtz::WriteU32(header + qtz::kHeaderModuleTable, modulesBase);
    if (!menus_.empty()) qtz::WriteU32(header + qtz::kHeaderMenuTable, menusBase);
    // The folder word's offset in the body, written only when some instruction uses it.
    if (folder_) qtz::WriteU32(header + qtz::kHeaderFolderSlot, dataBase + folder_ - 1);
    qtz::WriteU32(header + qtz::kHeaderFormatVersion, qtz::kFormatVersion);
    memcpy(header + qtz::kHeaderSignature, qtz::kSignature, sizeof qtz::kSignature);
    result.image.assign((const char*)header, sizeof header);
    result.image += gap;
    result.image.append((const char*)body.data(), body.size());
    result.lines = lines_;
  }

  // A name for the line map, with an offset within its own space; Finish rebases it onto the body.
  struct NamedPlace {
    uint32_t offset;
    NameKind kind;
    std::string name;
    Space space;
  };
  // The most bytes a show buffer takes, however long its text may grow.
  static constexpr uint32_t kShowBuffer = 256;

  const std::string name_;
  // A reference: the caller's source must outlive the compile.
  const std::string& source_;
  const CompileOptions options_;
  size_t pos_ = 0;
  int line_ = 1, column_ = 1;
  Token token_;
  int line_of_stmt_ = 1;
  int depth_ = 0;
  std::vector<std::string> messages_;

  std::map<std::string, std::unique_ptr<Symbol>> symbols_;
  std::vector<Symbol*> order_;
  std::unique_ptr<Symbol> standard_;
  Symbol* startProgram_ = nullptr;
  Symbol* stopProgram_ = nullptr;
  Symbol* current_ = nullptr;
  std::string title_;

  std::vector<uint8_t> code_, data_, modules_, menus_;
  std::vector<Fixup> fixups_, absolutes_;
  std::map<int32_t, uint32_t> constants_;
  std::map<std::string, uint32_t> strings_;
  std::map<std::vector<uint32_t>, uint32_t> blocks_;
  std::vector<uint32_t> temps_;
  uint32_t scratch_ = 0, folder_ = 0, showBuffer_ = 0;  // data offset + 1; 0 while absent
  uint32_t showBufferSize_ = 0;
  // Pairs of code offset and source line, in emitting order, one per instruction.
  std::vector<std::pair<uint32_t, uint32_t>> lines_;
  std::vector<NamedPlace> names_;

  std::vector<Node> nodes_;
  int nextTemp_ = 0;
  std::vector<Loop*> loops_;
  bool lastEnds_ = false;
  // The code offset where a jump last landed at the end of the code; UINT32_MAX while none has.
  uint32_t labelHere_ = UINT32_MAX;
};

}  // namespace

// Uses only the file name, without folders, for messages and the default window title:
// "scripts/tower.qts" becomes "tower.qts".
CompileResult Compile(const std::string& name, const std::string& source,
                      const CompileOptions& options) {
  const size_t slash = name.find_last_of("/\\");
  const std::string shortName = slash == std::string::npos ? name : name.substr(slash + 1);
  return Compiler(shortName, source, options).Run();
}

// Prints one row per instruction: its body offset, up to 24 of its bytes in hex in groups of four,
// and its source line the first time that line appears.
std::string Listing(const std::string& source, const CompileResult& result) {
  std::vector<std::string> lines;
  size_t start = 0;
  // A final line with no '\n' is kept too, and a source ending in '\n' gives an empty last line.
  while (start <= source.size()) {
    const size_t end = source.find('\n', start);
    lines.push_back(
        source.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  const uint8_t* file = (const uint8_t*)result.image.data();
  // An image shorter than a header, as from a failed compile, gives an empty listing.
  if (result.image.size() < qtz::kHeaderSize) return {};
  const uint32_t bodyOffset = qtz::ReadU32(file);
  const uint8_t* body = file + bodyOffset;
  const uint32_t size = (uint32_t)(result.image.size() - bodyOffset);
  std::string out;
  uint32_t shownLine = 0;
  for (const auto& entry : result.lines) {
    const uint32_t at = entry.first;
    // The length is the instruction's own extent word; an entry too close to the body's end shows
    // no bytes.
    const uint32_t length = at + 4 <= size ? qtz::ReadU16(body + at + 2) : 0;
    std::string bytes;
    for (uint32_t i = 0; i < length && at + i < size && i < 24; ++i)
      bytes += Format("%02X", body[at + i]) + (i % 4 == 3 ? " " : "");
    std::string text;
    // A source line is shown only when it differs from the last one shown, so a statement spanning
    // several instructions prints its text once.
    if (entry.second != shownLine && entry.second <= lines.size()) {
      text = Format("%5u  ", entry.second) + lines[entry.second - 1];
      shownLine = entry.second;
    }
    out += Format("%04X  %-54s  ", at, bytes.c_str()) + text;
    while (!out.empty() && out.back() == ' ') out.pop_back();
    out += "\n";
  }
  return out;
}

}  // namespace qts
