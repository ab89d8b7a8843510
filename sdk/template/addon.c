/* @NAME@: a module of an add-on for the KLCX core, made by scripts/new-addon.sh.
 *
 * The core loads it when the add-on's script (@NAME@.qts) runs command 0 from its menu item:
 * init runs once, then command 0 opens an interface window whose F1 says hello, whose F2
 * closes it and whose F3 plays the add-on's sound (@NAME@.wav, which the build puts into the
 * simulator's SOUND folder). Everything it uses is in the core folder's sdk\ (docs/services.md
 * describes each service). Plain C99 or later, or C++. */
#include <stdio.h>

#include "klcx_host_log.h"
#include "klcx_module.h"

static uint32_t KLCX_CALL AddonInit(void);
static void KLCX_CALL AddonDeinit(void);
static int32_t KLCX_CALL AddonOpenWindow(KlcxWord parameter, uint32_t* state);

/* Exported under ordinal 1 (@NAME@.def). The core fills words 0 and 1. */
KLCX_MODULE_DESCRIPTOR(1) addonDescriptor = {
    0,
    0,
    KLCX_REQUIRED_CORE_VERSION,
    KLCX_MODULE_VERSION(1, 0), /* shown in the About box as 1.0 */
    "@NAME@",
    1, /* works with this simulator version */
    AddonInit,
    AddonDeinit,
    0,
    {AddonOpenWindow}};

#define SERVICES (addonDescriptor.services)

enum { kPickHello = 0, kPickClose = 1, kPickSound = 2, kTextPart = 1 };
enum { kSoundRangeMetres = 1000, kPlayOnce = 0 };

static InterfaceWindowHandle window; /* while it exists */
static int hellos;

static uint32_t KLCX_CALL AddonInit(void) {
  hellos = 0;
  /* A line in simhost's log; in the simulator there is no such log and it writes nothing. */
  KlcxHostLog("@NAME@: init\r\n", KLCX_LOG_PROGRESS);
  return 0; /* anything else makes the core refuse the module */
}

static void KLCX_CALL AddonDeinit(void) {
  if (window) SERVICES->DestroyInterfaceWindow(window);
  window = 0;
}

/* SOUND\@NAME@.WAV with the user's aircraft, at full volume, once: the core unloads it when
 * it has played, so the handle is not kept. */
static void PlayAddonSound(void) {
  const SoundHandle sound =
      SERVICES->SoundLoad("@NAME@", kSoundRangeMetres, 0, KLCX_SOUND_FOLLOW_AIRCRAFT);
  const int played = sound && SERVICES->SoundPlay(sound, kPlayOnce) == 0;
  KlcxHostLog(played ? "@NAME@: sound playing\r\n" : "@NAME@: no sound\r\n", KLCX_LOG_PROGRESS);
}

/* F1 to F10 of the window: code 0 is F1. Returning 0 keeps the key; 1 passes it on. */
static int32_t KLCX_CALL AddonPicked(InterfaceWindowHandle picked, int32_t code, KlcxWord zero) {
  char text[64];
  (void)zero;
  if (code == kPickHello) {
    snprintf(text, sizeof text, "Hello from @NAME@ (%d)", ++hellos);
    SERVICES->SetInterfaceWindowPart(picked, kTextPart, text, 0);
    KlcxHostLog("@NAME@: hello\r\n", KLCX_LOG_PROGRESS);
    return 0;
  }
  if (code == kPickSound) {
    PlayAddonSound();
    return 0;
  }
  if (code == kPickClose) {
    SERVICES->ReleaseInterfaceWindow(picked); /* destroyed at the core's next tick */
    window = 0;
    return 0;
  }
  return 1;
}

/* Command 0: opens the window, or shows it again. */
static int32_t KLCX_CALL AddonOpenWindow(KlcxWord parameter, uint32_t* state) {
  /* The heading, then one string per F-key item, ended by an empty string. */
  static const char kLines[] = "Pick with a function key\0Say hello\0Close\0Play the sound\0";
  (void)parameter;
  if (!window) {
    window = SERVICES->CreateInterfaceWindow(0, 0, "@NAME@", kLines, 0, AddonPicked,
                                             KLCX_WINDOW_SHOW_AT_CREATION);
    KlcxHostLog(window ? "@NAME@: window open\r\n" : "@NAME@: no window\r\n", KLCX_LOG_PROGRESS);
  } else {
    SERVICES->ShowInterfaceWindow(window, 0);
  }
  *state |= 1; /* stay loaded after the call */
  return 0;
}
