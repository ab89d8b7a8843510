// A content record as any process could send it to the network module's window: read with its
// size (as a whole, and for the bytes a pick depends on), then written as WINDOW lines and as
// JSON, which must stay inside their buffers.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "panel_content.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static PanelContent content;
  static char lines[kWindowLinesCapacity];
  static char json[kContentJsonCapacity];
  // A copy of exactly size bytes: reading past it is a sanitizer report.
  uint8_t* record = (uint8_t*)malloc(size ? size : 1);
  memcpy(record, data, size);
  const int parsed = PanelContentParse(record, size, &content);
  const size_t pickBytes = PanelContentPickBytes(record, size);
  free(record);
  if (pickBytes > size || (parsed && pickBytes == 0)) abort();  // a whole record has them all
  if (!parsed) return 0;
  content.sequence = (uint32_t)size;  // any number is written
  for (const char* text : content.texts)
    if (strlen(text) >= kContentRawText) abort();
  // Texts reach the writers in UTF-8, up to three times as long: the longest must still fit.
  if (PanelContentLines(&content, lines, sizeof lines) == 0) abort();
  if (PanelContentJson(&content, json, sizeof json) == 0) abort();
  if (strchr(json, '\n') != nullptr) abort();  // one SSE data line
  return 0;
}
