#include "fault_record.h"

#include <string.h>

#include "core_values.h"
#include "log.h"
#include "path_expand.h"
#include "running_now.h"

namespace core {
namespace {

// Paths as the loader expands them, terminator included.
constexpr size_t kPlacePathCapacity = 520;
constexpr size_t kPlaceNameCapacity = 64;
// As many modules as the loader keeps at once.
constexpr uint32_t kMaxPlaces = 256;
// The record and the log line; both fit well below this.
constexpr size_t kRecordCapacity = 4096;
constexpr size_t kWhileCapacity = 1024;
// Bounds for reading an unknown DLL's headers.
constexpr LONG kMaxHeaderOffset = 4096;
constexpr size_t kMaxExportNameLength = 64;

struct Place {
  uintptr_t base;
  uintptr_t end;
  FaultPlaceKind kind;
  char path[kPlacePathCapacity];
  char name[kPlaceNameCapacity];
};
Place places[kMaxPlaces];
uint32_t placeCount = 0;

// The filter's state. The chain is the process's: the core's filter is in it from
// FaultRecordStart to FaultRecordStop, or for good once another filter has been set on top.
LPTOP_LEVEL_EXCEPTION_FILTER previousFilter = nullptr;
bool inChain = false;
bool recording = false;    // false: the filter passes faults on without a record
bool leftInChain = false;  // another filter was set after the core's, which stays in its chain
bool writing = false;      // a fault inside the filter's own work is passed on at once
DWORD simulatorThread = 0;

uintptr_t coreBase = 0;
uintptr_t coreEnd = 0;
char corePath[kPlacePathCapacity] = "";
char recordPath[kCorePathCapacity + sizeof kFaultRecordName] = "";
wchar_t recordPathWide[kCorePathCapacity + sizeof kFaultRecordName] = L"";

char recordText[kRecordCapacity];
char whileText[kWhileCapacity];
char logLine[kRecordCapacity];

// Formats into a fixed buffer; what does not fit is cut. Control characters of strings from
// outside become '?', so a name cannot break the record's lines.
class Text {
 public:
  Text(char* buffer, size_t capacity) : buffer_(buffer), capacity_(capacity) { buffer_[0] = '\0'; }
  Text& Add(const char* text) { return Append(text, false); }
  // A string from outside (a path, a module's name).
  Text& Value(const char* text) { return Append(text, true); }
  Text& Hex(uint64_t value, int digits) {
    char digitsText[17];
    for (int i = digits - 1; i >= 0; --i, value >>= 4)
      digitsText[i] = "0123456789ABCDEF"[value & 0xF];
    digitsText[digits] = '\0';
    return Add(digitsText);
  }
  Text& Dec(int64_t value) {
    char reversed[21];
    int count = 0;
    uint64_t magnitude = value < 0 ? 0 - (uint64_t)value : (uint64_t)value;
    do {
      reversed[count++] = (char)('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude);
    if (value < 0) Add("-");
    char digitsText[21];
    for (int i = 0; i < count; ++i) digitsText[i] = reversed[count - 1 - i];
    digitsText[count] = '\0';
    return Add(digitsText);
  }
  // Two digits, as in times.
  Text& Dec2(uint32_t value) {
    const char pair[3] = {(char)('0' + value / 10 % 10), (char)('0' + value % 10), '\0'};
    return Add(pair);
  }
  size_t length() const { return length_; }

 private:
  Text& Append(const char* text, bool outside) {
    for (; text && *text && length_ + 1 < capacity_; ++text)
      buffer_[length_++] = outside && (unsigned char)*text < ' ' ? '?' : *text;
    buffer_[length_] = '\0';
    return *this;
  }

  char* buffer_;
  size_t capacity_;
  size_t length_ = 0;
};

constexpr int kAddressDigits = sizeof(uintptr_t) * 2;

uintptr_t ImageSizeAt(uintptr_t base) {
  const auto* dos = (const IMAGE_DOS_HEADER*)base;
  if (dos->e_magic != IMAGE_DOS_SIGNATURE || dos->e_lfanew <= 0 || dos->e_lfanew > kMaxHeaderOffset)
    return 0;
  const auto* headers = (const IMAGE_NT_HEADERS*)(base + (uintptr_t)dos->e_lfanew);
  if (headers->Signature != IMAGE_NT_SIGNATURE) return 0;
  return headers->OptionalHeader.SizeOfImage;
}

// The name an image gives itself in its export table, or "" when it has none.
const char* ExportName(uintptr_t base, uintptr_t size) {
  const auto* dos = (const IMAGE_DOS_HEADER*)base;
  // The headers as well as the directory must lie inside the image the size was read from.
  // Sums in 64 bits: in a 32-bit process an offset near 4 GB would wrap past the check.
  if ((uint64_t)(uint32_t)dos->e_lfanew + sizeof(IMAGE_NT_HEADERS) > size) return "";
  const auto* headers = (const IMAGE_NT_HEADERS*)(base + (uintptr_t)dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& exports =
      headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  if (exports.VirtualAddress == 0 ||
      (uint64_t)exports.VirtualAddress + sizeof(IMAGE_EXPORT_DIRECTORY) > size)
    return "";
  const auto* directory = (const IMAGE_EXPORT_DIRECTORY*)(base + exports.VirtualAddress);
  if (directory->Name == 0 || (uint64_t)directory->Name + kMaxExportNameLength > size) return "";
  const char* name = (const char*)(base + directory->Name);
  return memchr(name, '\0', kMaxExportNameLength) ? name : "";
}

struct Located {
  FaultPlaceKind kind;
  uintptr_t base;
  const char* path;  // the module's path; the export name of another DLL
  const char* name;  // display name, "" when none
};

Located Locate(uintptr_t address) {
  for (uint32_t i = 0; i < placeCount; ++i) {
    const Place& place = places[i];
    if (address >= place.base && address < place.end)
      return {place.kind, place.base, place.path, place.name};
  }
  if (address >= coreBase && address < coreEnd) return {kPlaceCore, coreBase, corePath, "KoltCore"};
  // An image the process mapped: the base of its allocation is the image's own.
  MEMORY_BASIC_INFORMATION memory;
  if (address && VirtualQuery((const void*)address, &memory, sizeof memory) == sizeof memory &&
      memory.Type == MEM_IMAGE && memory.AllocationBase) {
    const uintptr_t base = (uintptr_t)memory.AllocationBase;
    const uintptr_t size = ImageSizeAt(base);
    if (size && address < base + size) return {kPlaceDll, base, ExportName(base, size), ""};
  }
  return {kPlaceUnknown, 0, "", ""};
}

// "crash.dll+0x1A2B", or the bare address in an unknown place.
void AddWhere(Text& text, uintptr_t address, const Located& where) {
  if (where.kind == kPlaceUnknown || !where.path[0]) {
    text.Add("0x").Hex(address, kAddressDigits);
    return;
  }
  text.Value(FileNameInPath(where.path)).Add("+0x").Hex(address - where.base, 8);
}

void AddOwner(Text& text, const void* code) {
  const Located owner = Locate((uintptr_t)code);
  if (owner.kind == kPlaceUnknown || !owner.path[0]) {
    text.Add("code at 0x").Hex((uintptr_t)code, kAddressDigits);
  } else {
    text.Value(FileNameInPath(owner.path));
  }
}

void AddEntry(Text& text, const RunEntry& entry) {
  switch (entry.kind) {
    case kRunModuleInit:
      text.Add("the init entry of "), AddOwner(text, entry.code);
      break;
    case kRunModuleDeinit:
      text.Add("the deinit entry of "), AddOwner(text, entry.code);
      break;
    case kRunModuleCommand:
      text.Add("command ").Dec(entry.number).Add(" of "), AddOwner(text, entry.code);
      break;
    case kRunScriptModuleCall:
      text.Add("a script's MOD_CALL");
      break;
    case kRunMenuItem:
      text.Add("menu item ").Dec(entry.number);
      if (entry.text && entry.text[0]) text.Add(" \"").Value(entry.text).Add("\"");
      break;
    case kRunKeyListener:
      text.Add("the key listener of "), AddOwner(text, entry.code);
      text.Add(" (key 0x").Hex(entry.number, 2).Add(")");
      break;
    case kRunWindowCallback:
      text.Add("the window callback of "), AddOwner(text, entry.code);
      text.Add(" (code ").Dec((int32_t)entry.number).Add(")");
      break;
    case kRunFrameEvent:
      text.Add("frame event ").Dec(entry.number);
      break;
    case kRunAircraftWatcher:
      text.Add("the aircraft watcher of "), AddOwner(text, entry.code);
      break;
    case kRunAircraftOverride:
      text.Add("the aircraft method override of "), AddOwner(text, entry.code);
      break;
    case kRunDialogProcedure:
      if (!entry.code) {
        text.Add("a dialog");
      } else if (entry.number == 0) {
        text.Add("the dialog of "), AddOwner(text, entry.code);
      } else {
        text.Add("the dialog procedure of "), AddOwner(text, entry.code);
        text.Add(" (message 0x").Hex(entry.number, 4).Add(")");
      }
      break;
    case kRunNetworkEntry:
      text.Add("word ").Dec(entry.number).Add(" of "), AddOwner(text, entry.code);
      break;
    default:
      text.Add("a call the core made");
  }
}

// Innermost first: "running command 0 of crash.dll, from a script's MOD_CALL, from menu item 3".
void DescribeRunning(Text& text) {
  if (GetCurrentThreadId() != simulatorThread) {
    text.Add("on a thread of its own, not the simulator's");
    return;
  }
  const uint32_t depth = runStack.depth;
  if (depth == 0) {
    text.Add("the core called no add-on");
    return;
  }
  text.Add("running ");
  if (depth > kRunStackCapacity) text.Add("calls nested too deep to name, from ");
  const uint32_t kept = depth < kRunStackCapacity ? depth : kRunStackCapacity;
  for (uint32_t i = kept; i-- > 0;) {
    AddEntry(text, runStack.entries[i]);
    if (i) text.Add(", from ");
  }
}

void AddTime(Text& text) {
  SYSTEMTIME now;
  GetSystemTime(&now);
  text.Dec(now.wYear).Add("-").Dec2(now.wMonth).Add("-").Dec2(now.wDay).Add(" ");
  text.Dec2(now.wHour).Add(":").Dec2(now.wMinute).Add(":").Dec2(now.wSecond).Add(" UTC");
}

bool WriteRecordFile(const char* text, size_t length) {
  const HANDLE file = CreateFileW(recordPathWide, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool whole = WriteFile(file, text, (DWORD)length, &written, nullptr) && written == length;
  CloseHandle(file);
  return whole;
}

// Returns whether a record file was written.
bool Record(const EXCEPTION_RECORD& exception) {
  const uintptr_t address = (uintptr_t)exception.ExceptionAddress;
  const Located where = Locate(address);
  Text running(whileText, sizeof whileText);
  DescribeRunning(running);

  Text record(recordText, sizeof recordText);
  record.Add("[").Add(kFaultSection).Add("]\r\n");
  record.Add("Place=").Add(FaultPlaceWord(where.kind)).Add("\r\n");
  record.Add("Path=").Value(where.path).Add("\r\n");
  record.Add("Name=").Value(where.name).Add("\r\n");
  record.Add("Code=").Hex(exception.ExceptionCode, 8).Add("\r\n");
  record.Add("Address=0x").Hex(address, kAddressDigits).Add("\r\n");
  record.Add("Offset=0x").Hex(where.base ? address - where.base : 0, 8).Add("\r\n");
  record.Add("At="), AddWhere(record, address, where), record.Add("\r\n");
  record.Add("While=").Add(whileText).Add("\r\n");
  record.Add("Time="), AddTime(record), record.Add("\r\n");
  const bool written = recordPathWide[0] && WriteRecordFile(recordText, record.length());

  // The host's log last: its code is the simulator's and may need more than this filter does.
  Text line(logLine, sizeof logLine);
  line.Add("The simulator stopped on a fault: ").Hex(exception.ExceptionCode, 8).Add(" at ");
  AddWhere(line, address, where);
  line.Add(" (").Add(FaultPlaceWord(where.kind));
  if (where.path[0]) line.Add(" ").Value(where.path);
  line.Add("), while ").Add(whileText).Add("; recorded in ").Add(recordPath).Add("\r\n");
  LogText(logLine, kLogFailure);
  return written;
}

}  // namespace

const char* FileNameInPath(const char* path) {
  const char* name = path;
  for (const char* at = path; *at; ++at)
    if (*at == '\\' || *at == '/') name = at + 1;
  return name;
}

const char* FaultPlaceWord(FaultPlaceKind kind) {
  switch (kind) {
    case kPlaceModule:
      return "module";
    case kPlaceNetwork:
      return "network";
    case kPlaceCore:
      return "core";
    case kPlaceDll:
      return "dll";
    default:
      return "unknown";
  }
}

LONG WINAPI CoreFaultFilter(EXCEPTION_POINTERS* pointers) {
  bool recorded = false;
  if (recording && !writing && pointers && pointers->ExceptionRecord) {
    writing = true;
    recorded = Record(*pointers->ExceptionRecord);
    writing = false;
  }
  const LONG answer = previousFilter ? previousFilter(pointers) : EXCEPTION_CONTINUE_SEARCH;
  // The simulator's own handling went on with the run: nothing stopped it after all.
  if (answer == EXCEPTION_CONTINUE_EXECUTION && recorded) DeleteFileW(recordPathWide);
  return answer;
}

void FaultRecordStart() {
  simulatorThread = GetCurrentThreadId();
  recordPath[0] = '\0';
  recordPathWide[0] = L'\0';
  if (JoinInto(recordPath, sizeof recordPath, coreFolder, kFaultRecordName) &&
      !MultiByteToWideChar(CP_ACP, 0, recordPath, -1, recordPathWide,
                           sizeof recordPathWide / sizeof recordPathWide[0]))
    recordPathWide[0] = L'\0';
  coreBase = (uintptr_t)instance;
  coreEnd = coreBase ? coreBase + ImageSizeAt(coreBase) : 0;
  if (!GetModuleFileNameA(instance, corePath, sizeof corePath)) corePath[0] = '\0';
  recording = true;
  // Left in another filter's chain by an earlier run: it is reached from there already.
  if (inChain) return;
  previousFilter = SetUnhandledExceptionFilter(CoreFaultFilter);
  inChain = true;
}

void FaultRecordStop() {
  recording = false;
  if (!inChain || leftInChain) return;
  const LPTOP_LEVEL_EXCEPTION_FILTER current = SetUnhandledExceptionFilter(previousFilter);
  if (current == CoreFaultFilter) {
    inChain = false;
    previousFilter = nullptr;
    return;
  }
  // Set after the core's, and calling it: that one stays on top, and the core's passes on.
  SetUnhandledExceptionFilter(current);
  leftInChain = true;
  LogText("The fault filter stays in the chain: another one was set after it\r\n", kLogProgress);
}

bool FaultFilterLeftInChain() { return leftInChain; }

const char* FaultRecordPath() { return recordPath; }

void FaultPlaceAdd(uintptr_t base, uintptr_t size, const char* path, const char* name) {
  if (placeCount == kMaxPlaces) return;
  Place& place = places[placeCount++];
  place = {base, base + size, kPlaceModule, "", ""};
  // The full form, as a later start compares it with the paths it loads.
  const DWORD length = GetFullPathNameA(path, sizeof place.path, place.path, nullptr);
  if (length == 0 || length >= sizeof place.path) lstrcpynA(place.path, path, sizeof place.path);
  lstrcpynA(place.name, name ? name : "", sizeof place.name);
}

void FaultPlaceRemove(uintptr_t base) {
  for (uint32_t i = 0; i < placeCount; ++i) {
    if (places[i].base != base) continue;
    places[i] = places[--placeCount];
    return;
  }
}

uintptr_t FaultPlaceBaseOf(uintptr_t address) {
  for (uint32_t i = 0; i < placeCount; ++i)
    if (address >= places[i].base && address < places[i].end) return places[i].base;
  return 0;
}

void FaultPlaceMarkNetwork(uintptr_t base) {
  for (uint32_t i = 0; i < placeCount; ++i)
    if (places[i].base == base) places[i].kind = kPlaceNetwork;
}

}  // namespace core
