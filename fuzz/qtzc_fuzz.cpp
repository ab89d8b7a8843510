// qtzc's source text: any bytes compile or are refused with a message at a line, within
// bounds; what compiles passes the checker without an error and carries a readable line map.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "qts_compiler.h"
#include "qts_line_map.h"
#include "qtz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string source((const char*)data, size);
  const qts::CompileResult result = qts::Compile("fuzz.qts", source);
  if (!result.ok) {
    if (result.messages.empty() || result.messages.back().find(": error: ") == std::string::npos)
      abort();  // every refusal says why, and where
    return 0;
  }
  const uint8_t* image = (const uint8_t*)result.image.data();
  for (const qtzcheck::Finding& finding : qtzcheck::CheckImage(image, result.image.size()))
    if (finding.severity == qtzcheck::Severity::kError) abort();
  qts::LineMap map;
  if (!qts::ReadLineMap(image, result.image.size(), map)) abort();
  qts::Listing(source, result);
  return 0;
}
