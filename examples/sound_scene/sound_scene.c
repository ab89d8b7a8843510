/* The sound scene: a module that shows the sound services, as `make demo` runs it in the
 * simulator stand-in (simhost --fly). It needs only the headers in sdk/; copy it to start a
 * module that plays sounds.
 *
 * When the user aircraft is ready:
 * 1. a one-shot chime that moves with the aircraft plays to its end; the core then unloads it;
 * 2. a repeating chime is placed 10 m ahead of the aircraft with a range of 150 m: the aircraft
 *    flies away from it, its volume falls with the squared distance, and once the viewpoint is
 *    beyond its range the core unloads it;
 * 3. a looping chime moves with the aircraft for the rest of the flight: the core unloads it
 *    when it shuts down, before the module's deinit.
 * The core's log says when each sound is loaded, repeated and unloaded; the module's own lines
 * go to the stand-in host's log (KlcxHostLog).
 *
 * Sounds are WAV files in the simulator's SOUND folder, named without the extension. */
#include <stdio.h>

#include "klcx_host_log.h"
#include "klcx_module.h"

static uint32_t KLCX_CALL SceneInit(void);
static void KLCX_CALL SceneDeinit(void);

KLCX_MODULE_DESCRIPTOR(1) sceneDescriptor = {0,
                                             0,
                                             KLCX_REQUIRED_CORE_VERSION,
                                             KLCX_MODULE_VERSION(1, 0),
                                             "Sound Scene",
                                             1,
                                             SceneInit,
                                             SceneDeinit,
                                             0,
                                             {0}};

#define SERVICES (sceneDescriptor.services)

static const char kSampleSound[] = "KlcxSample"; /* SOUND\KlcxSample.WAV */
enum {
  kAheadMetres = 10,
  kRangeMetres = 150,
  kChimeRangeMetres = 1000,
  kRepeatPeriod = 4, /* replayed every 8 of the core's running passes */
  kPlayOnce = 0,
  kLoop = -1,
};

static int started;

static void Log(const char* text) { KlcxHostLog(text, KLCX_LOG_PROGRESS); }

/* The high half of a position coordinate, as SoundLoadAt takes it. */
static int32_t High(int64_t coordinate) { return (int32_t)(coordinate >> 32); }

static void StartScene(void) {
  char line[128];
  WorldPosition ahead;
  SoundHandle chime;
  SoundHandle beacon;
  SoundHandle loop;
  if (started) return;
  started = 1;
  chime = SERVICES->SoundLoad(kSampleSound, kChimeRangeMetres, 0, KLCX_SOUND_FOLLOW_AIRCRAFT);
  if (chime) {
    SERVICES->SoundPlay(chime, kPlayOnce);
    Log("Sound scene: a one-shot chime with the aircraft\r\n");
  }
  /* Bearing 0 is the aircraft's heading; the height is metres x 65536 above the ground. */
  SERVICES->OffsetFromAircraft(kAheadMetres, 0, 0, &ahead, KLCX_POS_ABOVE_GROUND);
  beacon = SERVICES->SoundLoadAt(kSampleSound, High(ahead.lat), High(ahead.lon), High(ahead.alt),
                                 kRangeMetres, 0, 0);
  if (beacon) {
    SERVICES->SoundPlay(beacon, kRepeatPeriod);
    snprintf(line, sizeof line, "Sound scene: a repeating chime %d m ahead, heard within %d m\r\n",
             kAheadMetres, kRangeMetres);
    Log(line);
  }
  /* The same file again: the core shares the samples already loaded. */
  loop = SERVICES->SoundLoad(kSampleSound, kChimeRangeMetres, 0, KLCX_SOUND_FOLLOW_AIRCRAFT);
  if (loop) {
    SERVICES->SoundPlay(loop, kLoop);
    Log("Sound scene: a looping chime with the aircraft until the end of the flight\r\n");
  }
}

static void KLCX_CALL AircraftChanged(uint32_t code, KlcxWord context) {
  (void)context;
  if (code == KLCX_AIRCRAFT_READY) StartScene();
}

static uint32_t KLCX_CALL SceneInit(void) {
  started = 0;
  SERVICES->AircraftWatchAdd(AircraftChanged, 0);
  return 0;
}

/* The core unloads the sounds that are still loaded when it shuts down. */
static void KLCX_CALL SceneDeinit(void) { SERVICES->AircraftWatchRemove(AircraftChanged, 0); }
