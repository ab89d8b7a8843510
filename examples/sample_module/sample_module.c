/* A sample add-on module for the KLCX core: copy it to start a module of your own.
 *
 * Build it as a 32-bit DLL with its .def file, which exports the descriptor at ordinal 1:
 *
 *     i686-w64-mingw32-gcc -O2 -shared -static -o sample_module.dll \
 *         sample_module.c sample_module.def -I<core folder>/sdk
 *
 * What it shows:
 * - the descriptor: the core fills words 0 and 1, the module gives the rest;
 * - init: services may be called from here; this one keeps a settings record of its own, a
 *   key assignment that the user can change with the core's key-assignment dialog;
 * - commands (descriptor word 9 on): command 0 greets the pilot and keeps the module loaded;
 *   command 1 answers how often command 0 ran and lets the caller unload the module by
 *   leaving the state word 0; command 2 shows the module's dialog with the core's common
 *   frame (the header band and the colours, dialog mode while it is open).
 *
 * The dialog template is in sample_module.rc; build it in with windres:
 *
 *     i686-w64-mingw32-windres sample_module.rc -O coff -o sample_module_rc.o
 */
#include "klcx_module.h"
#include "sample_module_ids.h"

static uint32_t KLCX_CALL SampleInit(void);
static void KLCX_CALL SampleDeinit(void);
static int32_t KLCX_CALL SampleGreet(KlcxWord parameter, uint32_t* state);
static int32_t KLCX_CALL SampleCount(KlcxWord parameter, uint32_t* state);
static int32_t KLCX_CALL SampleDialog(KlcxWord parameter, uint32_t* state);

KLCX_MODULE_DESCRIPTOR(3) moduleDescriptor = {
    0,                          /* module handle, written by the core */
    0,                          /* services table, written by the core */
    KLCX_REQUIRED_CORE_VERSION, /* the core interface this module was built for */
    KLCX_MODULE_VERSION(1, 0),  /* shown in the About box as 1.0 */
    "Sample Module",
    1, /* this module works with this simulator version */
    SampleInit,
    SampleDeinit,
    0,
    {SampleGreet, SampleCount, SampleDialog}};

#define SERVICES (moduleDescriptor.services)

static const char kRecordName[] = "Sample Module";
static int greetings;

static uint32_t KLCX_CALL SampleInit(void) {
  SettingsEntry key;
  /* 1 or more: entry 0 holds a key. Otherwise store the default, Shift+Ctrl+H. */
  if (SERVICES->ReadSettingsRecord(kRecordName, &key, 1) < 1) {
    SettingsEntry defaults = {0x48 | KLCX_KEY_SHIFT | KLCX_KEY_CTRL, "Greet the pilot"};
    SERVICES->WriteSettingsRecord(kRecordName, "sample_module.dll", &defaults, 1);
  }
  greetings = 0;
  return 0; /* anything else makes the core refuse the module */
}

static void KLCX_CALL SampleDeinit(void) {}

static int32_t KLCX_CALL SampleGreet(KlcxWord parameter, uint32_t* state) {
  uint32_t build = 0;
  const uint32_t version = SERVICES->GetSimVersion(&build);
  const uint32_t core = SERVICES->GetCoreVersion();
  ++greetings;
  /* ShowMessage takes FormatMessage inserts, one word each; the caller removes them. */
  SERVICES->ShowMessage(NULL, "Sample Module",
                        "Hello from the sample module (parameter %1!d!).\n"
                        "Core %2!d!.%3!d!, simulator version %4!08X! build %5!08X!.",
                        2, 3, (int)parameter, (int)(core >> 16), (int)(core & 0xFFFF), version,
                        build);
  *state |= 1; /* stay loaded */
  return greetings;
}

static int32_t KLCX_CALL SampleCount(KlcxWord parameter, uint32_t* state) {
  (void)parameter;
  *state = 0; /* done: the caller unloads the module after this call */
  return greetings;
}

/* The header band comes from the core: picture 1003, title 1004, subtitle 1005. */
static INT_PTR CALLBACK SampleDialogProc(HWND dialog, UINT message, WPARAM wParam,
                                         LPARAM lParam) {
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
  return (int32_t)SERVICES->RunModalDialog((HINSTANCE)moduleDescriptor.module,
                                           kSampleDialogId, SampleDialogProc);
}
