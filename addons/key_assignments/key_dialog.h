/* The key-assignment dialog: one row per entry of every record, and a field that takes the new
 * keys of the picked row. */
#ifndef KEY_DIALOG_H
#define KEY_DIALOG_H

#include <windows.h>

#include "key_records.h"

/* Result of RunKeyDialog when its rows cannot be allocated. */
#define kKeyDialogOutOfMemory ((INT_PTR)-2)

/* Runs the dialog modally through the core (the simulator is in dialog mode meanwhile) and
 * edits the records in place, marking the ones it changed. Returns IDOK or IDCANCEL, -1 when
 * the dialog could not be created, kKeyDialogOutOfMemory. self holds the dialog templates;
 * core holds the column titles and the texts of taken keys. */
INT_PTR RunKeyDialog(const CoreServices* services, HINSTANCE self, HINSTANCE core,
                     KeyRecordList* records);

#endif /* KEY_DIALOG_H */
