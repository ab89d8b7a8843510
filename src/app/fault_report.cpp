/*
 * Reads the earlier run's fault record at start-up and shows one warning box naming where the
 * simulator stopped, the fault code, the address and what was running. A module switched off after
 * its fault also gets a core menu item; its command switches the module on again and confirms this
 * in a second box. Any other fault is shown only once and then marked as reported.
 */
#include "fault_report.h"

#include <stdio.h>

#include "core_values.h"
#include "menu_system.h"
#include "show_message.h"
#include "string_ids.h"
#include "switched_off.h"

namespace core {
namespace {

// ShowMessage fills %1 to %4 in order from the values Show passes: place, fault code, address,
// what was running.
constexpr char kSwitchedOffText[] =
    "%1 stopped the simulator last time (%2 at %3, while %4). It is switched off for this "
    "flight.";
constexpr char kNotSwitchedOffText[] =
    "%1 stopped the simulator last time (%2 at %3, while %4). It was not switched off "
    "([Core] SwitchOffFaultingModules=0).";
constexpr char kCoreOwnText[] =
    "%1 stopped the simulator last time (%2 at %3, while %4). It is part of KoltCore and stays "
    "on.";
constexpr char kElsewhereText[] =
    "The simulator stopped last time in %1 (%2 at %3, while %4). Nothing was switched off.";
constexpr char kSwitchedOnText[] = "%1 is switched on again: it can be loaded now.";
constexpr size_t kItemCapacity = 96;
// The box holds 511 characters with its title: long values are cut to these.
constexpr size_t kShownWhereCapacity = 100;
constexpr size_t kShownAtCapacity = 100;
constexpr size_t kShownRunningCapacity = 200;

// Holds "Switch on <module> again" for the menu item; snprintf cuts a longer name so the text fits
// in 96 bytes with its terminator.
char switchOnItem[kItemCapacity];

void Show(const char* text, const char* where, const LastFault& fault) {
  char shownWhere[kShownWhereCapacity], shownAt[kShownAtCapacity];
  char shownRunning[kShownRunningCapacity];
  // lstrcpynA copies at most capacity minus one characters and always ends the copy with a
  // terminator.
  lstrcpynA(shownWhere, where, sizeof shownWhere);
  lstrcpynA(shownAt, fault.at, sizeof shownAt);
  lstrcpynA(shownRunning, fault.running, sizeof shownRunning);
  ShowMessage(instance, MAKEINTRESOURCEA(kStrTitleWarning), text, KLCX_MESSAGE_STYLE,
              KLCX_SEVERITY_WARNING, shownWhere, fault.code, shownAt, shownRunning);
}

// Where a fault outside the modules lay, for the pilot.
const char* Elsewhere(const LastFault& fault) {
  switch (fault.place) {
    case kPlaceCore:
      return "KoltCore itself";
    case kPlaceDll:
      return fault.path[0] ? fault.path : "a DLL without a name";
    default:
      return "an unknown place";
  }
}

}  // namespace

bool ReportLastFault() {
  const LastFault* fault = LastFaultFound();
  // No record from the earlier run means there is nothing to show.
  if (!fault) return true;
  if (fault->switchedOff) {
    Show(kSwitchedOffText, LastFaultModuleName(), *fault);
    snprintf(switchOnItem, sizeof switchOnItem, "Switch on %s again", LastFaultModuleName());
    MenuAppendCoreCommand(switchOnItem, SwitchOnAgainCommand);
    return true;
  }
  // Shown once; a module the pilot switched on again is not mentioned.
  if (fault->reported || fault->onTrial) return true;
  // Module and network faults are named by the module; any other place goes through Elsewhere.
  const bool module = fault->place == kPlaceModule || fault->place == kPlaceNetwork;
  // coreOwn is tested first, so a core-owned module gets its own text whatever its place.
  const char* text = fault->coreOwn ? kCoreOwnText : module ? kNotSwitchedOffText : kElsewhereText;
  Show(text, module ? LastFaultModuleName() : Elsewhere(*fault), *fault);
  LastFaultMarkReported();
  return true;
}

uint32_t __stdcall SwitchOnAgainCommand(uint32_t) {
  LastFaultSwitchOn();
  return (uint32_t)ShowMessage(instance, MAKEINTRESOURCEA(kStrTitleWarning), kSwitchedOnText,
                               KLCX_MESSAGE_STYLE, KLCX_SEVERITY_WARNING, LastFaultModuleName());
}

}  // namespace core
