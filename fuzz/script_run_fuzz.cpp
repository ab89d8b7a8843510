// Fuzzes the script image loader and the interpreter, built natively: the input is a .QTZ file.
// It is loaded as the core loads it, its tables are relocated, and its programs run: the start
// program, every menu item's program, the programs it starts (a few scheduler events), then
// the stop program. The interpreter's calls out of itself land in the stand-ins below, which
// act like the core's (a module with four commands, one of which runs a program at once) and
// check what they are handed. A run must end within the budget: the stand-ins count calls
// out per outermost run and trap when a run makes more than its budget pays for.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

#include "interpreter.h"
#include "loaded_script.h"
#include "script_list.h"
#include "script_host.h"
#include "script_menu.h"
#include "script_trace.h"

namespace {

constexpr char kPath[] = "C:\\Fuzz\\Scripts\\image.QTZ";
constexpr size_t kPage = 4096;
// What the stand-in scheduler keeps and how long it runs them.
constexpr uint32_t kMaxScheduled = 16;
constexpr uint32_t kEvents = 8;
constexpr int32_t kTicksPerEvent = 6;
// Menu items whose programs are run, as if chosen.
constexpr uint32_t kMaxMenuItems = 32;
// The one module the stand-in loads: a descriptor word and its command count.
constexpr uint32_t kFakeDescriptor = 0x00F00000;
constexpr uint32_t kFakeCommands = 4;
// Calls out one outermost run can pay for.
constexpr uint32_t kMaxCallOuts = core::kScriptInstructionBudget / core::kScriptCallOutCost;

[[noreturn]] void Fail() { __builtin_trap(); }

class BytesReader final : public ScriptReader {
 public:
  BytesReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Size(uint64_t& size) override {
    size = size_;
    return true;
  }
  bool Seek(uint32_t offset) override {
    at_ = offset;
    return true;
  }
  uint32_t Read(void* into, uint32_t count) override {
    if (at_ >= size_) return 0;
    const size_t n = count < size_ - at_ ? count : size_ - at_;
    memcpy(into, data_ + at_, n);
    at_ += n;
    return (uint32_t)n;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Blocks below 4 GB (words in the block hold their addresses), each ending against a page
// that cannot be touched, so a read or write past the block faults at once.
class GuardedLowMemory final : public BlockAllocator {
 public:
  uint8_t* Allocate(uint32_t size) override {
    const size_t span = (size + kPage - 1) / kPage * kPage;
    void* region = mmap(nullptr, span + kPage, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
    if (region == MAP_FAILED) return nullptr;
    mprotect((uint8_t*)region + span, kPage, PROT_NONE);
    region_ = (uint8_t*)region;
    span_ = span;
    return region_ + span - size;
  }
  void Free(uint8_t*) override {
    if (region_) munmap(region_, span_ + kPage);
    region_ = nullptr;
  }

 private:
  uint8_t* region_ = nullptr;
  size_t span_ = 0;
};

core::ScriptBlock image{};
bool imageLoaded = false;
uint8_t* startQueue[kMaxScheduled];
uint32_t startCount = 0;
uint32_t callOuts = 0;
uint32_t outerRuns = 0;

// What the core's services do with strings: read them to their end.
void Touch(const char* text) {
  if (text) {
    volatile size_t length = strlen(text);
    (void)length;
  }
}

void CallOut() {
  if (++callOuts > kMaxCallOuts + 1) Fail();
}

uint32_t ReadWord(const uint8_t* at) {
  uint32_t value;
  memcpy(&value, at, sizeof value);
  return value;
}
void WriteWord(uint8_t* at, uint32_t value) { memcpy(at, &value, sizeof value); }

void RunImmediate(uint8_t* program) {
  core::ScriptContext context{program, program, 0};
  core::ScriptRun(&context, core::kScriptImmediate);
}

// An outermost run, as an event starts it: its calls out are counted afresh.
void RunOuter(uint8_t* program) {
  callOuts = 0;
  ++outerRuns;
  core::ScriptContext context{program, program, 0};
  core::ScriptRunOutermost(&context, core::kScriptImmediate);
}

void RunScheduled() {
  core::ScriptContext runs[kMaxScheduled];
  bool live[kMaxScheduled] = {};
  uint32_t count = 0;
  for (uint32_t event = 0; event < kEvents; ++event) {
    for (uint32_t i = 0; i < startCount && count < kMaxScheduled; ++i) {
      runs[count] = {startQueue[i], startQueue[i], 0};
      live[count++] = true;
    }
    startCount = 0;
    for (uint32_t i = 0; i < count; ++i) {
      if (!live[i]) continue;
      if (runs[i].wait > 0) {
        runs[i].wait -= kTicksPerEvent;
        continue;
      }
      callOuts = 0;
      live[i] = core::ScriptRunOutermost(&runs[i], core::kScriptScheduled) != 0;
    }
  }
  startCount = 0;
}

// Menu records of the image relocated and their programs run, as starting the image and
// choosing each item would.
void RunMenuItems(LoadedScript& record) {
  if (record.menuTable == 0) return;
  uint8_t* menu = (uint8_t*)(uintptr_t)record.menuTable;
  for (uint32_t i = 0; i < kMaxMenuItems; ++i, menu += qtz::kMenuRecordSize) {
    const uint32_t offset = (uint32_t)(menu - record.body);
    if (!qtz::Inside(offset, qtz::kMenuRecordSize, record.blockSize)) return;
    if (ReadWord(menu) == 0) return;
    if (!qtz::RelocateMenuRecord(record, menu)) return;
    const uint32_t target = ReadWord(menu + 8);
    if (target) RunOuter((uint8_t*)(uintptr_t)target);
  }
}

}  // namespace

// ---- The core's side, stood in for.
namespace core {

const ScriptBlock* FindScriptBlock(const void* address) {
  const uint8_t* at = (const uint8_t*)address;
  if (imageLoaded && at >= image.begin && at < image.begin + image.size) return &image;
  return nullptr;
}

void ScriptLogStop(const ScriptBlock& block, uint32_t, const char* why) {
  Touch(block.folder);
  Touch(block.name);
  Touch(why);
}

void ScriptLogNoImage(const void*) {}

void ScriptLogRunning(const ScriptBlock& block, uint32_t) {
  Touch(block.folder);
  Touch(block.name);
}

// No module hands over strings here: an address outside the image is refused.
bool ScriptForeignString(const char*) { return false; }

// No trace sink here: every run takes the untraced loop, as in the simulator.
bool ScriptTraceWanted(const ScriptBlock&) { return false; }
void ScriptTraceRunBegin(const ScriptBlock&, const ScriptContext&, bool) {}
void ScriptTraceRunEnd(const ScriptBlock&, const ScriptContext&, uint32_t) {}
void ScriptTraceStep(const ScriptBlock&, uint32_t) {}

bool ScriptModuleKnown(uint32_t descriptorWord) {
  return descriptorWord == 0 || descriptorWord == kFakeDescriptor;
}

void ScriptModuleUnload(uint8_t* record) {
  CallOut();
  if (!ScriptModuleKnown(ReadWord(record))) Fail();
  WriteWord(record, 0);
}

bool ScriptModuleCall(uint8_t* record, uint32_t command, uintptr_t argument, const char* folder,
                      int32_t* result) {
  CallOut();
  Touch(folder);
  Touch((const char*)(uintptr_t)ReadWord(record + qtz::kModuleRecordPath));
  *result = 0;
  if (!ScriptModuleKnown(ReadWord(record))) Fail();
  if (ReadWord(record) == 0) WriteWord(record, kFakeDescriptor);
  if (command >= kFakeCommands) return false;
  const uint32_t stateBefore = ReadWord(record + 8);
  uint32_t state = stateBefore;
  switch (command) {
    case 0:
      state |= 1;
      break;
    case 1:
      state = 0;
      break;
    case 2:
      // Runs the argument as a program at once, twice, as a command calling ScriptRunNow
      // does; the program may unload this very record, or spend the whole budget before the
      // second run.
      WriteWord(record + 8, state);
      if (argument) RunImmediate((uint8_t*)argument);
      if (argument) RunImmediate((uint8_t*)argument);
      state = 0;
      break;
    default:
      if (argument) *result = (int32_t)ReadWord((const uint8_t*)argument);
      break;
  }
  WriteWord(record + 8, state);
  if (state == 0 && ReadWord(record) != 0) ScriptModuleUnload(record);
  WriteWord(record + 8, ReadWord(record + 8) | stateBefore);
  *result += (int32_t)command;
  return true;
}

void ScriptConfigRead(const char* section, const char* key, uint8_t* variable, const char* file,
                      const char* prefix) {
  CallOut();
  Touch(section);
  Touch(key);
  Touch(file);
  Touch(prefix);
  WriteWord(variable, ReadWord(variable) + 1);
}

void ScriptConfigWrite(const char* section, const char* key, int32_t, const char* file,
                       const char* prefix) {
  CallOut();
  Touch(section);
  Touch(key);
  Touch(file);
  Touch(prefix);
}

bool ScriptShell(const char* file, const char* parameters, const char* directory,
                 const char* prefix) {
  CallOut();
  Touch(file);
  Touch(parameters);
  Touch(directory);
  Touch(prefix);
  return file[0] != '\0';
}

void ScriptQueueStart(uint8_t* program) {
  CallOut();
  if (startCount < kMaxScheduled) startQueue[startCount++] = program;
}

void ScriptMenuSet(uint8_t* menuRecord, const char* caption, uint8_t*, uint32_t) {
  CallOut();
  Touch(caption);
  volatile uint32_t itemId = ReadWord(menuRecord + 12) >> 16;
  (void)itemId;
}

}  // namespace core

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < qtz::kHeaderSize) return 0;
  // The signature and version are checked for coverage only: the rest runs either way, so
  // mutations of the header do not hide the body from the fuzzer.
  qtz::HeaderValid(data, [](const char* a, const char* b) { return (int32_t)strcmp(a, b); });
  LoadedScript record = qtz::RecordFromHeader(qtz::ParseHeader(data));
  BytesReader reader(data, size);
  GuardedLowMemory memory;
  if (!qtz::LoadImageBlock(record, reader, memory, kPath)) return 0;
  image = {record.body, record.blockSize, qtz::ImageFolder(record), qtz::ImageFileName(record)};
  imageLoaded = true;
  startCount = 0;

  if (qtz::RelocateModuleTable(record)) {
    RunMenuItems(record);
    if (record.startProgram) RunOuter((uint8_t*)(uintptr_t)record.startProgram);
    RunScheduled();
    if (record.stopProgram) RunOuter((uint8_t*)(uintptr_t)record.stopProgram);
  }
  imageLoaded = false;
  memory.Free(record.body);
  return 0;
}
