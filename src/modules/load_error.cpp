/*
 * Turns a failed module load into log lines an author can act on and a short remembered cause.
 * LogModuleLoadFailure logs the system's wording, then picks at most one explanation from the
 * error code and the file's PE headers. Most explanations replace the remembered system text with
 * a shorter reason in the shared lastFailure buffer. LastModuleLoadFailure returns that buffer
 * until LogModuleLoadFailure or ForgetModuleLoadFailure empties it.
 */
#include "load_error.h"

#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "log.h"
#include "pe_facts.h"

namespace core {
namespace {

// A module file larger than this is not read for its headers.
constexpr DWORD kLargestModuleFile = 256u << 20;
// Size of the remembered reason and of the system text; lines that add advice to a reason get
// twice this, and snprintf cuts anything longer.
constexpr size_t kReasonCapacity = 160;
// A 64-bit module links here unless told otherwise (the sdk's klcx_addon_module does).
constexpr char kLowImageBase[] = "0x30000000";

// Holds the reason LastModuleLoadFailure returns; empty means no cause was found or nothing failed
// since it was last cleared.
char lastFailure[kReasonCapacity];

#ifdef _WIN64
constexpr uint16_t kCoreMachine = kPeMachineAmd64;
constexpr char kCompilerOfCore[] = "x86_64-w64-mingw32-gcc";
#else
constexpr uint16_t kCoreMachine = kPeMachineI386;
constexpr char kCompilerOfCore[] = "i686-w64-mingw32-gcc";
#endif

void Line(const char* text) { LogFormat("  %1\r\n", kLogFailure, text); }

// The system's text for error, without its line end; empty when it has none.
void SystemText(uint32_t error, char* text, DWORD capacity) {
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                error, 0, text, capacity, nullptr);
  while (length > 0 &&
         (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == ' '))
    --length;
  text[length] = '\0';
}

// The file's PE facts through a read-only mapping; false when it cannot be read as one.
bool FileFacts(const char* path, PeFacts& facts) {
  bool read = false;
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD high = 0;
  const DWORD size = GetFileSize(file, &high);
  // A size of zero, one above 256 MB or one needing the high word leaves the file unread, and it
  // then counts as no PE file.
  if (size != INVALID_FILE_SIZE && high == 0 && size > 0 && size <= kLargestModuleFile) {
    if (HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr)) {
      if (const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0)) {
        read = ReadPeFacts((const uint8_t*)view, size, facts);
        UnmapViewOfFile(view);
      }
      CloseHandle(mapping);
    }
  }
  CloseHandle(file);
  return read;
}

// snprintf cuts a longer reason to 159 characters plus its terminator.
void Remember(const char* reason) { snprintf(lastFailure, sizeof lastFailure, "%s", reason); }

void ExplainWrongMachine(const PeFacts& facts) {
  char text[kReasonCapacity * 2];
  const char* module = PeMachineName(facts.machine);
  char other[32];
  // A machine PeMachineName does not know is shown as four hex digits, so 0x1A2 reads for machine
  // 0x01A2.
  if (!module) {
    snprintf(other, sizeof other, "for machine 0x%04X", facts.machine);
    module = other;
  }
  snprintf(text, sizeof text, "the module is a %s DLL and this core is %s", module,
           PeMachineName(kCoreMachine));
  Remember(text);
  Line(text);
  snprintf(text, sizeof text,
           "what to do: build the module for this core (%s), or run it in the core of its own "
           "architecture; the sdk's klcx_addon_module builds both",
           kCompilerOfCore);
  Line(text);
}

// Names the imported DLLs that this process cannot find, as the loader would look for them.
void ExplainMissingDependency(const PeFacts& facts) {
  char missing[kReasonCapacity] = "";
  for (uint32_t i = 0; i < facts.importCount; ++i) {
    const char* name = facts.imports[i];
    // An import already in this process, or found by the loader's search as a data file without
    // running its code, is not counted as missing.
    if (GetModuleHandleA(name)) continue;
    if (HMODULE found = LoadLibraryExA(name, nullptr, LOAD_LIBRARY_AS_DATAFILE)) {
      FreeLibrary(found);
      continue;
    }
    const size_t used = strlen(missing);
    // Names are joined by ", " and cut off once the buffer is full; an empty list means the
    // imports were found and the gap lies in their own imports.
    snprintf(missing + used, sizeof missing - used, "%s%s", used ? ", " : "", name);
  }
  char text[kReasonCapacity * 2];
  if (missing[0]) {
    snprintf(text, sizeof text, "a DLL the module imports is missing: %s", missing);
  } else {
    snprintf(text, sizeof text, "a DLL the module imports is missing, or one of its own");
  }
  Remember(text);
  Line(text);
  Line(
      "what to do: link the C runtime statically (-static -static-libgcc, as the sdk's "
      "klcx_addon_module does) and ship any other DLL it needs next to the simulator");
}

}  // namespace

void LogModuleLoadFailure(const char* path, uint32_t error) {
  // Cleared first so a cause from an earlier load never shows for this one.
  lastFailure[0] = '\0';
  char system[kReasonCapacity];
  SystemText(error, system, sizeof system);
  if (system[0]) {
    char text[kReasonCapacity + 32];
    snprintf(text, sizeof text, "the system says: %s", system);
    Line(text);
    Remember(system);
  }
  PeFacts facts;
  const bool exists = GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
  const bool pe = exists && FileFacts(path, facts);
  // For ERROR_BAD_EXE_FORMAT, a readable PE for another machine gets the architecture advice and
  // an unreadable file the format advice; a PE for this machine gets only the system text.
  if (error == ERROR_BAD_EXE_FORMAT && pe && facts.machine != kCoreMachine) {
    ExplainWrongMachine(facts);
  } else if (error == ERROR_BAD_EXE_FORMAT && exists && !pe) {
    Remember("the file is no Windows DLL");
    Line("the file is no Windows DLL: name the module's .dll in the package or module record");
  } else if (error == ERROR_MOD_NOT_FOUND && !exists) {
    Remember("there is no such file");
    Line(
        "there is no such file: a leading \"$\" stands for the folder of the package or image "
        "that names the module; check the name against the folder");
  } else if (error == ERROR_MOD_NOT_FOUND && pe) {
    ExplainMissingDependency(facts);
  } else if (error == ERROR_PROC_NOT_FOUND) {
    Line(
        "what to do: a DLL the module imports lacks a function it needs; ship the version it "
        "was built against");
  } else if (error == ERROR_DLL_INIT_FAILED) {
    Line("what to do: the module's DllMain returned FALSE; it must return TRUE");
  }
}

void LogModuleAboveRecordRange(const char* path, const void* base) {
  LogFormat("Module loaded above 4 GB, not usable from a module record: %1\r\n", kLogFailure, path);
  char text[kReasonCapacity * 2];
  snprintf(text, sizeof text,
           "it was placed at %s; a script's module record keeps a 32-bit address. What to do: "
           "link the module with an image base below 4 GB (-Wl,--image-base,%s "
           "-Wl,--disable-dynamicbase), as the sdk's klcx_addon_module does",
           FullAddress(base).text, kLowImageBase);
  Remember("placed above 4 GB");
  Line(text);
}

const char* LastModuleLoadFailure() { return lastFailure; }
void ForgetModuleLoadFailure() { lastFailure[0] = '\0'; }

AddressText FullAddress(const void* address) {
  AddressText out;
  // The width is twice the pointer size, zero-padded: address 0x401000 prints 00401000 in the
  // 32-bit build and 0000000000401000 in the 64-bit one.
  snprintf(out.text, sizeof out.text, "%0*llX", (int)(sizeof(void*) * 2),
           (unsigned long long)(uintptr_t)address);
  return out;
}

}  // namespace core
