#include "interpreter.h"

#include <string.h>

#include <utility>

#include "addr32.h"
#include "script_list.h"
#include "script_format.h"
#include "script_host.h"
#include "script_menu.h"
#include "script_trace.h"

namespace core {
namespace {

// The runs in progress, nested ones included, and the program each began at: runs inside
// one another, and runs of events that came while another waited in a call out (a frame or a
// menu choice inside a box).
uint32_t nesting = 0;
uint8_t* runningEntries[kScriptMaxNesting];
// What is left of the current outermost run's budget, which every run nested in it (CALL, a
// module command's ScriptRunNow) spends from. An outermost run of an event keeps the budget of
// the run it came inside and gives it back when it ends.
uint32_t budgetLeft = 0;
// A run at the nesting limit is reported once per outermost run.
bool nestingReported = false;

// Why a run was stopped; the text goes into the log line.
constexpr char kFaultInstruction[] = "instruction outside the image";
constexpr char kFaultReference[] = "reference outside the image";
constexpr char kFaultLength[] = "instruction of length 0";
constexpr char kFaultBudget[] = "too many instructions without END, RETURN or WAIT";
constexpr char kFaultNesting[] = "programs nested too deeply";
constexpr char kFaultPrefix[] = "prefix variable not a string of a loaded image";
constexpr char kFaultDescriptor[] = "module record not holding a loaded module";
constexpr char kFaultCommand[] = "module command outside the module";

uint32_t Stop(const ScriptBlock& block, uint32_t offset, const char* why) {
  ScriptLogStop(block, offset, why);
  return 0;
}

uint32_t StopNesting(const ScriptBlock& block, uint32_t offset) {
  if (nestingReported) return 0;
  nestingReported = true;
  return Stop(block, offset, kFaultNesting);
}

// A prefix variable holds 0, the address of a string that ends inside a loaded image, or that
// of a string a module handed over, which must be readable up to its end.
bool PrefixValid(uint32_t value) {
  if (value == 0) return true;
  const uint8_t* at = addr32::Load<const uint8_t>(value);
  const ScriptBlock* block = FindScriptBlock(at);
  if (!block) return ScriptForeignString((const char*)at);
  return memchr(at, 0, (size_t)(block->begin + block->size - at)) != nullptr;
}

// The mark of a name whose prefix variable stands in for it (the "$" rule of paths).
constexpr uint8_t kExpandMark = '$';

// The prefix stands in for a leading "$" only: a name without one does not read it.
inline bool Expands(const uint8_t* name) { return name[0] == kExpandMark; }

bool Running(const uint8_t* entry) {
  for (uint32_t i = 0; i < nesting; ++i)
    if (runningEntries[i] == entry) return true;
  return false;
}

inline uint32_t Word(const uint8_t* instruction, uint32_t operand) {
  uint32_t value;
  memcpy(&value, instruction + operand, sizeof value);
  return value;
}

// The reads and checks of one run over one block. Offsets are body offsets: a reference is
// added modulo 2^32 to the instruction's offset, exactly as to its 32-bit address.
struct Block {
  uint8_t* base;
  uint32_t size;

  bool Holds(uint32_t offset, uint32_t width) const { return qtz::Inside(offset, width, size); }
  bool HoldsString(uint32_t offset) const {
    return Holds(offset, 1) && memchr(base + offset, 0, size - offset) != nullptr;
  }
};

// The loop's handlers: one per kind of instruction, some shared by two opcodes.
enum Handler : uint8_t {
  kHandleReserved,  // not listed, and WAIT in an immediate run: passed over by the length
  kHandleEnd,
  kHandleJump,
  kHandleStore,
  kHandleRangeJump,
  kHandleMenuSet,
  kHandleModUnload,
  kHandleModCall,
  kHandleConfig,
  kHandleCall,
  kHandleStart,
  kHandleShell,
  kHandleHigh,  // every opcode from kDispatchOpcodes on: WAIT, or reserved
};

// The handler of each opcode of the list; an opcode added to the list without one here fails
// the checks below.
constexpr Handler HandlerOf(qtz::Opcode opcode) {
  switch (opcode) {
    case qtz::kOpEnd:
    case qtz::kOpReturn:
      return kHandleEnd;
    case qtz::kOpJump:
      return kHandleJump;
    case qtz::kOpStore:
      return kHandleStore;
    case qtz::kOpJumpIn:
    case qtz::kOpJumpOut:
      return kHandleRangeJump;
    case qtz::kOpMenuSet:
      return kHandleMenuSet;
    case qtz::kOpModUnload:
      return kHandleModUnload;
    case qtz::kOpModCall:
      return kHandleModCall;
    case qtz::kOpCfgRead:
    case qtz::kOpCfgWrite:
      return kHandleConfig;
    case qtz::kOpCall:
      return kHandleCall;
    case qtz::kOpStart:
      return kHandleStart;
    case qtz::kOpShell:
      return kHandleShell;
    case qtz::kOpWait:
      return kHandleHigh;
  }
  return kHandleReserved;
}

// Slot i of the dispatch table: the handler of opcode i when the opcode list has it; the last
// slot takes every opcode above.
constexpr Handler SlotHandler(uint32_t slot) {
  if (slot == qtz::kDispatchOpcodes) return kHandleHigh;
  const qtz::OpcodeInfo* info = qtz::FindOpcode((uint16_t)slot);
  return info ? HandlerOf((qtz::Opcode)info->opcode) : kHandleReserved;
}
constexpr uint32_t kDispatchSlots = qtz::kDispatchOpcodes + 1;

// A handler checks that its operands lie inside the block for this many bytes.
template <qtz::Opcode kOpcode>
constexpr uint32_t kExtent = qtz::Extent(kOpcode);

// Every listed opcode has its handler: in its slot, or WAIT above the table; and opcodes that
// share a handler have the same length, which the handler checks.
constexpr bool DispatchTableComplete() {
  for (const qtz::OpcodeInfo& info : qtz::kOpcodes) {
    const Handler handler = HandlerOf((qtz::Opcode)info.opcode);
    if (handler == kHandleReserved) return false;
    if (info.opcode < qtz::kDispatchOpcodes ? SlotHandler(info.opcode) != handler
                                            : info.opcode != qtz::kOpWait)
      return false;
    for (const qtz::OpcodeInfo& other : qtz::kOpcodes)
      if (HandlerOf((qtz::Opcode)other.opcode) == handler && other.extent != info.extent)
        return false;
  }
  for (uint32_t slot = 0; slot < qtz::kDispatchOpcodes; ++slot)
    if ((SlotHandler(slot) != kHandleReserved) != (qtz::FindOpcode((uint16_t)slot) != nullptr))
      return false;
  return true;
}
static_assert(DispatchTableComplete(), "every listed opcode fills its slot, lengths agree");

// own: an outermost run with a budget of its own, whatever runs are in progress.
template <bool kImmediate, bool kTraced>
uint32_t RunNested(ScriptContext* context, const ScriptBlock& image, bool own);

// One dispatch loop, threaded: every handler ends with its own jump through the table, one
// slot per opcode below kDispatchOpcodes and one for every opcode above, built from the opcode
// list at compile time (kSlot: 0 to kDispatchOpcodes). The bounds and budget checks stop a
// faulty program as END would, after a level-1 log line naming the image and the
// instruction's offset. The budget lives in a local while the loop runs and goes back to
// budgetLeft around every call out of the loop, since runs nested in that call spend from it.
// kTraced: the loop of runs that a trace sink follows (script_trace.h); the other is compiled
// without the trace.
template <bool kImmediate, bool kTraced, size_t... kSlot>
uint32_t RunLoop(ScriptContext* context, const ScriptBlock& image, std::index_sequence<kSlot...>) {
#define QTZ_LABEL(handler)                           \
  ((handler) == kHandleEnd         ? &&op_end        \
   : (handler) == kHandleJump      ? &&op_jump       \
   : (handler) == kHandleStore     ? &&op_store      \
   : (handler) == kHandleRangeJump ? &&op_range_jump \
   : (handler) == kHandleMenuSet   ? &&op_menu_set   \
   : (handler) == kHandleModUnload ? &&op_mod_unload \
   : (handler) == kHandleModCall   ? &&op_mod_call   \
   : (handler) == kHandleConfig    ? &&op_config     \
   : (handler) == kHandleCall      ? &&op_call       \
   : (handler) == kHandleStart     ? &&op_start      \
   : (handler) == kHandleShell     ? &&op_shell      \
   : (handler) == kHandleHigh      ? &&op_high       \
                                   : &&op_reserved)
  static void* const kHandlers[] = {QTZ_LABEL(SlotHandler(kSlot))...};
#undef QTZ_LABEL
  static_assert(sizeof kHandlers / sizeof kHandlers[0] == kDispatchSlots, "one slot each");

  const Block block{image.begin, image.size};
  uint8_t* const base = block.base;
  uint32_t at = (uint32_t)(context->pc - base);
  uint32_t budget = budgetLeft;
  const char* fault = kFaultReference;
  const uint8_t* p = nullptr;
  uint16_t opcode = 0;

// Operand helpers. QTZ_NEED: the instruction's operands, as long as the opcode list says,
// lie inside the block; QTZ_REF: the target offset of the reference in operand k.
#define QTZ_NEED(opcode) \
  if (!block.Holds(at, kExtent<opcode>)) goto stop_instruction
#define QTZ_REF(k) (at + Word(p, k))
#define QTZ_CHECK(offset, width) \
  if (!block.Holds(offset, width)) goto stop
#define QTZ_CHECK_STRING(offset) \
  if (!block.HoldsString(offset)) goto stop
// A scheduled run tests its wait counter before every instruction: a module command may have
// stopped it.
#define QTZ_DISPATCH()                                                                \
  do {                                                                                \
    if (!kImmediate && context->wait > 0) goto pause;                                 \
    if (!block.Holds(at, qtz::kInstructionHeaderSize)) goto stop_instruction;         \
    if (--budget == 0) goto stop_budget;                                              \
    if (kTraced) ScriptTraceStep(image, at);                                          \
    p = base + at;                                                                    \
    opcode = qtz::ReadU16(p);                                                         \
    goto* kHandlers[opcode < qtz::kDispatchOpcodes ? opcode : qtz::kDispatchOpcodes]; \
  } while (0)
// Continues at the next instruction. A length of 0 would run the same instruction for ever
// (a module call included), so it stops the program.
#define QTZ_NEXT()                               \
  do {                                           \
    const uint16_t length = qtz::ReadU16(p + 2); \
    if (length == 0) goto stop_length;           \
    at += length;                                \
    QTZ_DISPATCH();                              \
  } while (0)
// Before a call out of the loop: charges its cost and hands the budget to nested runs.
// After it: takes back what they left; nothing left means an inner run ran out, and this
// one ends too, without a second line.
#define QTZ_CALL_OUT(cost)                  \
  do {                                      \
    if (budget <= (cost)) goto stop_budget; \
    budget -= (cost);                       \
    budgetLeft = budget;                    \
  } while (0)
#define QTZ_BACK()               \
  do {                           \
    budget = budgetLeft;         \
    if (budget == 0) goto spent; \
  } while (0)
#define QTZ_JUMP(target)                            \
  do {                                              \
    QTZ_CHECK(target, qtz::kInstructionHeaderSize); \
    at = target;                                    \
    QTZ_DISPATCH();                                 \
  } while (0)

  QTZ_DISPATCH();

op_jump : {
  QTZ_NEED(qtz::kOpJump);
  const uint32_t target = QTZ_REF(4);
  QTZ_JUMP(target);
}
op_store : {
  QTZ_NEED(qtz::kOpStore);
  const uint32_t variable = QTZ_REF(4);
  QTZ_CHECK(variable, 4);
  memcpy(base + variable, p + 8, 4);
  QTZ_NEXT();
}
op_range_jump : {
  // JUMP_IN jumps when low <= v <= high, JUMP_OUT when not (signed comparisons).
  QTZ_NEED(qtz::kOpJumpIn);
  const uint32_t variable = QTZ_REF(8);
  QTZ_CHECK(variable, 4);
  const int32_t value = (int32_t)Word(base, variable);
  const bool inRange = (int32_t)Word(p, 12) <= value && value <= (int32_t)Word(p, 16);
  if (inRange == (opcode == qtz::kOpJumpIn)) {
    const uint32_t target = QTZ_REF(4);
    QTZ_JUMP(target);
  }
  QTZ_NEXT();
}
op_menu_set : {
  QTZ_NEED(qtz::kOpMenuSet);
  const uint32_t record = QTZ_REF(4), caption = QTZ_REF(8), target = QTZ_REF(12);
  QTZ_CHECK(record, qtz::kMenuRecordSize);
  QTZ_CHECK_STRING(caption);
  QTZ_CHECK(target, qtz::kInstructionHeaderSize);
  QTZ_CALL_OUT(kScriptCallOutCost);
  ScriptMenuSet(base + record, (const char*)base + caption, base + target, Word(p, 16));
  QTZ_BACK();
  QTZ_NEXT();
}
op_mod_unload : {
  QTZ_NEED(qtz::kOpModUnload);
  const uint32_t record = QTZ_REF(4), result = QTZ_REF(8);
  QTZ_CHECK(record, qtz::kModuleRecordSize);
  QTZ_CHECK(result, 1);
  if (!ScriptModuleKnown(Word(base, record))) goto stop_descriptor;
  QTZ_CALL_OUT(kScriptCallOutCost);
  ScriptModuleUnload(base + record);
  QTZ_BACK();
  base[result] = Word(base, record) != 0;
  QTZ_NEXT();
}
op_mod_call : {
  QTZ_NEED(qtz::kOpModCall);
  const uint32_t record = QTZ_REF(4), result = QTZ_REF(16), prefix = QTZ_REF(20);
  const bool hasArgument = Word(p, 12) != 0;
  const uint32_t argument = QTZ_REF(12);
  QTZ_CHECK(record, qtz::kModuleRecordSize);
  QTZ_CHECK(result, 4);
  QTZ_CHECK(prefix, 4);
  if (hasArgument) QTZ_CHECK(argument, 1);
  // The path word is an address once the image has started; it must name a string of this
  // block.
  const uint32_t path = Word(base, record + qtz::kModuleRecordPath) - (uint32_t)(uintptr_t)base;
  QTZ_CHECK_STRING(path);
  const uint32_t folder = Expands(base + path) ? Word(base, prefix) : 0;
  if (!PrefixValid(folder)) goto stop_prefix;
  if (!ScriptModuleKnown(Word(base, record))) goto stop_descriptor;
  QTZ_CALL_OUT(kScriptCallOutCost);
  int32_t value = 0;
  const bool called = ScriptModuleCall(base + record, Word(p, 8),
                                       hasArgument ? (uintptr_t)(base + argument) : 0,
                                       addr32::Load<const char>(folder), &value);
  QTZ_BACK();
  if (!called) goto stop_command;
  memcpy(base + result, &value, 4);
  QTZ_NEXT();
}
op_config : {
  QTZ_NEED(qtz::kOpCfgRead);
  const uint32_t variable = QTZ_REF(4), section = QTZ_REF(8), key = QTZ_REF(12), file = QTZ_REF(16),
                 prefix = QTZ_REF(20);
  QTZ_CHECK(variable, 4);
  QTZ_CHECK_STRING(section);
  QTZ_CHECK_STRING(key);
  QTZ_CHECK_STRING(file);
  QTZ_CHECK(prefix, 4);
  const uint32_t folder = Expands(base + file) ? Word(base, prefix) : 0;
  if (!PrefixValid(folder)) goto stop_prefix;
  QTZ_CALL_OUT(kScriptCallOutCost);
  const char* sectionText = (const char*)base + section;
  const char* keyText = (const char*)base + key;
  if (opcode == qtz::kOpCfgRead) {
    ScriptConfigRead(sectionText, keyText, base + variable, (const char*)base + file,
                     addr32::Load<const char>(folder));
  } else {
    ScriptConfigWrite(sectionText, keyText, (int32_t)Word(base, variable), (const char*)base + file,
                      addr32::Load<const char>(folder));
  }
  QTZ_BACK();
  QTZ_NEXT();
}
op_call : {
  QTZ_NEED(qtz::kOpCall);
  const uint32_t target = QTZ_REF(4);
  QTZ_CHECK(target, qtz::kInstructionHeaderSize);
  if (nesting >= kScriptMaxNesting) {
    // Refused like a call out, so a loop of refused calls ends in the budget too.
    StopNesting(image, target);
    QTZ_CALL_OUT(kScriptCallOutCost);
    QTZ_NEXT();
  }
  QTZ_CALL_OUT(0);
  ScriptContext nested{base + target, base + target, 0};
  RunNested<true, kTraced>(&nested, image, false);
  QTZ_BACK();
  QTZ_NEXT();
}
op_start : {
  QTZ_NEED(qtz::kOpStart);
  const uint32_t target = QTZ_REF(4);
  QTZ_CHECK(target, qtz::kInstructionHeaderSize);
  QTZ_CALL_OUT(kScriptCallOutCost);
  ScriptQueueStart(base + target);
  QTZ_BACK();
  QTZ_NEXT();
}
op_shell : {
  QTZ_NEED(qtz::kOpShell);
  // Parameters, directory and prefix are optional: a word of 0 means absent.
  const bool hasParameters = Word(p, 8) != 0, hasDirectory = Word(p, 12) != 0,
             hasPrefix = Word(p, 16) != 0;
  const uint32_t file = QTZ_REF(4), parameters = QTZ_REF(8), directory = QTZ_REF(12),
                 prefix = QTZ_REF(16), result = QTZ_REF(20);
  QTZ_CHECK_STRING(file);
  if (hasParameters) QTZ_CHECK_STRING(parameters);
  if (hasDirectory) QTZ_CHECK_STRING(directory);
  if (hasPrefix) QTZ_CHECK(prefix, 4);
  QTZ_CHECK(result, 1);
  const bool expands = Expands(base + file) || (hasDirectory && Expands(base + directory));
  const uint32_t folder = hasPrefix && expands ? Word(base, prefix) : 0;
  if (!PrefixValid(folder)) goto stop_prefix;
  QTZ_CALL_OUT(kScriptCallOutCost);
  const bool started = ScriptShell((const char*)base + file,
                                   hasParameters ? (const char*)base + parameters : nullptr,
                                   hasDirectory ? (const char*)base + directory : nullptr,
                                   addr32::Load<const char>(folder));
  QTZ_BACK();
  base[result] = started;
  QTZ_NEXT();
}
op_high:
  if (!kImmediate && opcode == qtz::kOpWait) {
    QTZ_NEED(qtz::kOpWait);
    context->wait = (int32_t)(Word(p, 4) * (uint32_t)qtz::kWaitTicksPerCount);
    context->pc = base + at + qtz::kWaitResumeStep;
    budgetLeft = budget;
    return 1;
  }
op_reserved:
  // Reserved, and WAIT in an immediate run: passed over by the length.
  QTZ_NEXT();

op_end:
  budgetLeft = budget;
  return 0;
pause:
  context->pc = base + at;
  budgetLeft = budget;
  return 1;
spent:
  return 0;
stop_budget:
  // Nothing is left for this run nor for the runs it is nested in.
  budgetLeft = 0;
  return Stop(image, at, kFaultBudget);
stop_length:
  fault = kFaultLength;
  goto stop;
stop_prefix:
  fault = kFaultPrefix;
  goto stop;
stop_descriptor:
  fault = kFaultDescriptor;
  goto stop;
stop_command:
  fault = kFaultCommand;
  goto stop;
stop_instruction:
  fault = kFaultInstruction;
stop:
  budgetLeft = budget;
  return Stop(image, at, fault);
#undef QTZ_NEED
#undef QTZ_REF
#undef QTZ_CHECK
#undef QTZ_CHECK_STRING
#undef QTZ_DISPATCH
#undef QTZ_NEXT
#undef QTZ_JUMP
#undef QTZ_CALL_OUT
#undef QTZ_BACK
}

template <bool kImmediate, bool kTraced>
uint32_t RunNested(ScriptContext* context, const ScriptBlock& image, bool own) {
  if (nesting >= kScriptMaxNesting)
    return StopNesting(image, (uint32_t)(context->pc - image.begin));
  const uint32_t outerBudget = budgetLeft;
  const bool outerReported = nestingReported;
  const bool fresh = own || nesting == 0;
  if (fresh) {
    budgetLeft = kScriptInstructionBudget;
    nestingReported = false;
  } else if (budgetLeft == 0) {
    // A module command runs another program after an earlier one spent the whole budget.
    return 0;
  }
  runningEntries[nesting++] = context->entry;
  const std::make_index_sequence<kDispatchSlots> slots;
  uint32_t result;
  if (kTraced) {
    ScriptTraceRunBegin(image, *context, kImmediate);
    result = RunLoop<kImmediate, true>(context, image, slots);
    ScriptTraceRunEnd(image, *context, result);
  } else {
    result = RunLoop<kImmediate, false>(context, image, slots);
  }
  --nesting;
  if (fresh) {
    budgetLeft = outerBudget;
    nestingReported = outerReported;
  }
  return result;
}

uint32_t Run(ScriptContext* context, uint32_t mode, bool own) {
  if (mode == kScriptScheduled && context->wait > 0) return 1;
  const ScriptBlock* image = FindScriptBlock(context->pc);
  if (!image) {
    ScriptLogNoImage(context->pc);
    return 0;
  }
  if (Running(context->entry)) {
    if (mode == kScriptScheduled) return 1;
    ScriptLogRunning(*image, (uint32_t)(context->pc - image->begin));
    return 0;
  }
  // Under the stand-in a trace sink may follow the image's runs; in the simulator none does.
  const bool traced = ScriptTraceWanted(*image);
  if (mode != kScriptScheduled)
    return traced ? RunNested<true, true>(context, *image, own)
                  : RunNested<true, false>(context, *image, own);
  return traced ? RunNested<false, true>(context, *image, own)
                : RunNested<false, false>(context, *image, own);
}

}  // namespace

uint32_t ScriptRun(ScriptContext* context, uint32_t mode) { return Run(context, mode, false); }

uint32_t ScriptRunOutermost(ScriptContext* context, uint32_t mode) {
  return Run(context, mode, true);
}

}  // namespace core
