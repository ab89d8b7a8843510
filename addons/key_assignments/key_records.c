/* Reading and writing settings records. The file is read directly, value by value, so that a
 * record whose values the core's own reader would quietly bend (a code that is not a number,
 * a name cut to 31 characters, an owner path cut short) is seen and left out instead of being
 * written back changed. Records are written through the core's WriteSettingsRecord, so the
 * stored layout stays the core's. */
#include "key_records.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "standin_log.h"

static const char kKeysSection[] = "Keys";
enum {
  kLogFailure = 1,
  kVirtualKeyMask = 0xFF,
  kModifierBits = KLCX_KEY_SHIFT | KLCX_KEY_CTRL,
  kFirstSectionCapacity = 4096,
  kValueCapacity = 128, /* longer than any valid code or function name */
  kEntryKeyCapacity = 16,
};

static void* Allocate(size_t size) { return HeapAlloc(GetProcessHeap(), 0, size); }
static void Release(void* block) {
  if (block) HeapFree(GetProcessHeap(), 0, block);
}

/* A virtual key in bits 0-7 and only the Shift and Ctrl bits above it. */
static int IsAssignableKeyCode(long code) {
  const long allowedBits = kVirtualKeyMask | kModifierBits;
  return code > 0 && (code & kVirtualKeyMask) != 0 && (code & ~allowedBits) == 0;
}

/* The key names of section "Keys", each ended by a NUL, the list by a second NUL; or null. */
static char* ReadRecordNames(const char* configPath) {
  for (DWORD capacity = kFirstSectionCapacity;; capacity *= 2) {
    char* names = Allocate(capacity);
    if (!names) return NULL;
    const DWORD length =
        GetPrivateProfileStringA(kKeysSection, NULL, "", names, capacity, configPath);
    if (length + 2 < capacity) {
      names[length] = names[length + 1] = '\0';
      return names;
    }
    Release(names);
  }
}

static void LogSkipped(const char* record, const char* why) {
  char line[256];
  snprintf(line, sizeof line, "Key assignments: record \"%.64s\" left out: %s\r\n", record, why);
  StandInLog(line, kLogFailure);
}

/* Appends one entry; 0 when memory runs out. */
static int AddEntry(KeyRecord* record, uint32_t keyCode, const char* functionName) {
  SettingsEntry* grown = record->entries
                             ? HeapReAlloc(GetProcessHeap(), 0, record->entries,
                                           sizeof(SettingsEntry) * (size_t)(record->count + 1))
                             : Allocate(sizeof(SettingsEntry));
  if (!grown) return 0;
  record->entries = grown;
  SettingsEntry* entry = &grown[record->count++];
  memset(entry, 0, sizeof *entry);
  entry->keyCode = keyCode;
  memcpy(entry->functionName, functionName, strlen(functionName) + 1);
  return 1;
}

typedef enum RecordResult { kRecordRead, kRecordMalformed, kRecordOutOfMemory } RecordResult;

/* Reads the entries up to the first missing or 0 code, as the core does. */
static RecordResult ReadEntries(const char* configPath, KeyRecord* record) {
  char key[kEntryKeyCapacity];
  char value[kValueCapacity];
  char why[160];
  for (int i = 0;; ++i) {
    snprintf(key, sizeof key, "Code%d", i);
    GetPrivateProfileStringA(record->name, key, "", value, sizeof value, configPath);
    if (value[0] == '\0') return kRecordRead;
    char* end = NULL;
    const long code = strtol(value, &end, 0);
    if (*end == '\0' && code == 0) return kRecordRead;
    if (*end != '\0' || !IsAssignableKeyCode(code)) {
      snprintf(why, sizeof why, "%s = \"%.32s\" is not a key code", key, value);
      LogSkipped(record->name, why);
      return kRecordMalformed;
    }
    snprintf(key, sizeof key, "Name%d", i);
    const DWORD length =
        GetPrivateProfileStringA(record->name, key, "", value, sizeof value, configPath);
    if (length >= KLCX_FUNCTION_NAME_SIZE) {
      snprintf(why, sizeof why, "%s is longer than %d characters", key,
               KLCX_FUNCTION_NAME_SIZE - 1);
      LogSkipped(record->name, why);
      return kRecordMalformed;
    }
    if (!AddEntry(record, (uint32_t)code, value)) return kRecordOutOfMemory;
  }
}

/* Fills record from the file; the name is the one listed in section "Keys". */
static RecordResult ReadRecord(const char* configPath, const char* name, KeyRecord* record) {
  memset(record, 0, sizeof *record);
  const size_t nameLength = strlen(name);
  if (nameLength >= kRecordNameCapacity) {
    LogSkipped(name, "the name is too long");
    return kRecordMalformed;
  }
  memcpy(record->name, name, nameLength + 1);
  const DWORD ownerLength = GetPrivateProfileStringA(kKeysSection, name, "", record->owner,
                                                     sizeof record->owner, configPath);
  if (ownerLength == 0) {
    LogSkipped(name, "no owner path in section Keys");
    return kRecordMalformed;
  }
  if (ownerLength + 1 >= sizeof record->owner) {
    LogSkipped(name, "the owner path is too long");
    return kRecordMalformed;
  }
  const RecordResult result = ReadEntries(configPath, record);
  if (result != kRecordRead) Release(record->entries);
  return result;
}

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
  char* names = ReadRecordNames(configPath);
  if (!names) return kLoadOutOfMemory;
  int listed = 0;
  for (const char* name = names; *name; name += strlen(name) + 1) ++listed;
  list->records = listed ? Allocate(sizeof(KeyRecord) * (size_t)listed) : NULL;
  if (listed && !list->records) {
    Release(names);
    return kLoadOutOfMemory;
  }
  LoadResult result = kLoadOk;
  for (const char* name = names; *name; name += strlen(name) + 1) {
    const RecordResult read = ReadRecord(configPath, name, &list->records[list->count]);
    if (read == kRecordRead) ++list->count;
    if (read == kRecordOutOfMemory) {
      result = kLoadOutOfMemory;
      break;
    }
  }
  Release(names);
  if (result != kLoadOk) FreeKeyRecords(list);
  return result;
}

void FreeKeyRecords(KeyRecordList* list) {
  for (int i = 0; i < list->count; ++i) Release(list->records[i].entries);
  Release(list->records);
  list->records = NULL;
  list->count = 0;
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
      StandInLog(line, kLogFailure);
    }
  }
  return saved;
}
