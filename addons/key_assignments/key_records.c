/* The key-assignment component's records on the real file: read whole at once and answered
 * as GetPrivateProfileStringA answers (profile_text.h), written through the core's
 * WriteSettingsRecord, so the stored layout stays the core's. */
#include "key_records.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "klcx_host_log.h"
#include "profile_text.h"

/* Larger files, and files in a Unicode form (which start with a byte-order mark), are read
 * through the system's profile functions value by value. */
enum { kMaxFileBytes = 16 << 20 };
static const unsigned char kUtf8Mark[] = {0xEF, 0xBB, 0xBF};
static const unsigned char kUtf16Mark[] = {0xFF, 0xFE};
static const unsigned char kUtf16BigMark[] = {0xFE, 0xFF};

static uint32_t ReadProfile(void* configPath, const char* section, const char* key, char* out,
                            uint32_t capacity) {
  return GetPrivateProfileStringA(section, key, "", out, capacity, (const char*)configPath);
}

static void LogLine(const char* text, uint32_t level) { KlcxHostLog(text, level); }

static int StartsWith(const char* bytes, uint32_t size, const unsigned char* mark,
                      uint32_t markSize) {
  return size >= markSize && memcmp(bytes, mark, markSize) == 0;
}

/* The whole file in one read; null with *opened 0 when it cannot be opened, null with
 * *opened 1 when it is to be read through the system instead (or memory ran out). */
static char* ReadWholeFile(const char* path, uint32_t* size, int* opened) {
  *opened = 0;
  const HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return NULL;
  *opened = 1;
  LARGE_INTEGER length;
  char* bytes = NULL;
  DWORD read = 0;
  if (GetFileSizeEx(file, &length) && length.QuadPart <= kMaxFileBytes &&
      (bytes = malloc((size_t)length.QuadPart + 1)) != NULL &&
      (!ReadFile(file, bytes, (DWORD)length.QuadPart, &read, NULL) ||
       read != (DWORD)length.QuadPart)) {
    free(bytes);
    bytes = NULL;
  }
  CloseHandle(file);
  *size = read;
  if (bytes && (StartsWith(bytes, read, kUtf8Mark, sizeof kUtf8Mark) ||
                StartsWith(bytes, read, kUtf16Mark, sizeof kUtf16Mark) ||
                StartsWith(bytes, read, kUtf16BigMark, sizeof kUtf16BigMark))) {
    free(bytes);
    bytes = NULL;
  }
  return bytes;
}

LoadResult LoadKeyRecords(const char* configPath, KeyRecordList* list) {
  list->records = NULL;
  list->count = 0;
  uint32_t size = 0;
  int opened = 0;
  char* bytes = ReadWholeFile(configPath, &size, &opened);
  if (!opened) return kLoadCannotOpen;
  ProfileText text;
  if (bytes && ProfileTextParse(bytes, size, &text)) {
    const KeyProfile profile = {ProfileTextRead, &text, LogLine};
    const LoadResult result = ReadKeyRecords(&profile, list);
    ProfileTextFree(&text);
    free(bytes);
    return result;
  }
  free(bytes);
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
