/* The settings records of a configuration file, as the key-assignment dialog edits them. */
#ifndef KEY_RECORDS_H
#define KEY_RECORDS_H

#include <windows.h>

#include "key_record_reader.h"
#include "klcx_module.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ReadKeyRecords on the configuration file; kLoadCannotOpen when it cannot be opened. */
LoadResult LoadKeyRecords(const char* configPath, KeyRecordList* list);
/* Writes the changed records through the core's settings-record service; returns how many
 * were written whole. */
int SaveChangedKeyRecords(const CoreServices* services, const KeyRecordList* list);

#ifdef __cplusplus
}
#endif

#endif /* KEY_RECORDS_H */
