/* The settings records of a configuration file, as the key-assignment dialog edits them. */
#ifndef KEY_RECORDS_H
#define KEY_RECORDS_H

#include <windows.h>

#include "klcx_module.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Record names are section names and "Keys" key names; the core refuses longer ones. */
enum { kRecordNameCapacity = 64 };

typedef struct KeyRecord {
  char name[kRecordNameCapacity];
  char owner[MAX_PATH]; /* the DLL that owns the record, written back unchanged */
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

/* Reads every well-formed record named in section "Keys" of the file, in the order of that
 * section. A malformed record is left out with a log line and is never written back. */
LoadResult LoadKeyRecords(const char* configPath, KeyRecordList* list);
void FreeKeyRecords(KeyRecordList* list);
/* Writes the changed records through the core's settings-record service; returns how many
 * were written whole. */
int SaveChangedKeyRecords(const CoreServices* services, const KeyRecordList* list);

#ifdef __cplusplus
}
#endif

#endif /* KEY_RECORDS_H */
