// Counts the C++ allocations of the test program (operator new, replaced in
// allocation_counter.cpp), so a test can check that a path allocates nothing.
#pragma once
#include <stdint.h>

// Allocations since the last call.
uint32_t TakeAllocationCount();
