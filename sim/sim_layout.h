// Layout checks of the simulator's records: they hold for the 32-bit simulator; a 64-bit
// build of the stand-in widens the words that hold addresses.
#pragma once
#include <stddef.h>

#define SIM_ASSERT_LAYOUT_I686(expr) static_assert(sizeof(void*) != 4 || (expr), #expr)

// Virtual operations of the simulator's objects take the object in a register on x86.
#if defined(__i386__)
#define SIM_THISCALL __thiscall
#else
#define SIM_THISCALL
#endif
