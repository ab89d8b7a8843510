/* The built-in scenery module that the core loads at start-up. This one only says that it is
 * there: it logs its start and stop through the stand-in host and tells which core it met. */
#include <stdio.h>

#include "klcx_module.h"
#include "standin_log.h"

enum { kLogProgress = 4 };

static uint32_t KLCX_CALL SceneryInit(void);
static void KLCX_CALL SceneryDeinit(void);

KLCX_MODULE_DESCRIPTOR(1) sceneryDescriptor = {
    0, 0, KLCX_REQUIRED_CORE_VERSION, KLCX_MODULE_VERSION(1, 0), KLCX_BUILT_IN_SCENERY_NAME,
    1, SceneryInit, SceneryDeinit, 0, {0}};

static uint32_t KLCX_CALL SceneryInit(void) {
  char line[96];
  const uint32_t core = sceneryDescriptor.services->GetCoreVersion();
  snprintf(line, sizeof line, "Tarvenn Scenaris: started with core %u.%u\r\n",
           (unsigned)(core >> 16), (unsigned)(core & 0xFFFFu));
  StandInLog(line, kLogProgress);
  return 0;
}

static void KLCX_CALL SceneryDeinit(void) {
  StandInLog("Tarvenn Scenaris: stopped\r\n", kLogProgress);
}
