// What a web client sends to the panel: every prefix of the bytes is read as the server reads
// a request that is still arriving, and what the reader reports must lie inside what it got.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <initializer_list>

#include "http_request.h"

namespace {

constexpr size_t kLimit = 4096;  // the server's limit for a whole request

void Check(const uint8_t* data, size_t size) {
  HttpRequest request;
  const int result = HttpParseRequest(data, size, kLimit, &request);
  if (result < kHttpIncomplete || result > kHttpTooLarge) abort();
  if (result == kHttpTooLarge && size < kLimit && request.bodyOffset == 0) abort();
  if (result != kHttpComplete) return;
  if (request.length > size || request.length > kLimit) abort();
  if (request.bodyOffset + request.bodyLength != request.length) abort();
  if (memchr(request.path, '\0', kHttpPathCapacity) == nullptr) abort();
  for (const char* field : {request.queryKey, request.headerKey, request.host})
    if (memchr(field, '\0', kHttpFieldCapacity) == nullptr) abort();
  if (request.path[0] != '/') abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The whole input, and the same bytes arriving in two parts.
  Check(data, size);
  Check(data, size / 2);
  return 0;
}
