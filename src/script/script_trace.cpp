#include "script_trace.h"

#include <windows.h>

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "addr32.h"
#include "klcx_module.h"
#include "load_error.h"
#include "script_format.h"

namespace core {
namespace {

// The stand-in's sink in api.dll, found by name; absent in the simulator.
typedef uint32_t(__cdecl* TraceWantedFn)(const char* folder, const char* name);
typedef void(__cdecl* TraceLineFn)(const char* line);
constexpr char kSinkLibrary[] = "api.dll";
constexpr char kWantedExport[] = "SimCtl_ScriptTraceWanted";
constexpr char kLineExport[] = "SimCtl_ScriptTrace";

bool lookedUp = false;
TraceWantedFn wanted = nullptr;
TraceLineFn emit = nullptr;

// Runs nest (CALL, services called by module commands); each depth may hold the line of the
// instruction it is running until its effects are known.
constexpr uint32_t kMaxDepth = kScriptMaxNesting + 1;
constexpr size_t kLineCapacity = 640;
constexpr uint32_t kIndentPerDepth = 2;
// Strings shown in a line are cut here.
constexpr size_t kShownString = 120;

struct Pending {
  bool active;
  bool printed;  // printed before its effects were known: a nested run came first
  const ScriptBlock* image;
  uint32_t at;
  uint16_t opcode;
  uint32_t before[2];  // values read before the instruction ran
  char text[kLineCapacity];
};

uint32_t depth = 0;  // of the run being traced; 0 when none
Pending pending[kMaxDepth + 1];
bool immediateRun[kMaxDepth + 1];

struct Line {
  char text[kLineCapacity];
  size_t used = 0;
  void Add(const char* format, ...) {
    if (used >= sizeof text - 1) return;
    va_list args;
    va_start(args, format);
    const int written = vsnprintf(text + used, sizeof text - used, format, args);
    va_end(args);
    if (written > 0) used = used + (size_t)written < sizeof text ? used + written : sizeof text - 1;
  }
};

void Emit(const char* text) {
  if (emit) emit(text);
}

// Reads of the block, all bounded: a traced instruction is described before the interpreter
// checks it.
bool Holds(const ScriptBlock& image, uint32_t offset, uint32_t width) {
  return qtz::Inside(offset, width, image.size);
}
uint32_t Word(const ScriptBlock& image, uint32_t offset) {
  return Holds(image, offset, 4) ? qtz::ReadU32(image.begin + offset) : 0;
}
// A string of the block, quoted and cut for the line; "?" when it leaves the block.
void AddString(Line& line, const ScriptBlock& image, uint32_t offset) {
  if (!Holds(image, offset, 1) || !memchr(image.begin + offset, 0, image.size - offset)) {
    line.Add("?");
    return;
  }
  line.Add("\"%.*s\"", (int)kShownString, (const char*)image.begin + offset);
}
// The body offset of an address held in a word of the block, or size when it is outside.
uint32_t OffsetOf(const ScriptBlock& image, uint32_t address) {
  const uint8_t* at = addr32::Load<uint8_t>(address);
  return at >= image.begin && at < image.begin + image.size ? (uint32_t)(at - image.begin)
                                                            : image.size;
}
// A name as "$" expansion makes it: the prefix variable's string in place of a leading "$".
void AddExpanded(Line& line, const ScriptBlock& image, uint32_t name, uint32_t prefix) {
  AddString(line, image, name);
  if (!Holds(image, name, 1) || image.begin[name] != '$') return;
  line.Add(" = \"");
  const uint32_t folder = OffsetOf(image, Word(image, prefix));
  if (Word(image, prefix) != 0 && folder < image.size &&
      memchr(image.begin + folder, 0, image.size - folder))
    line.Add("%.*s", (int)kShownString, (const char*)image.begin + folder);
  if (memchr(image.begin + name, 0, image.size - name))
    line.Add("%.*s", (int)kShownString, (const char*)image.begin + name + 1);
  line.Add("\"");
}

void AddIndent(Line& line, uint32_t level) { line.Add("%*s", (int)(level * kIndentPerDepth), ""); }

// The instruction as qtzdump prints it, references as L_ labels of their body offsets.
void AddInstruction(Line& line, const ScriptBlock& image, uint32_t at) {
  const uint16_t opcode = qtz::ReadU16(image.begin + at);
  const uint16_t length = qtz::ReadU16(image.begin + at + 2);
  const qtz::OpcodeInfo* info = qtz::FindOpcode(opcode);
  if (!info) {
    line.Add("OP 0x%04X", opcode);
    if (length != qtz::kInstructionHeaderSize) line.Add(", length %u", length);
    return;
  }
  line.Add("%s", info->name);
  const int operands = qtz::OperandCount(*info);
  for (int i = 0; i < operands; ++i) {
    line.Add(i ? ", " : " ");
    const uint32_t offset = at + qtz::kOperandOffset[i];
    if (!Holds(image, offset, 4)) {
      line.Add("?");
      continue;
    }
    const uint32_t word = Word(image, offset);
    const qtz::OperandKind kind = info->operands[i];
    if (!qtz::IsReference(kind))
      line.Add(kind == qtz::kOperandIndex ? "%u" : "%d", word);
    else if (word == 0 && (info->optionalMask >> i & 1))
      line.Add("0");
    else if (Holds(image, at + word, 1))
      line.Add("L_%04X", at + word);
    else
      line.Add("0x%08X", word);
  }
  if (length != info->extent) line.Add(", length %u", length);
}

uint32_t Operand(const ScriptBlock& image, uint32_t at, int i) {
  return at + Word(image, at + qtz::kOperandOffset[i]);
}

// What the instruction is about to do, from the values it reads.
void AddIntent(Line& line, Pending& entry, bool immediate) {
  const ScriptBlock& image = *entry.image;
  const uint32_t at = entry.at;
  switch (entry.opcode) {
    case qtz::kOpEnd:
    case qtz::kOpReturn:
      line.Add("ends");
      break;
    case qtz::kOpJump:
      line.Add("jumps to %04X", Operand(image, at, 0));
      break;
    case qtz::kOpStore: {
      const uint32_t variable = Operand(image, at, 0);
      line.Add("L_%04X = %d (was %d)", variable, (int32_t)Word(image, at + 8),
               (int32_t)Word(image, variable));
      break;
    }
    case qtz::kOpJumpIn:
    case qtz::kOpJumpOut: {
      const int32_t value = (int32_t)Word(image, Operand(image, at, 1));
      const int32_t low = (int32_t)Word(image, at + 12), high = (int32_t)Word(image, at + 16);
      const bool inRange = low <= value && value <= high;
      line.Add("%d %s %d..%d: ", value, inRange ? "in" : "not in", low, high);
      if (inRange == (entry.opcode == qtz::kOpJumpIn))
        line.Add("jumps to %04X", Operand(image, at, 0));
      else
        line.Add("goes on");
      break;
    }
    case qtz::kOpMenuSet: {
      const uint32_t record = Operand(image, at, 0);
      line.Add("item %u: caption ", Holds(image, record + qtz::kMenuItemId, 2)
                                        ? qtz::ReadU16(image.begin + record + qtz::kMenuItemId)
                                        : 0u);
      AddString(line, image, Operand(image, at, 1));
      line.Add(", program %04X, flags 0x%X", Operand(image, at, 2), Word(image, at + 16));
      break;
    }
    case qtz::kOpModUnload:
    case qtz::kOpModCall: {
      const uint32_t record = Operand(image, at, 0);
      entry.before[0] = Word(image, record);      // descriptor
      entry.before[1] = Word(image, record + 8);  // state
      if (entry.opcode == qtz::kOpModUnload) {
        line.Add(entry.before[0] ? "unloads the module" : "module not loaded");
        break;
      }
      const uint32_t path = OffsetOf(image, Word(image, record + 4));
      if (entry.before[0]) {
        line.Add("calls command %u of ", Word(image, at + 8));
        AddString(line, image, path);
        line.Add(" (loaded)");
      } else {
        line.Add("loads ");
        AddExpanded(line, image, path, Operand(image, at, 4));
        line.Add(", calls command %u", Word(image, at + 8));
      }
      break;
    }
    case qtz::kOpCfgRead:
    case qtz::kOpCfgWrite: {
      const uint32_t variable = Operand(image, at, 0);
      entry.before[0] = Word(image, variable);
      line.Add(entry.opcode == qtz::kOpCfgRead ? "reads [" : "writes %d to [",
               (int32_t)entry.before[0]);
      const uint32_t section = Operand(image, at, 1);
      if (Holds(image, section, 1) && memchr(image.begin + section, 0, image.size - section))
        line.Add("%.*s", (int)kShownString, (const char*)image.begin + section);
      line.Add("] ");
      AddString(line, image, Operand(image, at, 2));
      line.Add(" of ");
      AddExpanded(line, image, Operand(image, at, 3), Operand(image, at, 4));
      break;
    }
    case qtz::kOpCall:
      line.Add("calls %04X", Operand(image, at, 0));
      break;
    case qtz::kOpStart:
      line.Add("starts %04X on the scheduler", Operand(image, at, 0));
      break;
    case qtz::kOpShell: {
      line.Add("opens ");
      const bool prefix = Word(image, at + 16) != 0;
      if (prefix)
        AddExpanded(line, image, Operand(image, at, 0), Operand(image, at, 3));
      else
        AddString(line, image, Operand(image, at, 0));
      break;
    }
    case qtz::kOpWait:
      if (immediate)
        line.Add("passed over (immediate run)");
      else
        line.Add("pauses for %d ticks",
                 (int32_t)(Word(image, at + 4) * (uint32_t)qtz::kWaitTicksPerCount));
      break;
    default:
      line.Add("reserved, passed over");
      break;
  }
}

// What the instruction did, once it has run; empty when nothing is learnt afterwards.
void AddOutcome(Line& line, const Pending& entry) {
  const ScriptBlock& image = *entry.image;
  const uint32_t at = entry.at;
  switch (entry.opcode) {
    case qtz::kOpModUnload:
      line.Add("still loaded: %u",
               Holds(image, Operand(image, at, 1), 1) ? image.begin[Operand(image, at, 1)] : 0u);
      break;
    case qtz::kOpModCall: {
      const uint32_t record = Operand(image, at, 0);
      const uint32_t descriptor = Word(image, record);
      if (!entry.before[0] && !descriptor && Word(image, record + 8) == entry.before[1]) {
        const char* why = LastModuleLoadFailure();
        line.Add(why[0] ? "could not be loaded (%s), result 0" : "could not be loaded%s, result 0",
                 why);
        break;
      }
      line.Add("result %d, state %u, %s", (int32_t)Word(image, Operand(image, at, 3)),
               Word(image, record + 8), descriptor ? "module stays loaded" : "module unloaded");
      break;
    }
    case qtz::kOpCfgRead: {
      const int32_t value = (int32_t)Word(image, Operand(image, at, 0));
      if (value == (int32_t)entry.before[0])
        line.Add("value %d (unchanged)", value);
      else
        line.Add("value %d", value);
      break;
    }
    case qtz::kOpShell:
      line.Add("started: %u",
               Holds(image, Operand(image, at, 4), 1) ? image.begin[Operand(image, at, 4)] : 0u);
      break;
    default:
      break;
  }
}

// Prints the depth's line, completed with its outcome when the instruction has run.
void Finish(uint32_t level, bool ran) {
  Pending& entry = pending[level];
  if (!entry.active) return;
  entry.active = false;
  Line outcome;
  if (ran) AddOutcome(outcome, entry);
  if (!entry.printed) {
    Line line;
    line.Add("%s", entry.text);
    if (outcome.used) line.Add(" -> %s", outcome.text);
    Emit(line.text);
  } else if (outcome.used) {
    Line line;
    AddIndent(line, level);
    line.Add("%s %04X  -> %s", entry.image->name, entry.at, outcome.text);
    Emit(line.text);
  }
}

// Lines of outer runs waiting for their outcome are printed before a nested run's lines.
void PrintWaiting() {
  for (uint32_t level = 1; level <= depth && level <= kMaxDepth; ++level) {
    Pending& entry = pending[level];
    if (entry.active && !entry.printed) {
      Emit(entry.text);
      entry.printed = true;
    }
  }
}

}  // namespace

bool ScriptTraceWanted(const ScriptBlock& image) {
  if (!lookedUp) {
    lookedUp = true;
    if (HMODULE api = GetModuleHandleA(kSinkLibrary)) {
      wanted = (TraceWantedFn)(void*)GetProcAddress(api, kWantedExport);
      emit = (TraceLineFn)(void*)GetProcAddress(api, kLineExport);
      if (!emit) wanted = nullptr;
    }
  }
  return wanted && depth < kMaxDepth && wanted(image.folder, image.name) != 0;
}

void ScriptTraceRunBegin(const ScriptBlock& image, const ScriptContext& context, bool immediate) {
  PrintWaiting();
  ++depth;
  pending[depth].active = false;
  immediateRun[depth] = immediate;
  Line line;
  AddIndent(line, depth - 1);
  const uint32_t entry = (uint32_t)(context.entry - image.begin);
  const uint32_t at = (uint32_t)(context.pc - image.begin);
  line.Add("%s: %s run of %04X", image.name, immediate ? "immediate" : "scheduled", entry);
  if (at != entry) line.Add(", resuming at %04X", at);
  Emit(line.text);
}

void ScriptTraceStep(const ScriptBlock& image, uint32_t at) {
  if (depth == 0) return;
  Finish(depth, true);
  Pending& entry = pending[depth];
  entry.active = true;
  entry.printed = false;
  entry.image = &image;
  entry.at = at;
  entry.opcode = qtz::ReadU16(image.begin + at);
  Line line;
  AddIndent(line, depth);
  line.Add("%s %04X  ", image.name, at);
  AddInstruction(line, image, at);
  line.Add("  ; ");
  AddIntent(line, entry, immediateRun[depth]);
  memcpy(entry.text, line.text, line.used + 1);
  // Instructions that call out print at once: what they make the core log comes after them,
  // and their outcome follows on a line of its own.
  if (entry.opcode == qtz::kOpModCall || entry.opcode == qtz::kOpModUnload ||
      entry.opcode == qtz::kOpShell) {
    Emit(entry.text);
    entry.printed = true;
  }
}

void ScriptTraceRunEnd(const ScriptBlock& image, const ScriptContext& context, uint32_t result) {
  if (depth == 0) return;
  Pending& entry = pending[depth];
  const bool waited = entry.active && entry.opcode == qtz::kOpWait && result == 1;
  // A run that ends on anything but END or RETURN was stopped by the core, whose log line
  // (printed just before) says why.
  if (entry.active && result == 0 && entry.opcode != qtz::kOpEnd &&
      entry.opcode != qtz::kOpReturn) {
    entry.active = false;
    Line line;
    if (entry.printed)
      AddIndent(line, depth), line.Add("%s %04X", entry.image->name, entry.at);
    else
      line.Add("%s", entry.text);
    line.Add(" -> stopped by the core (its log line says why)");
    Emit(line.text);
  }
  Finish(depth, true);
  if (result == 1 && !waited) {
    Line line;
    AddIndent(line, depth);
    line.Add("paused before %04X: the program was stopped", (uint32_t)(context.pc - image.begin));
    Emit(line.text);
  }
  --depth;
}

void ScriptTraceShutdown() {
  lookedUp = false;
  wanted = nullptr;
  emit = nullptr;
  depth = 0;
}

}  // namespace core
