/* Key codes of settings records as the user reads them: "Shift+Ctrl+W". */
#ifndef KEY_NAMES_H
#define KEY_NAMES_H

#include <stddef.h>
#include <stdint.h>

/* The longest name: "Shift+Ctrl+" and "Scroll Lock", or "Key 0xNN". */
enum { kKeyNameCapacity = 32 };

#ifdef __cplusplus
extern "C" {
#endif

/* Writes the name of a key code (virtual key in bits 0-7, bit 8 Shift, bit 9 Ctrl) into name,
 * which holds kKeyNameCapacity bytes. */
void KeyCodeName(uint32_t keyCode, char* name);

#ifdef __cplusplus
}
#endif

#endif /* KEY_NAMES_H */
