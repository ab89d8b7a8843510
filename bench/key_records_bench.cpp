// The key-assignment component's reading of a configuration file: every value of every record
// is read and checked one by one, through the same profile reads as the core's configuration
// store, before the dialog opens.
#include <windows.h>

#include <string>

#include "bench.h"
#include "key_records.h"

namespace {

constexpr int kRounds = 10;

// Milliseconds to read a file of records x entries.
double LoadMs(int records, int entriesPerRecord) {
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

  const auto start = BenchClock::now();
  for (int round = 0; round < kRounds; ++round) {
    KeyRecordList list;
    LoadKeyRecords(path.c_str(), &list);
    FreeKeyRecords(&list);
  }
  const double seconds = SecondsSince(start);
  DeleteFileA(path.c_str());
  return seconds * 1e3 / kRounds;
}

std::vector<BenchFigure> Run() {
  return {{"reading 10 records of 4 entries each", LoadMs(10, 4), "ms",
           "a dialog that opens at once: 100 ms"},
          {"reading 50 records of 10 entries each", LoadMs(50, 10), "ms",
           "a dialog that opens at once: 100 ms"}};
}

const BenchRegistration registered("Key assignments", Run);

}  // namespace
