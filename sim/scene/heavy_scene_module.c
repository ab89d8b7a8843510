/* The heavy scene's package module. The scene copies this one DLL under 50 names
 * (heavy_NN.dll, NN = 00..49); each copy learns its package number from its own file name and
 * takes its share of the load when its script calls command 0:
 *   - 20 scenery objects, every other one within range of the viewpoint's path;
 *   - sound number N for every N below 256 with N % 50 == its number, looping, ranged;
 *   - packages 0-9: one interface window each, whose text command 1 changes;
 *   - packages 0-3: one aircraft watcher and one method override that passes calls on.
 * The scene's load is the same in the stand-in host and in the bench (heavy_scene.h). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "klcx_module.h"
#include "heavy_scene_shape.h"

static uint32_t KLCX_CALL SceneInit(void);
static void KLCX_CALL SceneDeinit(void);
static int32_t KLCX_CALL SetUp(KlcxWord parameter, uint32_t* state);
static int32_t KLCX_CALL ChangeText(KlcxWord parameter, uint32_t* state);

KLCX_MODULE_DESCRIPTOR(2) moduleDescriptor = {0,
                                              0,
                                              KLCX_REQUIRED_CORE_VERSION,
                                              KLCX_MODULE_VERSION(1, 0),
                                              "Heavy scene package",
                                              1,
                                              SceneInit,
                                              SceneDeinit,
                                              0,
                                              {SetUp, ChangeText}};

/* A scenery object with its draw program right behind it: the program offsets count from
 * the object. An empty program draws nothing and ends. */
typedef struct Placed {
  SceneryObject object;
  uint8_t program[16];
} Placed;

enum { kDrawProgramOffset = offsetof(Placed, program) };

static Placed placed[HEAVY_OBJECTS_PER_PACKAGE * HEAVY_MAX_SCALE];
static uint32_t objectsRegistered;
static SoundHandle sounds[HEAVY_MAX_SOUNDS_PER_PACKAGE * HEAVY_MAX_SCALE];
static uint32_t soundCount;
static InterfaceWindowHandle window;
static uint32_t textChanges;
static int watcherAdded;
static int overrideAdded;
static int packageNumber = -1;
static uint32_t scale = 1;

static const CoreServices* Services(void) { return moduleDescriptor.services; }

/* heavy_NN.dll -> NN; -1 for any other name. */
static int PackageNumberFromFileName(void) {
  char path[MAX_PATH];
  const DWORD length =
      GetModuleFileNameA((HMODULE)moduleDescriptor.module, path, (DWORD)sizeof path);
  if (length == 0 || length >= sizeof path) return -1;
  const char* name = strrchr(path, '\\');
  name = name ? name + 1 : path;
  int number = -1;
  if (sscanf(name, HEAVY_MODULE_NAME_PATTERN, &number) != 1) return -1;
  return number >= 0 && number < HEAVY_PACKAGES ? number : -1;
}

static void KLCX_CALL Watcher(uint32_t code, KlcxWord context) {
  (void)code;
  (void)context;
}

static uint32_t KLCX_CALL Override(void* aircraft, double number) {
  return Services()->AircraftOverrideCallNext(aircraft, number);
}

static int32_t KLCX_CALL WindowCallback(InterfaceWindowHandle handle, int32_t code, KlcxWord zero) {
  (void)handle;
  (void)zero;
  return code >= 0 ? 1 : 0; /* picks are not accepted: the window stays */
}

/* 1 unless the host side asked for a multiple of the scene's counts. */
static uint32_t SceneScale(void) {
  char text[8] = "";
  const DWORD length = GetEnvironmentVariableA(HEAVY_SCALE_VARIABLE, text, (DWORD)sizeof text);
  const int asked = length > 0 && length < sizeof text ? atoi(text) : 1;
  return asked >= 1 && asked <= HEAVY_MAX_SCALE ? (uint32_t)asked : 1;
}

static void PlaceObjects(void) {
  const uint32_t perPackage = HEAVY_OBJECTS_PER_PACKAGE * scale;
  for (uint32_t i = 0; i < perPackage; ++i) {
    SceneryObject* object = &placed[i].object;
    const uint32_t global = (uint32_t)packageNumber * perPackage + i;
    const int close = global % 2 == 0;
    object->firstProgram = object->secondProgram = kDrawProgramOffset;
    object->range = HEAVY_OBJECT_RANGE_M;
    /* word 1 of the position: the latitude's high half, in metres */
    object->position[1] =
        (uint32_t)(HEAVY_VIEW_START_LAT_M + (close ? (int32_t)(global % 100) : HEAVY_FAR_OBJECT_M));
    if (Services()->ObjectRegister(object, 0)) ++objectsRegistered;
  }
}

static void LoadSounds(void) {
  for (uint32_t n = (uint32_t)packageNumber; n < HEAVY_SOUNDS * scale; n += HEAVY_PACKAGES) {
    if (soundCount >= HEAVY_MAX_SOUNDS_PER_PACKAGE * scale) break;
    const int32_t north = HEAVY_VIEW_START_LAT_M + (int32_t)(n % HEAVY_VIEW_TRAVEL_M);
    SoundHandle sound =
        Services()->SoundLoadAt(HEAVY_SOUND_NAME, north, 0, 0, HEAVY_SOUND_RANGE_M, 0, 0);
    if (!sound) continue;
    Services()->SoundPlay(sound, -1);
    sounds[soundCount++] = sound;
  }
}

static void WriteWindowText(void) {
  char heading[64];
  char lines[256];
  snprintf(heading, sizeof heading, "Package %02d: change %u", packageNumber, textChanges);
  /* heading, then the items; \0 ends each line, an empty line ends the list */
  const int length = snprintf(lines, sizeof lines, "%s%cWind %u%cCourse %u%cAltitude %u%c", heading,
                              0, textChanges % 360, 0, (textChanges * 7) % 360, 0,
                              1000 + textChanges, 0);
  if (length <= 0 || (size_t)length + 1 >= sizeof lines) return;
  lines[length] = '\0';
  Services()->SetInterfaceWindowText(window, "Heavy scene", lines, 0);
}

static uint32_t KLCX_CALL SceneInit(void) {
  packageNumber = PackageNumberFromFileName();
  scale = SceneScale();
  return packageNumber < 0 ? 1 : 0;
}

static void KLCX_CALL SceneDeinit(void) {
  for (uint32_t i = 0; i < objectsRegistered; ++i) Services()->ObjectRemove(&placed[i].object);
  objectsRegistered = 0;
  for (uint32_t i = 0; i < soundCount; ++i) Services()->SoundUnload(sounds[i]);
  soundCount = 0;
  if (window) Services()->DestroyInterfaceWindow(window);
  window = NULL;
  if (watcherAdded) Services()->AircraftWatchRemove(Watcher, (KlcxWord)packageNumber);
  if (overrideAdded) Services()->AircraftOverrideRemove(Override);
  watcherAdded = overrideAdded = 0;
}

/* Command 0, from the package's start program: takes this package's share of the scene. */
static int32_t KLCX_CALL SetUp(KlcxWord parameter, uint32_t* state) {
  (void)parameter;
  *state = 1; /* stays loaded */
  if (objectsRegistered || soundCount || window) return 0;
  PlaceObjects();
  LoadSounds();
  if (packageNumber < HEAVY_WINDOWS) {
    window =
        Services()->CreateInterfaceWindow(0, 0, "Heavy scene", "Package\0", 0, WindowCallback, 0);
    if (window) WriteWindowText();
  }
  if (packageNumber < HEAVY_AIRCRAFT_HOOKS) {
    watcherAdded = Services()->AircraftWatchAdd(Watcher, (KlcxWord)packageNumber) == 0;
    overrideAdded = watcherAdded && Services()->AircraftOverrideAdd(Override) == 0;
  }
  return 0;
}

/* Command 1, from a scheduled program every 18 frames: the window's text changes. */
static int32_t KLCX_CALL ChangeText(KlcxWord parameter, uint32_t* state) {
  (void)parameter;
  *state = 1;
  if (!window) return 0;
  ++textChanges;
  WriteWindowText();
  return 0;
}
