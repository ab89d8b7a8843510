/*
 * Keeps a copy of every text the core wrote into each registered window, and turns a window's copy
 * into the content record. WindowTextAdd starts a zeroed copy keyed by the window pointer, the set
 * and clear calls write into its slots, and WindowTextRecord lays out a header of three words
 * followed by every slot as a terminated string. Calls for a window that has no copy change
 * nothing, and its record reads as empty.
 */
#include "window_text.h"

#include <string.h>

#include "api_dll.h"
#include "klcx_network.h"
#include "window_dll.h"

namespace core {
namespace {

// Title and heading, the items, then parts 1, 2, 3, 5 and 6: the order of the record.
constexpr uint32_t kTitleSlot = 0;
constexpr uint32_t kHeadingSlot = 1;
constexpr uint32_t kFirstItemSlot = 2;
constexpr uint32_t kFirstOtherSlot = kFirstItemSlot + KLCX_CONTENT_ITEMS;
constexpr uint32_t kTextCapacity = KLCX_CONTENT_TEXT_CAPACITY;
constexpr uint32_t kListGrowth = 1;

// The window pointer must stay the first member, because Find matches its bytes at offset 0.
struct WindowText {
  const void* window;
  char texts[KLCX_CONTENT_TEXTS][kTextCapacity];
};

HostArray copies = MakeHostArray(kListGrowth, sizeof(WindowText));

WindowText* Find(const void* window) {
  if (!window) return nullptr;
  return (WindowText*)ApiArrayFind(&copies, 0, &window, sizeof window, 0);
}

// The record slot of a part, or -1 for parts the copy does not keep.
int32_t SlotOf(uint32_t part) {
  // Parts 1 to 3 take the first three slots after the items, and parts 5 and 6 take the next two,
  // so part 5 lands at kFirstOtherSlot + 3, right after part 3.
  switch (part) {
    case 1:
    case 2:
    case 3:
      return (int32_t)(kFirstOtherSlot + part - 1);
    case 5:
    case 6:
      return (int32_t)(kFirstOtherSlot + part - 2);
    case kTextWindowTitlePart:
      return kTitleSlot;
    case kTextWindowHeadingPart:
      return kHeadingSlot;
    default:
      return -1;
  }
}

void CopyText(char (&slot)[kTextCapacity], const char* text) {
  // At most kTextCapacity - 1 bytes are taken, so the terminator always fits and a longer text is
  // cut.
  const size_t length = strnlen(text, kTextCapacity - 1);
  memcpy(slot, text, length);
  slot[length] = '\0';
}

void PutWord(uint8_t* at, uint32_t value) { memcpy(at, &value, sizeof value); }

}  // namespace

void WindowTextAdd(const void* window) {
  if (!window || Find(window)) return;
  auto* copy = (WindowText*)ApiArrayAppend(&copies);
  if (!copy) return;
  memset(copy, 0, sizeof *copy);
  copy->window = window;
}

void WindowTextRemove(const void* window) {
  if (WindowText* copy = Find(window)) ApiArrayRemove(&copies, copy);
}

void WindowTextSetPart(const void* window, uint32_t part, const char* text) {
  WindowText* copy = Find(window);
  const int32_t slot = SlotOf(part);
  if (copy && slot >= 0 && text) CopyText(copy->texts[slot], text);
}

void WindowTextSetItem(const void* window, uint32_t index, const char* text) {
  WindowText* copy = Find(window);
  if (copy && index < KLCX_CONTENT_ITEMS && text)
    CopyText(copy->texts[kFirstItemSlot + index], text);
}

void WindowTextClearPart(const void* window, uint32_t part) {
  WindowText* copy = Find(window);
  if (!copy) return;
  if (part == kTextWindowItemPart) {
    for (uint32_t i = 0; i < KLCX_CONTENT_ITEMS; ++i) copy->texts[kFirstItemSlot + i][0] = '\0';
  } else if (const int32_t slot = SlotOf(part); slot >= 0) {
    copy->texts[slot][0] = '\0';
  }
}

uint32_t WindowTextRecord(const void* window, int32_t status, uint32_t itemLines, uint8_t* out,
                          uint32_t capacity) {
  // The check comes before any write, so out is never touched when the call returns 0.
  if (capacity < KLCX_CONTENT_MAX_SIZE) return 0;
  const WindowText* copy = Find(window);
  PutWord(out, KLCX_CONTENT_FORMAT);
  PutWord(out + 4, (uint32_t)status);
  // Without a copy, the item line count is written as 0 and each slot as a lone terminator.
  PutWord(out + 8, copy ? itemLines : 0);
  uint32_t size = KLCX_CONTENT_HEADER_SIZE;
  for (uint32_t slot = 0; slot < KLCX_CONTENT_TEXTS; ++slot) {
    const char* text = copy ? copy->texts[slot] : "";
    const size_t length = strlen(text) + 1;  // each copy is terminated within its slot
    memcpy(out + size, text, length);
    size += (uint32_t)length;
  }
  return size;
}

void WindowTextShutdown() {
  ApiArrayClear(&copies);
  ApiArrayRelease(&copies);
}

}  // namespace core
