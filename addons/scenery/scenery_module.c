/* The built-in scenery module that the core loads at start-up. This one shows the services a
 * scenery module lives on: it puts a windsock at the stand-in airport (drawn while the
 * viewpoint is within 1 km), watches the user aircraft and takes part in its overridable
 * method, logging what it sees through the stand-in host. */
#include <stddef.h>
#include <stdio.h>

#include "klcx_module.h"
#include "standin_log.h"

enum { kLogProgress = 4 };

/* The stand-in airport: high halves of its latitude (metres north) and longitude. */
enum { kAirportLatitudeHigh = 5000000 };
#define kAirportLongitudeHigh 0x12340000u
enum { kWindsockRange = 1000 };

static uint32_t KLCX_CALL SceneryInit(void);
static void KLCX_CALL SceneryDeinit(void);

KLCX_MODULE_DESCRIPTOR(1) sceneryDescriptor = {
    0, 0, KLCX_REQUIRED_CORE_VERSION, KLCX_MODULE_VERSION(1, 0), KLCX_BUILT_IN_SCENERY_NAME,
    1, SceneryInit, SceneryDeinit, 0, {0}};

#define SERVICES (sceneryDescriptor.services)

/* The object and its draw program (in the simulator's drawing format) in one block. */
static struct {
  SceneryObject object;
  uint8_t program[16];
} windsock;

static void Log(const char* text) { StandInLog(text, kLogProgress); }

static void KLCX_CALL AircraftChanged(uint32_t code, KlcxWord context) {
  static const char* const kWhat[] = {"", "ready", "identity changed", "method changed"};
  char line[96];
  (void)context;
  snprintf(line, sizeof line, "Tarvenn Scenaris: aircraft %s\r\n", code <= 3 ? kWhat[code] : "?");
  Log(line);
}

static uint32_t KLCX_CALL AircraftMethod(void* aircraft, double number) {
  char line[96];
  snprintf(line, sizeof line, "Tarvenn Scenaris: aircraft method called with %.1f\r\n", number);
  Log(line);
  return SERVICES->AircraftOverrideCallNext(aircraft, number);
}

static uint32_t KLCX_CALL SceneryInit(void) {
  char line[96];
  const uint32_t core = SERVICES->GetCoreVersion();
  snprintf(line, sizeof line, "Tarvenn Scenaris: started with core %u.%u\r\n",
           (unsigned)(core >> 16), (unsigned)(core & 0xFFFFu));
  Log(line);

  windsock.object.firstProgram = (uint32_t)offsetof(__typeof__(windsock), program);
  windsock.object.range = kWindsockRange;
  windsock.object.position[1] = kAirportLatitudeHigh;
  windsock.object.position[3] = kAirportLongitudeHigh;
  SERVICES->ObjectRegister(&windsock.object, 0);
  SERVICES->AircraftWatchAdd(AircraftChanged, 0);
  SERVICES->AircraftOverrideAdd(AircraftMethod);
  return 0;
}

static void KLCX_CALL SceneryDeinit(void) {
  SERVICES->AircraftOverrideRemove(AircraftMethod);
  SERVICES->AircraftWatchRemove(AircraftChanged, 0);
  SERVICES->ObjectRemove(&windsock.object);
  Log("Tarvenn Scenaris: stopped\r\n");
}
