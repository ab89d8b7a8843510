// Key listeners of add-on modules: called in registration order with every key the core does
// not use itself; a listener that returns 0 consumes the key.
#pragma once
#include <stdint.h>

#include "klcx_module.h"

namespace core {

// 1, or 0 when a list cannot grow (what was added before stays).
extern "C" uint32_t __stdcall AddKeyListeners(KeyListener down, KeyListener up);
// Always 1.
extern "C" uint32_t __stdcall RemoveKeyListeners(KeyListener down, KeyListener up);

enum class KeyDirection { kDown, kUp };
// Offers a key to the listeners of that direction; false when one consumed it. A listener
// removed during the dispatch is not called afterwards; one added is not called for this key.
bool DispatchKey(KeyDirection direction, uint32_t virtualKey, uint32_t modifiers);
bool HasKeyUpListeners();

// Empties and releases both lists, the down list first.
void ReleaseKeyListeners();

}  // namespace core
