/* Modifier names first, in the order the core's key code holds them, then the key: letters and
 * digits as themselves, F1-F24, the number pad as "Num ...", a table for the named keys, the
 * punctuation keys as the character the keyboard layout puts on them, and "Key 0xNN" for
 * anything else. A fixed table rather than GetKeyNameText: the same code reads the same on
 * every machine, and needs no scan code. */
#include "key_names.h"

#include <windows.h>

#include <stdio.h>
#include <string.h>

enum { kShiftBit = 0x100, kCtrlBit = 0x200, kVirtualKeyMask = 0xFF };

typedef struct NamedKey {
  uint8_t key;
  const char* name;
} NamedKey;

static const NamedKey kNamedKeys[] = {
    {VK_BACK, "Backspace"},
    {VK_TAB, "Tab"},
    {VK_RETURN, "Enter"},
    {VK_PAUSE, "Pause"},
    {VK_CAPITAL, "Caps Lock"},
    {VK_ESCAPE, "Esc"},
    {VK_SPACE, "Space"},
    {VK_PRIOR, "Page Up"},
    {VK_NEXT, "Page Down"},
    {VK_END, "End"},
    {VK_HOME, "Home"},
    {VK_LEFT, "Left"},
    {VK_UP, "Up"},
    {VK_RIGHT, "Right"},
    {VK_DOWN, "Down"},
    {VK_SNAPSHOT, "Print Screen"},
    {VK_INSERT, "Insert"},
    {VK_DELETE, "Delete"},
    {VK_MULTIPLY, "Num *"},
    {VK_ADD, "Num +"},
    {VK_SUBTRACT, "Num -"},
    {VK_DECIMAL, "Num ."},
    {VK_DIVIDE, "Num /"},
    {VK_NUMLOCK, "Num Lock"},
    {VK_SCROLL, "Scroll Lock"},
    {VK_CLEAR, "Clear"},
};

/* The key alone, without modifiers. */
static void KeyName(uint32_t key, char* name, size_t capacity) {
  if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) {
    snprintf(name, capacity, "%c", (char)key);
    return;
  }
  if (key >= VK_F1 && key <= VK_F24) {
    snprintf(name, capacity, "F%u", (unsigned)(key - VK_F1 + 1));
    return;
  }
  if (key >= VK_NUMPAD0 && key <= VK_NUMPAD9) {
    snprintf(name, capacity, "Num %u", (unsigned)(key - VK_NUMPAD0));
    return;
  }
  for (size_t i = 0; i < sizeof kNamedKeys / sizeof *kNamedKeys; ++i) {
    if (kNamedKeys[i].key == key) {
      snprintf(name, capacity, "%s", kNamedKeys[i].name);
      return;
    }
  }
  /* The punctuation keys (";", "-", "[", ...) differ from layout to layout. */
  const UINT character = MapVirtualKeyA(key, MAPVK_VK_TO_CHAR) & 0x7FFF;
  if (key >= VK_OEM_1 && character > ' ' && character < 0x7F) {
    snprintf(name, capacity, "%c", (char)character);
    return;
  }
  snprintf(name, capacity, "Key 0x%02X", (unsigned)key);
}

void KeyCodeName(uint32_t keyCode, char* name) {
  const char* shift = (keyCode & kShiftBit) ? "Shift+" : "";
  const char* ctrl = (keyCode & kCtrlBit) ? "Ctrl+" : "";
  char key[kKeyNameCapacity];
  KeyName(keyCode & kVirtualKeyMask, key, sizeof key);
  snprintf(name, kKeyNameCapacity, "%s%s%s", shift, ctrl, key);
}
