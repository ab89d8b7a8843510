/*
 * Stores named key-assignment records in the core's configuration store and reads them back,
 * through the ApiConfig* calls on configBase with kConfigFlags. Writing a record replaces its
 * whole section and then lists its owner path under "Keys". Reading looks up that owner entry
 * first and treats an empty one as no record. Entries are numbered CodeN/NameN pairs, and a stored
 * code 0 ends the list. LoadCoreSettingsRecord fills coreKeyEntry from the core's own record and
 * writes that record when it holds no usable first entry; ForgetCoreSettingsRecord puts the
 * default back.
 */
#include "settings_record.h"

#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "core_values.h"
#include "api_dll.h"
#include "log.h"
#include "log_limit.h"
#include "path_expand.h"
#include "string_ids.h"

namespace core {

constexpr SettingsEntry kCoreKeyDefault = {kDefaultCycleKey, ""};
// Starts at the default, so a load that finds no record writes kDefaultCycleKey, unless an earlier
// load changed it.
SettingsEntry coreKeyEntry = kCoreKeyDefault;

namespace {

constexpr char kKeysSection[] = "Keys";
// The longest key, "Code-2147483648", takes 15 characters plus the terminator.
constexpr size_t kEntryKeyCapacity = 16;  // "Code" or "Name" and a decimal index

bool TooLong(const char* text) {
  // Bounding strnlen at the limit plus one stops the scan there: text of 1025 characters or more
  // is too long, without reading further.
  return strnlen(text, kSettingsTextMaxLength + 1) > kSettingsTextMaxLength;
}

// A record's name is a key of section "Keys" and its own section's name. An empty name cannot
// be stored as either, so it names no record.
bool NameAccepted(const char* name, const char* service) {
  if (!name || !name[0]) {
    LogFormatLimited(service, "%1: settings record name missing\r\n", kLogFailure, service);
    return false;
  }
  if (TooLong(name)) {
    LogFormatLimited(service, "%1: settings record name too long\r\n", kLogFailure, service);
    return false;
  }
  return true;
}

void EntryKey(char (&key)[kEntryKeyCapacity], const char* stem, int32_t index) {
  snprintf(key, sizeof key, "%s%d", stem, (int)index);
}

}  // namespace

extern "C" int32_t __stdcall ReadSettingsRecord(const char* name, SettingsEntry* entries,
                                                int32_t count) {
  // Takes part in the 0 result, so a bad name looks to the caller like a record that does not
  // exist.
  if (!NameAccepted(name, "ReadSettingsRecord")) return 0;  // no such record
  if (count < 0 || (count > 0 && !entries)) {
    LogText("ReadSettingsRecord: bad entry list\r\n", kLogFailure);
    return -1;
  }
  char owner[kOwnerPathCapacity] = "";
  ApiConfigReadString(kKeysSection, name, owner, sizeof owner, configBase, kConfigFlags);
  // Only the owner entry's emptiness matters, so 64 bytes are enough even for a longer path, which
  // the read cuts short.
  if (owner[0] == '\0') return 0;

  // Zeroed first, so every entry after the one where reading stops is all zero.
  if (count > 0) memset(entries, 0, sizeof(SettingsEntry) * (size_t)count);
  char key[kEntryKeyCapacity];
  for (int32_t i = 0; i < count; ++i) {
    SettingsEntry& entry = entries[i];
    int32_t code = 0;
    EntryKey(key, "Code", i);
    ApiConfigReadInt(name, key, &code, configBase, kConfigFlags);
    entry.keyCode = (uint32_t)code;
    // Example: with Code0 = 87, Code1 = 0 and count 3, this returns 1, and entries 1 and 2 stay
    // zero.
    if (entry.keyCode == 0) return i;
    EntryKey(key, "Name", i);
    ApiConfigReadString(name, key, entry.functionName, sizeof entry.functionName, configBase,
                        kConfigFlags);
    // Forces a terminator in case the read filled the whole field.
    entry.functionName[sizeof entry.functionName - 1] = '\0';
  }
  // One past count, so that "all read" differs from "stopped at entry count". Example: count 0 on
  // an existing record returns 1.
  return count + 1;
}

extern "C" int32_t __stdcall WriteSettingsRecord(const char* name, const char* ownerPath,
                                                 const SettingsEntry* entries, int32_t count) {
  if (!NameAccepted(name, "WriteSettingsRecord")) return 0;  // nothing written
  if (!ownerPath || (count > 0 && !entries)) {
    LogText("WriteSettingsRecord: missing owner path or entries\r\n", kLogFailure);
    return -1;
  }
  if (TooLong(ownerPath)) {
    LogText("WriteSettingsRecord: owner path too long\r\n", kLogFailure);
    return -1;
  }
  // Removing the section first drops any CodeN/NameN left by an earlier, longer record. With a
  // count of 0 or less the record keeps only its owner entry.
  ApiConfigRemoveSection(name, configBase, kConfigFlags);
  ApiConfigWriteString(kKeysSection, name, ownerPath, configBase, kConfigFlags);
  char key[kEntryKeyCapacity];
  char functionName[KLCX_FUNCTION_NAME_SIZE];
  int32_t written = 0;
  for (; written < count; ++written) {
    const SettingsEntry& entry = entries[written];
    EntryKey(key, "Code", written);
    ApiConfigWriteInt(name, key, (int32_t)entry.keyCode, configBase, kConfigFlags);
    // A module's name may lack its terminator; never read past the field.
    memcpy(functionName, entry.functionName, sizeof functionName);
    functionName[sizeof functionName - 1] = '\0';
    EntryKey(key, "Name", written);
    ApiConfigWriteString(name, key, functionName, configBase, kConfigFlags);
  }
  return written;
}

void LoadCoreSettingsRecord() {
  SettingsEntry scratch;
  // Only a nonzero Code0 gives at least 1: a missing record and a zero first code both return 0,
  // and a full read of one entry returns 2.
  if (ReadSettingsRecord(kCoreRecordName, &scratch, 1) >= 1) {
    coreKeyEntry = scratch;
    return;
  }
  // The keyCode is kept as it stands, and the name comes from the string table. The record is then
  // written with the owner path coreFolder + "KoltCoreX.dll", so the next load finds it.
  LoadStringA(instance, kStrCycleWindowsFunction, coreKeyEntry.functionName,
              sizeof coreKeyEntry.functionName);
  char owner[kCorePathCapacity + sizeof(kCoreRecordOwner)];
  JoinInto(owner, sizeof owner, coreFolder, kCoreRecordOwner);
  WriteSettingsRecord(kCoreRecordName, owner, &coreKeyEntry, 1);
}

void ForgetCoreSettingsRecord() { coreKeyEntry = kCoreKeyDefault; }

}  // namespace core
