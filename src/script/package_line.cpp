/*
 * Reads the first line of a package file and works out which file it names and what kind that file
 * is. ReadPackageLine strips the line feed. PackageLineTarget then places the line under the core
 * folder, unless it starts with a drive letter, and takes the kind from the path's last extension.
 */
#include "package_line.h"

#include <string.h>

#include "path_expand.h"

namespace core {
namespace {

constexpr char kModuleExtension[] = ".dll";
constexpr char kImageExtension[] = ".QTZ";

// Compares ASCII letters without regard to case: the extensions are plain ASCII.
bool SameIgnoringCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const char x = (*a >= 'a' && *a <= 'z') ? (char)(*a - 'a' + 'A') : *a;
    const char y = (*b >= 'a' && *b <= 'z') ? (char)(*b - 'a' + 'A') : *b;
    if (x != y) return false;
    if (x == '\0') return true;
  }
}

}  // namespace

bool ReadPackageLine(FILE* file, char (&line)[kPackageLineCapacity]) {
  if (!fgets(line, sizeof line, file)) return false;
  // A line cut off at the buffer's capacity has no line feed and is kept as far as it was read.
  if (char* feed = strrchr(line, '\n')) *feed = '\0';
  return true;
}

PackageTarget PackageLineTarget(const char* line, const char* coreFolder, char* path,
                                size_t capacity) {
  if (line[0] == '\0') return PackageTarget::None;
  // Only the second character decides, so "C:x" also counts as absolute. A one-character line
  // reads its terminator here, which never matches.
  const bool absolute = line[1] == ':';
  if (!JoinInto(path, capacity, absolute ? "" : coreFolder, line)) {
    return PackageTarget::PathTooLong;
  }
  const char* extension = strrchr(path, '.');
  if (extension && SameIgnoringCase(extension, kModuleExtension)) return PackageTarget::Module;
  if (extension && SameIgnoringCase(extension, kImageExtension)) return PackageTarget::Image;
  return PackageTarget::Unknown;
}

}  // namespace core
