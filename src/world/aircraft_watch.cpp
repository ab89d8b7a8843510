#include "aircraft_watch.h"

#include <string.h>

#include "api_dll.h"
#include "sim1_dll.h"
#include "service_checks.h"
#include "addon_door.h"

namespace core {
namespace {

constexpr uint32_t kListGrowth = 4;

struct WatcherEntry {
  KlcxAddonCode<AircraftWatcher> function;
  KlcxWord context;
};

struct OverrideEntry {
  KlcxAddonCode<AircraftOverride> function;
};

HostArray watchers = MakeHostArray(kListGrowth, sizeof(WatcherEntry));
HostArray overrides = MakeHostArray(kListGrowth, sizeof(OverrideEntry));
bool tickRegistered = false;
bool aircraftReady = false;
char identityText[kIdentityTextCapacity] = "";
bool hookInstalled = false;
AircraftMethodFn savedMethod = nullptr;
SimMethod lastSeenMethod = nullptr;
bool hookRan = false;
int32_t chainIndex = 0;
// How many calls of the hook are running: slot 43 passes calls on only inside one.
uint32_t chainDepth = 0;
// Set while AircraftWatchTick runs: an add made from a watcher then takes no snapshot, so the
// tick still sees and reports what changed.
bool tickRunning = false;
// While watchers are notified: the index below which watchers are still to be called. A
// removal below it moves it down, so nobody is skipped or called twice.
uint32_t notifyNext = 0;
bool notifying = false;

template <typename T>
T* Entries(const HostArray& list) {
  return (T*)list.elements;
}

WatcherEntry* FindWatcher(AircraftWatcher function, KlcxWord context) {
  const WatcherEntry key = {function, context};
  return (WatcherEntry*)ApiArrayFind(&watchers, 0, &key, sizeof key, 0);
}

OverrideEntry* FindOverride(AircraftOverride function) {
  return (OverrideEntry*)ApiArrayFind(&overrides, 0, &function, sizeof function, 0);
}

SimMethod& MethodEntry(void* aircraft) {
  return AircraftMethods(aircraft)[kAircraftMethodOverridden];
}

// The identity text of the aircraft's description object; false when it has none.
bool ReadIdentity(void* aircraft, char (&text)[kIdentityTextCapacity]) {
  const auto describe =
      (AircraftDescriptionFn)AircraftMethods(aircraft)[kAircraftMethodDescription];
  void* description = describe ? describe(aircraft) : nullptr;
  if (!description) return false;
  const auto identity = (IdentityTextFn)DescriptionMethods(description)[kDescriptionMethodIdentity];
  identity(description, kIdentityTextKind, text, sizeof text, 0);
  return true;
}

void StopTick() {
  if (!tickRegistered) return;
  ApiRemoveFrameCallback(kFrameEventTick, AircraftWatchTick);
  tickRegistered = false;
}

void StartTick() {
  if (!tickRegistered) {
    ApiAddFrameCallback(kFrameEventTick, AircraftWatchTick);
    tickRegistered = true;
  }
  void* aircraft = Sim1UserAircraft();
  if (!aircraft || tickRunning) return;
  lastSeenMethod = MethodEntry(aircraft);
  ReadIdentity(aircraft, identityText);
}

void InstallHook() {
  void* aircraft = Sim1UserAircraft();
  if (hookInstalled || !aircraft) return;
  SimMethod& entry = MethodEntry(aircraft);
  // Entry 0 may still hold the hook (the aircraft kept its table): passing calls on to the
  // hook itself would never end, so the method saved before stays the one passed on to.
  if (entry != (SimMethod)AircraftMethodHook) savedMethod = (AircraftMethodFn)entry;
  entry = (SimMethod)AircraftMethodHook;
  lastSeenMethod = entry;
  hookInstalled = true;
}

void RemoveHook() {
  void* aircraft = Sim1UserAircraft();
  if (!hookInstalled || !savedMethod || !aircraft) return;
  MethodEntry(aircraft) = (SimMethod)savedMethod;
  lastSeenMethod = (SimMethod)savedMethod;
  savedMethod = nullptr;
  hookInstalled = false;
}

// From the last registered watcher to the first, each once. A watcher may add watchers (they
// wait for the next notification) and remove any watcher while it is called.
void Notify(uint32_t code) {
  notifying = true;
  for (notifyNext = watchers.count; notifyNext > 0;) {
    const WatcherEntry watcher = Entries<WatcherEntry>(watchers)[--notifyNext];
    AddonDoor::Call(kRunAircraftWatcher, code, watcher.function, code, watcher.context);
  }
  notifying = false;
}

// The override at index, or the aircraft's own method below 0; 0 when there is none.
uint32_t CallLink(int32_t index, void* aircraft, double number) {
  if (index < 0) return savedMethod ? savedMethod(aircraft, number) : 0;
  if ((uint32_t)index >= overrides.count) return 0;
  const KlcxAddonCode<AircraftOverride> function =
      Entries<OverrideEntry>(overrides)[index].function;
  return AddonDoor::Call(kRunAircraftOverride, (uint32_t)index, function, aircraft, number);
}

}  // namespace

extern "C" int32_t __stdcall AircraftWatchAdd(AircraftWatcher watcher, KlcxWord context) {
  if (ArgumentMissing((const void*)watcher, "AircraftWatchAdd", "watcher") ||
      RefusedWhileStopping("AircraftWatchAdd")) {
    return KLCX_FAILED;
  }
  if (FindWatcher(watcher, context)) return KLCX_OK;
  auto* entry = (WatcherEntry*)ApiArrayAppend(&watchers);
  if (!entry) return KLCX_LIST_FULL;
  *entry = {watcher, context};
  StartTick();
  return KLCX_OK;
}

extern "C" int32_t __stdcall AircraftWatchRemove(AircraftWatcher watcher, KlcxWord context) {
  WatcherEntry* entry = FindWatcher(watcher, context);
  if (!entry) return KLCX_OK;
  if (notifying && (uint32_t)(entry - Entries<WatcherEntry>(watchers)) < notifyNext) --notifyNext;
  ApiArrayRemove(&watchers, entry);
  if (watchers.count == 0 && overrides.count == 0) StopTick();
  return KLCX_OK;
}

extern "C" int32_t __stdcall AircraftOverrideAdd(AircraftOverride override) {
  if (ArgumentMissing((const void*) override, "AircraftOverrideAdd", "override") ||
      RefusedWhileStopping("AircraftOverrideAdd")) {
    return KLCX_FAILED;
  }
  if (FindOverride(override)) return KLCX_OK;
  auto* entry = (OverrideEntry*)ApiArrayAppend(&overrides);
  if (!entry) return KLCX_LIST_FULL;
  entry->function = override;
  StartTick();
  InstallHook();
  return KLCX_OK;
}

extern "C" int32_t __stdcall AircraftOverrideRemove(AircraftOverride override) {
  OverrideEntry* entry = FindOverride(override);
  if (!entry) return KLCX_OK;
  ApiArrayRemove(&overrides, entry);
  if (overrides.count != 0) return KLCX_OK;
  if (watchers.count == 0) StopTick();
  RemoveHook();
  return KLCX_OK;
}

// An override may call the aircraft's method again: the inner chain starts afresh and the
// outer one goes on from where it was.
uint32_t __stdcall AircraftMethodHook(void* aircraft, double number) {
  hookRan = true;
  const int32_t outerIndex = chainIndex;
  ++chainDepth;
  const uint32_t result =
      overrides.count > 0 ? CallLink(chainIndex = (int32_t)overrides.count - 1, aircraft, number)
                          : CallLink(-1, aircraft, number);
  --chainDepth;
  chainIndex = outerIndex;
  return result;
}

extern "C" uint32_t __stdcall AircraftOverrideCallNext(void* aircraft, double number) {
  if (chainDepth == 0) return 0;
  --chainIndex;
  const uint32_t result = CallLink(chainIndex, aircraft, number);
  ++chainIndex;
  return result;
}

namespace {

void WatchTick(void* aircraft) {
  if (AircraftStatusRecord(aircraft)->ready != 0) {
    if (!aircraftReady) {
      aircraftReady = true;
      Notify(KLCX_AIRCRAFT_READY);
    }
  } else {
    aircraftReady = false;
  }

  char identity[kIdentityTextCapacity] = "";
  if (ReadIdentity(aircraft, identity) && ApiStrCompareNoCase(identity, identityText) != 0) {
    memcpy(identityText, identity, sizeof identityText);
    if (hookInstalled) {
      hookInstalled = false;
      InstallHook();
    }
    Notify(KLCX_AIRCRAFT_IDENTITY_CHANGED);
  }

  const SimMethod method = MethodEntry(aircraft);
  if (method != lastSeenMethod) {
    lastSeenMethod = method;
    if (hookInstalled) {
      // Another component put its own method into entry 0: if calling it no longer reaches
      // the hook, take it as the method to pass calls on to and hook in front of it.
      hookRan = false;
      ((AircraftMethodFn)method)(aircraft, 0.0);
      if (!hookRan) {
        hookInstalled = false;
        InstallHook();
      }
    }
    Notify(KLCX_AIRCRAFT_METHOD_CHANGED);
  }

  // Overrides added while there was no aircraft (modules start before the first flight):
  // the hook goes in once there is one, after this tick's reports.
  if (!hookInstalled && overrides.count > 0) InstallHook();
}

}  // namespace

// A tick that comes while a watcher of the outer tick is still being called (its frames go on
// inside a box it opened) is passed over: a watcher is not called again before it returns, and
// the watchers still due keep their place. The next tick reports what changed meanwhile.
void __stdcall AircraftWatchTick(uint32_t, uint32_t) {
  const RunningNow running(kRunFrameEvent, kFrameEventTick);
  void* aircraft = Sim1UserAircraft();
  if (!aircraft || tickRunning) return;
  tickRunning = true;
  WatchTick(aircraft);
  tickRunning = false;
}

void AircraftWatchShutdown() {
  ApiArrayClear(&watchers);
  ApiArrayClear(&overrides);
  StopTick();
  RemoveHook();
  ApiArrayRelease(&watchers);
  ApiArrayRelease(&overrides);
  // With the aircraft gone the hook went with its method table: nothing is left to restore.
  hookInstalled = hookRan = aircraftReady = false;
  savedMethod = nullptr;
  lastSeenMethod = nullptr;
  identityText[0] = '\0';
  chainIndex = 0;
  chainDepth = notifyNext = 0;
  tickRunning = notifying = false;
}

}  // namespace core
