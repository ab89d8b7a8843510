// A module file's PE headers: every import name kept ends inside its buffer, and the count
// never passes the table.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "pe_facts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly size bytes, so that a read past the end is seen by the sanitizer.
  std::vector<uint8_t> bytes(data, data + size);
  core::PeFacts facts;
  if (!core::ReadPeFacts(bytes.data(), bytes.size(), facts)) return 0;
  if (facts.importCount > core::kPeMaxImports) abort();
  for (uint32_t i = 0; i < facts.importCount; ++i)
    if (!memchr(facts.imports[i], 0, core::kPeImportNameCapacity)) abort();
  return 0;
}
