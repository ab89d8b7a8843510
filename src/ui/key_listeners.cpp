#include "key_listeners.h"

#include <string.h>

#include <vector>

#include "addon_door.h"
#include "api_dll.h"
#include "service_checks.h"

namespace core {
namespace {

constexpr uint32_t kListenerGrowth = 4;
// Listeners a key's snapshot holds on the stack; only a longer list costs an allocation.
constexpr uint32_t kSnapshotCapacity = 64;

// The lists hold the listeners as add-on code: only the door calls them.
using Listener = KlcxAddonCode<KeyListener>;
static_assert(sizeof(Listener) == sizeof(KeyListener), "a listener is one address");
HostArray downListeners = MakeHostArray(kListenerGrowth, sizeof(Listener));
HostArray upListeners = MakeHostArray(kListenerGrowth, sizeof(Listener));

HostArray& ListOf(KeyDirection direction) {
  return direction == KeyDirection::kDown ? downListeners : upListeners;
}

Listener* Find(HostArray& list, Listener listener) {
  return (Listener*)ApiArrayFind(&list, 0, &listener, sizeof listener, 0);
}

}  // namespace

extern "C" uint32_t __stdcall AddKeyListeners(KeyListener down, KeyListener up) {
  if (RefusedWhileStopping("AddKeyListeners")) return 0;
  if (down) {
    if (Find(downListeners, down)) return 1;
    auto* slot = (Listener*)ApiArrayAppend(&downListeners);
    if (!slot) return 0;
    *slot = down;
  }
  if (up) {
    if (Find(upListeners, up)) return 1;
    auto* slot = (Listener*)ApiArrayAppend(&upListeners);
    if (!slot) return 0;
    *slot = up;
  }
  return 1;
}

extern "C" uint32_t __stdcall RemoveKeyListeners(KeyListener down, KeyListener up) {
  if (down) {
    Listener* registered = Find(downListeners, down);
    if (!registered) return 1;
    ApiArrayRemove(&downListeners, registered);
  }
  if (up) {
    if (Listener* registered = Find(upListeners, up)) ApiArrayRemove(&upListeners, registered);
  }
  return 1;
}

bool DispatchKey(KeyDirection direction, uint32_t virtualKey, uint32_t modifiers) {
  HostArray& list = ListOf(direction);
  // The listeners as they were when the key arrived: listeners may change the list. The copy
  // lives on the stack, so a key costs no allocation unless the list is unusually long.
  Listener due[kSnapshotCapacity];
  const uint32_t total = list.count;
  const Listener* source = (const Listener*)list.elements;
  std::vector<Listener> rest;  // only for lists beyond the stack copy
  if (total > kSnapshotCapacity) rest.assign(source + kSnapshotCapacity, source + total);
  const uint32_t first = total < kSnapshotCapacity ? total : kSnapshotCapacity;
  if (first) memcpy((void*)due, source, first * sizeof(Listener));
  for (uint32_t i = 0; i < total; ++i) {
    const Listener listener = i < first ? due[i] : rest[i - first];
    if (!Find(list, listener)) continue;  // removed meanwhile
    if (AddonDoor::Call(kRunKeyListener, virtualKey, listener, virtualKey, modifiers) == 0)
      return false;
  }
  return true;
}

bool HasKeyUpListeners() { return upListeners.count > 0; }

void ReleaseKeyListeners() {
  for (HostArray* list : {&downListeners, &upListeners}) {
    ApiArrayClear(list);
    ApiArrayRelease(list);
  }
}

}  // namespace core
