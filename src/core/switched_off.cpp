/*
 * Reads the fault record that an earlier run left, and decides from it whether a module that
 * stopped the simulator stays unloaded in this flight. The record is a profile file at
 * FaultRecordPath, and the switch-off setting comes from the configuration store. Four file-level
 * values carry the state between calls. LastFaultRead sets them at Init. RefuseSwitchedOffModule
 * is asked at each module load. LastFaultSwitchOn and LastFaultMarkReported write the pilot's
 * answers back into the record. LastFaultSettle at Deinit deletes the record of a module on trial
 * that was loaded, and ends the flight's state.
 */
#include "switched_off.h"

#include <windows.h>

#include <string.h>

#include "api_dll.h"
#include "core_modules.h"
#include "core_values.h"
#include "log.h"
#include "path_expand.h"

namespace core {
namespace {

constexpr char kSwitchedOnKey[] = "SwitchedOn";
constexpr char kReportedKey[] = "Reported";

LastFault lastFault;
bool found = false;
// Set by RefuseSwitchedOffModule when it lets the module on trial load; LastFaultSettle needs it
// before it deletes the record.
bool trialLoaded = false;  // the module on trial was loaded during this flight

template <size_t N>
void ReadValue(const char* key, char (&value)[N]) {
  // A missing key reads as an empty string. N bounds the copy to the field's size, so a long value
  // is cut short.
  GetPrivateProfileStringA(kFaultSection, key, "", value, N, FaultRecordPath());
}

bool ReadFlag(const char* key) {
  return GetPrivateProfileIntA(kFaultSection, key, 0, FaultRecordPath()) != 0;
}

constexpr FaultPlaceKind kKnownPlaces[] = {kPlaceModule, kPlaceNetwork, kPlaceCore, kPlaceDll};

// A word that matches none of the four known places gives kPlaceUnknown, which IsModule rejects.
FaultPlaceKind PlaceFromWord(const char* word) {
  for (FaultPlaceKind kind : kKnownPlaces)
    if (strcmp(word, FaultPlaceWord(kind)) == 0) return kind;
  return kPlaceUnknown;
}

bool IsModule(FaultPlaceKind place) { return place == kPlaceModule || place == kPlaceNetwork; }

// Whether the expanded path names the same file as the record's path, which is a full one.
bool SameFile(const char* expandedPath, const char* recordedPath) {
  char full[sizeof lastFault.path];
  // GetFullPathNameA returns the needed size when the buffer is too small, so any length of 520 or
  // more, like 0, falls back to comparing the path as given.
  const DWORD length = GetFullPathNameA(expandedPath, sizeof full, full, nullptr);
  const char* compared = length > 0 && length < sizeof full ? full : expandedPath;
  // Compared without regard to case, as file names are.
  return lstrcmpiA(compared, recordedPath) == 0;
}

bool NamesFaultedModule(const char* expandedPath) {
  if (!found || !IsModule(lastFault.place) || !lastFault.path[0]) return false;
  return SameFile(expandedPath, lastFault.path);
}

// The core's own add-ons are never switched off: the pilot would lose the scenery or the
// remote displays for good over one fault.
bool IsCoreOwnModule(const LastFault& fault) {
  // A network fault is treated as the core's own without any path check.
  if (fault.place == kPlaceNetwork) return true;
  static const char* const kOwnModules[] = {kBuiltInModulePath, kNetworkModulePath};
  for (const char* own : kOwnModules) {
    // Each built-in path is expanded against coreFolder before comparison, since the record holds
    // full paths.
    char expanded[sizeof fault.path];
    if (ExpandPathInto(own, coreFolder, expanded, sizeof expanded) &&
        SameFile(expanded, fault.path))
      return true;
  }
  return false;
}

// A switched-off module is refused with one line per flight: a scheduled program may ask for
// it every few seconds.
bool refusalLogged = false;

}  // namespace

void LastFaultRead() {
  // Everything is reset first, so a second read starts clean and a missing record leaves found
  // false.
  found = false;
  trialLoaded = false;
  refusalLogged = false;
  lastFault = {};
  const char* record = FaultRecordPath();
  if (!record[0] || GetFileAttributesA(record) == INVALID_FILE_ATTRIBUTES) return;
  char place[16];
  ReadValue("Place", place);
  lastFault.place = PlaceFromWord(place);
  ReadValue("Path", lastFault.path);
  ReadValue("Name", lastFault.name);
  ReadValue("Code", lastFault.code);
  ReadValue("At", lastFault.at);
  ReadValue("While", lastFault.running);
  lastFault.reported = ReadFlag(kReportedKey);
  found = true;
  // Only faults in modules with a recorded path can be the core's own or be switched off; other
  // places are only logged.
  lastFault.coreOwn = IsModule(lastFault.place) && lastFault.path[0] && IsCoreOwnModule(lastFault);
  if (IsModule(lastFault.place) && lastFault.path[0] && !lastFault.coreOwn) {
    // Starts at 1. The pilot's SwitchedOn=1 in the record overrides the setting, which puts the
    // module on trial instead.
    int32_t switchOff = 1;
    ApiConfigReadInt(kSwitchOffSection, kSwitchOffKey, &switchOff, configBase, kConfigFlags);
    lastFault.onTrial = ReadFlag(kSwitchedOnKey);
    lastFault.switchedOff = switchOff != 0 && !lastFault.onTrial;
  }
  LogFormat("Fault record of an earlier run: %1 %2 (%3 at %4, while %5)%6\r\n", kLogFailure,
            FaultPlaceWord(lastFault.place), lastFault.path, lastFault.code, lastFault.at,
            lastFault.running,
            lastFault.switchedOff ? ": switched off for this flight"
            : lastFault.onTrial   ? ": switched on again by the pilot"
                                  : "");
}

const LastFault* LastFaultFound() { return found ? &lastFault : nullptr; }

const char* LastFaultModuleName() {
  return lastFault.name[0] ? lastFault.name : FileNameInPath(lastFault.path);
}

bool RefuseSwitchedOffModule(const char* expandedPath) {
  if (!NamesFaultedModule(expandedPath)) return false;
  // A module on trial loads, and the load is noted so that Deinit may clear its record.
  if (lastFault.onTrial) {
    trialLoaded = true;
    return false;
  }
  if (!lastFault.switchedOff) return false;
  // Example: a program asking for the module every few seconds produces one log line in the whole
  // flight.
  if (!refusalLogged) {
    LogFormat("Module switched off, it stopped the simulator last time (record %2): %1\r\n",
              kLogFailure, expandedPath, FaultRecordPath());
    refusalLogged = true;
  }
  return true;
}

void LastFaultSwitchOn() {
  if (!found || !lastFault.switchedOff) return;
  // Written to the record so that the next run's LastFaultRead also sees the module on trial.
  WritePrivateProfileStringA(kFaultSection, kSwitchedOnKey, "1", FaultRecordPath());
  // On trial from now on: it loads in this flight, and a flight it runs through clears it.
  lastFault.switchedOff = false;
  lastFault.onTrial = true;
  LogFormat("Module switched on again: %1\r\n", kLogProgress, lastFault.path);
}

void LastFaultMarkReported() {
  if (found) WritePrivateProfileStringA(kFaultSection, kReportedKey, "1", FaultRecordPath());
}

void LastFaultSettle() {
  // The record is deleted only for a module on trial that was loaded in this flight; an unloaded
  // trial keeps its record.
  if (found && lastFault.onTrial && trialLoaded && DeleteFileA(FaultRecordPath()))
    LogFormat("Module ran through the flight, its fault record is cleared: %1\r\n", kLogProgress,
              lastFault.path);
  // Cleared so that calls after Deinit act as if there were no record.
  found = false;
  trialLoaded = false;
}

}  // namespace core
