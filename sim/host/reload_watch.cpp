/*
 * Finds the files a running core was built from and, when they change and settle, rebuilds changed
 * script sources and tells the caller to reload. List reads the first line of each Q_AP package as
 * a path and adds the named DLL, or the named QTZ image with its source and the "$" modules of its
 * module table. Stamps records existence, size and write time per path. Start stores them in
 * running_; Poll compares fresh stamps against running_ and pending_, acts only when two polls
 * agree, and runs Assemble for each image whose source changed.
 */
#include "reload_watch.h"

#include <stdint.h>
#include <string.h>

#include <algorithm>

namespace {

// Package files: only the first line counts, as for the core.
constexpr size_t kPackageLineLimit = 259;
// Script images read for their module tables; larger files are not followed.
constexpr DWORD kLargestImage = 16 << 20;
// The image header words this reads, and the module record.
constexpr uint32_t kHeaderSize = 44;
// Header word offsets: word 0 holds where the body starts, word 16 where the module table starts
// within it; path offsets in the table are body-relative too.
constexpr uint32_t kHeaderBodyOffset = 0;
constexpr uint32_t kHeaderModuleTable = 16;
// Each module record is 12 bytes, its word at 4 being the body offset of a NUL-terminated path.
constexpr uint32_t kModuleRecordSize = 12;
constexpr uint32_t kModuleRecordPath = 4;
// How long qtzasm may take, and how much of what it says is shown.
constexpr DWORD kAssembleTimeoutMs = 10000;
constexpr DWORD kMessagesLimit = 4096;

bool EndsWithIgnoringCase(const std::string& text, const char* end) {
  const size_t length = strlen(end);
  return text.size() >= length && _stricmp(text.c_str() + text.size() - length, end) == 0;
}

// Keeps the trailing separator: "C:\core\A.QTZ" gives "C:\core\"; a path with no separator gives
// an empty folder, so NameOf returns it whole.
std::string FolderOf(const std::string& path) {
  const size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::string NameOf(const std::string& path) { return path.substr(FolderOf(path).size()); }

// Reads at most limit bytes and still succeeds on a longer file; an empty file succeeds with empty
// bytes, skipping ReadFile.
bool ReadBytes(const std::string& path, std::string& bytes, DWORD limit) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const DWORD size = GetFileSize(file, nullptr);
  bool ok = size != INVALID_FILE_SIZE;
  if (ok) {
    bytes.assign(std::min(size, limit), '\0');
    DWORD read = 0;
    ok = bytes.empty() ||
         (ReadFile(file, &bytes[0], (DWORD)bytes.size(), &read, nullptr) && read == bytes.size());
  }
  CloseHandle(file);
  return ok;
}

uint32_t Word(const std::string& bytes, uint32_t at) {
  uint32_t value;
  memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

// The modules an image's module table names with "$", the "$" taken as the image's folder
// (the usual prefix, the folder slot). Every read is bounded by the file.
void ImageModules(const std::string& image, std::vector<std::string>& modules) {
  std::string bytes;
  if (!ReadBytes(image, bytes, kLargestImage) || bytes.size() < kHeaderSize) return;
  const uint32_t bodyOffset = Word(bytes, kHeaderBodyOffset);
  const uint32_t table = Word(bytes, kHeaderModuleTable);
  // A zero table offset means no module table; a body offset past the file ends the walk.
  if (table == 0 || bodyOffset > bytes.size()) return;
  const uint64_t bodySize = bytes.size() - bodyOffset;
  // 64-bit so table plus the record size cannot wrap; every record read lies whole in the body.
  for (uint64_t at = table; at + kModuleRecordSize <= bodySize; at += kModuleRecordSize) {
    const uint32_t path = Word(bytes, (uint32_t)(bodyOffset + at + kModuleRecordPath));
    // A zero or out-of-body path offset ends the whole table, not just this record.
    if (path == 0 || path >= bodySize) return;
    const char* text = bytes.data() + bodyOffset + path;
    const size_t length = strnlen(text, (size_t)(bodySize - path));
    // Skips a path that is only "$" or shorter, has no NUL before the file ends, or does not start
    // with "$". Example: "$LIB.QTZ" in C:\core\A.QTZ gives C:\core\LIB.QTZ.
    if (length < 2 || length == bodySize - path || text[0] != '$') continue;
    modules.push_back(FolderOf(image) + std::string(text + 1, length - 1));
  }
}

// NAME.qts (the script language) or NAME.qtz (the assembler's text form) next to NAME.QTZ,
// compared by exact name so the image itself is never its source.
std::string SourceOf(const std::string& image) {
  const std::string name = NameOf(image);
  // List only passes paths ending in ".qtz" in any letter case, so the last four characters are
  // the extension.
  const std::string stem = name.substr(0, name.size() - strlen(".QTZ"));
  std::string source;
  for (const char* extension : {".qts", ".qtz"}) {
    const std::string wanted = stem + extension;
    if (wanted == name) continue;
    WIN32_FIND_DATAA found;
    // Lists the whole folder and compares names exactly, since a name pattern would match
    // regardless of letter case.
    HANDLE search = FindFirstFileA((FolderOf(image) + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return "";
    do {
      if (strcmp(found.cFileName, wanted.c_str()) == 0) source = FolderOf(image) + wanted;
    } while (source.empty() && FindNextFileA(search, &found));
    FindClose(search);
    if (!source.empty()) break;
  }
  return source;
}

// A source in the script language compiles with qtzc, which sits beside qtzasm.
bool IsLanguageSource(const std::string& source) { return EndsWithIgnoringCase(source, ".qts"); }

// Whether the folder holds a file of exactly this name: where letter case does not tell names
// apart (Windows, and Wine when the exact name is missing) NAME.QTZ could resolve to NAME.qtz.
bool ExactNameExists(const std::string& path) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((FolderOf(path) + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  bool exists = false;
  do {
    exists = strcmp(found.cFileName, NameOf(path).c_str()) == 0;
  } while (!exists && FindNextFileA(search, &found));
  FindClose(search);
  return exists;
}

}  // namespace

bool ReloadWatch::Stamp::operator==(const Stamp& other) const {
  return exists == other.exists && size == other.size &&
         CompareFileTime(&written, &other.written) == 0;
}

ReloadWatch::ReloadWatch(std::string coreFolder, std::string qtzasm)
    : coreFolder_(std::move(coreFolder)), qtzasm_(std::move(qtzasm)) {}

std::vector<ReloadWatch::Watched> ReloadWatch::List() const {
  std::vector<Watched> files;
  const std::string packages = coreFolder_ + "Q_AP\\";
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((packages + "*.q_ap").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return files;
  do {
    const std::string package = packages + found.cFileName;
    // The package is watched even when its first line cannot be read or is empty.
    files.push_back({package, ""});
    std::string line;
    if (!ReadBytes(package, line, kPackageLineLimit)) continue;
    line = line.substr(0, line.find('\n'));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    // A second character ':' marks a drive path; anything else is taken below the core folder.
    const std::string path = line.size() > 1 && line[1] == ':' ? line : coreFolder_ + line;
    if (EndsWithIgnoringCase(path, ".dll")) {
      files.push_back({path, ""});
    } else if (EndsWithIgnoringCase(path, ".qtz")) {
      files.push_back({path, SourceOf(path)});
      // The source is watched too, so its edits show up as changes.
      if (!files.back().source.empty()) files.push_back({files.back().source, ""});
      std::vector<std::string> modules;
      ImageModules(path, modules);
      for (const std::string& module : modules) files.push_back({module, ""});
    }
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return files;
}

std::map<std::string, ReloadWatch::Stamp> ReloadWatch::Stamps(
    const std::vector<Watched>& files) const {
  std::map<std::string, Stamp> stamps;
  for (const Watched& file : files) {
    Stamp stamp;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (GetFileAttributesExA(file.path.c_str(), GetFileExInfoStandard, &data)) {
      stamp.exists = true;
      stamp.size = (ULONGLONG)data.nFileSizeHigh << 32 | data.nFileSizeLow;
      stamp.written = data.ftLastWriteTime;
    }
    stamps[file.path] = stamp;
  }
  return stamps;
}

// Without Start, running_ stays empty and the first settled Poll treats every listed file as
// changed.
void ReloadWatch::Start() { running_ = Stamps(List()); }

std::string ReloadWatch::Relative(const std::string& path) const {
  return path.compare(0, coreFolder_.size(), coreFolder_) == 0 ? path.substr(coreFolder_.size())
                                                               : path;
}

bool ReloadWatch::Assemble(const Watched& image, std::string& messages) const {
  const bool compile = IsLanguageSource(image.source);
  // qtzc is looked for in qtzasm's folder, with ".exe" only when qtzasm's path has it.
  const std::string tool = compile ? FolderOf(qtzasm_) + "qtzc" +
                                         (EndsWithIgnoringCase(qtzasm_, ".exe") ? ".exe" : "")
                                   : qtzasm_;
  if (GetFileAttributesA(tool.c_str()) == INVALID_FILE_ATTRIBUTES) {
    messages = (compile ? "qtzc not found at " : "qtzasm not found at ") + tool;
    return false;
  }
  // The image is replaced only where its exact name exists: otherwise the new file could
  // take the source's place.
  if (!ExactNameExists(image.path)) {
    messages = image.path + " is missing: assemble it once by hand";
    return false;
  }
  // qtzasm's messages go to a temporary file (no pipe to keep drained), its image to another,
  // which then replaces the image.
  char folder[MAX_PATH], name[MAX_PATH], assembled[MAX_PATH];
  // One temporary file takes the tool's messages, the other its output image; GetTempFileNameA
  // creates both.
  if (!GetTempPathA(sizeof folder, folder) || !GetTempFileNameA(folder, "qtz", 0, name) ||
      !GetTempFileNameA(folder, "qtz", 0, assembled)) {
    messages = "no temporary files for qtzasm";
    return false;
  }
  // Inheritable, so the child started with handle inheritance can write its stdout and stderr to
  // this file.
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE output = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
  // For example: "tool" --check "A.qtz" "tmp" for qtzasm; qtzc gets the same without --check.
  std::string command = "\"" + tool + (compile ? "\" \"" : "\" --check \"") + image.source +
                        "\" \"" + assembled + "\"";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = output;
  startup.hStdError = output;
  PROCESS_INFORMATION process = {};
  DWORD status = 1;
  const bool started = output != INVALID_HANDLE_VALUE &&
                       CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE,
                                      CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process);
  if (started) {
    // A tool still running after kAssembleTimeoutMs is ended rather than waited on further.
    if (WaitForSingleObject(process.hProcess, kAssembleTimeoutMs) != WAIT_OBJECT_0)
      TerminateProcess(process.hProcess, 1);
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
  // Messages are read after the handle closes, so what the tool wrote is there, up to
  // kMessagesLimit bytes.
  ReadBytes(name, messages, kMessagesLimit);
  DeleteFileA(name);
  if (!started) messages = "cannot run " + tool;
  bool replaced = false;
  if (started && status == 0) {
    replaced = MoveFileExA(assembled, image.path.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED);
    if (!replaced) messages = image.path + " cannot be replaced";
  }
  DeleteFileA(assembled);
  return replaced;
}

ReloadWatch::Outcome ReloadWatch::Poll(std::string& report) {
  const std::vector<Watched> files = List();
  const std::map<std::string, Stamp> now = Stamps(files);
  // A change that went back to the running state drops any pending one.
  if (now == running_) {
    pending_.clear();
    return Outcome::kNothing;
  }
  // Act on a change once it has held for one poll: an editor may still be writing.
  if (now != pending_) {
    pending_ = now;
    return Outcome::kNothing;
  }
  pending_.clear();
  std::vector<std::string> changed;
  // Changed: paths that are new or whose stamp differs, then paths that left the list.
  for (const auto& [path, stamp] : now) {
    const auto was = running_.find(path);
    if (was == running_.end() || !(was->second == stamp)) changed.push_back(path);
  }
  for (const auto& [path, stamp] : running_)
    if (!now.count(path)) changed.push_back(path);
  report.clear();
  // Only images whose source changed are rebuilt, in list order; the first one that fails stops
  // the rest.
  for (const Watched& file : files) {
    if (file.source.empty() ||
        std::find(changed.begin(), changed.end(), file.source) == changed.end())
      continue;
    std::string messages;
    if (!Assemble(file, messages)) {
      // Stamps are refreshed even when refused, so the same broken source is not tried again until
      // it is edited.
      running_ = Stamps(List());
      while (!messages.empty() && (messages.back() == '\n' || messages.back() == '\r'))
        messages.pop_back();
      report = Relative(file.source) +
               (IsLanguageSource(file.source) ? " does not compile" : " does not assemble") +
               ", the core runs on unchanged:\n" + messages;
      return Outcome::kRefused;
    }
    report += Relative(file.source) +
              (IsLanguageSource(file.source) ? " (compiled), " : " (assembled), ");
  }
  for (const std::string& path : changed) {
    // A source already reported as assembled or compiled is not named twice.
    if (report.find(Relative(path) + " (assembled)") != std::string::npos ||
        report.find(Relative(path) + " (compiled)") != std::string::npos)
      continue;
    const auto stamp = now.find(path);
    const bool gone = stamp == now.end() || !stamp->second.exists;
    // For example, a report may read "A.qts (compiled), Q_AP\a.q_ap, LIB.QTZ (gone)" once the
    // final comma is cut.
    report += Relative(path) + (gone ? " (gone), " : ", ");
  }
  if (report.size() >= 2) report.resize(report.size() - 2);
  // Restamped after rebuilding, so images Assemble rewrote are not seen as new changes on the next
  // poll.
  running_ = Stamps(List());
  return Outcome::kReload;
}
