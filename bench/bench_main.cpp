// klcx_bench: runs every registered group of figures and prints them in one table.
//   klcx_bench [TEXT]   only the groups whose name contains TEXT
#include <stdio.h>
#include <string.h>

#include <utility>

#include "bench.h"

namespace {

std::vector<std::pair<const char*, BenchRun>>& Groups() {
  static std::vector<std::pair<const char*, BenchRun>> groups;
  return groups;
}

}  // namespace

BenchRegistration::BenchRegistration(const char* group, BenchRun run) {
  Groups().push_back({group, run});
}

int main(int argc, char** argv) {
  const char* only = argc > 1 ? argv[1] : nullptr;
  printf("%-56s %14s  %-14s %s\n", "figure", "value", "unit", "baseline");
  for (const auto& [group, run] : Groups()) {
    if (only && !strstr(group, only)) continue;
    printf("-- %s\n", group);
    for (const BenchFigure& figure : run()) {
      printf("%-56s %14.2f  %-14s %s\n", figure.name.c_str(), figure.value, figure.unit.c_str(),
             figure.baseline.c_str());
    }
    fflush(stdout);
  }
  if (Groups().empty()) printf("(no figures registered)\n");
  return 0;
}
