// Titled, formatted messages to the user.
#pragma once
#include <windows.h>

#include <stdint.h>

#include "klcx_module.h"

namespace core {

// The dialog support's message display; null while it is not available.
typedef int32_t(__stdcall* MessageDisplayFn)(const char* text, uint32_t style, uint32_t severity);
extern MessageDisplayFn messageDisplay;

constexpr size_t kMessageBufferSize = 512;
// The style and severities of the core's own messages: the sdk's KLCX_MESSAGE_STYLE and
// KLCX_SEVERITY_*.
// Result of ShowMessage when formatting fails.
constexpr int32_t kShowMessageFormatFailed = 2;

// Title and text are string ids of instance (below 0x10000) or string addresses; inserts
// follow as one word each. Returns the display's result, 2 when formatting fails, 0 when no
// display is available.
extern "C" int32_t __cdecl ShowMessage(HINSTANCE instance, const char* title, const char* text,
                                       uint32_t style, uint32_t severity, ...);

}  // namespace core
