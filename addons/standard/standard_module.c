/* The standard module: what compiled scripts need and the interpreter lacks. Arithmetic and
 * comparisons of two values, text built from pieces, stopping a scheduled program, and one
 * interface window per script whose text the script sets. qtzc compiles expressions and
 * statements of the script language into MOD_CALLs of these commands; docs/services.md gives
 * the argument blocks.
 *
 * Any image may call this module, hand-written or hostile, so every argument block and every
 * word it refers to is checked before it is read: committed, readable (writable where the
 * command writes), the full size, and no farther from the block than an image body can reach.
 * A refused call logs one line and returns 0; nothing here faults on a bad block. */
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "klcx_host_log.h"
#include "klcx_module.h"

enum {
  kCommandCompute = 0,
  kCommandText = 1,
  kCommandStop = 2,
  kCommandShow = 3,
  kCommandHide = 4,
  kCommandCount = 5,
};

enum {
  kOpAdd,
  kOpSubtract,
  kOpMultiply,
  kOpDivide,
  kOpRemainder,
  kOpEqual,
  kOpNotEqual,
  kOpLess,
  kOpLessOrEqual,
  kOpGreater,
  kOpGreaterOrEqual,
  kOpCount,
};

/* An image body holds at most 16 MiB: a reference that reaches farther leaves it. */
enum { kReach = 16 * 1024 * 1024 };
/* Bounds on what a text block may ask for. */
enum { kMaxPieces = 64, kMaxTextPiece = 4096, kMaxCapacity = 65536 };
enum { kMaxWindows = 16 };

static int32_t KLCX_CALL Compute(KlcxWord argument, uint32_t* state);
static int32_t KLCX_CALL BuildText(KlcxWord argument, uint32_t* state);
static int32_t KLCX_CALL StopProgram(KlcxWord argument, uint32_t* state);
static int32_t KLCX_CALL ShowText(KlcxWord argument, uint32_t* state);
static int32_t KLCX_CALL HideText(KlcxWord argument, uint32_t* state);
static void KLCX_CALL StandardDeinit(void);

KLCX_MODULE_DESCRIPTOR(kCommandCount) standardDescriptor = {0,
                                                            0,
                                                            KLCX_REQUIRED_CORE_VERSION,
                                                            KLCX_MODULE_VERSION(1, 0),
                                                            "Kolt standard module",
                                                            1,
                                                            0,
                                                            StandardDeinit,
                                                            0,
                                                            {Compute, BuildText, StopProgram,
                                                             ShowText, HideText}};

#define SERVICES (standardDescriptor.services)

/* One window per module record (its state word is the key): a script's own window. */
static struct {
  const uint32_t* owner;
  InterfaceWindowHandle window;
} windows[kMaxWindows];

static void Refuse(const char* command, const void* block, const char* why) {
  char line[192];
  snprintf(line, sizeof line, "Standard module: %s refused, argument block at %p: %s\r\n", command,
           block, why);
  KlcxHostLog(line, KLCX_LOG_FAILURE);
}

static const DWORD kReadable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                               PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
static const DWORD kWritable = PAGE_READWRITE | PAGE_EXECUTE_READWRITE;

/* The last region VirtualQuery described, kept for the rest of one command: the block, its
 * operands and its texts lie in one image as a rule, so one query serves the whole call.
 * Forgotten when the next command begins (the memory may change between calls). */
static struct {
  const char* base;
  const char* end;
  DWORD protect;
} known;

static void Forget(void) { known.base = known.end = 0; }

/* Whether size bytes from at are committed memory with one of the protections wanted. */
static int Accessible(const void* at, size_t size, DWORD wanted) {
  const char* next = (const char*)at;
  const char* end = next + size;
  if (!at || end < next) return 0;
  while (next < end) {
    MEMORY_BASIC_INFORMATION region;
    if (next >= known.base && next < known.end) {
      if (!(known.protect & wanted)) return 0;
      next = known.end;
      continue;
    }
    if (VirtualQuery(next, &region, sizeof region) != sizeof region) return 0;
    if (region.State != MEM_COMMIT || !(region.Protect & wanted) || (region.Protect & PAGE_GUARD))
      return 0;
    known.base = (const char*)region.BaseAddress;
    known.end = known.base + region.RegionSize;
    known.protect = region.Protect;
    next = known.end;
  }
  return 1;
}

static uint32_t Word(const uint8_t* block, uint32_t index) {
  uint32_t value;
  memcpy(&value, block + 4 * index, 4);
  return value;
}

/* The address a block word refers to (an offset from the block's first byte), or null when
 * it reaches beyond any image or size bytes there are not accessible. */
static const uint8_t* Referred(const uint8_t* block, uint32_t index, size_t size, DWORD wanted) {
  const int32_t offset = (int32_t)Word(block, index);
  const uint8_t* at;
  if (offset <= -kReach || offset >= kReach) return 0;
  at = block + offset;
  return Accessible(at, size, wanted) ? at : 0;
}

/* A NUL-terminated text a block word refers to, read no farther than kMaxTextPiece. */
static const char* ReferredText(const uint8_t* block, uint32_t index) {
  const char* text = (const char*)Referred(block, index, 1, kReadable);
  size_t length = 0;
  if (!text) return 0;
  for (;;) {
    if (!Accessible(text + length, 1, kReadable)) return 0;
    if (text[length] == 0) return text;
    if (++length >= kMaxTextPiece) return 0;
  }
}

static int32_t ReadInt(const uint8_t* at) {
  int32_t value;
  memcpy(&value, at, 4);
  return value;
}

/* Block: operation, then the offsets of the two 32-bit operands. Sums, differences and
 * products wrap at 32 bits; division truncates toward zero; a division or remainder by zero
 * gives 0 and one log line; the minimum divided by -1 wraps to the minimum (remainder 0). */
static int32_t KLCX_CALL Compute(KlcxWord argument, uint32_t* state) {
  const uint8_t* block = (const uint8_t*)argument;
  const uint8_t* left;
  const uint8_t* right;
  uint32_t a, b, op;
  *state = 1;
  Forget();
  if (!Accessible(block, 12, kReadable)) {
    Refuse("compute", block, "the 12-byte block is not readable");
    return 0;
  }
  op = Word(block, 0);
  left = Referred(block, 1, 4, kReadable);
  right = Referred(block, 2, 4, kReadable);
  if (op >= kOpCount || !left || !right) {
    Refuse("compute", block, op >= kOpCount ? "unknown operation" : "an operand is not readable");
    return 0;
  }
  a = (uint32_t)ReadInt(left);
  b = (uint32_t)ReadInt(right);
  switch (op) {
    case kOpAdd:
      return (int32_t)(a + b);
    case kOpSubtract:
      return (int32_t)(a - b);
    case kOpMultiply:
      return (int32_t)(a * b);
    case kOpDivide:
    case kOpRemainder:
      if (b == 0) {
        Refuse(op == kOpDivide ? "division" : "remainder", block, "by zero, result 0");
        return 0;
      }
      if ((int32_t)b == -1) return op == kOpDivide ? (int32_t)(0u - a) : 0;
      return op == kOpDivide ? (int32_t)a / (int32_t)b : (int32_t)a % (int32_t)b;
    case kOpEqual:
      return a == b;
    case kOpNotEqual:
      return a != b;
    case kOpLess:
      return (int32_t)a < (int32_t)b;
    case kOpLessOrEqual:
      return (int32_t)a <= (int32_t)b;
    case kOpGreater:
      return (int32_t)a > (int32_t)b;
    default:
      return (int32_t)a >= (int32_t)b;
  }
}

/* Block: the buffer's offset, its capacity in bytes (terminator included), the piece count,
 * then per piece its kind (0 text, 1 a 32-bit number, 2 a byte as a number) and offset. The
 * text is cut to the capacity and always terminated; the result is its length. */
static int32_t KLCX_CALL BuildText(KlcxWord argument, uint32_t* state) {
  const uint8_t* block = (const uint8_t*)argument;
  uint32_t capacity, count, piece;
  char* buffer;
  size_t length = 0;
  *state = 1;
  Forget();
  if (!Accessible(block, 12, kReadable)) {
    Refuse("text", block, "the block is not readable");
    return 0;
  }
  capacity = Word(block, 1);
  count = Word(block, 2);
  if (capacity == 0 || capacity > kMaxCapacity || count > kMaxPieces ||
      !Accessible(block, 12 + 8 * (size_t)count, kReadable)) {
    Refuse("text", block, "capacity or piece count out of range");
    return 0;
  }
  buffer = (char*)Referred(block, 0, capacity, kWritable);
  if (!buffer) {
    Refuse("text", block, "the buffer is not writable for its capacity");
    return 0;
  }
  /* Every piece is checked before the buffer changes, so a refused call leaves it whole. */
  for (piece = 0; piece < count; ++piece) {
    const uint32_t kind = Word(block, 3 + 2 * piece);
    const int valid = kind == 0   ? ReferredText(block, 4 + 2 * piece) != 0
                      : kind == 1 ? Referred(block, 4 + 2 * piece, 4, kReadable) != 0
                      : kind == 2 ? Referred(block, 4 + 2 * piece, 1, kReadable) != 0
                                  : 0;
    if (!valid) {
      Refuse("text", block, "a piece is not readable or of an unknown kind");
      return 0;
    }
  }
  for (piece = 0; piece < count; ++piece) {
    const uint32_t kind = Word(block, 3 + 2 * piece);
    const uint8_t* at = Referred(block, 4 + 2 * piece, 1, kReadable);
    char number[16];
    const char* text = number;
    size_t size;
    if (kind == 0)
      text = (const char*)at;
    else if (kind == 1)
      snprintf(number, sizeof number, "%ld", (long)ReadInt(at));
    else
      snprintf(number, sizeof number, "%u", (unsigned)*at);
    size = strlen(text);
    if (size > capacity - 1 - length) size = capacity - 1 - length;
    memmove(buffer + length, text, size);
    length += size;
  }
  buffer[length] = 0;
  return (int32_t)length;
}

/* Argument: the first instruction of a program to stop; the core refuses one outside every
 * loaded image. */
static int32_t KLCX_CALL StopProgram(KlcxWord argument, uint32_t* state) {
  *state = 1;
  Forget();
  if (!Accessible((const void*)argument, 4, kReadable)) {
    Refuse("stop", (const void*)argument, "the program is not readable");
    return 0;
  }
  return (int32_t)SERVICES->ScriptStop((const void*)argument);
}

static int WindowSlot(const uint32_t* owner, int create) {
  int slot, free = -1;
  for (slot = 0; slot < kMaxWindows; ++slot) {
    if (windows[slot].owner == owner && windows[slot].window) return slot;
    if (free < 0 && !windows[slot].window) free = slot;
  }
  return create ? free : -1;
}

static int32_t KLCX_CALL WindowKey(InterfaceWindowHandle window, int32_t code, KlcxWord zero) {
  (void)window;
  (void)code;
  (void)zero;
  return 1; /* no items: every key goes on to the simulator */
}

/* Block: offsets of the title and of the text, then the display time in seconds (0: until
 * changed). The first call of a module record creates its window; later calls set its text. */
static int32_t KLCX_CALL ShowText(KlcxWord argument, uint32_t* state) {
  const uint8_t* block = (const uint8_t*)argument;
  const char* title;
  const char* text;
  uint32_t seconds;
  int slot;
  *state = 1;
  Forget();
  if (!Accessible(block, 12, kReadable)) {
    Refuse("show", block, "the 12-byte block is not readable");
    return 0;
  }
  title = ReferredText(block, 0);
  text = ReferredText(block, 1);
  seconds = Word(block, 2);
  if (!title || !text) {
    Refuse("show", block, "the title or the text is not readable");
    return 0;
  }
  slot = WindowSlot(state, 1);
  if (slot < 0) {
    Refuse("show", block, "every window slot is taken");
    return 0;
  }
  if (!windows[slot].window) {
    char lines[kMaxTextPiece + 2];
    const size_t length = strlen(text);
    memcpy(lines, text, length);
    lines[length] = 0;
    lines[length + 1] = 0;
    windows[slot].window = SERVICES->CreateInterfaceWindow(0, 0, title, lines, seconds, WindowKey,
                                                           KLCX_WINDOW_SHOW_AT_CREATION);
    windows[slot].owner = state;
    return windows[slot].window ? 1 : 0;
  }
  SERVICES->SetInterfaceWindowPart(windows[slot].window, 7, text, seconds);
  return 1;
}

/* Closes the record's window; the argument is not read. */
static int32_t KLCX_CALL HideText(KlcxWord argument, uint32_t* state) {
  const int slot = WindowSlot(state, 0);
  (void)argument;
  *state = 1;
  if (slot < 0) return 0;
  SERVICES->DestroyInterfaceWindow(windows[slot].window);
  windows[slot].window = 0;
  windows[slot].owner = 0;
  return 1;
}

static void KLCX_CALL StandardDeinit(void) {
  int slot;
  for (slot = 0; slot < kMaxWindows; ++slot) {
    if (windows[slot].window) SERVICES->DestroyInterfaceWindow(windows[slot].window);
    windows[slot].window = 0;
    windows[slot].owner = 0;
  }
}
