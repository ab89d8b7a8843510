/* The built-in scenery module that the core loads at start-up. This one shows the services a
 * scenery module lives on: it puts a windsock at the stand-in airport (drawn while the
 * viewpoint is within 1 km), watches the user aircraft and takes part in its overridable
 * method, and once the aircraft is ready offers the pilot an interface window whose F1 and F2
 * switch the windsock on and off. It logs what it sees through the stand-in host. */
#include <stddef.h>
#include <stdio.h>

#include "klcx_host_log.h"
#include "klcx_module.h"

/* The stand-in airport: high halves of its latitude (metres north) and longitude. */
enum { kAirportLatitudeHigh = 5000000 };
#define kAirportLongitudeHigh 0x12340000u
enum { kWindsockRange = 1000 };

static uint32_t KLCX_CALL SceneryInit(void);
static void KLCX_CALL SceneryDeinit(void);

KLCX_MODULE_DESCRIPTOR(1) sceneryDescriptor = {0,
                                               0,
                                               KLCX_REQUIRED_CORE_VERSION,
                                               KLCX_MODULE_VERSION(1, 0),
                                               KLCX_BUILT_IN_SCENERY_NAME,
                                               1,
                                               SceneryInit,
                                               SceneryDeinit,
                                               0,
                                               {0}};

#define SERVICES (sceneryDescriptor.services)

/* The object and its draw program (in the simulator's drawing format) in one block. */
static struct {
  SceneryObject object;
  uint8_t program[16];
} windsock;

static InterfaceWindowHandle optionsWindow;

static void Log(const char* text) { KlcxHostLog(text, KLCX_LOG_PROGRESS); }

/* The pilot's picks: F1 shows the windsock, F2 hides it; the window says which is in force. */
static int32_t KLCX_CALL OptionPicked(InterfaceWindowHandle window, int32_t code, KlcxWord zero) {
  (void)zero;
  if (code == KLCX_WINDOW_HIDDEN || code == KLCX_WINDOW_SHOWN)
    Log(code == KLCX_WINDOW_HIDDEN ? "Tarvenn Scenaris: options window hidden\r\n"
                                   : "Tarvenn Scenaris: options window shown\r\n");
  if (code != 0 && code != 1) return code < 0 ? 0 : 1; /* other keys go on to the simulator */
  SERVICES->ObjectShow(&windsock.object, code == 0);
  SERVICES->SetInterfaceWindowPart(window, 1, code == 0 ? "Windsock: on" : "Windsock: off", 0);
  Log(code == 0 ? "Tarvenn Scenaris: pilot switched the windsock on\r\n"
                : "Tarvenn Scenaris: pilot switched the windsock off\r\n");
  return 0;
}

static void OfferOptions(void) {
  static const char kLines[] = "Airport options\0Windsock on\0Windsock off\0";
  if (optionsWindow) return;
  optionsWindow = SERVICES->CreateInterfaceWindow(0, 0, "Tarvenn Scenaris", kLines, 0, OptionPicked,
                                                  KLCX_WINDOW_SHOW_AT_CREATION);
  SERVICES->SetInterfaceWindowPart(optionsWindow, 1, "Windsock: on", 0);
}

static void KLCX_CALL AircraftChanged(uint32_t code, KlcxWord context) {
  static const char* const kWhat[] = {"", "ready", "identity changed", "method changed"};
  char line[96];
  (void)context;
  snprintf(line, sizeof line, "Tarvenn Scenaris: aircraft %s\r\n", code <= 3 ? kWhat[code] : "?");
  Log(line);
  if (code == KLCX_AIRCRAFT_READY) OfferOptions();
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
  if (optionsWindow) SERVICES->DestroyInterfaceWindow(optionsWindow);
  optionsWindow = 0;
  SERVICES->AircraftOverrideRemove(AircraftMethod);
  SERVICES->AircraftWatchRemove(AircraftChanged, 0);
  SERVICES->ObjectRemove(&windsock.object);
  Log("Tarvenn Scenaris: stopped\r\n");
}
