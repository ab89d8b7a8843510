// What a fault record left by an earlier run asks of this one: a module that stopped the
// simulator stays unloaded for the flight (unless [Core] SwitchOffFaultingModules=0), until
// the pilot switches it on again; a module switched on again that runs through a whole
// flight has its record removed. Faults elsewhere are only reported.
#pragma once
#include <stddef.h>

#include "fault_record.h"

namespace core {

constexpr char kSwitchOffSection[] = "Core";
constexpr char kSwitchOffKey[] = "SwitchOffFaultingModules";

// The record's values, as read at Init.
struct LastFault {
  FaultPlaceKind place;
  char path[520];
  char name[64];
  char code[16];
  char at[600];
  char running[1024];
  bool coreOwn;      // one of the core's own add-ons, which are never switched off
  bool switchedOff;  // a module kept unloaded for this flight
  bool onTrial;      // a module the pilot switched on again
  bool reported;     // shown once already; only switched-off modules are shown every start
};

// Init, once the record's path is known: reads the record and the setting.
void LastFaultRead();
// The record of an earlier run, or null when there is none.
const LastFault* LastFaultFound();
// The module's name for the pilot: its display name, else its file name.
const char* LastFaultModuleName();
// True when the path names the module switched off, with a level-1 log line naming the record
// the first time in a flight; LoadModule then fails, and no box is shown for it.
bool RefuseSwitchedOffModule(const char* expandedPath);
// The pilot's choice: the module can be loaded again from now on, on trial.
void LastFaultSwitchOn();
// A record that is only reported is not shown again.
void LastFaultMarkReported();
// Deinit: a module on trial that was loaded and ran to the end of the flight is cleared.
void LastFaultSettle();

}  // namespace core
