/* The settings records named in a configuration file, read through a profile reader that
 * answers as GetPrivateProfileStringA does. Plain C with no Windows header, so that the
 * reading can be fuzzed natively; key_records.c gives it the real file. */
#ifndef KEY_RECORD_READER_H
#define KEY_RECORD_READER_H

#include <stdint.h>

#include "klcx_settings.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Record names are section names and "Keys" key names; the core refuses longer ones. */
enum { kRecordNameCapacity = 64, kRecordOwnerCapacity = 260 };

typedef struct KeyRecord {
  char name[kRecordNameCapacity];
  char owner[kRecordOwnerCapacity]; /* the DLL that owns the record, written back unchanged */
  SettingsEntry* entries;
  int count;
  int changed;
} KeyRecord;

typedef struct KeyRecordList {
  KeyRecord* records;
  int count;
} KeyRecordList;

typedef enum LoadResult {
  kLoadOk = 0,
  kLoadCannotOpen,
  kLoadOutOfMemory,
} LoadResult;

/* The value of key in section into out (capacity bytes), cut to fit and terminated, giving
 * its length; with key null, the section's key names, each ended by a NUL, giving capacity - 2
 * when they were cut. "" and 0 when there is none. */
typedef uint32_t (*KeyProfileRead)(void* context, const char* section, const char* key, char* out,
                                   uint32_t capacity);
typedef void (*KeyRecordLog)(const char* text, uint32_t level);

typedef struct KeyProfile {
  KeyProfileRead read;
  void* context;
  KeyRecordLog log;
} KeyProfile;

/* Reads every well-formed record named in section "Keys", in the order of that section. A
 * malformed record is left out with a log line and is never written back. */
LoadResult ReadKeyRecords(const KeyProfile* profile, KeyRecordList* list);
void FreeKeyRecords(KeyRecordList* list);

#ifdef __cplusplus
}
#endif

#endif /* KEY_RECORD_READER_H */
