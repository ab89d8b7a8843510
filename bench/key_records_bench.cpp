// The key-assignment component's reading of a configuration file before the dialog opens: the
// file read once and every value of every record answered from memory, beside the same records
// read value by value through the system's profile functions, as the component read them
// before.
#include <windows.h>

#include <stdio.h>

#include <string>

#include "bench.h"
#include "key_records.h"

namespace {

constexpr int kRounds = 10;
constexpr double kBeforeMs = 367;  // value by value, on landed code from a clean clone

uint32_t ReadThroughSystem(void* path, const char* section, const char* key, char* out,
                           uint32_t capacity) {
  return GetPrivateProfileStringA(section, key, "", out, capacity, (const char*)path);
}

// Milliseconds to read a file of records x entries, the component's way or value by value;
// each round must have read every entry of every record.
BenchFigure LoadMs(const char* name, const std::string& baseline, int records, int entriesPerRecord,
                   bool valueByValue = false) {
  char folder[MAX_PATH];
  GetTempPathA(sizeof folder, folder);
  const std::string path = std::string(folder) + "klcx-key-records-bench.CFG";
  std::string text = "[Keys]\r\n";
  for (int r = 0; r < records; ++r)
    text += "Application " + std::to_string(r) + "=C:\\FS\\bin\\App" + std::to_string(r) +
            ".dll\r\n";
  for (int r = 0; r < records; ++r) {
    text += "[Application " + std::to_string(r) + "]\r\n";
    for (int e = 0; e < entriesPerRecord; ++e) {
      const int code = 0x200 | (0x41 + e);  // Ctrl+A, Ctrl+B, ...
      text += "Code" + std::to_string(e) + "=" + std::to_string(code) + "\r\nName" +
              std::to_string(e) + "=Function " + std::to_string(e) + "\r\n";
    }
  }
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(file, text.data(), (DWORD)text.size(), &written, nullptr);
  CloseHandle(file);

  uint32_t entriesRead = 0;
  const auto start = BenchClock::now();
  for (int round = 0; round < kRounds; ++round) {
    KeyRecordList list;
    if (valueByValue) {
      const KeyProfile profile = {ReadThroughSystem, (void*)path.c_str(), nullptr};
      ReadKeyRecords(&profile, &list);
    } else {
      LoadKeyRecords(path.c_str(), &list);
    }
    for (int r = 0; r < list.count; ++r) entriesRead += (uint32_t)list.records[r].count;
    FreeKeyRecords(&list);
  }
  const double seconds = SecondsSince(start);
  DeleteFileA(path.c_str());
  return {name, seconds * 1e3 / kRounds, "ms", baseline,
          Shortfall("entries read", entriesRead, (double)kRounds * records * entriesPerRecord)};
}

std::vector<BenchFigure> Run() {
  BenchFigure valueByValue = LoadMs("the same, value by value through the system",
                                    "how the component read them before", 50, 10, true);
  char before[96];
  snprintf(before, sizeof before, "a dialog that opens at once: 100 ms; before %.0f ms", kBeforeMs);
  return {LoadMs("reading 10 records of 4 entries each", "a dialog that opens at once: 100 ms", 10,
                 4),
          LoadMs("reading 50 records of 10 entries each", before, 50, 10), valueByValue};
}

const BenchRegistration registered("Key assignments", Run);

}  // namespace
