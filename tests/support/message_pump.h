// Delivers every message waiting for this thread: posts to the test's windows and the core's.
#pragma once
#include <windows.h>

inline void Pump() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
}
