// Public header for module authors: the records and calling conventions shared between the
// core (KLCX_AP.dll) and add-on modules.
#pragma once
#include <stddef.h>
#include <stdint.h>

#define KLCX_CALL __stdcall

// A "word" of the records exchanged between core and modules: 32 bits on the 32-bit
// deliverable, pointer-sized in the 64-bit test build.
typedef uintptr_t KlcxWord;

// Layout checks that hold for the 32-bit deliverable; the 64-bit test build widens words.
#define KLCX_ASSERT_LAYOUT_I686(expr) static_assert(sizeof(void*) != 4 || (expr), #expr)

#ifdef __cplusplus
extern "C" {
#endif

// One key assignment of a settings record (36 bytes).
enum { KLCX_FUNCTION_NAME_SIZE = 32 };
typedef struct SettingsEntry {
  uint32_t keyCode;  // virtual key in bits 0-7, bit 8 Shift, bit 9 Ctrl; 0 ends a stored list
  char functionName[KLCX_FUNCTION_NAME_SIZE];  // NUL-terminated, at most 31 characters
} SettingsEntry;

enum {
  KLCX_KEY_SHIFT = 0x100,
  KLCX_KEY_CTRL = 0x200,
};

#ifdef __cplusplus
}
#endif

static_assert(sizeof(SettingsEntry) == 36, "SettingsEntry is 36 bytes");
static_assert(offsetof(SettingsEntry, functionName) == 4, "functionName at byte 4");
