#include "script_list.h"

#include <string.h>

#include "api_dll.h"

namespace core {
namespace {

constexpr uint32_t kListGrowth = 4;
// The placed entries come first, in address order; reserved ones follow until they are placed.
HostArray entryList = MakeHostArray(kListGrowth, sizeof(LoadedImage*));
uint32_t placedCount = 0;
uint32_t nextLoadOrder = 0;

LoadedImage** Entries() { return (LoadedImage**)entryList.elements; }

// The index of the first placed entry whose block begins above address.
uint32_t UpperBound(const uint8_t* address) {
  uint32_t low = 0, high = placedCount;
  while (low < high) {
    const uint32_t middle = low + (high - low) / 2;
    if (Entries()[middle]->block.begin <= address) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

// The entry's index in the list; the list's count when it is not listed.
uint32_t IndexOf(const LoadedImage& entry) {
  uint32_t at = 0;
  while (at < entryList.count && Entries()[at] != &entry) ++at;
  return at;
}

void FreeEntry(LoadedImage* entry) {
  if (entry->record.status & kScriptBlockHeld) {
    void* body = entry->record.body;
    ApiMemFree(&body);
  }
  void* block = entry;
  ApiMemFree(&block);
}

}  // namespace

LoadedImage* ScriptListReserve() {
  auto** slot = (LoadedImage**)ApiArrayAppend(&entryList);
  if (!slot) return nullptr;
  void* block = nullptr;
  if (ApiMemAlloc(0, sizeof(LoadedImage), &block, 0) != 0 || !block) {
    ApiArrayRemove(&entryList, slot);
    return nullptr;
  }
  auto* entry = (LoadedImage*)block;
  *entry = {};
  entry->loadOrder = nextLoadOrder++;
  *slot = entry;
  return entry;
}

void ScriptListPlace(LoadedImage& entry) {
  const uint32_t at = IndexOf(entry);
  if (at == entryList.count || at < placedCount) return;  // not reserved
  const LoadedScript& record = entry.record;
  entry.block = {record.body, record.blockSize, qtz::ImageFolder(record),
                 qtz::ImageFileName(record)};
  // Moves the entry from among the reserved ones to its place in address order.
  const uint32_t place = UpperBound(record.body);
  memmove(&Entries()[place + 1], &Entries()[place], (at - place) * sizeof(LoadedImage*));
  Entries()[place] = &entry;
  ++placedCount;
}

void ScriptImageRelease(LoadedImage& entry) {
  const uint32_t at = IndexOf(entry);
  if (at == entryList.count) return;
  if (at < placedCount) --placedCount;
  ApiArrayRemove(&entryList, &Entries()[at]);  // later entries move down, still in order
  FreeEntry(&entry);
}

LoadedImage* ScriptListFirstLoaded() {
  LoadedImage* first = nullptr;
  for (uint32_t i = 0; i < placedCount; ++i) {
    if (!first || Entries()[i]->loadOrder < first->loadOrder) first = Entries()[i];
  }
  return first;
}

const ScriptBlock* FindScriptBlock(const void* address) {
  const uint8_t* at = (const uint8_t*)address;
  const uint32_t above = UpperBound(at);
  if (above == 0) return nullptr;
  const ScriptBlock& block = Entries()[above - 1]->block;
  return at < block.begin + block.size ? &block : nullptr;
}

// The simulator's arrays are emptied before their storage goes.
void ScriptListRelease() {
  for (uint32_t i = 0; i < entryList.count; ++i) FreeEntry(Entries()[i]);
  ApiArrayClear(&entryList);
  ApiArrayRelease(&entryList);
  placedCount = 0;
  nextLoadOrder = 0;
}

}  // namespace core
