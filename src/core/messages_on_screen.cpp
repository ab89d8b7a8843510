#include "messages_on_screen.h"

#include <string.h>

namespace core {
namespace {

// The texts of the open boxes, innermost last; each lives in the frame of its ShowMessage.
const char* onScreen[kMaxMessagesOnScreen];
size_t open = 0;

}  // namespace

bool MessageOpening(const char* text) {
  if (open == kMaxMessagesOnScreen) return false;
  for (size_t i = 0; i < open; ++i)
    if (strcmp(onScreen[i], text) == 0) return false;
  onScreen[open++] = text;
  return true;
}

void MessageClosed() {
  if (open > 0) --open;
}

}  // namespace core
