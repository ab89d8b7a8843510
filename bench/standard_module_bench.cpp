// One standard-module operation as qtzc compiles `n = n - 1` (a MOD_CALL of the compute
// command) against the one instruction the engine has for an assignment, a bare STORE: both
// compiled from source by qtzc's compiler and run by the interpreter with the real module.
#include <windows.h>

#include <algorithm>
#include <string>

#include "bench.h"
#include "interpreter.h"
#include "loaded_script.h"
#include "qts_compiler.h"
#include "qts_line_map.h"
#include "script_format.h"
#include "script_image.h"
#include "script_list.h"

namespace {

// Each program repeats its statement 200 times, so one run executes 200 of them and the
// per-execution figure divides by kStatements * kRuns.
constexpr int kStatements = 200;
constexpr uint32_t kRuns = 5000;
constexpr int kRounds = 7;

// Returns the running executable's folder with its trailing separator, where the module and the
// bench image are looked for and named.
std::string ProgramFolder() {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string folder(path, length);
  return folder.substr(0, folder.find_last_of("\\/") + 1);
}

// Each run starts from a fresh context at the program's first instruction and runs it immediately,
// so all kRuns runs repeat the same work.
double RunSeconds(uint8_t* program) {
  const auto start = BenchClock::now();
  for (uint32_t i = 0; i < kRuns; ++i) {
    core::ScriptContext context{program, program, 0};
    core::ScriptRun(&context, core::kScriptImmediate);
  }
  return SecondsSince(start);
}

std::vector<BenchFigure> RunStandardModule() {
  // The start and stop bindings make the compiler record each program's body offset in the header
  // as startProgram and stopProgram, which is how both are found below.
  std::string source = "var n  var k\nprogram subtract\n";
  for (int i = 0; i < kStatements; ++i) source += "  n = n - 1\n";
  source += "end\nprogram store\n";
  for (int i = 0; i < kStatements; ++i) source += "  k = 5\n";
  source += "end\non start subtract\non stop store\n";
  qts::CompileOptions options;
  options.standardModule = ProgramFolder() + "KoltStd_AP.dll";
  const qts::CompileResult compiled = qts::Compile("bench.qts", source, options);
  qts::LineMap map;
  // A failed compile or an unreadable line map gives one zero-valued figure carrying the reason.
  if (!compiled.ok ||
      !qts::ReadLineMap((const uint8_t*)compiled.image.data(), compiled.image.size(), map))
    return {{"the bench source did not compile", 0, "", ""}};
  // compiled is const, so a copy supplies the writable bytes the loader is handed.
  std::string copy = compiled.image;
  uint8_t* file = (uint8_t*)&copy[0];
  const core::ImageFile bytes = {file, (uint32_t)compiled.image.size()};
  core::LoadedImage* loaded = nullptr;
  const std::string path = ProgramFolder() + "bench.QTZ";
  core::ScriptImageLoad(qtz::ParseHeader(file), bytes, path.c_str(), &loaded);
  if (!loaded || !qtz::RelocateModuleTable(loaded->record))
    return {{"the bench image could not be loaded", 0, "", ""}};
  uint8_t* body = loaded->record.body;
  const qtz::FileHeader header = qtz::ParseHeader(file);
  uint8_t* subtract = body + header.startProgram;
  uint8_t* store = body + header.stopProgram;

  // These first runs are untimed: the module gets loaded and caches warm before any round counts.
  RunSeconds(subtract);  // loads the module, warms up
  RunSeconds(store);
  // Best of interleaved rounds; with 200 * 5000 = 1,000,000 executions, a best of 0.05 s reads as
  // 50 ns/exec.
  double viaModule = 1e9, bare = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    viaModule = std::min(viaModule, RunSeconds(subtract));
    bare = std::min(bare, RunSeconds(store));
  }
  core::ScriptImageRelease(*loaded);
  core::ScriptListRelease();
  const double executions = (double)kStatements * kRuns;
  return {
      {"n = n - 1 through the standard module", viaModule / executions * 1e9, "ns/exec",
       "one MOD_CALL of the compute command; the module's VirtualQuery of the block is most of it"},
      {"k = 5, a bare STORE", bare / executions * 1e9, "ns/exec", "the engine's own assignment"},
      {"standard-module operation / STORE", viaModule / bare, "x", "what arithmetic costs"},
  };
}

const BenchRegistration registered("Standard module", RunStandardModule);

}  // namespace
