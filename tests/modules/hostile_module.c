/* A hostile module, written from the services' contract alone: from every place the core calls
 * it (init, deinit, its commands, a key listener, an interface window's callback, an aircraft
 * watcher, an aircraft override, a dialog procedure) it runs one table of cases that call the
 * 47 core services with null pointers, handles never issued or already freed, extreme numbers
 * and 100 KB strings, and checks each result against the one the service promises. While the
 * core shuts down (deinit) every service that would start something must refuse.
 *
 * It writes through the stand-in host, per context, "hostile: <context>: <n> cases, <m> wrong"
 * and a line "hostile: WRONG ..." for each case that answered otherwise.
 *
 * Built twice: HOSTILE_SELF is the module that unloads itself, from its command 1 and from its
 * key listener ('U'); the main module loads it through a module record. */
#include <limits.h>
#include <stdio.h>
#include <string.h>

#include "klcx_module.h"
#include "klcx_network.h"
#include "klcx_host_log.h"

/* Constants for both builds. kAnyResult marks a case whose result RunCases does not check.
   kFailedSetUp is returned when a case's own preparation fails, and it differs from every literal
   result in the table. */
enum {
  kLogHostile = 9,
  kHugeLength = 100 * 1024,
  kNeverIssued = 0x1234,
  kAnyResult = INT_MIN, /* the contract names no result here: only the call must return */
  kFailedSetUp = -99,
  kCoreAboutDialog = 103, /* a dialog template of the core's, run with our own procedure */
  kUnknownDialog = 0x7FFF,
  kUnknownMenuItem = 0xFFFE,
  kCommandOutOfRange = 0x3FFF0000,
  kKeepLoaded = 1,
};

static int32_t KLCX_CALL CommandRun(KlcxWord parameter, uint32_t* state);
static int32_t KLCX_CALL CommandUnloadSelf(KlcxWord parameter, uint32_t* state);
static uint32_t KLCX_CALL HostileInit(void);
static void KLCX_CALL HostileDeinit(void);

/* Word 11, after the two commands, is made to point into the module's data at init. */
/* clang-format off */
KLCX_MODULE_DESCRIPTOR(3) hostileDescriptor = {
    0, 0, KLCX_REQUIRED_CORE_VERSION, KLCX_MODULE_VERSION(6, 6),
#ifdef HOSTILE_SELF
    "Hostile self",
#else
    "Hostile",
#endif
    1, HostileInit, HostileDeinit, 0, {CommandRun, CommandUnloadSelf, 0}};
/* clang-format on */

static const struct CoreServices* S(void) { return hostileDescriptor.services; }
/* The services take the generic ModuleDescriptor, so this casts the fixed-size descriptor to that
   type. */
static ModuleDescriptor* Own(void) { return (ModuleDescriptor*)&hostileDescriptor; }

/* Every line goes to the host log on channel kLogHostile, not to stdio. */
static void Log(const char* text) { KlcxHostLog(text, kLogHostile); }

#ifdef HOSTILE_SELF

/* ---- The module that unloads itself ------------------------------------------------------- */

static uint32_t KLCX_CALL SelfKey(uint32_t virtualKey, uint32_t modifiers) {
  (void)modifiers;
  /* Only 'U' does anything; every key gets 1 back. */
  if (virtualKey != 'U') return 1;
  ModuleDescriptor* self = Own();
  /* UnloadModule takes the address of a local copy of the pointer. The service can clear that copy
     while hostileDescriptor itself stays in place. */
  Log(S()->UnloadModule(&self) == 0 ? "hostile self: unloaded from its key listener\r\n"
                                    : "hostile self: WRONG no unload from its key listener\r\n");
  return 1; /* back into this module's code, which must still be there */
}

static uint32_t KLCX_CALL HostileInit(void) {
  Log("hostile self: init\r\n");
  /* Init succeeds (returns 0) only when the core answers 1 for the added listener, the same answer
     the main module's cases expect. */
  return S()->AddKeyListeners(SelfKey, NULL) == 1 ? 0 : 1;
}

static void KLCX_CALL HostileDeinit(void) {
  /* Removing the listener in deinit leaves no listener registered that points into this module's
     code. */
  S()->RemoveKeyListeners(SelfKey, NULL);
  Log("hostile self: deinit\r\n");
}

/* Command 0: stays loaded. */
static int32_t KLCX_CALL CommandRun(KlcxWord parameter, uint32_t* state) {
  (void)parameter;
  *state |= kKeepLoaded;
  return 0;
}

/* Command 1: unloads its own module and returns into it. */
static int32_t KLCX_CALL CommandUnloadSelf(KlcxWord parameter, uint32_t* state) {
  (void)parameter;
  ModuleDescriptor* self = Own();
  /* The rest of this function runs inside the module it has just asked to unload. It can only pass
     if the core keeps the code loaded until the command returns. */
  const int32_t result = S()->UnloadModule(&self);
  Log(result == 0 ? "hostile self: unloaded from its command\r\n"
                  : "hostile self: WRONG no unload from its command\r\n");
  *state |= kKeepLoaded;
  /* 0 means the module was unloaded. The main module's CommandUnloadSelf expects 0 from this
     command. */
  return result;
}

#else

/* ---- The main module ---------------------------------------------------------------------- */

enum {
  /* Each context has one bit. A case's where mask can then be tested with &, kEverywhere covers
     all eight contexts, and contextsDone records the ones already run. */
  kInInit = 1 << 0,
  kInDeinit = 1 << 1,
  kInCommand = 1 << 2,
  kInKey = 1 << 3,
  kInWindow = 1 << 4,
  kInWatcher = 1 << 5,
  kInOverride = 1 << 6,
  kInDialog = 1 << 7,
  kEverywhere = 0xFF,
};

/* Init fills only the first kHugeLength bytes. The two static zero bytes after them remain, so
   huge works as a terminated string and also as a list of lines ended by an empty one. */
static char huge[kHugeLength + 2]; /* 100 KB of 'H' and two terminators: a string, and lines */
/* FindFolder fills this. It is passed as the folder argument of every LoadModule and CallModule
   call. */
static char folder[MAX_PATH];      /* this module's folder, with its trailing backslash */
/* The file of the HOSTILE_SELF build. CommandUnloadSelf stores its address in a module record. */
static char selfPath[] = "$hostile_self.dll";
/* RunCases saves and restores this value. A nested run, such as the dialog context started during
   the command context, then hands the outer context back. */
static unsigned context;      /* the context running the table now */
static unsigned contextsDone; /* each context runs the table once */
static InterfaceWindowHandle mainWindow;

/* ExtraKey and ExtraWatcher do nothing. Cases only add and remove them again. */
static uint32_t KLCX_CALL ExtraKey(uint32_t virtualKey, uint32_t modifiers) {
  (void)virtualKey;
  (void)modifiers;
  return 1;
}
static void KLCX_CALL ExtraWatcher(uint32_t code, KlcxWord contextWord) {
  (void)code;
  (void)contextWord;
}
/* Destroys its own window from inside the hidden notification. WindowShownPastADestroyedOne relies
   on this. */
static int32_t KLCX_CALL DestroyOnHide(InterfaceWindowHandle window, int32_t code, KlcxWord zero) {
  (void)zero;
  if (code == KLCX_WINDOW_HIDDEN) S()->DestroyInterfaceWindow(window);
  return 1;
}

/* A handle value the core never gave out. */
static void* NeverIssued(void) { return (void*)(uintptr_t)kNeverIssued; }

/* ---- Cases: each returns the service's result, or a value built from several ------------- */

static int32_t CoreVersion(void) { return (int32_t)S()->GetCoreVersion(); }
/* Returns 1 only if GetSimVersion(NULL) joins the high half of the version with the high half of
   the build. For example, 0x000A0000 and 0xF0C50000 give 0x000AF0C5. */
static int32_t SimVersionHalves(void) {
  uint32_t build = 0;
  const uint32_t version = S()->GetSimVersion(&build);
  return S()->GetSimVersion(NULL) == ((version & 0xFFFF0000u) | (build >> 16));
}
static int32_t LoadNullPath(void) {
  ModuleDescriptor* d = NULL;
  return S()->LoadModule(NULL, &d, folder);
}
/* UnloadStaleCopy loads this same target successfully, so only the null out pointer can make this
   call fail. */
static int32_t LoadNullOut(void) { return S()->LoadModule("$hostile_target.dll", NULL, folder); }
static int32_t LoadHugePath(void) {
  ModuleDescriptor* d = NULL;
  return S()->LoadModule(huge, &d, folder);
}
static int32_t UnloadNull(void) { return S()->UnloadModule(NULL); }
static int32_t UnloadNeverIssued(void) {
  /* A static descriptor, zeroed except for a module field the core never issued. */
  static ModuleDescriptor forged;
  forged.module = (KlcxWord)kNeverIssued;
  ModuleDescriptor* d = &forged;
  return S()->UnloadModule(&d);
}
/* A second, stale copy of a descriptor pointer, after the module went with the first. */
static int32_t UnloadStaleCopy(void) {
  ModuleDescriptor* d = NULL;
  if (S()->LoadModule("$hostile_target.dll", &d, folder) != 0) return kFailedSetUp;
  ModuleDescriptor* copy = d;
  /* The first unload must succeed and clear d, or the case reports kFailedSetUp. The return value
     then tests the second copy, which still holds the old descriptor. */
  if (S()->UnloadModule(&d) != 0 || d) return kFailedSetUp;
  return S()->UnloadModule(&copy);
}
static int32_t UnloadNetworkModule(void) {
  ModuleDescriptor* network = NULL;
  /* The core hands out its network module here, and the promised answer is that unloading it is
     refused. */
  S()->GetNetworkModule(&network);
  return S()->UnloadModule(&network);
}
static int32_t CallNullRecord(void) { return S()->CallModule(NULL, 0, 0, folder); }
static int32_t CallForgedRecord(void) {
  /* The first field is the descriptor, set here to an address the core never issued. The second
     field, the path, is empty. */
  ModuleRecord record = {0x12345678u, 0, 1};
  return S()->CallModule(&record, 0, 0, folder);
}
static int32_t CallHugePath(void) {
  /* The record has no descriptor, so the core has to go by the path, which is 100 KB long. */
  ModuleRecord record = {0, (KlcxAddr32)(uintptr_t)huge, 1};
  return S()->CallModule(&record, 0, 0, folder);
}
static int32_t CallOwnCommand(uint32_t command) {
  /* The record points at this module's own descriptor with kKeepLoaded, so these cases call this
     module's commands without unloading it. */
  ModuleRecord record = {(KlcxAddr32)(uintptr_t)Own(), 0, kKeepLoaded};
  return S()->CallModule(&record, command, 0, folder);
}
/* The command number is far past the three command slots. */
static int32_t CallBeyondCommands(void) { return CallOwnCommand(kCommandOutOfRange); }
/* Init points slot 2 at the huge data array, not at code. The promised answer is 0, not a jump
   into that data. */
static int32_t CallIntoData(void) { return CallOwnCommand(2); }
static int32_t MenuAddNoText(void) { return (int32_t)S()->MenuAdd(KLCX_MENU_CORE, NULL, 0, 0); }
static int32_t MenuAddUnknownParent(void) {
  return (int32_t)S()->MenuAdd(kUnknownMenuItem, "Hostile", 0, 0);
}
static int32_t MenuUpdateUnknown(void) {
  return (int32_t)S()->MenuUpdate(kUnknownMenuItem, NULL, 0, 0);
}
static int32_t ShellHuge(void) { return S()->ShellRequest(huge, huge, huge, NULL); }
static int32_t DialogUnknown(void) {
  return (int32_t)S()->RunModalDialog(NULL, kUnknownDialog, NULL);
}
/* Always returns 0. The case passes as long as both calls return. */
static int32_t DialogStyleNull(void) {
  S()->StyleDialogHeader(NULL, 0, 0xFFFFFFFFu);
  S()->GetDialogColors(NULL, NULL, NULL);
  return 0;
}
static int32_t MessageHugeInsert(void) {
  /* Three 100 KB inserts go into "%1 %2 %3". The promised result is 2. */
  return S()->ShowMessage(NULL, "Hostile", "%1 %2 %3", 2, 4, huge, huge, huge);
}
static int32_t SoundNullName(void) { return S()->SoundLoad(NULL, 0, 0, 0) != NULL; }
static int32_t SoundAtNullName(void) {
  return S()->SoundLoadAt(NULL, 0, 0, 0, INT_MAX, INT_MIN, 0xFFFFFFFFu) != NULL;
}
static int32_t SoundHugeName(void) { return S()->SoundLoad(huge, INT_MAX, 0, 0) != NULL; }
static int32_t SoundNeverIssued(void) {
  SoundHandle sound = (SoundHandle)NeverIssued();
  S()->SoundUnload(sound);
  S()->SoundStop(sound);
  S()->SoundUnload(NULL);
  S()->SoundStop(NULL);
  const int32_t results[] = {S()->SoundPlay(sound, 1), S()->SoundPlay(NULL, 0),
                             S()->SoundPlaceAtAnchor(sound),
                             S()->SoundSetDistance(sound, UINT_MAX, UINT_MAX, INT_MIN)};
  /* Returns the first result that is not KLCX_UNKNOWN_SOUND, so a wrong answer is logged with its
     own value. */
  for (size_t i = 0; i < sizeof results / sizeof *results; ++i)
    if (results[i] != KLCX_UNKNOWN_SOUND) return results[i];
  return KLCX_UNKNOWN_SOUND;
}
/* The sample sound: loads while the core runs (where the stand-in has it), never while it
 * stops. */
static int32_t SoundSample(void) {
  /* While the core stops, the load must fail. While it runs, the result is not checked. */
  SoundHandle sound = S()->SoundLoad("KlcxSample", 100, 0, KLCX_SOUND_AT_ANCHOR);
  S()->SoundUnload(sound);
  return sound != NULL;
}
static int32_t WindowNeverIssued(void) {
  InterfaceWindowHandle window = (InterfaceWindowHandle)NeverIssued();
  S()->DestroyInterfaceWindow(window);
  S()->DestroyInterfaceWindow(NULL);
  S()->ReleaseInterfaceWindow(window);
  S()->SetInterfaceWindowText(window, NULL, NULL, UINT_MAX);
  S()->ShowInterfaceWindow(window, 0);
  S()->ShowInterfaceWindow(NULL, 1);
  S()->ClearInterfaceWindow(window, 1, 1, 1);
  S()->SetInterfaceWindowPart(window, UINT_MAX, huge, UINT_MAX);
  S()->SetInterfaceWindowTextEx(window, huge, huge, 1, UINT_MAX);
  S()->SetInterfaceWindowPartEx(window, 0, NULL, 0, 0);
  /* Every call gets a never-issued or null handle. The handle must read as not visible (0). */
  return (int32_t)S()->IsInterfaceWindowVisible(window);
}
/* Null texts and then 100 KB ones, all parts, then every call on the freed handle. */
static int32_t WindowFreed(void) {
  InterfaceWindowHandle window = S()->CreateInterfaceWindow(0, 0, NULL, NULL, 0, NULL, 0);
  /* If no window can be created, the result is 0. This is the promised answer during deinit. */
  if (!window) return 0;
  S()->SetInterfaceWindowText(window, huge, huge, UINT_MAX);
  for (uint32_t part = 0; part <= 8; ++part) S()->SetInterfaceWindowPart(window, part, huge, 1);
  /* After release and destroy the handle is freed. Every later call uses the freed handle,
     including a second destroy. */
  S()->ReleaseInterfaceWindow(window);
  S()->DestroyInterfaceWindow(window);
  S()->SetInterfaceWindowText(window, "Hostile", "Heading\0Item\0", 1);
  S()->ShowInterfaceWindow(window, 0);
  S()->DestroyInterfaceWindow(window);
  /* 1 if the freed handle reads as hidden. Any other value means it still reads as visible. */
  return 1 + (int32_t)S()->IsInterfaceWindowVisible(window);
}
/* Showing W3 hides W2, whose callback destroys W2: W3 is shown all the same. */
static int32_t WindowShownPastADestroyedOne(void) {
  InterfaceWindowHandle w1 = S()->CreateInterfaceWindow(0, 0, "W1", "", 0, NULL, 0);
  InterfaceWindowHandle w2 = S()->CreateInterfaceWindow(0, 0, "W2", "", 0, DestroyOnHide, 0);
  InterfaceWindowHandle w3 = S()->CreateInterfaceWindow(0, 0, "W3", "", 0, NULL, 0);
  int32_t shown = 0;
  if (w1 && w2 && w3) {
    /* Showing w3 hides w2, and the callback of w2 destroys it. Destroying w2 again below uses a
       freed handle. */
    S()->ShowInterfaceWindow(w2, 0);
    S()->ShowInterfaceWindow(w3, 0);
    shown = S()->IsInterfaceWindowVisible(w3) != 0;
  }
  /* Windows that failed to be created are null here. Null is among the handles WindowNeverIssued
     already passes to destroy. */
  S()->DestroyInterfaceWindow(w1);
  S()->DestroyInterfaceWindow(w2);
  S()->DestroyInterfaceWindow(w3);
  return shown;
}
static int32_t NetworkNullOut(void) { return S()->GetNetworkModule(NULL); }
static int32_t NetworkModule(void) {
  ModuleDescriptor* network = NULL;
  return S()->GetNetworkModule(&network);
}
static int32_t KeysNull(void) { return (int32_t)S()->AddKeyListeners(NULL, NULL); }
static int32_t KeysExtra(void) {
  const uint32_t added = S()->AddKeyListeners(ExtraKey, ExtraKey);
  S()->RemoveKeyListeners(ExtraKey, ExtraKey);
  return (int32_t)added;
}
static int32_t KeysRemoveNeverAdded(void) {
  /* & means the case gets 1 only if both removals answer 1. */
  return (int32_t)(S()->RemoveKeyListeners(NULL, NULL) & S()->RemoveKeyListeners(ExtraKey, NULL));
}
static int32_t SettingsReadNullName(void) { return S()->ReadSettingsRecord(NULL, NULL, 0); }
static int32_t SettingsReadHugeName(void) {
  SettingsEntry entry;
  return S()->ReadSettingsRecord(huge, &entry, 1);
}
static int32_t SettingsReadNullEntries(void) { return S()->ReadSettingsRecord("Hostile", NULL, 3); }
static int32_t SettingsReadNegative(void) {
  SettingsEntry entry;
  return S()->ReadSettingsRecord("Hostile", &entry, INT_MIN);
}
static int32_t SettingsWriteHugeName(void) {
  const SettingsEntry entry = {0x41, "Hostile"};
  return S()->WriteSettingsRecord(huge, "hostile.dll", &entry, 1);
}
static int32_t SettingsWriteHugeOwner(void) {
  const SettingsEntry entry = {0x41, "Hostile"};
  return S()->WriteSettingsRecord("Hostile", huge, &entry, 1);
}
static int32_t SettingsWriteNulls(void) {
  /* The two answers are added. The promised total is -2. */
  return S()->WriteSettingsRecord("Hostile", NULL, NULL, 1) +
         S()->WriteSettingsRecord("Hostile", "hostile.dll", NULL, 2);
}
/* A function name without its terminator: 31 characters come back. */
static int32_t SettingsUnterminatedName(void) {
  SettingsEntry entry;
  entry.keyCode = 0x41;
  memset(entry.functionName, 'N', sizeof entry.functionName);
  if (S()->WriteSettingsRecord("Hostile", "hostile.dll", &entry, 1) != 1) return kFailedSetUp;
  /* A write with count INT_MIN must store nothing and answer 0. */
  if (S()->WriteSettingsRecord("Hostile", "hostile.dll", &entry, INT_MIN) != 0) return kFailedSetUp;
  SettingsEntry back[2];
  if (S()->WriteSettingsRecord("Hostile", "hostile.dll", &entry, 1) != 1) return kFailedSetUp;
  /* The read allows up to two entries. If it returns anything but one entry, that count is
     returned negated so it cannot pass as the 31-character length. */
  const int32_t read = S()->ReadSettingsRecord("Hostile", back, 2);
  return read == 1 ? (int32_t)strlen(back[0].functionName) : -read;
}
static int32_t OffsetNullFrom(void) {
  WorldPosition out;
  return S()->OffsetPosition(1, 2, 3, NULL, &out, 0);
}
static int32_t OffsetNullResult(void) {
  const WorldPosition from = {0, 0, 0};
  return S()->OffsetPosition(1, 2, 3, &from, NULL, 0);
}
static int32_t OffsetExtremes(void) {
  const WorldPosition from = {INT64_MAX, INT64_MIN, INT64_MAX};
  WorldPosition out;
  /* Extreme offsets from an extreme position. The call must return 0 without overflowing into a
     crash. */
  return S()->OffsetPosition(INT_MIN, UINT_MAX, INT_MAX, &from, &out, UINT_MAX);
}
static int32_t OffsetFromAircraftNull(void) {
  return S()->OffsetFromAircraft(1, 2, 3, NULL, KLCX_POS_ABOVE_GROUND);
}
static int32_t OffsetFromAircraftExtremes(void) {
  WorldPosition out;
  return S()->OffsetFromAircraft(INT_MAX, UINT_MAX, INT_MIN, &out, UINT_MAX);
}
static int32_t ScriptsNull(void) {
  S()->ScriptStart(NULL);
  /* & means the promised 1 needs both run-now and stop to answer 1 for a null script. */
  return (int32_t)(S()->ScriptRunNow(NULL) & S()->ScriptStop(NULL));
}
static int32_t ObjectNull(void) {
  S()->ObjectShow(NULL, 1);
  /* | means the promised 0 needs both register and remove to answer 0. */
  return (int32_t)(S()->ObjectRegister(NULL, 0) | S()->ObjectRemove(NULL));
}
static int32_t ObjectNeverRegistered(void) {
  /* Static, so the object starts zeroed and stays valid after the call. */
  static SceneryObject object;
  S()->ObjectShow(&object, 0);
  return (int32_t)S()->ObjectRemove(&object);
}
static int32_t ObjectRegisterAndRemove(void) {
  static SceneryObject object;
  const uint32_t registered = S()->ObjectRegister(&object, UINT_MAX);
  S()->ObjectRemove(&object);
  return (int32_t)registered;
}
static int32_t WatchNull(void) { return S()->AircraftWatchAdd(NULL, 0); }
static int32_t OverrideNull(void) { return S()->AircraftOverrideAdd(NULL); }
static int32_t WatchRemoveNeverAdded(void) {
  /* | means all three removals must answer 0. */
  return S()->AircraftWatchRemove(NULL, 0) | S()->AircraftWatchRemove(ExtraWatcher, 5) |
         S()->AircraftOverrideRemove(NULL);
}
static int32_t WatchExtra(void) {
  const int32_t added = S()->AircraftWatchAdd(ExtraWatcher, 7);
  S()->AircraftWatchRemove(ExtraWatcher, 7);
  return added;
}
static int32_t OverrideCallNextOutsideChain(void) {
  /* The override context is left out of this case, because HostileOverride already runs inside an
     override chain. */
  return (int32_t)S()->AircraftOverrideCallNext(NULL, 1.5);
}
static int32_t MenuAddWhileStopping(void) {
  /* Listed only for deinit, where adding a menu item must answer 0. */
  return (int32_t)S()->MenuAdd(KLCX_MENU_CORE, "Hostile", 0, 0);
}
static int32_t CreateWindowShown(void) {
  InterfaceWindowHandle window =
      S()->CreateInterfaceWindow(0, 0, "Hostile", "H\0I\0", 1, NULL, KLCX_WINDOW_SHOW_AT_CREATION);
  S()->DestroyInterfaceWindow(window);
  return window != NULL;
}

/* One case: the function to run, the result promised in each core state, and the contexts where it
   runs. */
typedef struct {
  const char* name;
  int32_t (*run)(void);
  int32_t running;  /* the promised result while the core runs */
  int32_t stopping; /* and during its shut-down */
  unsigned where;   /* the contexts that run the case */
} HostileCase;

/* Cases that start something (a window, a listener, a watcher, an object, a sound) promise a
   success value while the core runs. During shut-down they promise 0 or KLCX_FAILED. */
static const HostileCase kCases[] = {
    {"GetCoreVersion", CoreVersion, (int32_t)KLCX_CORE_VERSION, (int32_t)KLCX_CORE_VERSION,
     kEverywhere},
    {"GetSimVersion null", SimVersionHalves, 1, 1, kEverywhere},
    {"LoadModule null path", LoadNullPath, KLCX_FAILED, KLCX_FAILED, kEverywhere},
    {"LoadModule null out", LoadNullOut, KLCX_FAILED, KLCX_FAILED, kEverywhere},
    {"LoadModule 100 KB path", LoadHugePath, KLCX_FAILED, KLCX_FAILED, kEverywhere},
    {"UnloadModule null", UnloadNull, KLCX_FAILED, KLCX_FAILED, kEverywhere},
    {"UnloadModule never issued", UnloadNeverIssued, KLCX_FAILED, KLCX_FAILED, kEverywhere},
    {"UnloadModule stale copy", UnloadStaleCopy, KLCX_FAILED, KLCX_FAILED, kEverywhere},
    {"UnloadModule network module", UnloadNetworkModule, KLCX_FAILED, KLCX_FAILED, kEverywhere},
    {"CallModule null record", CallNullRecord, 0, 0, kEverywhere},
    {"CallModule forged descriptor", CallForgedRecord, 0, 0, kEverywhere},
    {"CallModule 100 KB path", CallHugePath, 0, 0, kEverywhere},
    {"CallModule beyond the commands", CallBeyondCommands, 0, 0, kEverywhere},
    {"CallModule into data", CallIntoData, 0, 0, kEverywhere},
    {"MenuAdd no text", MenuAddNoText, 0, 0, kEverywhere},
    {"MenuAdd unknown parent", MenuAddUnknownParent, 0, 0, kEverywhere},
    {"MenuAdd while stopping", MenuAddWhileStopping, kAnyResult, 0, kInDeinit},
    {"MenuUpdate unknown", MenuUpdateUnknown, 0, 0, kEverywhere},
    {"ShellRequest 100 KB", ShellHuge, 0, 0, kEverywhere},
    {"RunModalDialog unknown", DialogUnknown, -1, -1, kEverywhere},
    {"StyleDialogHeader GetDialogColors null", DialogStyleNull, 0, 0, kEverywhere},
    {"ShowMessage 100 KB inserts", MessageHugeInsert, 2, 2, kEverywhere},
    {"SoundLoad null name", SoundNullName, 0, 0, kEverywhere},
    {"SoundLoadAt null name", SoundAtNullName, 0, 0, kEverywhere},
    {"SoundLoad 100 KB name", SoundHugeName, 0, 0, kEverywhere},
    {"sounds never issued", SoundNeverIssued, KLCX_UNKNOWN_SOUND, KLCX_UNKNOWN_SOUND, kEverywhere},
    {"SoundLoad sample", SoundSample, kAnyResult, 0, kEverywhere},
    {"windows never issued", WindowNeverIssued, 0, 0, kEverywhere},
    {"window freed", WindowFreed, 1, 0, kEverywhere},
    {"window shown past a destroyed one", WindowShownPastADestroyedOne, 1, 0, kEverywhere},
    {"CreateInterfaceWindow shown", CreateWindowShown, 1, 0, kEverywhere},
    {"GetNetworkModule null", NetworkNullOut, KLCX_FAILED, KLCX_FAILED, kEverywhere},
    {"GetNetworkModule", NetworkModule, KLCX_OK, KLCX_FAILED, kEverywhere},
    {"AddKeyListeners null", KeysNull, 1, 0, kEverywhere},
    {"AddKeyListeners", KeysExtra, 1, 0, kEverywhere},
    {"RemoveKeyListeners never added", KeysRemoveNeverAdded, 1, 1, kEverywhere},
    {"ReadSettingsRecord null name", SettingsReadNullName, 0, 0, kEverywhere},
    {"ReadSettingsRecord 100 KB name", SettingsReadHugeName, 0, 0, kEverywhere},
    {"ReadSettingsRecord null entries", SettingsReadNullEntries, -1, -1, kEverywhere},
    {"ReadSettingsRecord negative count", SettingsReadNegative, -1, -1, kEverywhere},
    {"WriteSettingsRecord 100 KB name", SettingsWriteHugeName, 0, 0, kEverywhere},
    {"WriteSettingsRecord 100 KB owner", SettingsWriteHugeOwner, -1, -1, kEverywhere},
    {"WriteSettingsRecord null owner and entries", SettingsWriteNulls, -2, -2, kEverywhere},
    {"WriteSettingsRecord unterminated name", SettingsUnterminatedName, 31, 31, kEverywhere},
    {"OffsetPosition null from", OffsetNullFrom, KLCX_FAILED, KLCX_FAILED, kEverywhere},
    {"OffsetPosition null result", OffsetNullResult, KLCX_FAILED, KLCX_FAILED, kEverywhere},
    {"OffsetPosition extremes", OffsetExtremes, 0, 0, kEverywhere},
    {"OffsetFromAircraft null result", OffsetFromAircraftNull, KLCX_FAILED, KLCX_FAILED,
     kEverywhere},
    {"OffsetFromAircraft extremes", OffsetFromAircraftExtremes, 0, 0, kEverywhere},
    {"scripts null", ScriptsNull, 1, 1, kEverywhere},
    {"objects null", ObjectNull, 0, 0, kEverywhere},
    {"object never registered", ObjectNeverRegistered, 0, 0, kEverywhere},
    {"ObjectRegister", ObjectRegisterAndRemove, 1, 0, kEverywhere},
    {"AircraftWatchAdd null", WatchNull, KLCX_FAILED, KLCX_FAILED, kEverywhere},
    {"AircraftOverrideAdd null", OverrideNull, KLCX_FAILED, KLCX_FAILED, kEverywhere},
    {"watch and override removes never added", WatchRemoveNeverAdded, 0, 0, kEverywhere},
    {"AircraftWatchAdd", WatchExtra, KLCX_OK, KLCX_FAILED, kEverywhere},
    {"AircraftOverrideCallNext outside a chain", OverrideCallNextOutsideChain, 0, 0,
     kEverywhere & ~kInOverride},
};

static const char* ContextName(unsigned where) {
  switch (where) {
    case kInInit:
      return "init";
    case kInDeinit:
      return "deinit";
    case kInCommand:
      return "command";
    case kInKey:
      return "key listener";
    case kInWindow:
      return "window callback";
    case kInWatcher:
      return "aircraft watcher";
    case kInOverride:
      return "aircraft override";
    /* kInDialog and any other value end up here. */
    default:
      return "dialog";
  }
}

/* Runs the table once for the context; a nested or later call of the same context does not. */
static void RunCases(unsigned where) {
  /* The bit is set before the cases run. A case that re-enters the same context, for example a key
     press handled during the run, is then skipped instead of recursing. */
  if (contextsDone & where) return;
  contextsDone |= where;
  const unsigned outer = context;
  context = where;
  const int stopping = where == kInDeinit;
  int cases = 0;
  int wrong = 0;
  char line[256];
  for (size_t i = 0; i < sizeof kCases / sizeof *kCases; ++i) {
    const HostileCase* c = &kCases[i];
    if (!(c->where & where)) continue;
    ++cases;
    /* Only the deinit context counts as stopping. Every other context is checked against the
       running result. */
    const int32_t expected = stopping ? c->stopping : c->running;
    const int32_t result = c->run();
    if (expected == kAnyResult || result == expected) continue;
    ++wrong;
    /* line is 256 bytes, so snprintf cuts off longer case names. */
    snprintf(line, sizeof line, "hostile: WRONG %s: %s gave %ld, not %ld\r\n", ContextName(where),
             c->name, (long)result, (long)expected);
    Log(line);
  }
  snprintf(line, sizeof line, "hostile: %s: %d cases, %d wrong\r\n", ContextName(where), cases,
           wrong);
  Log(line);
  /* Gives the outer context back to a run that is still in progress. */
  context = outer;
}

static uint32_t KLCX_CALL HostileKey(uint32_t virtualKey, uint32_t modifiers) {
  (void)modifiers;
  if (virtualKey == 'H') RunCases(kInKey);
  return 1;
}
static void KLCX_CALL HostileWatcher(uint32_t code, KlcxWord contextWord) {
  (void)contextWord;
  if (code == KLCX_AIRCRAFT_READY) RunCases(kInWatcher);
}
static uint32_t KLCX_CALL HostileOverride(void* aircraft, double number) {
  /* Runs the table, then passes the call on, so later overrides in the chain are still reached. */
  RunCases(kInOverride);
  return S()->AircraftOverrideCallNext(aircraft, number);
}
static int32_t KLCX_CALL HostileWindowCallback(InterfaceWindowHandle window, int32_t code,
                                               KlcxWord zero) {
  (void)window;
  (void)zero;
  if (code == 0) RunCases(kInWindow); /* F1 */
  return 1;
}
static INT_PTR CALLBACK HostileDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  (void)wParam;
  (void)lParam;
  /* Only WM_INITDIALOG is handled. The dialog ends itself right after the cases, so RunModalDialog
     returns without user input. */
  if (message != WM_INITDIALOG) return FALSE;
  RunCases(kInDialog);
  EndDialog(dialog, 0);
  return TRUE;
}

static int FindFolder(void) {
  HMODULE self = NULL;
  /* Finds the DLL that contains hostileDescriptor, which is this module, without raising its
     reference count. */
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                              GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          (LPCSTR)&hostileDescriptor, &self)) {
    return 0;
  }
  const DWORD length = GetModuleFileNameA(self, folder, sizeof folder);
  /* A zero length means failure, and a length equal to the buffer size may be cut off. Both leave
     slash null. */
  char* slash = length && length < sizeof folder ? strrchr(folder, '\\') : NULL;
  if (!slash) return 0;
  /* Cuts the file name but keeps the trailing backslash. */
  slash[1] = '\0';
  return 1;
}

static uint32_t KLCX_CALL HostileInit(void) {
  /* Without the folder the load and call cases cannot run, so init reports failure (1). */
  if (!FindFolder()) return 1;
  memset(huge, 'H', kHugeLength);
  /* Points command slot 2 at data, for CallIntoData. */
  hostileDescriptor.commands[2] = (KlcxModuleCommandFn)(void*)huge;
  /* The init cases run before this module registers anything. */
  RunCases(kInInit);
  mainWindow = S()->CreateInterfaceWindow(0, 0, "Hostile", "Cases\0Run\0", 0, HostileWindowCallback,
                                          KLCX_WINDOW_SHOW_AT_CREATION);
  /* Init succeeds only when the window, the key listener, the watcher and the override are all in
     place. The window callback's code 0 then runs the window context. */
  const int ready = mainWindow && S()->AddKeyListeners(HostileKey, NULL) == 1 &&
                    S()->AircraftWatchAdd(HostileWatcher, 0) == KLCX_OK &&
                    S()->AircraftOverrideAdd(HostileOverride) == KLCX_OK;
  return ready ? 0 : 1;
}

static void KLCX_CALL HostileDeinit(void) {
  /* The deinit cases run first, while everything is still registered, and the registrations are
     removed afterwards. */
  RunCases(kInDeinit);
  S()->RemoveKeyListeners(HostileKey, NULL);
  S()->AircraftWatchRemove(HostileWatcher, 0);
  S()->AircraftOverrideRemove(HostileOverride);
  S()->DestroyInterfaceWindow(mainWindow);
}

/* Command 0: the table, then a dialog that runs it again. */
static int32_t KLCX_CALL CommandRun(KlcxWord parameter, uint32_t* state) {
  (void)parameter;
  RunCases(kInCommand);
  HMODULE core = NULL;
  /* Finds the core's module from the address of one of its services, so that the core's dialog
     template 103 can run with HostileDialog. */
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                         GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     (LPCSTR)(void*)S()->GetCoreVersion, &core);
  S()->RunModalDialog(core, kCoreAboutDialog, HostileDialog);
  *state |= kKeepLoaded;
  return 0;
}

/* Command 1: loads the self-unloading module through a record and has it unload itself from
 * its command, then loads it again and leaves it loaded for its key listener. */
static int32_t KLCX_CALL CommandUnloadSelf(KlcxWord parameter, uint32_t* state) {
  (void)parameter;
  ModuleRecord record = {0, (KlcxAddr32)(uintptr_t)selfPath, kKeepLoaded};
  /* Command 1 of the self module unloads that module from inside its own command. The core is
     given only the path. */
  const int32_t first = S()->CallModule(&record, 1, 0, folder);
  record.descriptor = 0; /* its copy went stale when the module unloaded itself */
  /* Command 0 keeps the reloaded module loaded, so its 'U' key listener can unload it later. */
  const int32_t second = S()->CallModule(&record, 0, 0, folder);
  *state |= kKeepLoaded;
  /* Succeeds only when both calls answer 0. */
  return first == 0 && second == 0 ? 0 : 1;
}

#endif
