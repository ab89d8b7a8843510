/* Test modules: one source, built into several DLLs that differ by these macros.
 *   TEST_MODULE_NAME        display name
 *   TEST_REQUIRED_VERSION   descriptor word 2
 *   TEST_MODULE_VERSION     descriptor word 3 (2.5 unless given)
 *   TEST_SIM_COMPATIBLE     descriptor word 5
 *   TEST_INIT_RESULT        what init returns
 *   TEST_NO_INIT            no init entry
 *   TEST_CALLS_SERVICES     init calls services 0, 1, 30, 31 and 11 and logs what they said
 *   TEST_DATA_COMMAND       init points command word 4 at the module's data
 *   TEST_CALLS_ABSENT       init calls a function of a DLL that no folder holds
 * Every entry logs a line through the stand-in host, so tests read what ran in the host log. */
#include <stdio.h>
#include <string.h>

#include "klcx_module.h"
#include "klcx_host_log.h"

#ifndef TEST_MODULE_NAME
#define TEST_MODULE_NAME "Test Module"
#endif
#ifndef TEST_MODULE_VERSION
#define TEST_MODULE_VERSION KLCX_MODULE_VERSION(2, 5)
#endif
#ifndef TEST_REQUIRED_VERSION
#define TEST_REQUIRED_VERSION KLCX_REQUIRED_CORE_VERSION_MAX
#endif
#ifndef TEST_SIM_COMPATIBLE
#define TEST_SIM_COMPATIBLE 1
#endif
#ifndef TEST_INIT_RESULT
#define TEST_INIT_RESULT 0
#endif

enum { kLogTest = 9 };

#ifndef TEST_NO_INIT
static uint32_t KLCX_CALL TestInit(void);
#endif
static void KLCX_CALL TestDeinit(void);
static int32_t KLCX_CALL KeepLoaded(KlcxWord parameter, uint32_t* state);
static int32_t KLCX_CALL ClearState(KlcxWord parameter, uint32_t* state);
static int32_t KLCX_CALL StopProgram(KlcxWord parameter, uint32_t* state);
static int32_t KLCX_CALL RunProgramThenClear(KlcxWord parameter, uint32_t* state);
static int32_t KLCX_CALL OpenSelfUnloadingWindow(KlcxWord parameter, uint32_t* state);

/* clang-format lays out an initializer with #ifdef lines differently on each pass. */
/* clang-format off */
KLCX_MODULE_DESCRIPTOR(6) moduleDescriptor = {
    0, 0, TEST_REQUIRED_VERSION, TEST_MODULE_VERSION, TEST_MODULE_NAME, TEST_SIM_COMPATIBLE,
#ifdef TEST_NO_INIT
    0,
#else
    TestInit,
#endif
    TestDeinit, 0, {KeepLoaded, ClearState, StopProgram, RunProgramThenClear, 0,
                    OpenSelfUnloadingWindow}};
/* clang-format on */

static void Log(const char* what, long value) {
  char line[128];
  snprintf(line, sizeof line, "%s: %s %ld\r\n", TEST_MODULE_NAME, what, value);
  KlcxHostLog(line, kLogTest);
}

#ifdef TEST_CALLS_SERVICES
static void CallServices(void) {
  const CoreServices* services = moduleDescriptor.services;
  uint32_t build = 0;
  SettingsEntry written[2] = {{0x341, "First"}, {0x42, "Second"}};
  SettingsEntry read[2];
  Log("table", (long)(uintptr_t)services);
  Log("core version", (long)services->GetCoreVersion());
  Log("sim version", (long)services->GetSimVersion(&build));
  Log("sim build", (long)build);
  Log("sim version halves", (long)services->GetSimVersion(NULL));
  Log("written", (long)services->WriteSettingsRecord("Test Record", "test.dll", written, 2));
  Log("read", (long)services->ReadSettingsRecord("Test Record", read, 2));
  Log("read code 1", (long)read[1].keyCode);
  /* Five fixed arguments and two inserts; the caller removes all seven. */
  Log("message", (long)services->ShowMessage(NULL, "Title %1", "Text %2!d!", 2, 4, "one", 2));
}
#endif

#ifdef TEST_CALLS_ABSENT
void AbsentFunction(void);
#endif

#ifndef TEST_NO_INIT
#ifdef TEST_DATA_COMMAND
static uint8_t dataBytes[64];
#endif

static uint32_t KLCX_CALL TestInit(void) {
#ifdef TEST_CALLS_ABSENT
  AbsentFunction();
#endif
  Log("init", (long)moduleDescriptor.module);
#ifdef TEST_DATA_COMMAND
  moduleDescriptor.commands[4] = (KlcxModuleCommandFn)(void*)dataBytes;
#endif
#ifdef TEST_CALLS_SERVICES
  CallServices();
#endif
  return TEST_INIT_RESULT;
}
#endif

static InterfaceWindowHandle ownWindow = NULL;

static void KLCX_CALL TestDeinit(void) {
  Log("deinit", 0);
  if (ownWindow) moduleDescriptor.services->DestroyInterfaceWindow(ownWindow);
  ownWindow = NULL;
}

/* Command 0: returns parameter + 1 and keeps the module loaded. */
static int32_t KLCX_CALL KeepLoaded(KlcxWord parameter, uint32_t* state) {
  Log("keep loaded", (long)parameter);
  *state |= 1;
  return (int32_t)parameter + 1;
}

/* Command 1: returns 7 and leaves the state word 0, so the caller unloads the module. */
static int32_t KLCX_CALL ClearState(KlcxWord parameter, uint32_t* state) {
  Log("clear state", (long)parameter);
  *state = 0;
  return 7;
}

/* Command 2: stops the script program whose address is the parameter (ScriptStop) and keeps
 * the module loaded; returns 5. */
static int32_t KLCX_CALL StopProgram(KlcxWord parameter, uint32_t* state) {
  Log("stop program", (long)parameter);
  moduleDescriptor.services->ScriptStop((const void*)parameter);
  *state |= 1;
  return 5;
}

/* Command 3: runs the script program whose address is the parameter at once (ScriptRunNow),
 * twice, then leaves the state word 0; returns 9. */
static int32_t KLCX_CALL RunProgramThenClear(KlcxWord parameter, uint32_t* state) {
  Log("run program", (long)parameter);
  moduleDescriptor.services->ScriptRunNow((const void*)parameter);
  moduleDescriptor.services->ScriptRunNow((const void*)parameter);
  *state = 0;
  return 9;
}

/* A pick of the window that command 5 opens unloads this very module, then returns into its
 * own code: the core must keep the library mapped until the pick has returned. */
static int32_t KLCX_CALL UnloadOnPick(InterfaceWindowHandle window, int32_t code, KlcxWord zero) {
  (void)window;
  (void)zero;
  if (code < 0) return 0;
  ModuleDescriptor* self = (ModuleDescriptor*)&moduleDescriptor;
  const int32_t unloaded = moduleDescriptor.services->UnloadModule(&self);
  Log("unloaded itself on a pick", (long)unloaded);
  return 0;
}

/* Command 5: opens a window of one item whose pick unloads the module; keeps it loaded. */
static int32_t KLCX_CALL OpenSelfUnloadingWindow(KlcxWord parameter, uint32_t* state) {
  (void)parameter;
  *state |= 1;
  ownWindow = moduleDescriptor.services->CreateInterfaceWindow(0, 0, "Self", "Heading\0Unload me\0",
                                                               0, UnloadOnPick,
                                                               KLCX_WINDOW_SHOW_AT_CREATION);
  return ownWindow != NULL;
}
