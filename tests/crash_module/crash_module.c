/* A module that stops the simulator on purpose, for the fault record: each command faults in
 * a different way when asked to.
 *   0  writes through a null pointer at once
 *   1  adds a key listener that writes through a null pointer on the key K
 *   2  calls crash_helper.dll (a plain DLL next to it), which writes through a null pointer
 *   3  does nothing harmful and says so in the host's log
 *   4  leaves the state word 0, so the core unloads the module, whose deinit then faults
 * The other commands keep the module loaded: its listener must stay callable. */
#include <windows.h>

#include "klcx_host_log.h"
#include "klcx_module.h"

enum { kLogTest = 9, kFaultKey = 'K' };

/* Read at run time, so the compiler cannot see the write through it and drop it. */
int* volatile nowhere = NULL;

/* Kept apart so that the offset of a fault leads to a function of its own name. */
__attribute__((noinline)) static void WriteThroughNull(void) { *nowhere = 1; }

static int32_t KLCX_CALL FaultNow(KlcxWord parameter, uint32_t* state);
static int32_t KLCX_CALL ListenForFaultKey(KlcxWord parameter, uint32_t* state);
static int32_t KLCX_CALL FaultInHelper(KlcxWord parameter, uint32_t* state);
static int32_t KLCX_CALL Harmless(KlcxWord parameter, uint32_t* state);
static int32_t KLCX_CALL FaultInDeinit(KlcxWord parameter, uint32_t* state);
static void KLCX_CALL Deinit(void);

KLCX_MODULE_DESCRIPTOR(5) moduleDescriptor = {0,
                                              0,
                                              KLCX_REQUIRED_CORE_VERSION_MAX,
                                              KLCX_MODULE_VERSION(1, 0),
                                              "Crash Module",
                                              1,
                                              0,
                                              Deinit,
                                              0,
                                              {FaultNow, ListenForFaultKey, FaultInHelper, Harmless,
                                               FaultInDeinit}};

static int faultInDeinit = 0;

static int32_t KLCX_CALL FaultNow(KlcxWord parameter, uint32_t* state) {
  (void)parameter;
  *state = 1;
  WriteThroughNull();
  return 0;
}

static uint32_t KLCX_CALL FaultKeyListener(uint32_t virtualKey, uint32_t modifiers) {
  (void)modifiers;
  if (virtualKey == kFaultKey) WriteThroughNull();
  return 1;
}

static int32_t KLCX_CALL ListenForFaultKey(KlcxWord parameter, uint32_t* state) {
  (void)parameter;
  *state = 1;
  return (int32_t)moduleDescriptor.services->AddKeyListeners(FaultKeyListener, NULL);
}

static int32_t KLCX_CALL FaultInHelper(KlcxWord parameter, uint32_t* state) {
  (void)parameter;
  *state = 1;
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA((HMODULE)moduleDescriptor.module, path, MAX_PATH);
  char* name = path + length;
  while (name > path && name[-1] != '\\') --name;
  if ((size_t)(name - path) + sizeof "crash_helper.dll" > sizeof path) return -1;
  lstrcpyA(name, "crash_helper.dll");
  const HMODULE helper = LoadLibraryA(path);
  void (*fault)(void) = helper ? (void (*)(void))(void*)GetProcAddress(helper, "CrashHelperFault")
                               : NULL;
  if (!fault) return -1;
  fault();
  return 0;
}

static int32_t KLCX_CALL Harmless(KlcxWord parameter, uint32_t* state) {
  (void)parameter;
  *state = 1;
  KlcxHostLog("Crash Module: harmless command ran\r\n", kLogTest);
  return 0;
}

static int32_t KLCX_CALL FaultInDeinit(KlcxWord parameter, uint32_t* state) {
  (void)parameter;
  faultInDeinit = 1;
  *state = 0;
  return 0;
}

static void KLCX_CALL Deinit(void) {
  if (faultInDeinit) WriteThroughNull();
}
