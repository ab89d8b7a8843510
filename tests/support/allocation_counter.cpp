#include "allocation_counter.h"

#include <stdlib.h>

#include <cstddef>

namespace {

uint32_t allocations = 0;

}  // namespace

uint32_t TakeAllocationCount() {
  const uint32_t count = allocations;
  allocations = 0;
  return count;
}

// The other forms of new (arrays, nothrow) come here through the library's own definitions;
// the library's delete frees what malloc gave. The project builds without exceptions: a test
// out of memory ends.
void* operator new(size_t size) {
  ++allocations;
  void* block = malloc(size ? size : 1);
  if (!block) abort();
  return block;
}
