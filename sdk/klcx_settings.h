/* The settings records' entries and key code bits, shared by the core, modules and the
 * key-assignment component. Plain C with no Windows header; included by klcx_module.h. */
#ifndef KLCX_SETTINGS_H
#define KLCX_SETTINGS_H

#include <stddef.h>
#include <stdint.h>

/* As KLCX_STATIC_ASSERT in klcx_module.h, which includes this header. */
#ifdef __cplusplus
#define KLCX_SETTINGS_ASSERT(expr, message) static_assert(expr, message)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define KLCX_SETTINGS_ASSERT(expr, message) _Static_assert(expr, message)
#else
#define KLCX_SETTINGS_ASSERT(expr, message) extern char klcx_static_assert_holds[(expr) ? 1 : -1]
#endif

/* One key assignment of a settings record (36 bytes). */
enum { KLCX_FUNCTION_NAME_SIZE = 32 };
typedef struct SettingsEntry {
  uint32_t keyCode; /* virtual key in bits 0-7, bit 8 Shift, bit 9 Ctrl; 0 ends a stored list */
  char functionName[KLCX_FUNCTION_NAME_SIZE]; /* NUL-terminated, at most 31 characters */
} SettingsEntry;
KLCX_SETTINGS_ASSERT(sizeof(SettingsEntry) == 36, "SettingsEntry is 36 bytes");
KLCX_SETTINGS_ASSERT(offsetof(SettingsEntry, functionName) == 4, "functionName at byte 4");

/* keyCode bits and the modifier word a key listener receives. */
enum {
  KLCX_KEY_SHIFT = 0x100,
  KLCX_KEY_CTRL = 0x200,
  KLCX_MODIFIER_SHIFT = 0x1,
  KLCX_MODIFIER_CTRL = 0x2,
};

#endif /* KLCX_SETTINGS_H */
