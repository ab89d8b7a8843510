// Scripts in the script language, compiled by qtzc's compiler and run by the core's own
// loader, interpreter and scheduler with the real standard module; the compiler's errors; and
// the standard module's refusals of argument blocks that a hand-written image may hand it.
#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "core_services.h"
#include "klcx_module.h"
#include "module_loader.h"
#include "qts_compiler.h"
#include "qts_line_map.h"
#include "qtz_check.h"
#include "script_test_support.h"

namespace {

// Backslashes doubled, for a path inside quotes.
std::string Escaped(const std::string& path) {
  std::string out;
  for (char c : path) out += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return out;
}

// Fixture on ScriptTest. CompileAndLoad fills map_, startOffset_ and the loaded image, and At,
// Value, Text and RunMain all resolve names through map_ into that image, so they are only
// meaningful after a CompileAndLoad that returned true.
class CompiledScripts : public ScriptTest {
 protected:
  // Compiles source into the test folder and loads it; the program "main" is what Run runs.
  bool CompileAndLoad(const std::string& source) {
    qts::CompileOptions options;
    // The compiler is pointed at the standard module in the test folder, the same path the loader
    // will later use.
    options.standardModule = Folder() + "KoltStd_AP.dll";
    const qts::CompileResult result = qts::Compile("case.qts", source, options);
    // Only messages containing ": error: " fail the test; warnings are let through, so sources
    // that draw warnings can still be run.
    for (const std::string& message : result.messages)
      if (message.find(": error: ") != std::string::npos) ADD_FAILURE() << message;
    if (!result.ok) return false;
    // Each image is checked as well: any finding of error severity fails the test, while lower
    // severities are accepted.
    for (const auto& finding :
         qtzcheck::CheckImage((const uint8_t*)result.image.data(), result.image.size()))
      EXPECT_NE(finding.severity, qtzcheck::Severity::kError)
          << qtzcheck::FormatFinding("case.QTZ", finding);
    // The line map inside the image gives every name's offset into the body, which is all At
    // relies on.
    EXPECT_TRUE(qts::ReadLineMap((const uint8_t*)result.image.data(), result.image.size(), map_));
    // The start program's offset is read from the header; DocumentedExamplesCompileAndRun skips
    // running it when this is 0.
    startOffset_ = qtz::ReadU32((const uint8_t*)result.image.data() + qtz::kHeaderStartProgram);
    const std::string path = folder.path() + "case.QTZ";
    // The image is written to disk and loaded from there, so the core's own file loader is
    // exercised rather than the bytes in memory.
    folder.Write("case.QTZ", result.image);
    return Loaded(path);
  }
  bool Loaded(const std::string& path) {
    image_ = LoadFile(path, path);
    // Loading and relocating the module table must both succeed; either failure makes
    // CompileAndLoad return false.
    return image_ && qtz::RelocateModuleTable(*image_);
  }
  uint8_t* At(const std::string& name) {
    // Linear search by exact name; the first entry with that name wins.
    for (const qts::MapName& entry : map_.names)
      if (entry.name == name) return image_->body + entry.offset;
    // An unknown name fails the test but still returns the body's start, so Value and Text read
    // valid memory instead of a null pointer.
    ADD_FAILURE() << "no name " << name;
    return image_->body;
  }
  int32_t Value(const std::string& name) { return *(int32_t*)At(name); }
  // Reads up to the first zero byte at the name's offset, so a text buffer that was cut still ends
  // where the script put its terminator.
  std::string Text(const std::string& name) { return (const char*)At(name); }
  uint32_t RunMain() {
    // Both context pointers start at "main"; the third field starts at 0. Callers expect 0 as the
    // result.
    core::ScriptContext context{At("main"), At("main"), 0};
    return core::ScriptRun(&context, core::kScriptImmediate);
  }

  qts::LineMap map_;
  uint32_t startOffset_ = 0;
};

// Each case: a source whose program "main" runs at once, or is started and given `events`
// scheduler events; then every variable listed must hold its value, every text its text.
struct RunCase {
  const char* what;
  const char* source;
  // Any other count means main is started through the scheduler and that many events are fired,
  // one FireEvent5 each.
  int events;  // 0: run at once
  std::map<std::string, int32_t> values;
  std::map<std::string, std::string> texts;
};

// Worked values: big + 1 wraps to INT32_MIN; -7 / 2 truncates to -3 and -7 % 3 gives -1; h is 8 *
// 7 - 2 = 54. In the loops case, odd is 1+3+5+7+9 = 25 and i ends at 5 after the final loop.
// short[6] keeps five characters plus the terminator, giving "abc-4". In the scheduler case, eight
// events leave counter with other = 5.
const RunCase kRunCases[] = {
    {"arithmetic wraps at 32 bits; division truncates; by zero gives 0",
     R"(var big = 2147483647  var low = -2147483648  var m1 = -1  var zero = 0  var seven = 7
        var a  var b  var c  var d  var e  var f  var g  var h
        program main
          a = big + 1   b = low - 1   c = big * 2   d = -seven / 2
          e = -seven % 3   f = seven / zero   g = low / m1   h = (seven + 1) * seven - 6 / 3
        end
        on start main)",
     0,
     {{"a", INT32_MIN},
      {"b", INT32_MAX},
      {"c", -2},
      {"d", -3},
      {"e", -1},
      {"f", 0},
      {"g", INT32_MIN},
      {"h", 54}},
     {}},
    {"comparisons against constants and between variables, extremes and negatives",
     R"(var low = -2147483648  var big = 2147483647  var m5 = -5  var m4 = -4
        var r1  var r2  var r3  var r4  var r5  var r6  var r7  var r8
        program main
          if low < -2147483647 then r1 = 1 end
          if big > 2147483646 and big >= 2147483647 then r2 = 1 end
          if low < -2147483648 or big > 2147483647 then r3 = 1 end
          if m5 < m4 then r4 = 1 end
          if not (m4 <= m5) then r5 = 1 end
          if 3 > m5 then r6 = 1 end
          r7 = m5 == -5
          if m5 != m4 and (low > big or m4 >= m5) then r8 = 1 end
        end
        on start main)",
     0,
     {{"r1", 1}, {"r2", 1}, {"r3", 0}, {"r4", 1}, {"r5", 1}, {"r6", 1}, {"r7", 1}, {"r8", 1}},
     {}},
    {"if, elseif, else",
     R"(var x = 5  var y
        program main
          if x < 0 then y = 1 elseif x < 5 then y = 2 elseif x == 5 then y = 3 else y = 4 end
        end
        on start main)",
     0,
     {{"y", 3}},
     {}},
    {"while, for, break and continue",
     R"(var i  var sum  var odd  var down  var last = 4  var n
        program main
          for i = 1, 10 do
            if i % 2 == 0 then continue end
            odd = odd + i
          end
          while 1 do
            n = n + 1
            if n >= 7 then break end
          end
          for i = last, 1, -1 do down = down * 10 + i end
          for i = 1, last do sum = sum + i end
        end
        on start main)",
     0,
     {{"odd", 25}, {"n", 7}, {"down", 4321}, {"sum", 10}, {"i", 5}},
     {}},
    {"text from pieces, cut to its buffer",
     R"(var n = -42  byte b = 200  const K = 7
        text t[32]  text short[6]  text copy[32]
        program main
          t = "n={n} b={b} k={K} \{x}"
          short = "abc{n}"
          copy = t
        end
        on start main)",
     0,
     {},
     {{"t", "n=-42 b=200 k=7 {x}"}, {"short", "abc-4"}, {"copy", "n=-42 b=200 k=7 {x}"}}},
    {"waits count scheduler events; call runs at once, start and stop schedule",
     R"(var ticks  var called  var other
        program main
          call helper
          start counter
          wait 2 ticks
          ticks = ticks + 1
          wait 1 s
          ticks = ticks + 1
          stop counter
        end
        program helper called = called + 1 end
        program counter
          while 1 do other = other + 1 wait 0 ticks end
        end)",
     8,
     {{"called", 1}, {"ticks", 2}, {"other", 5}},
     {}},
};

TEST_F(CompiledScripts, ProgramsEndWithTheirVariables) {
  for (const RunCase& c : kRunCases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(CompileAndLoad(c.source));
    if (c.events == 0) {
      EXPECT_EQ(RunMain(), 0u);
    } else {
      // Starting is expected to report 1; the events below then drive main, counter and the waits.
      ASSERT_EQ(core::ScriptStart(At("main")), 1u);
      for (int event = 0; event < c.events; ++event) FireEvent5();
    }
    for (const auto& [name, value] : c.values) EXPECT_EQ(Value(name), value) << name;
    for (const auto& [name, text] : c.texts) EXPECT_EQ(Text(name), text) << name;
    // The scheduler is shut down after every case, so nothing one case scheduled runs against the
    // next case's image.
    core::ShutdownScheduler();
  }
  // The count covers the whole table together, so across all cases exactly one refused division
  // may be logged.
  EXPECT_EQ(FailuresStartingWith("Standard module: division refused"), 1)
      << "one line for the one division";
}

TEST_F(CompiledScripts, ModuleCommandsGetTheirArgumentAndGiveTheirResult) {
  // The standard module's own compute command, called as any module's command.
  ASSERT_TRUE(CompileAndLoad("module std = \"" + Escaped(Folder()) + "KoltStd_AP.dll\"\n" +
                             R"(var r  var s  const TEXT = 1
         var op = 0  var x = 8  var y = 8
         program main
           r = std.command(0, op)
           std.command(4)
           s = std.command(TEXT)
         end
         on start main)"));
  EXPECT_EQ(RunMain(), 0u);
  EXPECT_EQ(Value("r"), 16) << "an add of the word 8 bytes on, twice";
  EXPECT_EQ(Value("s"), 0) << "no block: refused";
  EXPECT_EQ(FailuresStartingWith("Standard module: text refused"), 1);
}

// The examples of docs/script-language.md, read from the source tree (Wine's Z: drive).
std::vector<std::string> DocumentedExamples() {
  // The document is read through Wine's Z: drive, with forward slashes turned into backslashes for
  // a Windows path.
  std::string path = std::string("Z:") + KLCX_SOURCE_DIR + "/docs/script-language.md";
  for (char& c : path) c = c == '/' ? '\\' : c;
  std::vector<std::string> examples;
  FILE* file = fopen(path.c_str(), "rb");
  // A missing file yields no examples; the size check in the test reports that case.
  if (!file) return examples;
  std::string text;
  char chunk[4096];
  // Reads the whole file in 4096-byte chunks until fread returns 0.
  for (size_t got; (got = fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, got);
  fclose(file);
  // An example is the text between "```qts\n" (7 characters, hence +7) and the next "```\n"; an
  // unclosed block ends the scan.
  for (size_t at = 0; (at = text.find("```qts\n", at)) != std::string::npos;) {
    const size_t end = text.find("```\n", at + 7);
    if (end == std::string::npos) break;
    examples.push_back(text.substr(at + 7, end - at - 7));
    // The next search resumes at the closing fence, which cannot match an opening one.
    at = end;
  }
  return examples;
}

TEST_F(CompiledScripts, DocumentedExamplesCompileAndRun) {
  const std::vector<std::string> examples = DocumentedExamples();
  ASSERT_GE(examples.size(), 4u) << "docs/script-language.md not found or without examples";
  for (const std::string& example : examples) {
    SCOPED_TRACE(example.substr(0, 60));
    ASSERT_TRUE(CompileAndLoad(example));
    // Every program once at once, then the start program and the scheduler for a while.
    for (const qts::MapName& name : map_.names) {
      if (name.kind != qts::NameKind::kProgram) continue;
      core::ScriptContext context{At(name.name), At(name.name), 0};
      EXPECT_EQ(core::ScriptRun(&context, core::kScriptImmediate), 0u) << name.name;
    }
    if (startOffset_) {
      // The start program's result is not checked; then 40 scheduler events let started programs
      // and their waits run.
      core::ScriptContext context{image_->body + startOffset_, image_->body + startOffset_, 0};
      core::ScriptRun(&context, core::kScriptImmediate);
    }
    for (int event = 0; event < 40; ++event) FireEvent5();
    core::ShutdownScheduler();
  }
  // Across all examples, no script may be stopped and the standard module may log no failure.
  EXPECT_EQ(FailuresStartingWith("Script stopped"), 0);
  EXPECT_EQ(FailuresStartingWith("Standard module"), 0);
}

// Each case: a source and the message it must give (error or warning), at its line.
struct ErrorCase {
  const char* source;
  const char* message;
};

// Each message is only a prefix of the full text, checked together with its file:line:column.
const ErrorCase kErrorCases[] = {
    {"var a\nvar a", "case.qts:2:1: error: 'a' is already the name of a variable (line 1)"},
    {"program p end\nprogram p end", "case.qts:2:1: error: the program 'p' is defined already"},
    {"program p end", "case.qts:1:1: warning: the program 'p' is never run"},
    {"text t[4] = \"four\"", "case.qts:1:13: error: a text of 4 bytes does not fit the 4-byte"},
    {"text t[4]\nprogram p\n t = \"hello\"\nend\non start p", "case.qts:3:6: error: a text of 5"},
    {"var n\ntext t[4]\nprogram p t = \"{n}\" end\non start p",
     "case.qts:3:15: warning: this text can reach 11 bytes"},
    {"program p\n  wait 1 s\nend\non start p", "case.qts:2:3: warning: 'p' only ever runs at once"},
    {"module m = \"m.dll\"\nvar x\nprogram p\n x = m.command(x)\nend\non start p",
     "case.qts:4:16: error: the command number must be a number or a constant"},
    {"program p\n call q\nend\non start p", "case.qts:2:7: error: the program 'q' is used but"},
    {"var x\nprogram p\n if x = 1 then end\nend", "case.qts:3:7: error: '=' assigns a value"},
    {"var x = 4294967296", "case.qts:1:9: error: this number does not fit 32 bits"},
    {"var x\nprogram p\n x = y\nend", "case.qts:3:6: error: 'y' is not declared"},
    {"program p\n break\nend", "case.qts:2:2: error: 'break' outside a loop"},
    {"text t[8] = \"open", "case.qts:1:13: error: this text has no closing \""},
    {"var x\nprogram p\n while x do\nend",
     "case.qts:4:4: error: expected 'end' to end the program"},
    {"const z = 1 / 0", "case.qts:1:13: error: division by zero in constants"},
};

TEST(ScriptCompiler, ErrorsAndWarningsAtTheirLines) {
  for (const ErrorCase& c : kErrorCases) {
    SCOPED_TRACE(c.source);
    // Compiled without options, so the case needs no standard module on disk.
    const qts::CompileResult result = qts::Compile("case.qts", c.source);
    bool found = false;
    for (const std::string& message : result.messages)
      found = found || message.rfind(c.message, 0) == 0;
    // On failure the first message is shown to help spot a wrong line or column.
    EXPECT_TRUE(found) << (result.messages.empty() ? "no message" : result.messages[0]);
  }
}

TEST(ScriptCompiler, SameSourceSameBytes) {
  const char* source = kRunCases[3].source;
  // The same source compiled under two different path spellings must give identical bytes, so the
  // source path changes nothing in the image.
  EXPECT_EQ(qts::Compile("a/case.qts", source).image, qts::Compile("b\\case.qts", source).image);
}

// The standard module called straight, as a hostile image could: every bad block is refused
// with a line and a result of 0, and nothing faults.
TEST_F(CompiledScripts, StandardModuleRefusesBadBlocks) {
  // The record holds the module path's address in a 32-bit field, hence LowString.
  ModuleRecord record{0, (uint32_t)(uintptr_t)LowString(Folder() + "KoltStd_AP.dll"), 0};
  void* noAccess = VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_NOACCESS);
  uint8_t* readOnly =
      (uint8_t*)VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  // A text block at the end of a read-only page whose buffer is itself.
  int32_t* text = (int32_t*)(readOnly + 4096 - 20);
  // The five words are written while the page is still writable, then it is made read-only.
  text[0] = 0, text[1] = 16, text[2] = 1, text[3] = 0, text[4] = 0;
  DWORD old;
  VirtualProtect(readOnly, 4096, PAGE_READONLY, &old);
  // Its second word is an offset of 32 MiB from the block.
  int32_t farAway[3] = {0, 32 * 1024 * 1024, 0};
  int32_t unknownOp[3] = {99, 0, 0};
  // Its offset points from the block's own first word into the no-access page.
  int32_t toNoAccess[3] = {0, (int32_t)((uint8_t*)noAccess - (uint8_t*)&toNoAccess[0]), 0};
  // A count of 65 pieces, with an otherwise ordinary offset.
  int32_t tooManyPieces[3] = {0, 16, 65};
  struct Case {
    uint32_t command;
    const void* block;
    const char* line;
  } cases[] = {
      {0, nullptr, "compute refused"},    {0, noAccess, "compute refused"},
      {0, farAway, "compute refused"},    {0, unknownOp, "compute refused"},
      {0, toNoAccess, "compute refused"}, {1, readOnly + 4096 - 4, "text refused"},
      {1, text, "text refused"},          {1, tooManyPieces, "text refused"},
      {2, noAccess, "stop refused"},      {3, farAway, "show refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // The lines are counted before and after, so each case must add exactly one line regardless of
    // earlier tests.
    const int before = FailuresStartingWith(std::string("Standard module: ") + c.line);
    EXPECT_EQ(core::CallModule(&record, c.command, (KlcxWord)c.block, nullptr), 0);
    EXPECT_EQ(FailuresStartingWith(std::string("Standard module: ") + c.line), before + 1);
  }
  // Both pages are released; the read-only one is freed without restoring its protection.
  VirtualFree(noAccess, 0, MEM_RELEASE);
  VirtualFree(readOnly, 0, MEM_RELEASE);
}

}  // namespace
