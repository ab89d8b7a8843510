// qtzasm's source text: any bytes assemble or are refused with a message, within bounds.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <sstream>
#include <string>

#include "qtz_assembler.h"
#include "script_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream source(std::string((const char*)data, size));
  std::string image;
  std::string error;
  if (AssembleQtz("fuzz.qtz", source, image, error)) {
    if (image.size() < qtz::kHeaderSize) abort();
  } else if (error.empty()) {
    abort();  // every refusal says why
  }
  return 0;
}
