#include "key_listeners.h"

#include <string.h>

#include <vector>

#include "api_dll.h"
#include "service_checks.h"
#include "module_loader.h"
#include "running_now.h"

namespace core {
namespace {

constexpr uint32_t kListenerGrowth = 4;
// Listeners a key's snapshot holds on the stack; only a longer list costs an allocation.
constexpr uint32_t kSnapshotCapacity = 64;

HostArray downListeners = MakeHostArray(kListenerGrowth, sizeof(KeyListener));
HostArray upListeners = MakeHostArray(kListenerGrowth, sizeof(KeyListener));

HostArray& ListOf(KeyDirection direction) {
  return direction == KeyDirection::kDown ? downListeners : upListeners;
}

KeyListener* Find(HostArray& list, KeyListener listener) {
  return (KeyListener*)ApiArrayFind(&list, 0, &listener, sizeof listener, 0);
}

}  // namespace

extern "C" uint32_t __stdcall AddKeyListeners(KeyListener down, KeyListener up) {
  if (RefusedWhileStopping("AddKeyListeners")) return 0;
  if (down) {
    if (Find(downListeners, down)) return 1;
    auto* slot = (KeyListener*)ApiArrayAppend(&downListeners);
    if (!slot) return 0;
    *slot = down;
  }
  if (up) {
    if (Find(upListeners, up)) return 1;
    auto* slot = (KeyListener*)ApiArrayAppend(&upListeners);
    if (!slot) return 0;
    *slot = up;
  }
  return 1;
}

extern "C" uint32_t __stdcall RemoveKeyListeners(KeyListener down, KeyListener up) {
  if (down) {
    KeyListener* registered = Find(downListeners, down);
    if (!registered) return 1;
    ApiArrayRemove(&downListeners, registered);
  }
  if (up) {
    if (KeyListener* registered = Find(upListeners, up)) ApiArrayRemove(&upListeners, registered);
  }
  return 1;
}

bool DispatchKey(KeyDirection direction, uint32_t virtualKey, uint32_t modifiers) {
  HostArray& list = ListOf(direction);
  // The listeners as they were when the key arrived: listeners may change the list. The copy
  // lives on the stack, so a key costs no allocation unless the list is unusually long.
  KeyListener due[kSnapshotCapacity];
  const uint32_t total = list.count;
  const KeyListener* source = (const KeyListener*)list.elements;
  std::vector<KeyListener> rest;  // only for lists beyond the stack copy
  if (total > kSnapshotCapacity) rest.assign(source + kSnapshotCapacity, source + total);
  const uint32_t first = total < kSnapshotCapacity ? total : kSnapshotCapacity;
  if (first) memcpy(due, source, first * sizeof(KeyListener));
  for (uint32_t i = 0; i < total; ++i) {
    const KeyListener listener = i < first ? due[i] : rest[i - first];
    if (!Find(list, listener)) continue;  // removed meanwhile
    ModuleCallScope call;
    const RunningNow running(kRunKeyListener, virtualKey, (const void*)listener);
    if (listener(virtualKey, modifiers) == 0) return false;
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
