// The simulator's api.dll: the functions the core calls by ordinal (see api.def), the records
// they take and the state record's offsets. The stand-in implements it; the core includes it.
#pragma once
#include <windows.h>

#include <stdint.h>

#include "sim_layout.h"

#ifdef KLCX_HOST_STANDIN
#define KLCX_HOST_API extern "C"
#else
#define KLCX_HOST_API extern "C" __declspec(dllimport)
#endif

// The simulator's growable array. The core fills words 0-3 and reads only count and elements.
struct HostArray {
  uint32_t count;
  uint32_t hostWord1;
  uint32_t growthStep;   // in elements
  uint32_t elementSize;  // in bytes
  uint32_t hostWord4;
  uint32_t hostWord5;
  void* elements;  // address of element 0
};
SIM_ASSERT_LAYOUT_I686(sizeof(HostArray) == 28);
SIM_ASSERT_LAYOUT_I686(offsetof(HostArray, elements) == 24);

constexpr HostArray MakeHostArray(uint32_t growthStep, uint32_t elementSize) {
  return HostArray{0, 0, growthStep, elementSize, 0, 0, nullptr};
}

typedef void(__stdcall* FrameCallback)(uint32_t arg1, uint32_t arg2);

// Event 17's second argument is the address of the frame's view record. Its word 40 (byte 160
// in the simulator) is the address of the view object; operation 9 of that object's table of
// virtual operations gives the frame's draw context.
constexpr uint32_t kFrameViewObjectWord = 40;
constexpr uint32_t kViewDrawContextOperation = 9;
typedef uintptr_t(SIM_THISCALL* ViewDrawContextFn)(void* view);

enum FrameEvent : uint32_t {
  kFrameEventTick = 1,  // recurring; the core's deferred start runs on the first
  kFrameEventInterfaceWindows = 3,
  kFrameEventUpdate = 5,      // sound update and script scheduler
  kFrameEventDrawFirst = 17,  // scenery drawing: 17, 13, 12 in this order
  kFrameEventDrawSecond = 13,
  kFrameEventDrawLast = 12,
};

// Flags word every configuration-store call passes.
constexpr uint32_t kConfigFlags = 36;
// Capacity of the ordinal-67 folder buffer.
constexpr uint32_t kShellFolderCapacity = 260;

// Byte offsets into the simulator state record (data export 304).
enum StateRecordOffset : uint32_t {
  kStateSchedulerPaused = 272,    // u32
  kStateAircraftPosition = 344,   // WorldPosition, 24 bytes
  kStateAircraftHeading = 378,    // u16
  kStateViewpointPosition = 384,  // WorldPosition, 24 bytes
  kStateSecondDrawPass = 920,     // u16
  kStateRecordSize = 1024,
};

KLCX_HOST_API void __stdcall ApiGetMainWindow(HWND* mainWindow, uint32_t* unused);
KLCX_HOST_API int32_t __stdcall ApiConfigReadInt(const char* section, const char* key,
                                                 int32_t* value, const char* file, uint32_t flags);
KLCX_HOST_API int32_t __stdcall ApiConfigWriteInt(const char* section, const char* key,
                                                  int32_t value, const char* file, uint32_t flags);
KLCX_HOST_API int32_t __stdcall ApiConfigReadString(const char* section, const char* key,
                                                    char* buffer, uint32_t capacity,
                                                    const char* file, uint32_t flags);
KLCX_HOST_API int32_t __stdcall ApiConfigWriteString(const char* section, const char* key,
                                                     const char* value, const char* file,
                                                     uint32_t flags);
KLCX_HOST_API int32_t __stdcall ApiConfigRemoveSection(const char* section, const char* file,
                                                       uint32_t flags);
KLCX_HOST_API void __stdcall ApiGetShellFolder(char* buffer, uint32_t capacity);
KLCX_HOST_API int32_t __stdcall ApiMemAlloc(uint32_t flags, uint32_t size, void** block,
                                            uint32_t reserved);
KLCX_HOST_API void __stdcall ApiMemFree(void** block);
KLCX_HOST_API void __stdcall ApiMemCopy(void* destination, const void* source, uint32_t count);
KLCX_HOST_API uint32_t __stdcall ApiStrLen(const char* text);
KLCX_HOST_API int32_t __stdcall ApiStrCompare(const char* a, const char* b);
KLCX_HOST_API int32_t __stdcall ApiStrCompareNoCase(const char* a, const char* b);
KLCX_HOST_API void* __stdcall ApiArrayAppend(HostArray* array);
KLCX_HOST_API void __stdcall ApiArrayRelease(HostArray* array);
KLCX_HOST_API void __stdcall ApiArrayRemove(HostArray* array, void* element);
KLCX_HOST_API void __stdcall ApiArrayClear(HostArray* array);
KLCX_HOST_API void* __stdcall ApiArrayFind(HostArray* array, uint32_t offset, const void* key,
                                           uint32_t keySize, uint32_t reserved);
KLCX_HOST_API void __stdcall ApiAddFrameCallback(uint32_t event, FrameCallback callback);
KLCX_HOST_API void __stdcall ApiRemoveFrameCallback(uint32_t event, FrameCallback callback);
KLCX_HOST_API uint8_t ApiStateRecord[];

// Menus: the simulator names menus and items by 32-bit ids. A command takes the chosen item's
// id. Item kinds: text, or a separator (its text passed as the value -1, no command).
typedef uint32_t(__stdcall* MenuCommandFn)(uint32_t itemId);
enum MenuItemKind : uint32_t { kMenuItemText = 0, kMenuItemSeparator = 1 };
// The text argument of a separator.
#define KLCX_MENU_SEPARATOR_TEXT ((const char*)(intptr_t)-1)

// Nonzero when a menu with this id exists.
KLCX_HOST_API uint32_t __stdcall ApiMenuExists(uint32_t menuId);
// Creates a top-level menu with a new id; 0 on success.
KLCX_HOST_API int32_t __stdcall ApiMenuCreateTop(uint32_t zero, uint32_t menuId, uint32_t value,
                                                 uint32_t reserved);
// Appends an item at the end of the submenu of parent (a menu or an item); the new item's id,
// 0 on failure.
KLCX_HOST_API uint32_t __stdcall ApiMenuAppend(uint32_t parentId, uint32_t kind, const char* text,
                                               MenuCommandFn command);
// Inserts an item just before the given item, in the same menu; the new id, 0 on failure.
KLCX_HOST_API uint32_t __stdcall ApiMenuInsert(uint32_t beforeId, uint32_t kind, const char* text,
                                               MenuCommandFn command);
KLCX_HOST_API void __stdcall ApiMenuSetState(uint32_t itemId, uint32_t state);
KLCX_HOST_API void __stdcall ApiMenuSetText(uint32_t itemId, const char* text);
KLCX_HOST_API void __stdcall ApiMenuRemove(uint32_t itemId);
