/*
 * Puts source lines and names into simulator trace lines. Rewrite takes the image name that opens
 * a line and asks MapOf for that image's line map. MapOf finds the image through the package files
 * in the core folder's Q_AP folder, then keeps each map in maps_ by image path. A map is read
 * again only when the file's stamp of write time and size changes. With a map, Rewrite adds the
 * source line beside a four-digit hex offset, and swaps L_XXXX labels and "run of XXXX" operands
 * for the map's names.
 */
#include "trace_names.h"

#include <windows.h>

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Images larger than this are not read at all, so they get no map.
constexpr DWORD kLargestImage = 16 * 1024 * 1024 + 65536;
// Package lines longer than this are passed over as naming no image.
constexpr DWORD kPackageLineLimit = 259;

// Compares ASCII letters without regard to case; strings of different lengths never match.
bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (tolower((unsigned char)a[i]) != tolower((unsigned char)b[i])) return false;
  return true;
}

// Text after the last backslash or slash, or the whole path when there is neither:
// "heavy_03\\heavy_03.QTZ" gives "heavy_03.QTZ".
std::string NameOf(const std::string& path) {
  const size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Reads the whole file or fails. It fails when the file won't open, its size is over limit, or the
// read comes up short. An empty file succeeds with empty bytes and no ReadFile call.
bool ReadBytes(const std::string& path, std::string& bytes, DWORD limit) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const DWORD size = GetFileSize(file, nullptr);
  bool ok = size != INVALID_FILE_SIZE && size <= limit;
  if (ok) {
    bytes.assign(size, '\0');
    DWORD got = 0;
    ok = size == 0 || (ReadFile(file, &bytes[0], size, &got, nullptr) && got == size);
  }
  CloseHandle(file);
  return ok;
}

// Gives 0 when the attributes can't be read, which equals the stamp of a new Cached entry. A
// missing image seen for the first time is then never read and stays unmapped.
unsigned long long StampOf(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return ((unsigned long long)data.ftLastWriteTime.dwHighDateTime << 32 |
          data.ftLastWriteTime.dwLowDateTime) ^
         data.nFileSizeLow;
}

// True only for exactly four hex digits not followed by a fifth: "00A1 x" matches, "00A12" does
// not.
bool IsHex4(const std::string& text, size_t at) {
  if (at + 4 > text.size()) return false;
  for (size_t i = 0; i < 4; ++i)
    if (!isxdigit((unsigned char)text[at + i])) return false;
  return at + 4 == text.size() || !isxdigit((unsigned char)text[at + 4]);
}

}  // namespace

const qts::LineMap* TraceNames::MapOf(const std::string& imageName) {
  // The image: the package file whose line ends with this name.
  const std::string packages = coreFolder_ + "Q_AP\\";
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((packages + "*.q_ap").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return nullptr;
  std::string path;
  do {
    std::string line;
    // A package file over 4096 bytes fails the read and is skipped whole, not cut short.
    if (!ReadBytes(packages + found.cFileName, line, 4096)) continue;
    line = line.substr(0, line.find('\n'));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > kPackageLineLimit || !SameIgnoringCase(NameOf(line), imageName)) continue;
    // A line whose second character is ':' is taken as a full path. Any other line is relative to
    // the core folder.
    path = line.size() > 1 && line[1] == ':' ? line : coreFolder_ + line;
  } while (path.empty() && FindNextFileA(search, &found));
  FindClose(search);
  if (path.empty()) return nullptr;
  // operator[] makes a default entry (stamp 0, unmapped) the first time a path is seen.
  Cached& cached = maps_[path];
  const unsigned long long stamp = StampOf(path);
  // A failed read or parse is remembered as unmapped until the file's stamp changes.
  if (stamp != cached.stamp) {
    cached.stamp = stamp;
    std::string bytes;
    cached.mapped = ReadBytes(path, bytes, kLargestImage) &&
                    qts::ReadLineMap((const uint8_t*)bytes.data(), bytes.size(), cached.map);
  }
  return cached.mapped ? &cached.map : nullptr;
}

std::string TraceNames::Rewrite(const std::string& line) {
  // "<indent>NAME.QTZ 0004  ..." or "<indent>NAME.QTZ: immediate run of 0004".
  const size_t start = line.find_first_not_of(' ');
  // Blank lines come back unchanged.
  if (start == std::string::npos) return line;
  const size_t end = line.find_first_of(" :", start);
  if (end == std::string::npos) return line;
  const qts::LineMap* map = MapOf(line.substr(start, end - start));
  if (!map) return line;
  std::string out = line.substr(0, end);
  size_t at = end;
  // Only a single space and exactly four hex digits make an offset. "A.QTZ 0004 x" becomes "A.QTZ
  // <source>:<line> 0004 x", and scanning goes on after the digits.
  if (line[end] == ' ' && IsHex4(line, end + 1)) {
    const uint32_t offset = (uint32_t)strtoul(line.substr(end + 1, 4).c_str(), nullptr, 16);
    const uint32_t source = map->LineAt(offset);
    char where[96];
    snprintf(where, sizeof where, " %s:%u %04X", map->source.c_str(), (unsigned)source,
             (unsigned)offset);
    out += where;
    at = end + 5;
  }
  // L_XXXX labels and "run of XXXX" become names where the map has one.
  while (at < line.size()) {
    const bool label = line.compare(at, 2, "L_") == 0 && IsHex4(line, at + 2);
    const bool run = line.compare(at, 7, "run of ") == 0 && IsHex4(line, at + 7);
    if (!label && !run) {
      out += line[at++];
      continue;
    }
    const size_t digits = at + (label ? 2 : 7);
    const std::string hex = line.substr(digits, 4);
    const std::string name = map->NameAt((uint32_t)strtoul(hex.c_str(), nullptr, 16));
    if (run) out += "run of ";
    // An unnamed label keeps its "L_XXXX". An unnamed run keeps just the hex after "run of ".
    out += name.empty() ? (label ? "L_" : "") + hex : name;
    at = digits + 4;
  }
  return out;
}
