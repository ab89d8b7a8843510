/* The key-assignment component's records on the real file: read through
 * GetPrivateProfileStringA, written through the core's WriteSettingsRecord, so the stored
 * layout stays the core's. */
#include "key_records.h"

#include <stdio.h>
#include <string.h>

#include "klcx_host_log.h"

static uint32_t ReadProfile(void* configPath, const char* section, const char* key, char* out,
                            uint32_t capacity) {
  return GetPrivateProfileStringA(section, key, "", out, capacity, (const char*)configPath);
}

static void LogLine(const char* text, uint32_t level) { KlcxHostLog(text, level); }

static int FileCanBeOpened(const char* path) {
  const HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return 0;
  CloseHandle(file);
  return 1;
}

LoadResult LoadKeyRecords(const char* configPath, KeyRecordList* list) {
  list->records = NULL;
  list->count = 0;
  if (!FileCanBeOpened(configPath)) return kLoadCannotOpen;
  const KeyProfile profile = {ReadProfile, (void*)configPath, LogLine};
  return ReadKeyRecords(&profile, list);
}

int SaveChangedKeyRecords(const CoreServices* services, const KeyRecordList* list) {
  int saved = 0;
  for (int i = 0; i < list->count; ++i) {
    const KeyRecord* record = &list->records[i];
    if (!record->changed) continue;
    const int32_t written =
        services->WriteSettingsRecord(record->name, record->owner, record->entries, record->count);
    if (written == record->count) {
      ++saved;
    } else {
      char line[128];
      snprintf(line, sizeof line, "Key assignments: record \"%s\" was not stored\r\n",
               record->name);
      KlcxHostLog(line, KLCX_LOG_FAILURE);
    }
  }
  return saved;
}
