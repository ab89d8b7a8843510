// A script package file: its first line is read and turned into the path of a module or an
// image; the path always fits its buffer and ends inside it.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "package_line.h"

namespace {

constexpr char kCoreFolder[] = "C:\\Sim\\Modules\\Kolt\\";
constexpr size_t kPathCapacity = 260;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;  // fmemopen wants at least one byte; an empty file reads nothing
  std::vector<char> bytes(data, data + size);
  FILE* file = fmemopen(bytes.data(), bytes.size(), "r");
  if (!file) return 0;
  char line[core::kPackageLineCapacity];
  const bool read = core::ReadPackageLine(file, line);
  fclose(file);
  if (!read) return 0;
  if (memchr(line, '\0', sizeof line) == nullptr) abort();
  // The path buffer is filled with a marker first to see that nothing is written past it.
  char path[kPathCapacity + 1];
  path[kPathCapacity] = '#';
  const core::PackageTarget target =
      core::PackageLineTarget(line, kCoreFolder, path, kPathCapacity);
  if (path[kPathCapacity] != '#') abort();
  if (target != core::PackageTarget::None && target != core::PackageTarget::PathTooLong &&
      strlen(path) >= kPathCapacity)
    abort();
  return 0;
}
