// The one line of a script package: which file it names and what kind of file that is.
// Portable (no Windows header), so that the rule can be fuzzed natively.
#pragma once
#include <stddef.h>
#include <stdio.h>

namespace core {

// A package's first line holds at most this many characters, terminator included.
constexpr int kPackageLineCapacity = 260;

enum class PackageTarget {
  None,         // an empty line
  PathTooLong,  // the path it names does not fit the path buffer
  Module,       // a ".dll"
  Image,        // a ".QTZ"
  Unknown,      // neither
};

// Reads the file's first line, without its line feed, into line; false when there is none.
bool ReadPackageLine(FILE* file, char (&line)[kPackageLineCapacity]);

// The path a line names ("X:..." as it is, anything else under coreFolder) and its kind, by
// the extension after the path's last full stop, compared without regard to case.
PackageTarget PackageLineTarget(const char* line, const char* coreFolder, char* path,
                                size_t capacity);

}  // namespace core
