/* A module whose command opens a message box through the core, so that the simulator's frames
 * go on inside the command. Command 0 logs "box_module: box <n>" before the box and
 * "box_module: closed <n>" after it, n counting the command's calls; it keeps the module
 * loaded. */
#include <stdio.h>

#include "klcx_host_log.h"
#include "klcx_module.h"

enum { kLogTest = 9 };

static void KLCX_CALL BoxDeinit(void) {}
static int32_t KLCX_CALL OpenBox(KlcxWord parameter, uint32_t* state);

KLCX_MODULE_DESCRIPTOR(1) moduleDescriptor = {0,
                                              0,
                                              KLCX_REQUIRED_CORE_VERSION_MAX,
                                              KLCX_MODULE_VERSION(1, 0),
                                              "box_module",
                                              1,
                                              0,
                                              BoxDeinit,
                                              0,
                                              {OpenBox}};

static long calls;

static void Log(const char* what) {
  char line[64];
  snprintf(line, sizeof line, "box_module: %s %ld\r\n", what, calls);
  KlcxHostLog(line, kLogTest);
}

static int32_t KLCX_CALL OpenBox(KlcxWord parameter, uint32_t* state) {
  (void)parameter;
  ++calls;
  Log("box");
  moduleDescriptor.services->ShowMessage(NULL, "Box module", "A command's box", KLCX_MESSAGE_STYLE,
                                         KLCX_SEVERITY_WARNING);
  Log("closed");
  *state |= 1;
  return 0;
}
