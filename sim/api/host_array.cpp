// The simulator's growable array (ordinals 165-171). Word 1 holds the capacity.
#include <stdlib.h>
#include <string.h>

#include "api_dll.h"
#include "sim_probe.h"

namespace {

// Goes up when Append first allocates an array's storage and down when Release frees non-null
// storage.
uint32_t liveArrays = 0;  // arrays whose storage is allocated
bool failAppends = false;

// The multiply is done in size_t so index * elementSize does not wrap at 32 bits.
uint8_t* Element(const HostArray* array, uint32_t index) {
  return (uint8_t*)array->elements + (size_t)index * array->elementSize;
}

}  // namespace

// Grows when count reaches the capacity in word 1, by growthStep elements, or 1 when that is 0.
// With step 4, size 8 and a full capacity of 4, the storage is reallocated to 8 elements (64
// bytes). Totals over 0x7FFFFFFF bytes are refused. On any failure the array is left unchanged.
extern "C" void* __stdcall ApiArrayAppend(HostArray* array) {
  if (array->elementSize == 0 || failAppends) return nullptr;
  if (array->count == array->hostWord1) {
    const uint32_t step = array->growthStep ? array->growthStep : 1;
    const uint64_t capacity = (uint64_t)array->hostWord1 + step;
    if (capacity * array->elementSize > 0x7FFFFFFF) return nullptr;
    void* grown = realloc(array->elements, (size_t)capacity * array->elementSize);
    if (!grown) return nullptr;
    if (!array->elements) ++liveArrays;
    array->elements = grown;
    array->hostWord1 = (uint32_t)capacity;
  }
  uint8_t* element = Element(array, array->count++);
  // The new slot is zeroed, so reused or grown storage never shows old bytes.
  memset(element, 0, array->elementSize);
  return element;
}

extern "C" void __stdcall ApiArrayRemove(HostArray* array, void* element) {
  const uint8_t* first = Element(array, 0);
  const uint8_t* end = Element(array, array->count);
  const uint8_t* at = (const uint8_t*)element;
  // Pointers outside the used elements, or not on an element boundary, are ignored. Later elements
  // shift down one slot.
  if (at < first || at >= end || (size_t)(at - first) % array->elementSize != 0) return;
  memmove((void*)at, at + array->elementSize, (size_t)(end - at) - array->elementSize);
  --array->count;
}

// Keeps the storage and capacity, so the next appends reuse it.
extern "C" void __stdcall ApiArrayClear(HostArray* array) { array->count = 0; }

namespace {
// Storage released while elements remain: the simulator expects arrays emptied (168) first.
uint32_t unemptiedReleases = 0;
}  // namespace

// growthStep and elementSize stay as they are, so the array can be appended to again after
// release.
extern "C" void __stdcall ApiArrayRelease(HostArray* array) {
  SimTrace("array %u", array->elementSize);
  if (array->elements) --liveArrays;
  if (array->count != 0) ++unemptiedReleases;
  free(array->elements);
  array->elements = nullptr;
  array->count = 0;
  array->hostWord1 = 0;
}

extern "C" void* __stdcall ApiArrayFind(HostArray* array, uint32_t offset, const void* key,
                                        uint32_t keySize, uint32_t) {
  // The key range must fit in an element: offset 4 with keySize 4 needs elementSize of at least 8.
  // The first match in index order is returned.
  if ((uint64_t)offset + keySize > array->elementSize) return nullptr;
  for (uint32_t i = 0; i < array->count; ++i) {
    uint8_t* element = Element(array, i);
    if (memcmp(element + offset, key, keySize) == 0) return element;
  }
  return nullptr;
}

SIM_CONTROL_API uint32_t SimCtl_LiveArrays() { return liveArrays; }

SIM_CONTROL_API void SimCtl_FailArrayAppends(int fail) { failAppends = fail != 0; }
SIM_CONTROL_API uint32_t SimCtl_UnemptiedReleases() { return unemptiedReleases; }
