// The key-assignment component's records from any configuration file, read as the component
// reads it: the file's bytes parsed once (profile_text.h), every value answered from memory.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "key_record_reader.h"
#include "profile_text.h"

namespace {

void Log(const char*, uint32_t) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ProfileText text;
  if (!ProfileTextParse((const char*)data, (uint32_t)size, &text)) abort();  // memory suffices
  const KeyProfile profile = {ProfileTextRead, &text, Log};
  KeyRecordList list;
  if (ReadKeyRecords(&profile, &list) != kLoadOk) abort();
  for (int r = 0; r < list.count; ++r) {
    const KeyRecord& record = list.records[r];
    if (!memchr(record.name, '\0', sizeof record.name) ||
        !memchr(record.owner, '\0', sizeof record.owner) || record.count < 0)
      abort();
    for (int e = 0; e < record.count; ++e) {
      const SettingsEntry& entry = record.entries[e];
      if (!memchr(entry.functionName, '\0', sizeof entry.functionName)) abort();
      const uint32_t allowed = 0xFF | KLCX_KEY_SHIFT | KLCX_KEY_CTRL;
      if ((entry.keyCode & 0xFF) == 0 || (entry.keyCode & ~allowed) != 0) abort();
    }
  }
  FreeKeyRecords(&list);
  ProfileTextFree(&text);
  return 0;
}
