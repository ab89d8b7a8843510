// The messages ShowMessage has on screen: a box's loop keeps frames running, so a failing
// scheduled program could otherwise open the same message once a frame, one box over another.
#pragma once
#include <stddef.h>

namespace core {

// How many boxes may be open one over another.
constexpr size_t kMaxMessagesOnScreen = 4;

// Takes text (which must stay valid until MessageClosed) as shown; false when the same text
// is on screen already or no more boxes may open.
bool MessageOpening(const char* text);
// The text given to the matching MessageOpening is no longer on screen.
void MessageClosed();

}  // namespace core
