// The line map in an image's gap, as qtzdump, qtzcheck, qtzline and simhost's trace read it
// from any .QTZ file: any bytes are read within bounds or refused, and the lookups answer.
#include <stddef.h>
#include <stdint.h>

#include "qts_line_map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qts::LineMap map;
  if (!qts::ReadLineMap(data, size, map)) return 0;
  for (const auto& line : map.lines) map.LineAt(line.first);
  for (const qts::MapName& name : map.names) map.NameAt(name.offset);
  map.LineAt(0xFFFFFFFFu);
  return 0;
}
