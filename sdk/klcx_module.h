/* Public header for module authors: the records and calling conventions shared between the
 * core (KLCX_AP.dll) and add-on modules. Plain C; compiles as C and as C++.
 *
 * A module is a DLL that exports one ModuleDescriptor as data under export ordinal 1, for
 * instance with a .def file:
 *
 *     EXPORTS
 *       moduleDescriptor @1 NONAME DATA
 *
 * The core loads the DLL, checks the descriptor, writes the module handle and the address of
 * the CoreServices table into it, then runs the module's init entry. Every entry and service
 * removes its own arguments (__stdcall) except CoreServices.ShowMessage, which takes a
 * variable number of arguments that the caller removes (__cdecl).
 */
#ifndef KLCX_MODULE_H
#define KLCX_MODULE_H

#include <windows.h>

#include <stddef.h>
#include <stdint.h>

#include "klcx_log_levels.h"
#include "klcx_menu.h"
#include "klcx_settings.h"

#define KLCX_CALL __stdcall

/* Layout checks at compile time. C99 has no _Static_assert: there a false check declares an
 * array of negative size, and every true one the same one-byte array again. */
#ifdef __cplusplus
#define KLCX_STATIC_ASSERT(expr, message) static_assert(expr, message)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define KLCX_STATIC_ASSERT(expr, message) _Static_assert(expr, message)
#else
#define KLCX_STATIC_ASSERT(expr, message) extern char klcx_static_assert_holds[(expr) ? 1 : -1]
#endif

/* A "word" of the records that only core and modules exchange (ModuleDescriptor,
 * CoreServices): 32 bits in the 32-bit simulator, pointer-sized in a 64-bit build. */
typedef uintptr_t KlcxWord;

/* A 32-bit word that holds an address in records that also live in script image files
 * (ModuleRecord). It stays 32 bits wide in every build. */
typedef uint32_t KlcxAddr32;

/* Layout checks that hold for the 32-bit simulator; a 64-bit build widens KlcxWord. */
#define KLCX_ASSERT_LAYOUT_I686(expr) KLCX_STATIC_ASSERT(sizeof(void*) != 4 || (expr), #expr)

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Versions ---------------------------------------------------------------------------- */

/* What GetCoreVersion answers: 10.14. */
#define KLCX_CORE_VERSION 0x000A000Eu
/* The core interface versions a module may ask for in requiredCoreVersion; others are
 * refused. */
#define KLCX_REQUIRED_CORE_VERSION_MIN 0x000A000Au
#define KLCX_REQUIRED_CORE_VERSION_MAX 0x000A000Bu
#define KLCX_REQUIRED_CORE_VERSION KLCX_REQUIRED_CORE_VERSION_MAX
/* A module version: major in the high 16 bits, minor in the low 16 bits. */
#define KLCX_MODULE_VERSION(major, minor) \
  ((((uint32_t)(major)) << 16) | ((uint32_t)(minor)&0xFFFFu))

/* The name of the core's built-in scenery module; packages may not load a module of this
 * name. */
#define KLCX_BUILT_IN_SCENERY_NAME "Tarvenn Scenaris"

/* ---- Code a module hands over ------------------------------------------------------------ *
 * Modules see plain function addresses. Inside the core (KLCX_INSIDE_CORE) every address a
 * module hands over is kept as a KlcxAddonCode, which only the core's one door into add-on
 * code can call: that door keeps an unloading library mapped until the outermost call has
 * returned and names the call for the fault record, so a call that skips it does not
 * compile. Same size and layout as the address itself.
 */
#if defined(__cplusplus) && defined(KLCX_INSIDE_CORE)
extern "C++" {
namespace core {
struct AddonDoor;
}
template <typename Fn>
class KlcxAddonCode {
 public:
  KlcxAddonCode() = default;
  constexpr KlcxAddonCode(Fn code) : code_(code) {}
  constexpr explicit operator bool() const { return code_ != nullptr; }
  const void* Address() const { return (const void*)code_; }
  friend bool operator==(KlcxAddonCode a, KlcxAddonCode b) { return a.code_ == b.code_; }

 private:
  Fn code_;
  friend struct core::AddonDoor;
};
}
#define KLCX_ADDON_CODE(Fn) KlcxAddonCode<Fn>
#else
#define KLCX_ADDON_CODE(Fn) Fn
#endif

/* ---- Module descriptor ------------------------------------------------------------------- */

struct CoreServices;

/* init: 0 for success; anything else refuses the load. */
typedef uint32_t(KLCX_CALL* KlcxModuleInitFn)(void);
typedef void(KLCX_CALL* KlcxModuleDeinitFn)(void);
/* A command: (parameter, address of the caller's state word). Leaving the state word 0 asks
 * the caller to unload the module after the call. */
typedef int32_t(KLCX_CALL* KlcxModuleCommandFn)(KlcxWord parameter, uint32_t* state);

/* Words 0 to 8 of every descriptor. */
#define KLCX_DESCRIPTOR_HEADER_WORDS                                                               \
  KlcxWord module;                     /* 0, written by the core: module handle, 0 = not loaded */ \
  const struct CoreServices* services; /* 1, written by the core: the services table */            \
  KlcxWord requiredCoreVersion;        /* 2: KLCX_REQUIRED_CORE_VERSION_MIN..._MAX */              \
  KlcxWord version;                    /* 3: KLCX_MODULE_VERSION(major, minor) */                  \
  const char* name;                    /* 4: display name */                                       \
  KlcxWord simCompatible;              /* 5: 0 refuses the load */                                 \
  KLCX_ADDON_CODE(KlcxModuleInitFn) init;     /* 6: or 0 */                                        \
  KLCX_ADDON_CODE(KlcxModuleDeinitFn) deinit; /* 7: or 0 */                                        \
  KlcxWord reserved                           /* 8: not read by the core */

/* The descriptor as the core reads it. Commands follow from word 9 on, as many as the module
 * has; the descriptor carries no count, so a caller must only use indexes the module
 * provides. A module with n commands declares its descriptor with KLCX_MODULE_DESCRIPTOR(n)
 * (same layout) and exports it under ordinal 1. */
typedef struct ModuleDescriptor {
  KLCX_DESCRIPTOR_HEADER_WORDS;
  KLCX_ADDON_CODE(KlcxModuleCommandFn) commands[1];
} ModuleDescriptor;

#ifdef __cplusplus
/* In C++ a variable of an unnamed struct type cannot be exported: the type gets a name. */
extern "C++" {
template <int commandCount>
struct KlcxModuleDescriptorOf {
  KLCX_DESCRIPTOR_HEADER_WORDS;
  KlcxModuleCommandFn commands[commandCount];
};
}
#define KLCX_MODULE_DESCRIPTOR(commandCount) KlcxModuleDescriptorOf<commandCount>
#else
#define KLCX_MODULE_DESCRIPTOR(commandCount)    \
  struct {                                      \
    KLCX_DESCRIPTOR_HEADER_WORDS;               \
    KlcxModuleCommandFn commands[commandCount]; \
  }
#endif

enum { KLCX_DESCRIPTOR_COMMAND_WORD = 9 };
KLCX_STATIC_ASSERT(offsetof(ModuleDescriptor, commands) ==
                       KLCX_DESCRIPTOR_COMMAND_WORD * sizeof(KlcxWord),
                   "commands begin at word 9");
KLCX_ASSERT_LAYOUT_I686(offsetof(ModuleDescriptor, name) == 16);
KLCX_ASSERT_LAYOUT_I686(offsetof(ModuleDescriptor, init) == 24);

/* A module loaded on demand (CallModule, and the module tables of script images): three
 * 32-bit words in every build. */
typedef struct ModuleRecord {
  KlcxAddr32 descriptor; /* address of the loaded module's ModuleDescriptor, 0 while not loaded */
  KlcxAddr32 path;       /* address of the module's path; a leading "$" stands for the folder */
  uint32_t state;        /* handed to every command; 0 after a call unloads the module */
} ModuleRecord;
KLCX_STATIC_ASSERT(sizeof(ModuleRecord) == 12, "ModuleRecord is 12 bytes");

/* ---- Records and callbacks of the services ----------------------------------------------- */

/* SettingsEntry and the key code bits: klcx_settings.h. */

/* A position in the simulator's form (24 bytes): north and altitude in metres x 2^32, the
 * longitude in the simulator's own form. */
typedef struct WorldPosition {
  int64_t lat;
  int64_t lon;
  int64_t alt;
} WorldPosition;
KLCX_STATIC_ASSERT(sizeof(WorldPosition) == 24, "WorldPosition is 24 bytes");

/* A scenery object drawn near the viewpoint, owned by the module while registered. */
typedef struct SceneryObject {
  uint32_t firstProgram;  /* offset of the first draw program from the object, 0 for none */
  uint32_t secondProgram; /* the same for the second draw program */
  int32_t range;
  uint32_t objectFlags;
  uint32_t unused;
  uint32_t position[6]; /* a WorldPosition as words; 6 and 8 hold the latitude and longitude high
                           halves */
} SceneryObject;
KLCX_STATIC_ASSERT(sizeof(SceneryObject) == 44, "SceneryObject is 44 bytes");

/* A loaded sound (its DirectSound buffer) and a text window, as the core hands them out. */
typedef struct KlcxSound* SoundHandle;
typedef struct KlcxTextWindow* InterfaceWindowHandle;

/* (virtual key, modifier word): 0 consumes the key. */
typedef uint32_t(KLCX_CALL* KeyListener)(uint32_t virtualKey, uint32_t modifiers);
/* (window, code, 0): codes 0-9 are picks of items 1-10 (0 accepts), or one of the
 * KLCX_WINDOW_HIDDEN... codes below. */
typedef int32_t(KLCX_CALL* InterfaceWindowCallback)(InterfaceWindowHandle window, int32_t code,
                                                    KlcxWord zero);
/* (change code, context). */
typedef void(KLCX_CALL* AircraftWatcher)(uint32_t code, KlcxWord context);
/* The overridden aircraft method: (aircraft object, number). */
typedef uint32_t(KLCX_CALL* AircraftOverride)(void* aircraft, double number);

enum {
  KLCX_AIRCRAFT_READY = 1,
  KLCX_AIRCRAFT_IDENTITY_CHANGED = 2,
  KLCX_AIRCRAFT_METHOD_CHANGED = 3,
};

/* Flags of OffsetPosition and OffsetFromAircraft. */
enum {
  KLCX_POS_ABOVE_GROUND = 4,
  KLCX_POS_ABSOLUTE_ALT = 8,
  KLCX_POS_ABSOLUTE_BEARING = 64,
};

/* Menu item flags and position codes: klcx_menu.h. */

/* Flags of SoundLoad and SoundLoadAt. */
enum {
  KLCX_SOUND_AT_ANCHOR = 1,         /* SoundLoad places the sound at the graphics anchor */
  KLCX_SOUND_FOLLOW_AIRCRAFT = 2,   /* starts at full volume and moves with the user aircraft */
  KLCX_SOUND_KEEP_OUT_OF_RANGE = 4, /* stays loaded, silent, while the viewpoint is out of range */
  KLCX_SOUND_RANGE_SQUARED = 8,     /* the range argument is already squared */
  KLCX_SOUND_FOLLOW_OBJECT = 16,    /* follows an attached object (none can be attached yet) */
};
/* The flags' former names, kept so that existing module sources still build. */
#define SOUND_AT_ANCHOR KLCX_SOUND_AT_ANCHOR
#define SOUND_FOLLOW_AIRCRAFT KLCX_SOUND_FOLLOW_AIRCRAFT
#define SOUND_KEEP_OUT_OF_RANGE KLCX_SOUND_KEEP_OUT_OF_RANGE
#define SOUND_RANGE_SQUARED KLCX_SOUND_RANGE_SQUARED
#define SOUND_FOLLOW_OBJECT KLCX_SOUND_FOLLOW_OBJECT

/* Flags of CreateInterfaceWindow. */
enum {
  KLCX_WINDOW_SHOW_AT_CREATION = 0x1,
  KLCX_WINDOW_DESTROY_AFTER_PICK = 0x2,
  KLCX_WINDOW_HIDE_AFTER_PICK = 0x4,
  KLCX_WINDOW_QUIET_LINES = 0x8, /* heading and items given without a time do not show it */
};
/* An interface window has at most this many items, picked with F1 to F10. */
enum { KLCX_WINDOW_ITEMS = 10 };
/* Codes an InterfaceWindowCallback receives besides the picks 0 to 9. */
enum {
  KLCX_WINDOW_HIDDEN = -1,
  KLCX_WINDOW_SHOWN = -2,
  KLCX_WINDOW_CLOSING_AFTER_PICK = -3,
};
/* Modes of SetInterfaceWindowTextEx and SetInterfaceWindowPartEx: what happens to the window
 * after the change. */
enum {
  KLCX_WINDOW_MODE_SHOW = 1,
  KLCX_WINDOW_MODE_HIDE = 2,
  KLCX_WINDOW_MODE_SHOW_IF_HIDDEN = 3,
};

/* Flags of StyleDialogHeader; the header band's control ids are in klcx_resources.h. */
enum { KLCX_HEADER_PICTURE_RIGHT = 0x1 };

/* ShowMessage: the style of the core's own messages, and the severities that choose the
 * message box's icon. */
enum {
  KLCX_MESSAGE_STYLE = 2,
  KLCX_SEVERITY_WARNING = 3,
  KLCX_SEVERITY_ERROR = 4,
};

/* ---- Results ----------------------------------------------------------------------------- */

enum {
  KLCX_OK = 0,
  KLCX_FAILED = -1,
  KLCX_LIST_FULL = -2,
  KLCX_UNKNOWN_SOUND = -3,
};

/* ---- The core services table ------------------------------------------------------------- *
 * One table of 47 entries, the same for every module; the slot order is fixed.
 */
typedef struct CoreServices {
  /* 0 */ uint32_t(KLCX_CALL* GetCoreVersion)(void);
  /* 1: with an address, stores the build word there and returns the version word; with
   * null, returns the high halves of both: (version & 0xFFFF0000) | (build >> 16). */
  uint32_t(KLCX_CALL* GetSimVersion)(uint32_t* build);
  /* 2: 0, or -1 with *descriptor unchanged. A leading "$" of path stands for folder. */
  int32_t(KLCX_CALL* LoadModule)(const char* path, ModuleDescriptor** descriptor,
                                 const char* folder);
  /* 3: 0 and *descriptor set to 0, or -1 when nothing was loaded. */
  int32_t(KLCX_CALL* UnloadModule)(ModuleDescriptor** descriptor);
  /* 4: loads the record's module when needed and runs command `command`; the result of the
   * command, or 0 when the module cannot be loaded (the user is told). The index is not
   * checked against the module: using one it does not provide is the caller's fault. */
  int32_t(KLCX_CALL* CallModule)(ModuleRecord* record, uint32_t command, KlcxWord parameter,
                                 const char* folder);
  /* 5: the new 16-bit item id, 0 on failure. A separator (KLCX_MENU_SEPARATOR under an item
   * id) may pass a null text; a text item needs one. */
  uint32_t(KLCX_CALL* MenuAdd)(uint32_t position, const char* text, KlcxWord userValue,
                               uint32_t flags);
  /* 6: the item id, 1 for item id 1, 0 when no such item exists. */
  uint32_t(KLCX_CALL* MenuUpdate)(uint32_t itemId, const char* text, KlcxWord userValue,
                                  uint32_t flags);
  /* 7: 1 when the shell started the request, 0 otherwise (the user is told why). */
  int32_t(KLCX_CALL* ShellRequest)(const char* file, const char* parameters, const char* directory,
                                   const char* folder);
  /* 8: the dialog's result, -1 when it could not be created. */
  INT_PTR(KLCX_CALL* RunModalDialog)(HINSTANCE instance, uint32_t dialogId, DLGPROC procedure);
  /* 9 */ void(KLCX_CALL* StyleDialogHeader)(HWND dialog, uint32_t unused, uint32_t flags);
  /* 10 */ HBRUSH(KLCX_CALL* GetDialogColors)(HWND dialog, HWND control, HDC deviceContext);
  /* 11, caller removes the arguments: title and text are string ids of instance (below
   * 0x10000) or string addresses; inserts "%1"... follow, one word each. The message
   * display's result, 2 when formatting fails. */
  int32_t(__cdecl* ShowMessage)(HINSTANCE instance, const char* title, const char* text,
                                uint32_t style, uint32_t severity, ...);
  /* 12 */ SoundHandle(KLCX_CALL* SoundLoad)(const char* name, int32_t range, int32_t level,
                                             uint32_t flags);
  /* 13 */ SoundHandle(KLCX_CALL* SoundLoadAt)(const char* name, int32_t latHigh, int32_t lonHigh,
                                               int32_t altHigh, int32_t range, int32_t level,
                                               uint32_t flags);
  /* 14 */ void(KLCX_CALL* SoundUnload)(SoundHandle sound);
  /* 15 */ int32_t(KLCX_CALL* SoundPlay)(SoundHandle sound, int32_t repeat);
  /* 16 */ void(KLCX_CALL* SoundStop)(SoundHandle sound);
  /* 17 */ int32_t(KLCX_CALL* SoundPlaceAtAnchor)(SoundHandle sound);
  /* 18 */ int32_t(KLCX_CALL* SoundSetDistance)(SoundHandle sound, uint32_t range2, uint32_t dist2,
                                                int32_t level);
  /* 19 */ InterfaceWindowHandle(KLCX_CALL* CreateInterfaceWindow)(
      KlcxWord creationA, KlcxWord creationB, const char* title, const char* lines,
      uint32_t seconds, InterfaceWindowCallback callback, uint32_t flags);
  /* 20 */ void(KLCX_CALL* DestroyInterfaceWindow)(InterfaceWindowHandle window);
  /* 21 */ void(KLCX_CALL* ReleaseInterfaceWindow)(InterfaceWindowHandle window);
  /* 22 */ void(KLCX_CALL* SetInterfaceWindowText)(InterfaceWindowHandle window, const char* title,
                                                   const char* lines, uint32_t seconds);
  /* 23 */ void(KLCX_CALL* ShowInterfaceWindow)(InterfaceWindowHandle window, uint32_t hide);
  /* 24 */ void(KLCX_CALL* ClearInterfaceWindow)(InterfaceWindowHandle window, uint32_t clearTitle,
                                                 uint32_t clearHeading, uint32_t clearItems);
  /* 25 */ void(KLCX_CALL* SetInterfaceWindowPart)(InterfaceWindowHandle window, uint32_t part,
                                                   const char* text, uint32_t seconds);
  /* 26 */ uint32_t(KLCX_CALL* IsInterfaceWindowVisible)(InterfaceWindowHandle window);
  /* 27 */ int32_t(KLCX_CALL* GetNetworkModule)(ModuleDescriptor** descriptor);
  /* 28 */ uint32_t(KLCX_CALL* AddKeyListeners)(KeyListener down, KeyListener up);
  /* 29 */ uint32_t(KLCX_CALL* RemoveKeyListeners)(KeyListener down, KeyListener up);
  /* 30-31: a record's name is passed to the simulator's configuration store unchanged, so
   * names as long as the store takes are kept. A null or empty name names no record: reading
   * it returns 0, writing it writes nothing and returns 0. Null entries with a count above 0,
   * a negative count (30) or a null owner path (31) are refused with -1.
   * 30: 0 when the record does not exist, else the entries read before the first code 0, or
   * count + 1 when all were read. */
  int32_t(KLCX_CALL* ReadSettingsRecord)(const char* name, SettingsEntry* entries, int32_t count);
  /* 31: the number of entries written. */
  int32_t(KLCX_CALL* WriteSettingsRecord)(const char* name, const char* ownerPath,
                                          const SettingsEntry* entries, int32_t count);
  /* 32: height in metres x 65536. */
  int32_t(KLCX_CALL* OffsetPosition)(int32_t distance, uint32_t bearing, int32_t height,
                                     const WorldPosition* from, WorldPosition* out, uint32_t flags);
  /* 33 */ int32_t(KLCX_CALL* OffsetFromAircraft)(int32_t distance, uint32_t bearing,
                                                  int32_t height, WorldPosition* out,
                                                  uint32_t flags);
  /* 34-36: program is the address of a program's first instruction inside a loaded script
   * image. ScriptRunNow runs it at once and returns 1 (0 as program runs nothing);
   * ScriptStart queues it for the scheduler (1, or 0 when the queue cannot grow); ScriptStop
   * ends its scheduled run at once and queues the removal (1). */
  uint32_t(KLCX_CALL* ScriptRunNow)(const void* program);
  uint32_t(KLCX_CALL* ScriptStart)(const void* program);
  uint32_t(KLCX_CALL* ScriptStop)(const void* program);
  /* 37 */ uint32_t(KLCX_CALL* ObjectRegister)(SceneryObject* object, KlcxWord unused);
  /* 38 */ uint32_t(KLCX_CALL* ObjectRemove)(SceneryObject* object);
  /* 39 */ int32_t(KLCX_CALL* AircraftWatchAdd)(AircraftWatcher watcher, KlcxWord context);
  /* 40 */ int32_t(KLCX_CALL* AircraftWatchRemove)(AircraftWatcher watcher, KlcxWord context);
  /* 41 */ int32_t(KLCX_CALL* AircraftOverrideAdd)(AircraftOverride override);
  /* 42 */ int32_t(KLCX_CALL* AircraftOverrideRemove)(AircraftOverride override);
  /* 43: passes an override's call on to the one registered before it. */
  uint32_t(KLCX_CALL* AircraftOverrideCallNext)(void* aircraft, double number);
  /* 44 */ void(KLCX_CALL* ObjectShow)(SceneryObject* object, uint8_t visible);
  /* 45 */ void(KLCX_CALL* SetInterfaceWindowTextEx)(InterfaceWindowHandle window,
                                                     const char* title, const char* lines,
                                                     uint32_t seconds, uint32_t mode);
  /* 46 */ void(KLCX_CALL* SetInterfaceWindowPartEx)(InterfaceWindowHandle window, uint32_t part,
                                                     const char* text, uint32_t seconds,
                                                     uint32_t mode);
} CoreServices;

enum { KLCX_CORE_SERVICE_COUNT = 47 };
KLCX_STATIC_ASSERT(sizeof(CoreServices) == KLCX_CORE_SERVICE_COUNT * sizeof(void*),
                   "47 slots, one address each");

#ifdef __cplusplus
}
#endif

#endif /* KLCX_MODULE_H */
