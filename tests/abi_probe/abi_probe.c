/* The ABI probe: a module that, from its init, calls each of the 47 core services with
 * arguments of the sizes modules are built against, and writes one line per slot and one per
 * record layout to abi_probe.txt next to itself.
 *
 * In the 32-bit build every call goes through ProbeCall (probe_call_i686.S), which measures
 * how many argument bytes the service removed; the 64-bit build has no such thing to measure
 * and only checks results.
 *
 * The values are chosen so that every service refuses or does nothing: null handles, an
 * unknown menu item and dialog, program address 0, a sound that does not exist, listeners and
 * watchers that are removed again at once, a path and a message too long to use. Only the
 * results of built services are checked; the others may change as their subsystems arrive,
 * and a later subsystem may change a value here, never a size.
 *
 * The folder holds the probe and, as abi_probe_target.dll, another module (the built-in
 * scenery module) that the probe loads through LoadModule and unloads in its deinit. */
#include <stdio.h>
#include <string.h>

#include "klcx_module.h"

enum {
  kCallerRemoves = -1,              /* slot 11: the caller removes the arguments */
  kSupportedSimBuild = 0xF0C50000u, /* the only simulator build the core runs with */
  kUnknownMenuItem = 0xFFFE,
  kUnknownDialog = 0x7FFF,
  kStateBefore = 0x10, /* ModuleRecord state word before CallModule */
  kStateCommand = 0x2, /* what the probe's command adds */
  kCommandParameter = 41,
  kTooLong = 600, /* longer than any path or message the core keeps */
};

static const struct {
  const char* name;
  int bytes;
} kSlots[KLCX_CORE_SERVICE_COUNT] = {
    {"GetCoreVersion", 0},
    {"GetSimVersion", 4},
    {"LoadModule", 12},
    {"UnloadModule", 4},
    {"CallModule", 16},
    {"MenuAdd", 16},
    {"MenuUpdate", 16},
    {"ShellRequest", 16},
    {"RunModalDialog", 12},
    {"StyleDialogHeader", 12},
    {"GetDialogColors", 12},
    {"ShowMessage", kCallerRemoves},
    {"SoundLoad", 16},
    {"SoundLoadAt", 28},
    {"SoundUnload", 4},
    {"SoundPlay", 8},
    {"SoundStop", 4},
    {"SoundPlaceAtAnchor", 4},
    {"SoundSetDistance", 16},
    {"CreateInterfaceWindow", 28},
    {"DestroyInterfaceWindow", 4},
    {"ReleaseInterfaceWindow", 4},
    {"SetInterfaceWindowText", 16},
    {"ShowInterfaceWindow", 8},
    {"ClearInterfaceWindow", 16},
    {"SetInterfaceWindowPart", 16},
    {"IsInterfaceWindowVisible", 4},
    {"GetNetworkModule", 4},
    {"AddKeyListeners", 8},
    {"RemoveKeyListeners", 8},
    {"ReadSettingsRecord", 12},
    {"WriteSettingsRecord", 16},
    {"OffsetPosition", 24},
    {"OffsetFromAircraft", 20},
    {"ScriptRunNow", 4},
    {"ScriptStart", 4},
    {"ScriptStop", 4},
    {"ObjectRegister", 8},
    {"ObjectRemove", 4},
    {"AircraftWatchAdd", 8},
    {"AircraftWatchRemove", 8},
    {"AircraftOverrideAdd", 4},
    {"AircraftOverrideRemove", 4},
    {"AircraftOverrideCallNext", 12},
    {"ObjectShow", 8},
    {"SetInterfaceWindowTextEx", 20},
    {"SetInterfaceWindowPartEx", 20},
};

/* Slots whose services return nothing. */
#define SLOT_BIT(slot) (1ull << (slot))
static const uint64_t kNoResultSlots = SLOT_BIT(9) | SLOT_BIT(14) | SLOT_BIT(16) | SLOT_BIT(20) |
                                       SLOT_BIT(21) | SLOT_BIT(22) | SLOT_BIT(23) | SLOT_BIT(24) |
                                       SLOT_BIT(25) | SLOT_BIT(44) | SLOT_BIT(45) | SLOT_BIT(46);

static uint32_t KLCX_CALL ProbeInit(void);
static void KLCX_CALL ProbeDeinit(void);
static int32_t KLCX_CALL ProbeCommand(KlcxWord parameter, uint32_t* state);

/* clang-format would give every word of the descriptor a line of its own. */
/* clang-format off */
KLCX_MODULE_DESCRIPTOR(1) probeDescriptor = {
    0, 0, KLCX_REQUIRED_CORE_VERSION, KLCX_MODULE_VERSION(1, 0), "ABI probe", 1,
    ProbeInit, ProbeDeinit, 0, {ProbeCommand}};
/* clang-format on */

/* What one slot did. verdict: 0 when its result is not checked, else "ok" or why not. */
typedef struct {
  int called;
  int32_t removed; /* argument bytes the service removed (32-bit build) */
  int32_t pushed;  /* argument bytes the probe pushed */
  uint32_t result;
  const char* verdict;
} SlotRun;

static SlotRun runs[KLCX_CORE_SERVICE_COUNT];
static const char* layoutDescriptor = "not checked";
static const char* layoutRecord = "not checked";
static const char* layoutSettings = "not checked";

static HMODULE self;
static char selfPath[MAX_PATH];
static char folder[MAX_PATH]; /* the probe's folder, with its trailing backslash */
static ModuleDescriptor* target;
static char tooLong[kTooLong + 1];

/* Argument words as a compound literal and their count. */
#define ARGS(...) \
  (const KlcxWord[]){__VA_ARGS__}, (uint32_t)(sizeof((KlcxWord[]){__VA_ARGS__}) / sizeof(KlcxWord))
#define WORD(value) ((KlcxWord)(value))

static int ExpectedRemoval(int slot) {
  return kSlots[slot].bytes == kCallerRemoves ? 0 : kSlots[slot].bytes;
}

static int Balanced(int slot, const SlotRun* run) {
  if (kSlots[slot].bytes != kCallerRemoves && run->pushed != kSlots[slot].bytes) return 0;
  return run->removed == ExpectedRemoval(slot);
}

#if defined(__i386__)
uint32_t ProbeCall(const void* entry, const KlcxWord* words, uint32_t count, int32_t* moved);
#else
/* Win64 passes the first four words in registers and the rest on a stack the caller owns, so
 * calling with seven words where the service takes fewer is harmless. */
typedef KlcxWord(KLCX_CALL* SevenWordEntry)(KlcxWord, KlcxWord, KlcxWord, KlcxWord, KlcxWord,
                                            KlcxWord, KlcxWord);
#endif

static const void* SlotEntry(int slot) {
  return ((const void* const*)probeDescriptor.services)[slot];
}

/* Calls slot with the words; a slot called more than once keeps its first imbalance. */
static uint32_t Call(int slot, const KlcxWord* words, uint32_t count) {
  SlotRun* run = &runs[slot];
  SlotRun now = *run;
  now.pushed = (int32_t)(count * sizeof(KlcxWord));
#if defined(__i386__)
  int32_t moved = 0;
  now.result = ProbeCall(SlotEntry(slot), words, count, &moved);
  now.removed = now.pushed + moved;
#else
  KlcxWord w[7] = {0};
  if (count) memcpy(w, words, count * sizeof *words);
  now.result =
      (uint32_t)((SevenWordEntry)SlotEntry(slot))(w[0], w[1], w[2], w[3], w[4], w[5], w[6]);
  now.removed = ExpectedRemoval(slot);
#endif
  if (!run->called || Balanced(slot, run)) *run = now;
  run->called = 1;
  run->result = now.result;
  return now.result;
}

static void Expect(int slot, int holds, const char* otherwise) {
  if (!runs[slot].verdict || strcmp(runs[slot].verdict, "ok") == 0) {
    runs[slot].verdict = holds ? "ok" : otherwise;
  }
}

static uint32_t KLCX_CALL IgnoreKey(uint32_t virtualKey, uint32_t modifiers) {
  (void)virtualKey;
  (void)modifiers;
  return 1;
}
static void KLCX_CALL IgnoreAircraftChange(uint32_t code, KlcxWord context) {
  (void)code;
  (void)context;
}
static uint32_t KLCX_CALL PassOverride(void* aircraft, double number) {
  (void)aircraft;
  (void)number;
  return 0;
}

static uint32_t* stateSeen;
static KlcxWord parameterSeen;

/* Command 0: keeps the module loaded and returns parameter + 1. */
static int32_t KLCX_CALL ProbeCommand(KlcxWord parameter, uint32_t* state) {
  stateSeen = state;
  parameterSeen = parameter;
  *state |= kStateCommand;
  return (int32_t)parameter + 1;
}

static int FindSelf(void) {
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                              GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          (LPCSTR)&probeDescriptor, &self)) {
    return 0;
  }
  const DWORD length = GetModuleFileNameA(self, selfPath, sizeof selfPath);
  if (length == 0 || length >= sizeof selfPath) return 0;
  strcpy(folder, selfPath);
  char* slash = strrchr(folder, '\\');
  if (!slash) return 0;
  slash[1] = '\0';
  return 1;
}

static void ProbeVersions(void) {
  Expect(0, Call(0, 0, 0) == KLCX_CORE_VERSION, "WRONG: expected 000A000E");
  uint32_t build = 0;
  const uint32_t version = Call(1, ARGS(WORD(&build)));
  const uint32_t halves = Call(1, ARGS(0));
  Expect(1, build == kSupportedSimBuild && halves == ((version & 0xFFFF0000u) | (build >> 16)),
         "WRONG: expected build F0C50000 and the high halves of version and build");
}

static void ProbeModules(void) {
  const int32_t loaded =
      (int32_t)Call(2, ARGS(WORD("$abi_probe_target.dll"), WORD(&target), WORD(folder)));
  Expect(2, loaded == 0 && target && target->module != 0,
         "WRONG: expected 0 and the target's descriptor");
  ModuleDescriptor* nothing = NULL;
  Expect(3, (int32_t)Call(3, ARGS(WORD(&nothing))) == -1 && !nothing,
         "WRONG: expected -1 for a pointer holding 0");

  /* The core wrote words 0 and 1 of both descriptors: the module handle and the one table. */
  const KlcxWord* own = (const KlcxWord*)&probeDescriptor;
  const KlcxWord* other = (const KlcxWord*)target;
  layoutDescriptor = own[0] == WORD(self) && own[1] != 0 && other && other[0] != 0 &&
                             other[1] == own[1]
                         ? "ok"
                         : "WRONG: words 0-1 are not the module handle and the shared table";

  /* A record whose module is loaded already: CallModule runs command 0 straight away, hands it
   * the address of the record's state word and ORs the earlier state back. */
  static ModuleRecord record;
  record.descriptor = (KlcxAddr32)(uintptr_t)&probeDescriptor;
  record.path = (KlcxAddr32)(uintptr_t)selfPath;
  record.state = kStateBefore;
  const int32_t result = (int32_t)Call(4, ARGS(WORD(&record), 0, kCommandParameter, WORD(folder)));
  Expect(4, result == kCommandParameter + 1 && record.state == (kStateBefore | kStateCommand),
         "WRONG: expected the command's 42 and state word 12");
  layoutRecord = stateSeen == &record.state && parameterSeen == kCommandParameter &&
                         record.descriptor == (KlcxAddr32)(uintptr_t)&probeDescriptor
                     ? "ok"
                     : "WRONG: the command did not get word 2 of the record";
}

static void ProbeMenusDialogsMessages(void) {
  Call(5, ARGS(kUnknownMenuItem, WORD("ABI probe"), 0, 0));
  Call(6, ARGS(kUnknownMenuItem, WORD("ABI probe"), 0, 0));
  /* Refused for its length with a log line, before the shell or a message is involved. */
  Expect(7, (int32_t)Call(7, ARGS(WORD(tooLong), 0, 0, 0)) == 0, "WRONG: expected 0");
  Call(8, ARGS(WORD(self), kUnknownDialog, 0));
  Call(9, ARGS(0, 0, 0));
  Call(10, ARGS(0, 0, 0));
  /* Five fixed words and two inserts; the text does not fit the message buffer, so the
   * formatting fails (2) and no message is shown. */
  Expect(11, (int32_t)Call(11, ARGS(0, WORD("ABI probe"), WORD("%1"), 0, 0, WORD(tooLong), 0)) == 2,
         "WRONG: expected 2 for a message that cannot be formatted");
}

static void ProbeSounds(void) {
  const char* missing = "ABI probe: no such sound";
  Call(12, ARGS(WORD(missing), 0, 0, 0));
  Call(13, ARGS(WORD(missing), 0, 0, 0, 0, 0, 0));
  Call(14, ARGS(0));
  Call(15, ARGS(0, 0));
  Call(16, ARGS(0));
  Call(17, ARGS(0));
  Call(18, ARGS(0, 0, 0, 0));
}

static void ProbeInterfaceWindows(void) {
  const uint32_t window = Call(19, ARGS(0, 0, WORD("ABI probe"), WORD(""), 1, 0, 0));
  Call(20, ARGS(window));
  Call(21, ARGS(0));
  Call(22, ARGS(0, WORD("ABI probe"), WORD(""), 1));
  Call(23, ARGS(0, 1));
  Call(24, ARGS(0, 1, 1, 1));
  Call(25, ARGS(0, 0, WORD(""), 1));
  Call(26, ARGS(0));
  Call(45, ARGS(0, WORD("ABI probe"), WORD(""), 1, 0));
  Call(46, ARGS(0, 0, WORD(""), 1, 0));
}

static void ProbeNetworkAndKeys(void) {
  static ModuleDescriptor* network;
  Call(27, ARGS(WORD(&network)));
  Call(28, ARGS(WORD(IgnoreKey), WORD(IgnoreKey)));
  Call(29, ARGS(WORD(IgnoreKey), WORD(IgnoreKey)));
}

static void ProbeSettings(void) {
  static const SettingsEntry written[2] = {{0x341, "ABI probe first"}, {0x42, "ABI probe second"}};
  SettingsEntry read[2];
  memset(read, 0, sizeof read);
  Expect(31, (int32_t)Call(31, ARGS(WORD("ABI probe"), WORD(selfPath), WORD(written), 2)) == 2,
         "WRONG: expected 2 entries written");
  Expect(30, (int32_t)Call(30, ARGS(WORD("ABI probe"), WORD(read), 2)) == 3,
         "WRONG: expected 3 (both entries read)");
  /* Code at byte 0, name at byte 4, 36 bytes apart. */
  layoutSettings = memcmp(read, written, sizeof read) == 0
                       ? "ok"
                       : "WRONG: the entries read back differ from those written";
}

static void ProbeWorld(void) {
  static WorldPosition from, out;
  Call(32, ARGS(0, 0, 0, WORD(&from), WORD(&out), 0));
  Call(33, ARGS(0, 0, 0, WORD(&out), 0));
  Call(39, ARGS(WORD(IgnoreAircraftChange), 0));
  Call(40, ARGS(WORD(IgnoreAircraftChange), 0));
  Call(41, ARGS(WORD(PassOverride)));
  Call(42, ARGS(WORD(PassOverride)));
  /* A 32-bit object address and a 64-bit float: three words on the 32-bit stack. */
  const double number = 1.5;
#if defined(__i386__)
  KlcxWord words[3] = {0};
  memcpy(&words[1], &number, sizeof number);
  Call(43, words, 3);
#else
  runs[43].called = 1;
  runs[43].pushed = runs[43].removed = kSlots[43].bytes;
  runs[43].result = probeDescriptor.services->AircraftOverrideCallNext(NULL, number);
#endif
}

static void ProbeScriptsAndObjects(void) {
  static SceneryObject object;
  Call(34, ARGS(0));
  Call(35, ARGS(0));
  Call(36, ARGS(0));
  Call(37, ARGS(WORD(&object), 0));
  Call(44, ARGS(WORD(&object), 0));
  Call(38, ARGS(WORD(&object)));
}

static void WriteResults(void) {
  char path[MAX_PATH + 16];
  snprintf(path, sizeof path, "%sabi_probe.txt", folder);
  FILE* file = fopen(path, "wb"); /* "\n" line ends, as the checks read them */
  if (!file) return;
  for (int slot = 0; slot < KLCX_CORE_SERVICE_COUNT; ++slot) {
    const SlotRun* run = &runs[slot];
    fprintf(file, "slot %02d %s: ", slot, kSlots[slot].name);
    if (!run->called) {
      fprintf(file, "NOT CALLED\n");
      continue;
    }
#if defined(__i386__)
    fprintf(file, "%s (removed %d of %d bytes%s)", Balanced(slot, run) ? "balanced" : "UNBALANCED",
            (int)run->removed, (int)run->pushed,
            kSlots[slot].bytes == kCallerRemoves ? ", the caller removes them" : "");
#else
    fprintf(file, "stack not checked");
#endif
    if (kNoResultSlots & SLOT_BIT(slot)) {
      fprintf(file, "; no result\n");
    } else {
      fprintf(file, "; result %08X%s%s\n", (unsigned)run->result, run->verdict ? " " : "",
              run->verdict ? run->verdict : "");
    }
  }
  fprintf(file, "layout ModuleDescriptor: %s\n", layoutDescriptor);
  fprintf(file, "layout ModuleRecord: %s\n", layoutRecord);
  fprintf(file, "layout SettingsEntry: %s\n", layoutSettings);
  fclose(file);
}

static uint32_t KLCX_CALL ProbeInit(void) {
  if (!FindSelf()) return 1;
  memset(tooLong, 'x', kTooLong);
  ProbeVersions();
  ProbeModules();
  ProbeMenusDialogsMessages();
  ProbeSounds();
  ProbeInterfaceWindows();
  ProbeNetworkAndKeys();
  ProbeSettings();
  ProbeWorld();
  ProbeScriptsAndObjects();
  WriteResults();
  return 0;
}

static void KLCX_CALL ProbeDeinit(void) {
  if (target) probeDescriptor.services->UnloadModule(&target);
}
