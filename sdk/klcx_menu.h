/* Position codes and flags of the core's menu items: what MenuAdd and MenuUpdate take, and
 * what the menu records of script images hold. Plain C with no Windows header (the script
 * tools include it too); included by klcx_module.h. */
#ifndef KLCX_MENU_H
#define KLCX_MENU_H

/* Flags of MenuAdd and MenuUpdate: the item's state in the low bits, unless
 * KLCX_MENU_KEEP_STATE; KLCX_MENU_SEPARATOR under an item id adds a separator. */
enum {
  KLCX_MENU_CHECKED = 0x1,
  KLCX_MENU_GREYED = 0x2,
  KLCX_MENU_STATE_MASK = KLCX_MENU_CHECKED | KLCX_MENU_GREYED,
  KLCX_MENU_KEEP_STATE = 0x4000,
  KLCX_MENU_SEPARATOR = 0x8000,
};
/* Position codes of MenuAdd: 1 top menu before the core's submenu, 2 the core's submenu
 * before its own items; a larger value is an item id whose submenu receives the item. A
 * script image's menu record takes the same two codes as its parent word; a larger parent
 * there is an earlier record of its menu table. */
enum {
  KLCX_MENU_TOP = 1,
  KLCX_MENU_CORE = 2,
  KLCX_MENU_LAST_POSITION_CODE = KLCX_MENU_CORE,
};

#endif /* KLCX_MENU_H */
