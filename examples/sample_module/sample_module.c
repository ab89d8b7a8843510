/* A sample add-on module for the KLCX core: copy it to start a module of your own.
 *
 * Build it as a 32-bit DLL with its .def file, which exports the descriptor at ordinal 1:
 *
 *     i686-w64-mingw32-gcc -O2 -shared -static -o sample_module.dll \
 *         sample_module.c sample_module.def -I<core folder>/sdk
 *
 * and for the 64-bit stand-in, at an image base below 4 GB (script images keep 32-bit
 * addresses), with x86_64-w64-mingw32-gcc and -Wl,--image-base,0x30000000
 * -Wl,--disable-dynamicbase. scripts/new-addon.sh makes a project that builds both.
 *
 * What it shows:
 * - the descriptor: the core fills words 0 and 1, the module gives the rest;
 * - init: services may be called from here; this one keeps a settings record of its own, a
 *   key assignment that the user can change with the core's key-assignment dialog, and adds
 *   an item of its own to the core's menu;
 * - commands (descriptor word 9 on): command 0 opens an interface window whose F1 greets the
 *   pilot and checks the module's menu item, and keeps the module loaded; command 1 answers
 *   how often the pilot was greeted and lets the caller unload the module by leaving the
 *   state word 0; command 2 shows a tick count (its parameter is the address of a 32-bit
 *   value) in the window; command 3 shows the module's dialog in the core's common frame (the
 *   header band and the colours, dialog mode while it is open).
 * The sample add-on's script (examples/sample_addon) calls these commands from its menu.
 *
 * The dialog template is in sample_module.rc; build it in with windres and link the object:
 *
 *     i686-w64-mingw32-windres -I<core folder>/sdk sample_module.rc -O coff -o sample_module_rc.o
 */
#include <stdio.h>

#include "klcx_module.h"
#include "sample_module_ids.h"

static uint32_t KLCX_CALL SampleInit(void);
static void KLCX_CALL SampleDeinit(void);
static int32_t KLCX_CALL SampleGreet(KlcxWord parameter, uint32_t* state);
static int32_t KLCX_CALL SampleCount(KlcxWord parameter, uint32_t* state);
static int32_t KLCX_CALL SampleTick(KlcxWord parameter, uint32_t* state);
static int32_t KLCX_CALL SampleDialog(KlcxWord parameter, uint32_t* state);

KLCX_MODULE_DESCRIPTOR(4) moduleDescriptor = {
    0,                          /* module handle, written by the core */
    0,                          /* services table, written by the core */
    KLCX_REQUIRED_CORE_VERSION, /* the core interface this module was built for */
    KLCX_MODULE_VERSION(1, 0),  /* shown in the About box as 1.0 */
    "Sample Module",
    1, /* this module works with this simulator version */
    SampleInit,
    SampleDeinit,
    0,
    {SampleGreet, SampleCount, SampleTick, SampleDialog}};

#define SERVICES (moduleDescriptor.services)

static const char kRecordName[] = "Sample Module";
static const char kItemCaption[] = "Sample module: greeted";
static int greetings;
static uint32_t menuItem;            /* our item in the core's submenu */
static InterfaceWindowHandle window; /* the sample window, while it exists */

enum { kPickGreet = 0, kPickClose = 1, kTextPart = 1, kTickerPart = 2 };

static uint32_t KLCX_CALL SampleInit(void) {
  SettingsEntry key;
  /* 1 or more: entry 0 holds a key. Otherwise store the default, Shift+Ctrl+H. */
  if (SERVICES->ReadSettingsRecord(kRecordName, &key, 1) < 1) {
    SettingsEntry defaults = {0x48 | KLCX_KEY_SHIFT | KLCX_KEY_CTRL, "Greet the pilot"};
    SERVICES->WriteSettingsRecord(kRecordName, "sample_module.dll", &defaults, 1);
  }
  greetings = 0;
  /* The core's submenu. The item runs nothing (user value 0). */
  menuItem = SERVICES->MenuAdd(KLCX_MENU_CORE, kItemCaption, 0, 0);
  return 0; /* anything else makes the core refuse the module */
}

static void KLCX_CALL SampleDeinit(void) {
  if (window) SERVICES->DestroyInterfaceWindow(window);
  window = 0;
}

/* Picks in the sample window: F1 greets and checks the menu item, F2 closes the window. */
static int32_t KLCX_CALL WindowPicked(InterfaceWindowHandle picked, int32_t code, KlcxWord zero) {
  char text[64];
  (void)zero;
  if (code == kPickGreet) {
    ++greetings;
    snprintf(text, sizeof text, "Hello, pilot! (%d)", greetings);
    SERVICES->SetInterfaceWindowPart(picked, kTextPart, text, 0);
    SERVICES->MenuUpdate(menuItem, kItemCaption, 0, KLCX_MENU_CHECKED);
    return 0;
  }
  if (code == kPickClose) {
    SERVICES->ReleaseInterfaceWindow(picked); /* destroyed at the core's next tick */
    window = 0;
    return 0;
  }
  return 1; /* other picks go on to the simulator */
}

static int32_t KLCX_CALL SampleGreet(KlcxWord parameter, uint32_t* state) {
  /* Heading, then one string per item, ended by an empty string. */
  static const char kLines[] = "Pick with a function key\0Greet me\0Close\0";
  (void)parameter;
  if (!window) {
    window = SERVICES->CreateInterfaceWindow(0, 0, "Sample Module", kLines, 0, WindowPicked,
                                             KLCX_WINDOW_SHOW_AT_CREATION);
  } else {
    SERVICES->ShowInterfaceWindow(window, 0);
  }
  *state |= 1; /* stay loaded */
  return greetings;
}

/* Command 2: the parameter is the address of the tick count. */
static int32_t KLCX_CALL SampleTick(KlcxWord parameter, uint32_t* state) {
  char text[32];
  snprintf(text, sizeof text, "Ticker: %u", (unsigned)*(const uint32_t*)parameter);
  if (window) SERVICES->SetInterfaceWindowPart(window, kTickerPart, text, 0);
  *state |= 1;
  return 0;
}

static int32_t KLCX_CALL SampleCount(KlcxWord parameter, uint32_t* state) {
  (void)parameter;
  *state = 0; /* done: the caller unloads the module after this call */
  return greetings;
}

/* The header band comes from the core: the controls KLCX_HEADER_*_ID (klcx_resources.h). */
static INT_PTR CALLBACK SampleDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      SERVICES->StyleDialogHeader(dialog, 0, 0);
      return TRUE;
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
      return (INT_PTR)SERVICES->GetDialogColors(dialog, (HWND)lParam, (HDC)wParam);
    case WM_COMMAND:
      if (LOWORD(wParam) != IDOK && LOWORD(wParam) != IDCANCEL) return FALSE;
      EndDialog(dialog, LOWORD(wParam));
      return TRUE;
    default:
      return FALSE;
  }
}

static int32_t KLCX_CALL SampleDialog(KlcxWord parameter, uint32_t* state) {
  (void)parameter;
  *state |= 1;
  return (int32_t)SERVICES->RunModalDialog((HINSTANCE)moduleDescriptor.module, kSampleDialogId,
                                           SampleDialogProc);
}
