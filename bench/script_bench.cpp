// Interpreter throughput against a plain C++ loop doing the same memory work, and the
// scheduler's event-5 cost per waiting program.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bench.h"
#include "interpreter.h"
#include "scheduler.h"
#include "scheduler_control.h"
#include "script_list.h"
#include "script_format.h"
#include "script_image.h"
#include "sim_control.h"

namespace {

// One group: STORE v, k; JUMP_IN next, v, k, k (taken); JUMP_OUT next, v, k+1, k+1 (taken).
constexpr uint32_t kGroups = 5000;
constexpr uint32_t kInstructionsPerRun = 3 * kGroups + 1;
constexpr uint32_t kRuns = 2000;
constexpr uint32_t kWaitingPrograms = 1000;
constexpr uint32_t kEvents = 2000;
constexpr int kRounds = 7;
// A traced run formats one line per instruction: far fewer runs give a figure.
constexpr uint32_t kTracedRuns = 20;
// The checked interpreter's figure before the trace existed, measured back to back with the
// figure above on the development machine (same program, best of 7 rounds; after: 463.5). The
// untraced loops compile to the same instructions as before; the machine's load moves both.
constexpr double kCheckedBeforeTrace = 482.9;

class ImageWriter {
 public:
  uint32_t Here() const { return (uint32_t)body_.size(); }
  void Word(uint32_t value) {
    body_.resize(body_.size() + 4);
    qtz::WriteU32(&body_[body_.size() - 4], value);
  }
  // An instruction with its operands; references are given as body offsets.
  void Instruction(uint16_t opcode, std::vector<uint32_t> operands) {
    const uint32_t at = Here();
    body_.resize(at + 4);
    qtz::WriteU16(&body_[at], opcode);
    qtz::WriteU16(&body_[at + 2], (uint16_t)(4 + 4 * operands.size()));
    for (uint32_t operand : operands) Word(operand);
  }
  uint32_t Ref(uint32_t target, uint32_t instruction) const { return target - instruction; }

  // Lays header and body out as a file's bytes and loads them as the core loads a file read.
  core::LoadedImage* Load() {
    char folder[MAX_PATH];
    GetTempPathA(sizeof folder, folder);
    const std::string path = std::string(folder) + "klcx-bench.QTZ";  // the image's folder
    std::vector<uint8_t> file(qtz::kHeaderSize, 0);
    qtz::WriteU32(&file[qtz::kHeaderBodyOffset], qtz::kHeaderSize);
    qtz::WriteU32(&file[qtz::kHeaderFormatVersion], qtz::kFormatVersion);
    memcpy(&file[qtz::kHeaderSignature], qtz::kSignature, sizeof qtz::kSignature);
    file.insert(file.end(), body_.begin(), body_.end());
    const core::ImageFile bytes = {file.data(), (uint32_t)file.size()};
    core::LoadedImage* image = nullptr;
    core::ScriptImageLoad(qtz::ParseHeader(file.data()), bytes, path.c_str(), &image);
    return image;
  }

 private:
  std::vector<uint8_t> body_;
};

bool plainMissed = false;  // a plain loop that did not take every branch

// Bytes of one group in the program: STORE (12), JUMP_IN (20), JUMP_OUT (20).
constexpr uint32_t kGroupSize = 52;

uint32_t ReadWord(const uint8_t* at) {
  uint32_t value;
  memcpy(&value, at, sizeof value);
  return value;
}

// The plain loop does the same memory work as the program: it reads each group's value and
// bounds from the program's bytes, stores and loads the variable, and tests the ranges.
double PlainLoopSeconds(const uint8_t* program, volatile int32_t* variable) {
  const auto start = BenchClock::now();
  uint32_t taken = 0;
  for (uint32_t run = 0; run < kRuns; ++run) {
    for (const uint8_t* group = program; group < program + kGroups * kGroupSize;
         group += kGroupSize) {
      *variable = (int32_t)ReadWord(group + 8);
      const int32_t in = *variable;
      taken += (int32_t)ReadWord(group + 24) <= in && in <= (int32_t)ReadWord(group + 28);
      const int32_t out = *variable;
      taken += out < (int32_t)ReadWord(group + 44) || out > (int32_t)ReadWord(group + 48);
    }
  }
  const double seconds = SecondsSince(start);
  plainMissed |= taken != 2 * kRuns * kGroups;
  return seconds;
}

uint64_t tracedLines = 0;
void __cdecl DiscardTraceLine(const char*) { ++tracedLines; }

// Runs that reached the program's last STORE (the variable holds its value afterwards).
uint32_t completedRuns = 0;

double InterpreterSeconds(uint8_t* program, volatile int32_t* variable, uint32_t runs = kRuns) {
  const auto start = BenchClock::now();
  for (uint32_t i = 0; i < runs; ++i) {
    *variable = -1;
    core::ScriptContext context{program, program, 0};
    core::ScriptRun(&context, core::kScriptImmediate);
    completedRuns += *variable == (int32_t)(kGroups - 1);
  }
  return SecondsSince(start);
}

std::vector<BenchFigure> RunInterpreter() {
  ImageWriter writer;
  writer.Word(0);  // nothing may begin at body offset 0
  const uint32_t variable = writer.Here();
  writer.Word(0);
  const uint32_t program = writer.Here();
  for (uint32_t k = 0; k < kGroups; ++k) {
    uint32_t at = writer.Here();
    writer.Instruction(qtz::kOpStore, {writer.Ref(variable, at), k});
    at = writer.Here();
    writer.Instruction(qtz::kOpJumpIn, {20, writer.Ref(variable, at), k, k});
    at = writer.Here();
    writer.Instruction(qtz::kOpJumpOut, {20, writer.Ref(variable, at), k + 1, k + 1});
  }
  writer.Instruction(qtz::kOpEnd, {});
  core::LoadedImage* loaded = writer.Load();
  if (!loaded) return NotRun("interpreter", "the image could not be loaded");
  const LoadedScript& image = loaded->record;
  auto* value = (volatile int32_t*)(image.body + variable);

  const double instructions = (double)kInstructionsPerRun * kRuns;
  InterpreterSeconds(image.body + program, value);  // warm-up
  // The machine is shared: the best of several interleaved rounds is the figure.
  double checked = 1e9, plain = 1e9;
  completedRuns = 0;
  for (int round = 0; round < kRounds; ++round) {
    checked = std::min(checked, InterpreterSeconds(image.body + program, value));
    plain = std::min(plain, PlainLoopSeconds(image.body + program, value));
  }
  const std::string untracedMissing =
      Shortfall("runs that executed every instruction", completedRuns, (double)kRuns * kRounds);
  // With the stand-in's trace sink set: every instruction formatted into a line.
  SimCtl_SetScriptTrace(DiscardTraceLine, "");
  completedRuns = 0;
  tracedLines = 0;
  const double traced = InterpreterSeconds(image.body + program, value, kTracedRuns);
  const std::string tracedMissing = FirstShortfall(
      {Shortfall("traced runs that executed every instruction", completedRuns, kTracedRuns),
       Shortfall("trace lines", (double)tracedLines, (double)kInstructionsPerRun * kTracedRuns)});
  SimCtl_SetScriptTrace(nullptr, nullptr);
  core::ScriptImageRelease(*loaded);
  core::ScriptListRelease();

  const double checkedRate = instructions / checked / 1e6;
  const double plainRate = instructions / plain / 1e6;
  return {
      {"interpreter, with bounds and budget checks", checkedRate, "M instr/s",
       "goal >= 150; no trace sink (as in the simulator)", untracedMissing},
      {"the same before the trace hook existed", kCheckedBeforeTrace, "M instr/s",
       "recorded figure, for comparison"},
      {"interpreter traced, lines formatted and discarded",
       (double)kInstructionsPerRun * kTracedRuns / traced / 1e6, "M instr/s",
       "simhost --trace; not a path the simulator takes", tracedMissing},
      {"plain C++ loop, same memory work", plainRate, "M instr/s",
       "baseline: reads the same operands", plainMissed ? "the plain loop miscounted" : ""},
      {"plain loop time / interpreter time (checked)", checked / plain, "x slower", "goal <= 3",
       untracedMissing},
  };
}

std::vector<BenchFigure> RunScheduler() {
  ImageWriter writer;
  writer.Word(0);
  std::vector<uint32_t> programs;
  for (uint32_t i = 0; i < kWaitingPrograms; ++i) {
    programs.push_back(writer.Here());
    writer.Instruction(qtz::kOpWait, {0x10000000});  // far longer than the measurement
    writer.Instruction(qtz::kOpJump, {(uint32_t)-8});
  }
  core::LoadedImage* loaded = writer.Load();
  if (!loaded) return NotRun("scheduler", "the image could not be loaded");
  const LoadedScript& image = loaded->record;
  for (uint32_t offset : programs) core::ScriptStart(image.body + offset);
  core::SchedulerEvent(0, 0);  // applies the starts; every program runs to its WAIT
  SimCtl_SetSchedulerStep(1);  // and counts ordinal-7 calls from here
  double seconds = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    const auto start = BenchClock::now();
    for (uint32_t i = 0; i < kEvents; ++i) core::SchedulerEvent(0, 0);
    seconds = std::min(seconds, SecondsSince(start));
  }
  // Each waiting program is counted down once per event.
  const double scheduled = (double)SimCtl_SchedulerCalls() / (kEvents * kRounds);
  core::ShutdownScheduler();
  core::ScriptImageRelease(*loaded);
  core::ScriptListRelease();
  // Every waiting program counted down at every timed event.
  return Checked(
      {
          {"event 5 with 1,000 programs waiting, per program", seconds / kEvents / scheduled * 1e9,
           "ns/program", "one counter step and one ordinal-7 call each"},
          {"event 5 with 1,000 programs waiting, whole event", seconds / kEvents * 1e6, "us/event",
           ""},
      },
      Shortfall("programs counted down per event", scheduled, kWaitingPrograms));
}

const BenchRegistration interpreter("Script interpreter", RunInterpreter);
const BenchRegistration scheduler("Script scheduler", RunScheduler);

}  // namespace
