/*
 * Draws registered scenery objects that are near the viewpoint, on each frame. ObjectRegister adds
 * an object and turns its two program offsets into addresses once; the first registration also
 * hooks three frame events. ObjectRemove and ObjectShow only set status bits on the entry. On each
 * frame, SceneryViewEvent records the viewpoint and the draw context. SceneryFirstPassEvent then
 * draws each visible object's first program and purges the entries marked for removal, and
 * ScenerySecondPassEvent draws the second programs when a second pass runs. When the purge empties
 * the registry, the frame callbacks are dropped until the next registration.
 */
#include "scenery_objects.h"

#include <windows.h>

#include <string.h>

#include "addr32.h"
#include "api_dll.h"
#include "g3d_dll.h"
#include "mul_div.h"
#include "sim_state.h"
#include "util_dll.h"
#include "service_checks.h"

namespace core {
namespace {

constexpr uint32_t kRegistryGrowth = 5;
// A hidden or removing entry is skipped by both passes; a removing one is taken out of the
// registry at the end of the next first pass.
constexpr uint32_t kStatusHidden = 1u << 0;
constexpr uint32_t kStatusRemoving = 1u << 1;
// Words of a SceneryObject's position that the range test compares.
constexpr uint32_t kLatitudeHighWord = 1;   // of position
constexpr uint32_t kLongitudeHighWord = 3;  // of position
constexpr int kScaleShift = 16;
constexpr int kScaleDivisor = 65536;

struct ObjectEntry {
  SceneryObject* object;
  uint32_t status;
};

HostArray registry = MakeHostArray(kRegistryGrowth, sizeof(ObjectEntry));
bool callbacksRegistered = false;
bool removalPending = false;
// SceneryViewEvent fills these on each frame for ObjectInRange and Draw; a drawContext of 0 stops
// both passes from drawing.
int32_t viewLatitudeHigh = 0;
int32_t viewLongitudeHigh = 0;
int32_t longitudeScale = 0;
uintptr_t drawContext = 0;

struct EventCallback {
  uint32_t event;
  FrameCallback callback;
};
constexpr EventCallback kRegisterOrder[] = {{kFrameEventDrawFirst, SceneryViewEvent},
                                            {kFrameEventDrawSecond, SceneryFirstPassEvent},
                                            {kFrameEventDrawLast, ScenerySecondPassEvent}};
constexpr EventCallback kUnregisterOrder[] = {{kFrameEventDrawSecond, SceneryFirstPassEvent},
                                              {kFrameEventDrawLast, ScenerySecondPassEvent},
                                              {kFrameEventDrawFirst, SceneryViewEvent}};

// Entries are read by index and afresh: a draw call may register objects and so move the
// registry's storage.
ObjectEntry* EntryAt(uint32_t index) { return (ObjectEntry*)registry.elements + index; }

ObjectEntry* FirstEntryOf(const SceneryObject* object) {
  return (ObjectEntry*)ApiArrayFind(&registry, 0, &object, sizeof object, 0);
}

void UnregisterCallbacks() {
  if (!callbacksRegistered) return;
  for (const EventCallback& e : kUnregisterOrder) ApiRemoveFrameCallback(e.event, e.callback);
  callbacksRegistered = false;
}

// Turns a program offset, counted from the object, into the program's address.
void Relocate(SceneryObject& object, uint32_t& program) {
  // A program of 0 means none and stays 0; the kObjectRelocated flag keeps a later registration
  // from adding the address a second time.
  if (program == 0) return;
  program = (uint32_t)(program + (uint32_t)(uintptr_t)&object);
}

uintptr_t DrawContextFrom(uint32_t viewRecordAddress) {
  void** viewRecord = addr32::Load<void*>(viewRecordAddress);
  // Any null along the chain from the view record to the view's operation gives 0, and the frame
  // is then left undrawn.
  if (!viewRecord) return 0;
  void** view = (void**)viewRecord[kFrameViewObjectWord];
  if (!view) return 0;
  void** operations = (void**)view[0];
  const auto drawContextOf = (ViewDrawContextFn)operations[kViewDrawContextOperation];
  return drawContextOf ? drawContextOf(view) : 0;
}

bool Drawable(const ObjectEntry& entry) {
  return (entry.status & (kStatusHidden | kStatusRemoving)) == 0;
}

void Draw(uint32_t program, SceneryObject& object) {
  G3dDraw(addr32::Load<const void>(program), object.position, drawContext);
}

}  // namespace

bool ObjectInRange(const SceneryObject& object) {
  const int32_t r = object.range;
  const int32_t longitudeDifference =
      (int32_t)((uint32_t)viewLongitudeHigh - object.position[kLongitudeHighWord]);
  const int32_t d = longitudeDifference < 0 ? (int32_t)(0u - (uint32_t)longitudeDifference)
                                            : longitudeDifference;
  // The longitude difference is weighted by longitudeScale / 65536 and rounded: with a scale of
  // 16384, a difference of 100 counts as 25. Both differences must be strictly below the range.
  if (MulDivRounded(d, longitudeScale, kScaleDivisor) >= r) return false;
  const int32_t latitudeDifference =
      (int32_t)((uint32_t)viewLatitudeHigh - object.position[kLatitudeHighWord]);
  const int32_t n = latitudeDifference < 0 ? (int32_t)(0u - (uint32_t)latitudeDifference)
                                           : latitudeDifference;
  return n < r;
}

extern "C" uint32_t __stdcall ObjectRegister(SceneryObject* object, KlcxWord) {
  if (ArgumentMissing(object, "ObjectRegister", "object") || RefusedWhileStopping("ObjectRegister"))
    return 0;
  // An entry that is only marked for removal does not count: a fresh entry is appended, and the
  // marked one is purged at the next first pass.
  const ObjectEntry* existing = FirstEntryOf(object);
  if (existing && !(existing->status & kStatusRemoving)) return 1;
  if (!addr32::Fits(object)) return 0;  // its programs' addresses must fit its words
  auto* entry = (ObjectEntry*)ApiArrayAppend(&registry);
  if (!entry) return 0;
  entry->object = object;
  if (!(object->objectFlags & kObjectRelocated)) {
    Relocate(*object, object->firstProgram);
    Relocate(*object, object->secondProgram);
    object->objectFlags |= kObjectRelocated;
  }
  // These are registered once for all objects; the first pass unregisters them when it purges the
  // last entry.
  if (!callbacksRegistered) {
    for (const EventCallback& e : kRegisterOrder) ApiAddFrameCallback(e.event, e.callback);
    callbacksRegistered = true;
  }
  return 1;
}

extern "C" uint32_t __stdcall ObjectRemove(SceneryObject* object) {
  ObjectEntry* entry = FirstEntryOf(object);
  if (!entry) return 0;
  entry->status |= kStatusRemoving;
  removalPending = true;
  return 1;
}

extern "C" void __stdcall ObjectShow(SceneryObject* object, uint8_t visible) {
  ObjectEntry* entry = FirstEntryOf(object);
  if (!entry) return;
  if (visible == 0) {
    entry->status |= kStatusHidden;
  } else {
    entry->status &= ~kStatusHidden;
  }
}

void __stdcall SceneryViewEvent(uint32_t, uint32_t viewRecord) {
  const WorldPosition viewpoint = StateViewpointPosition();
  viewLatitudeHigh = HighHalf(viewpoint.lat);
  viewLongitudeHigh = HighHalf(viewpoint.lon);
  const int64_t oneHighUnit = (int64_t)1 << 32;
  int64_t east = 0;
  UtilEastForLongitude(&oneHighUnit, &viewpoint, &east);
  // UtilEastForLongitude gives east for one high-word unit of longitude at the viewpoint; its low
  // word, shifted down 16 bits, becomes the scale.
  longitudeScale = (int32_t)(uint32_t)east >> kScaleShift;
  drawContext = DrawContextFrom(viewRecord);
}

void __stdcall SceneryFirstPassEvent(uint32_t, uint32_t) {
  if (drawContext != 0) {
    // The count is read again on each turn, so objects registered by a draw call are drawn in the
    // same pass.
    for (uint32_t i = 0; i < registry.count; ++i) {
      const ObjectEntry entry = *EntryAt(i);
      if (!Drawable(entry) || entry.object->firstProgram == 0) continue;
      SceneryObject& object = *entry.object;
      // kObjectDrawn is set again only when the object is in range and drawn; hidden, removing or
      // program-less objects keep the flag as it was.
      object.objectFlags &= ~kObjectDrawn;
      if (!ObjectInRange(object)) continue;
      object.objectFlags |= kObjectDrawn;
      Draw(object.firstProgram, object);
    }
  }
  // The purge runs even when drawContext is 0, so removals do not wait for a frame that can be
  // drawn.
  if (!removalPending) return;
  for (uint32_t i = 0; i < registry.count;) {
    ObjectEntry* entry = EntryAt(i);
    if (entry->status & kStatusRemoving) {
      ApiArrayRemove(&registry, entry);  // the next entry moves into this place
    } else {
      ++i;
    }
  }
  if (registry.count == 0) UnregisterCallbacks();
  removalPending = false;
}

void __stdcall ScenerySecondPassEvent(uint32_t, uint32_t) {
  // Second programs are drawn only on frames that have a second pass, and kObjectDrawn is left
  // untouched.
  if (!StateSecondDrawPass() || drawContext == 0) return;
  for (uint32_t i = 0; i < registry.count; ++i) {
    const ObjectEntry entry = *EntryAt(i);
    if (!Drawable(entry) || entry.object->secondProgram == 0) continue;
    if (ObjectInRange(*entry.object)) Draw(entry.object->secondProgram, *entry.object);
  }
}

// The view values are reset along with the registry, so a later registration has no draw context
// until the next view event.
void SceneryObjectsShutdown() {
  UnregisterCallbacks();
  ApiArrayClear(&registry);
  ApiArrayRelease(&registry);
  removalPending = false;
  viewLatitudeHigh = viewLongitudeHigh = longitudeScale = 0;
  drawContext = 0;
}

}  // namespace core
