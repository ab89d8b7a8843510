// What a TCP peer sends to the network module: bytes become lines and lines commands. A peer
// that is dropped (binary data, a line too long) is followed by a fresh one on the same bytes.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "net_lines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  NetLine line;
  line.used = 0;
  line.carriageReturn = 0;
  for (size_t i = 0; i < size; ++i) {
    switch (NetLineAdd(&line, (char)data[i])) {
      case kNetLineMore:
        if (line.used >= kNetLineCapacity) abort();
        break;
      case kNetLineDone: {
        if (memchr(line.text, '\0', sizeof line.text) == nullptr) abort();
        int pick = -1;
        uint32_t sequence = 0;
        const char* key = nullptr;
        const NetCommand command = NetParseCommand(line.text, &pick, &sequence, &key);
        if (command == kNetCommandPick && (pick < 0 || pick >= kNetMaxPick)) abort();
        if (command == kNetCommandKey &&
            (key < line.text || key >= line.text + sizeof line.text || *key == '\0'))
          abort();
        break;
      }
      case kNetLineBinary:
      case kNetLineTooLong:
        line.used = 0;
        line.carriageReturn = 0;
        break;
    }
  }
  return 0;
}
