// What the core wrote into each interface window, kept for programs that show the window
// elsewhere: the simulator's text windows cannot be read back.
#pragma once
#include <stdint.h>

namespace core {

// Starts and ends the copy of a window's texts; a window without a copy reads as empty.
void WindowTextAdd(const void* window);
void WindowTextRemove(const void* window);
// Parts 1 to 7 (4 title, 7 heading); other parts are ignored. Longer texts are cut.
void WindowTextSetPart(const void* window, uint32_t part, const char* text);
// Item index 0 to 9, as the module wrote it (an indented line keeps its mark).
void WindowTextSetItem(const void* window, uint32_t index, const char* text);
// Part 8 clears every item.
void WindowTextClearPart(const void* window, uint32_t part);
// Writes the content record (sdk/klcx_network.h) of window, or of none when window is null,
// into out; its size, 0 when capacity is too small.
uint32_t WindowTextRecord(const void* window, int32_t status, uint32_t itemLines, uint8_t* out,
                          uint32_t capacity);
void WindowTextShutdown();

}  // namespace core
