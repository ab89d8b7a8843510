// Named lists of key assignments kept in the core's configuration file.
//
// Section "Keys" maps a record name to the path of the DLL that owns it; the record's own
// section holds Code0/Name0, Code1/Name1, ... for its entries.
#pragma once
#include <stdint.h>

#include "klcx_module.h"

namespace core {

// The owner path is read back into this many bytes to tell whether the record exists.
constexpr size_t kOwnerPathCapacity = 64;
// Record names and owner paths longer than this are refused with a log line: far beyond any
// real name or path, far below what a configuration store takes.
constexpr size_t kSettingsTextMaxLength = 1024;

constexpr char kCoreRecordName[] = "Tarvenn CORE";
constexpr char kCoreRecordOwner[] = "KoltCoreX.dll";
constexpr uint32_t kDefaultCycleKey = 0x57 | KLCX_KEY_SHIFT | KLCX_KEY_CTRL;

// Returns 0 when the record does not exist (a null, empty or too long name names none), else the
// number of entries read before the first stored code 0, or count + 1 when all were read. -1 for a
// negative count or null entries.
extern "C" int32_t __stdcall ReadSettingsRecord(const char* name, SettingsEntry* entries,
                                                int32_t count);
// Returns the number of entries written (0 for a count of 0 or less, and for a null or empty
// name: nothing is written), -1 for a null or too long owner path or null entries.
extern "C" int32_t __stdcall WriteSettingsRecord(const char* name, const char* ownerPath,
                                                 const SettingsEntry* entries, int32_t count);

// The core's own record: the key that cycles the interface windows.
extern SettingsEntry coreKeyEntry;
void LoadCoreSettingsRecord();
// The record back to its default, as before the first load.
void ForgetCoreSettingsRecord();

}  // namespace core
