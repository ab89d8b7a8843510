/* Reading settings records. The file is read directly, value by value, so that a record whose
 * values the core's own reader would quietly bend (a code that is not a number, a name cut to
 * 31 characters, an owner path cut short) is seen and left out instead of being written back
 * changed. */
#include "key_record_reader.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "klcx_log_levels.h"

static const char kKeysSection[] = "Keys";
enum {
  kVirtualKeyMask = 0xFF,
  kModifierBits = KLCX_KEY_SHIFT | KLCX_KEY_CTRL,
  kFirstSectionCapacity = 4096,
  kMaxSectionCapacity = 16 << 20, /* a "Keys" section longer than this is refused */
  kValueCapacity = 128,           /* longer than any valid code or function name */
  kEntryKeyCapacity = 16,
};

static void* Allocate(size_t size) { return malloc(size); }
static void Release(void* block) { free(block); }

/* A virtual key in bits 0-7 and only the Shift and Ctrl bits above it. */
static int IsAssignableKeyCode(long code) {
  const long allowedBits = kVirtualKeyMask | kModifierBits;
  return code > 0 && (code & kVirtualKeyMask) != 0 && (code & ~allowedBits) == 0;
}

/* The key names of section "Keys", each ended by a NUL, the list by a second NUL; or null. */
static char* ReadRecordNames(const KeyProfile* profile) {
  for (uint32_t capacity = kFirstSectionCapacity; capacity <= kMaxSectionCapacity; capacity *= 2) {
    char* names = Allocate(capacity);
    if (!names) return NULL;
    const uint32_t length = profile->read(profile->context, kKeysSection, NULL, names, capacity);
    if (length + 2 < capacity) {
      names[length] = names[length + 1] = '\0';
      return names;
    }
    Release(names);
  }
  return NULL;
}

static void LogSkipped(const KeyProfile* profile, const char* record, const char* why) {
  char line[256];
  snprintf(line, sizeof line, "Key assignments: record \"%.64s\" left out: %s\r\n", record, why);
  if (profile->log) profile->log(line, KLCX_LOG_FAILURE);
}

/* Appends one entry; 0 when memory runs out. */
static int AddEntry(KeyRecord* record, uint32_t keyCode, const char* functionName) {
  SettingsEntry* grown =
      realloc(record->entries, sizeof(SettingsEntry) * (size_t)(record->count + 1));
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
static RecordResult ReadEntries(const KeyProfile* profile, KeyRecord* record) {
  char key[kEntryKeyCapacity];
  char value[kValueCapacity];
  char why[160];
  for (int i = 0;; ++i) {
    snprintf(key, sizeof key, "Code%d", i);
    profile->read(profile->context, record->name, key, value, sizeof value);
    if (value[0] == '\0') return kRecordRead;
    char* end = NULL;
    const long code = strtol(value, &end, 0);
    if (*end == '\0' && code == 0) return kRecordRead;
    if (*end != '\0' || !IsAssignableKeyCode(code)) {
      snprintf(why, sizeof why, "%s = \"%.32s\" is not a key code", key, value);
      LogSkipped(profile, record->name, why);
      return kRecordMalformed;
    }
    snprintf(key, sizeof key, "Name%d", i);
    const uint32_t length = profile->read(profile->context, record->name, key, value, sizeof value);
    if (length >= KLCX_FUNCTION_NAME_SIZE) {
      snprintf(why, sizeof why, "%s is longer than %d characters", key,
               KLCX_FUNCTION_NAME_SIZE - 1);
      LogSkipped(profile, record->name, why);
      return kRecordMalformed;
    }
    if (!AddEntry(record, (uint32_t)code, value)) return kRecordOutOfMemory;
  }
}

/* Fills record from the file; the name is the one listed in section "Keys". */
static RecordResult ReadRecord(const KeyProfile* profile, const char* name, KeyRecord* record) {
  memset(record, 0, sizeof *record);
  const size_t nameLength = strlen(name);
  if (nameLength >= kRecordNameCapacity) {
    LogSkipped(profile, name, "the name is too long");
    return kRecordMalformed;
  }
  memcpy(record->name, name, nameLength + 1);
  const uint32_t ownerLength =
      profile->read(profile->context, kKeysSection, name, record->owner, sizeof record->owner);
  if (ownerLength == 0) {
    LogSkipped(profile, name, "no owner path in section Keys");
    return kRecordMalformed;
  }
  if (ownerLength + 1 >= sizeof record->owner) {
    LogSkipped(profile, name, "the owner path is too long");
    return kRecordMalformed;
  }
  const RecordResult result = ReadEntries(profile, record);
  if (result != kRecordRead) Release(record->entries);
  return result;
}

LoadResult ReadKeyRecords(const KeyProfile* profile, KeyRecordList* list) {
  list->records = NULL;
  list->count = 0;
  char* names = ReadRecordNames(profile);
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
    const RecordResult read = ReadRecord(profile, name, &list->records[list->count]);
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
