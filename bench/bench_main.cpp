// klcx_bench: runs every registered group of figures and prints them in one table.
//   klcx_bench [TEXT...]   only the groups whose name contains one of the TEXTs
#include <stdio.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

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

// Whether the group is asked for: every group without TEXT, else those that hold one of them.
bool Wanted(const char* group, int argc, char** argv) {
  if (argc < 2) return true;
  for (int i = 1; i < argc; ++i)
    if (strstr(group, argv[i])) return true;
  return false;
}

int main(int argc, char** argv) {
  printf("%-56s %14s  %-14s %s\n", "figure", "value", "unit", "baseline");
  std::vector<std::string> unmeasured;
  for (const auto& [group, run] : Groups()) {
    if (!Wanted(group, argc, argv)) continue;
    printf("-- %s\n", group);
    for (const BenchFigure& figure : run()) {
      if (!figure.missing.empty()) {
        // No number: a figure whose work did not happen would be read as a very fast one.
        printf("%-56s %14s  %-14s %s\n", figure.name.c_str(), "NOT MEASURED", "",
               figure.missing.c_str());
        unmeasured.push_back(figure.name + ": " + figure.missing);
        continue;
      }
      printf("%-56s %14.2f  %-14s %s\n", figure.name.c_str(), figure.value, figure.unit.c_str(),
             figure.baseline.c_str());
    }
    fflush(stdout);
  }
  if (Groups().empty()) printf("(no figures registered)\n");
  if (unmeasured.empty()) return 0;
  fprintf(stderr, "\nklcx_bench: %zu figure(s) NOT MEASURED, the work they time did not happen:\n",
          unmeasured.size());
  for (const std::string& line : unmeasured) fprintf(stderr, "  %s\n", line.c_str());
  return 1;
}
