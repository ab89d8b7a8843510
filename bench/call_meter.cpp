/*
 * Measures time spent in calls made on one thread by routing them through generated thunks. Each
 * thunk puts its hook index in r11 and jumps to klcx_meter_entry, which stamps the time stamp
 * counter, swaps the caller's return address for klcx_meter_return and jumps to the real target;
 * on return the ticks go to that hook's counters. Hooks are made by patching a module's import
 * table, DirectSound's method tables or a given table of operations. The assembly and the C++
 * share plain C arrays indexed by hook number. Unhook restores the three method tables from their
 * saved copies.
 */
#include "call_meter.h"

#include <mmsystem.h>
#include <dsound.h>
#include <x86intrin.h>

#include <string.h>

#include <array>

// What the thunks share with the code below; names without C++ decoration for the assembly.
namespace {
// The entry compares the depth with the literal 64, so this must stay 64; calls nested deeper run
// unmeasured.
constexpr uint64_t kMaxDepth = 64;
// Bounds the thunk block and every per-hook array; NewHook makes no hook past it.
constexpr uint32_t kMaxHooks = 4096;
}  // namespace

// One pending measured call. The field order fixes the offsets 0, 8, 16 and 24 that the assembly
// uses.
struct MeterFrame {
  uint64_t returnAddress;
  uint64_t index;
  uint64_t start;
  uint64_t savedRdx;
};
static_assert(sizeof(MeterFrame) == 32, "the assembly steps 32 bytes a frame");

extern "C" {
// Measured calls now in progress, which is also the index of the next free frame.
uint64_t klcx_meter_depth;
// Compared with the thread id the entry reads from the thread block at gs:[0x48]. Calls from other
// threads jump straight to the target.
uint64_t klcx_meter_thread;
MeterFrame klcx_meter_stack[kMaxDepth];
// Each hook's real function, jumped to whether or not the call is measured.
void* klcx_meter_targets[kMaxHooks];
// Ticks summed per hook, from entry to return, so time in nested measured calls counts here too.
uint64_t klcx_meter_ticks[kMaxHooks];
uint64_t klcx_meter_calls[kMaxHooks];
// Each hook's CallKind as a byte, used as the index into klcx_meter_outside.
uint8_t klcx_meter_kind[kMaxHooks];
// Ticks by kind of outermost measured calls only, those that leave the depth at 0 when they
// return.
uint64_t klcx_meter_outside[kCallKinds];
void klcx_meter_entry();
}

#if defined(__x86_64__)
// Entry: r11 holds the hook's index, [rsp] the caller's return address. On the measured
// thread and within the depth, the return address is kept on a stack of frames and replaced
// by klcx_meter_return, which adds the time to the hook's counters and returns to the caller.
// Only rax, r10 and r11 are touched before the target runs (rdx is saved around rdtsc); on
// the way back, only registers that a call may change, and never rax or xmm0.
asm(R"(
    .intel_syntax noprefix
    .text
    .globl klcx_meter_entry
klcx_meter_entry:
    mov rax, qword ptr gs:[0x48]
    cmp rax, qword ptr [rip + klcx_meter_thread]
    jne 9f
    mov rax, qword ptr [rip + klcx_meter_depth]
    cmp rax, 64
    jae 9f
    shl rax, 5
    lea r10, [rip + klcx_meter_stack]
    add r10, rax
    inc qword ptr [rip + klcx_meter_depth]
    mov qword ptr [r10 + 8], r11
    mov rax, qword ptr [rsp]
    mov qword ptr [r10], rax
    mov qword ptr [r10 + 24], rdx
    rdtsc
    shl rdx, 32
    or rax, rdx
    mov qword ptr [r10 + 16], rax
    mov rdx, qword ptr [r10 + 24]
    lea rax, [rip + klcx_meter_return]
    mov qword ptr [rsp], rax
9:
    lea rax, [rip + klcx_meter_targets]
    jmp qword ptr [rax + r11 * 8]

klcx_meter_return:
    mov r8, rax
    rdtsc
    shl rdx, 32
    or rdx, rax
    dec qword ptr [rip + klcx_meter_depth]
    mov rax, qword ptr [rip + klcx_meter_depth]
    mov rcx, rax
    shl rax, 5
    lea r10, [rip + klcx_meter_stack]
    add r10, rax
    sub rdx, qword ptr [r10 + 16]
    mov r9, qword ptr [r10 + 8]
    lea r11, [rip + klcx_meter_ticks]
    add qword ptr [r11 + r9 * 8], rdx
    lea r11, [rip + klcx_meter_calls]
    inc qword ptr [r11 + r9 * 8]
    test rcx, rcx
    jnz 1f
    lea r11, [rip + klcx_meter_kind]
    movzx r9d, byte ptr [r11 + r9]
    lea r11, [rip + klcx_meter_outside]
    add qword ptr [r11 + r9 * 8], rdx
1:
    mov rax, r8
    jmp qword ptr [r10]
    .att_syntax prefix
)");
#endif

namespace call_meter {
namespace {

// A thunk holds 18 bytes of code. A 32-byte stride lets index * 32 find each one.
constexpr size_t kThunkBytes = 32;

// Per-hook data the assembly does not need, indexed like the C arrays.
struct HookInfo {
  std::string name;
  CallKind kind;
  bool allocates;
};

// One executable block for every thunk, allocated on the first hook.
uint8_t* thunks = nullptr;
// Hooks made so far. Entries below this index in the C arrays and in hooks are in use.
uint32_t hookCount = 0;
std::vector<HookInfo> hooks;
// A COM method table pointed at thunks, and what it held before.
struct MethodTable {
  void** table = nullptr;
  std::vector<void*> originals;
};
// soundBuffers and soundDevices are set by HookSoundBuffers and operations by HookOperations. A
// non-null table marks a table that is hooked until Unhook clears it.
MethodTable soundBuffers, soundDevices, operations;
// Cached by TicksPerMicrosecond; 0 until the first calibration.
double ticksPerUs = 0;

// Imports from these DLLs count as CallKind::kStandIn. InList compares them without regard to
// case.
constexpr const char* kStandInDlls[] = {"api.dll",       "util.dll",   "g3d.dll",
                                        "sim1.dll",      "window.dll", "simscheduler.dll",
                                        "SimConnect.dll"};
constexpr const char* kRuntimeDlls[] = {"msvcrt.dll", "ucrtbase.dll"};
// Functions that never return, or that look at the stack they are called from.
constexpr const char* kPassedOver[] = {"longjmp",        "_longjmp",
                                       "setjmp",         "_setjmp",
                                       "abort",          "exit",
                                       "_exit",          "ExitProcess",
                                       "ExitThread",     "TerminateProcess",
                                       "RaiseException", "__C_specific_handler"};
// Matched against the bare function name and against the full name. An ordinal import is named
// dll@number, so an entry in that form matches by its full name.
constexpr const char* kAllocating[] = {"malloc",       "calloc",         "realloc",
                                       "_strdup",      "strdup",         "_wcsdup",
                                       "HeapAlloc",    "HeapReAlloc",    "LocalAlloc",
                                       "LocalReAlloc", "GlobalAlloc",    "GlobalReAlloc",
                                       "VirtualAlloc", "SysAllocString", "api.dll@106"};
// HookTable names slot i by entry i, so these follow the interface's method table order.
constexpr const char* kSoundBufferMethods[] = {"QueryInterface",
                                               "AddRef",
                                               "Release",
                                               "GetCaps",
                                               "GetCurrentPosition",
                                               "GetFormat",
                                               "GetVolume",
                                               "GetPan",
                                               "GetFrequency",
                                               "GetStatus",
                                               "Initialize",
                                               "Lock",
                                               "Play",
                                               "SetCurrentPosition",
                                               "SetFormat",
                                               "SetVolume",
                                               "SetPan",
                                               "SetFrequency",
                                               "Stop",
                                               "Unlock",
                                               "Restore"};

constexpr const char* kSoundDeviceMethods[] = {
    "QueryInterface",      "AddRef",     "Release",
    "CreateSoundBuffer",   "GetCaps",    "DuplicateSoundBuffer",
    "SetCooperativeLevel", "Compact",    "GetSpeakerConfig",
    "SetSpeakerConfig",    "Initialize", "VerifyCertification"};

// Exact match, ignoring case.
bool InList(const std::string& name, const char* const* list, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (_stricmp(name.c_str(), list[i]) == 0) return true;
  return false;
}

// The first call fixes the measured thread as the caller's thread; later calls return at once.
bool MakeThunks() {
  if (thunks) return true;
  klcx_meter_thread = GetCurrentThreadId();
  thunks = (uint8_t*)VirtualAlloc(nullptr, kMaxHooks * kThunkBytes, MEM_COMMIT | MEM_RESERVE,
                                  PAGE_EXECUTE_READWRITE);
  return thunks != nullptr;
}

// A thunk that calls target through the entry with its own index; null when full.
void* NewHook(void* target, const std::string& name, CallKind kind) {
#if defined(__x86_64__)
  if (!MakeThunks() || hookCount >= kMaxHooks) return nullptr;
  const uint32_t index = hookCount++;
  uint8_t* code = thunks + index * kThunkBytes;
  const uint64_t entry = (uint64_t)(uintptr_t)&klcx_meter_entry;
  // The thunk is "mov r11d, index; mov rax, entry; jmp rax". It changes only r11 and rax, as the
  // entry expects.
  code[0] = 0x41;  // mov r11d, index
  code[1] = 0xBB;
  memcpy(code + 2, &index, 4);
  code[6] = 0x48;  // mov rax, entry
  code[7] = 0xB8;
  memcpy(code + 8, &entry, 8);
  code[16] = 0xFF;  // jmp rax
  code[17] = 0xE0;
  klcx_meter_targets[index] = target;
  klcx_meter_kind[index] = (uint8_t)kind;
  // Takes the text after the last '!' or ':'. "IDirectSound8::Release" gives "Release",
  // "msvcrt.dll!malloc" gives "malloc", and a name with neither mark is kept whole.
  const std::string bare =
      name.substr(name.find_first_of("!:") == std::string::npos ? 0 : name.find_last_of("!:") + 1);
  const bool allocates = InList(bare, kAllocating, std::size(kAllocating)) ||
                         InList(name, kAllocating, std::size(kAllocating));
  hooks.push_back({name, kind, allocates});
  // The freshly written bytes must be flushed before the first call can execute them.
  FlushInstructionCache(GetCurrentProcess(), code, kThunkBytes);
  return code;
#else
  (void)target, (void)name, (void)kind;
  return nullptr;
#endif
}

// Whether address is code: inside an executable section of a loaded image.
bool IsCode(const void* address) {
  HMODULE owner = nullptr;
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                              GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          (LPCSTR)address, &owner))
    return false;
  const uint8_t* base = (const uint8_t*)owner;
  // Reads the PE headers of the image that owns the address to find the section holding it. An
  // address outside every image, or in a section without execute rights, is not code.
  const auto* nt = (const IMAGE_NT_HEADERS*)(base + ((const IMAGE_DOS_HEADER*)base)->e_lfanew);
  const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
  const uintptr_t rva = (uintptr_t)address - (uintptr_t)base;
  for (unsigned i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
    if (rva >= section->VirtualAddress && rva < section->VirtualAddress + section->Misc.VirtualSize)
      return (section->Characteristics & IMAGE_SCN_MEM_EXECUTE) != 0;
  }
  return false;
}

// Makes the slot writable for a single store, then restores the protection it had.
void Patch(void** slot, void* value) {
  DWORD old = 0;
  VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old);
  *slot = value;
  VirtualProtect(slot, sizeof *slot, old, &old);
}

}  // namespace

bool HookImports(HMODULE module) { return HookImportsNamed(module, ""); }

bool HookImportsNamed(HMODULE module, const std::string& prefix) {
  if (!MakeThunks()) return false;
  uint8_t* base = (uint8_t*)module;
  const auto* nt = (const IMAGE_NT_HEADERS*)(base + ((const IMAGE_DOS_HEADER*)base)->e_lfanew);
  const IMAGE_DATA_DIRECTORY& directory =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (!directory.VirtualAddress) return false;
  // Walks the import descriptors until one has Name 0. Each DLL's kind comes from its name and is
  // kSystem unless a list matches.
  for (auto* import = (IMAGE_IMPORT_DESCRIPTOR*)(base + directory.VirtualAddress); import->Name;
       ++import) {
    const std::string dll = (const char*)(base + import->Name);
    CallKind kind = CallKind::kSystem;
    if (InList(dll, kStandInDlls, std::size(kStandInDlls))) kind = CallKind::kStandIn;
    if (InList(dll, kRuntimeDlls, std::size(kRuntimeDlls))) kind = CallKind::kRuntime;
    // Names are read from the original thunks when there are any, because FirstThunk's entries
    // hold the bound addresses that get patched.
    auto* names =
        (IMAGE_THUNK_DATA*)(base + (import->OriginalFirstThunk ? import->OriginalFirstThunk
                                                               : import->FirstThunk));
    auto* slots = (IMAGE_THUNK_DATA*)(base + import->FirstThunk);
    for (; names->u1.AddressOfData; ++names, ++slots) {
      std::string name;
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
        // For an ordinal import the name takes the form dll@ordinal.
        name = dll + "@" + std::to_string(IMAGE_ORDINAL(names->u1.Ordinal));
      } else {
        name = dll + "!" +
               (const char*)((IMAGE_IMPORT_BY_NAME*)(base + names->u1.AddressOfData))->Name;
        const std::string bare = name.substr(dll.size() + 1);
        // These names and any starting with Rtl are skipped. Under a thunk, a call that never
        // returns would leave its frame counted, and a function that reads its caller's frame
        // would find klcx_meter_return there.
        if (InList(bare, kPassedOver, std::size(kPassedOver)) || bare.rfind("Rtl", 0) == 0)
          continue;
      }
      void* target = (void*)slots->u1.Function;
      if (!IsCode(target)) continue;  // data, not a function
      // With a prefix, the name becomes, for example, "prefix: msvcrt.dll!malloc".
      if (!prefix.empty()) name = prefix + ": " + name;
      void* thunk = NewHook(target, name, kind);
      // Once thunks run out, later imports stay unpatched but the walk goes on.
      if (!thunk) continue;
      if (!prefix.empty()) hooks.back().allocates = false;  // the measured DLL's only
      Patch((void**)&slots->u1.Function, thunk);
    }
  }
  return true;
}

namespace {

// Points every method of a (writable) table at a thunk named prefix + the method's name.
void HookTable(MethodTable& hooked, void** table, size_t count, const char* prefix,
               const char* const* names, CallKind kind) {
  // Saves the whole table, null slots included, so Unhook can restore it slot by slot.
  hooked.originals.assign(table, table + count);
  for (size_t i = 0; i < count; ++i) {
    if (!table[i]) continue;
    void* thunk = NewHook(table[i], std::string(prefix) + names[i], kind);
    if (thunk) table[i] = thunk;
  }
  hooked.table = table;
}

// N, taken from the names array, is the slot count, so only as many slots as there are names get
// hooked.
template <size_t N>
void HookMethods(MethodTable& hooked, void** table, const char* prefix,
                 const char* const (&names)[N]) {
  HookTable(hooked, table, N, prefix, names, CallKind::kSystem);
}

}  // namespace

// Creates a device and a 4096-byte 16-bit mono buffer only to reach their method tables. Both
// objects are released before the tables are patched.
bool HookSoundBuffers(HWND window) {
  if (soundBuffers.table) return true;
  IDirectSound8* sound = nullptr;
  if (FAILED(DirectSoundCreate8(nullptr, &sound, nullptr))) return false;
  sound->SetCooperativeLevel(window, DSSCL_PRIORITY);
  WAVEFORMATEX format = {};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 1;
  format.nSamplesPerSec = 22050;
  format.wBitsPerSample = 16;
  format.nBlockAlign = 2;
  // 22050 samples * 2 bytes = 44100 bytes per second.
  format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
  DSBUFFERDESC description = {};
  description.dwSize = sizeof description;
  description.dwFlags = DSBCAPS_CTRLVOLUME;
  description.dwBufferBytes = 4096;
  description.lpwfxFormat = &format;
  IDirectSoundBuffer* buffer = nullptr;
  if (FAILED(sound->CreateSoundBuffer(&description, &buffer, nullptr))) {
    sound->Release();
    return false;
  }
  void** table = *(void***)buffer;
  void** devices = *(void***)sound;
  constexpr size_t kMethods = std::size(kSoundBufferMethods);
  constexpr size_t kDeviceMethods = std::size(kSoundDeviceMethods);
  DWORD old = 0;
  // The tables are made writable here once, because HookTable stores into them without Patch.
  if (!VirtualProtect(table, kMethods * sizeof(void*), PAGE_READWRITE, &old) ||
      !VirtualProtect(devices, kDeviceMethods * sizeof(void*), PAGE_READWRITE, &old)) {
    buffer->Release();
    sound->Release();
    return false;
  }
  buffer->Release();
  sound->Release();
  HookMethods(soundDevices, devices, "IDirectSound8::", kSoundDeviceMethods);
  HookMethods(soundBuffers, table, "IDirectSoundBuffer::", kSoundBufferMethods);
  return true;
}

bool HookOperations(void** table, size_t count, const char* prefix, const char* const* names,
                    CallKind kind) {
  // Refuses a second operations table and a null one.
  if (operations.table || !table || !MakeThunks()) return false;
  HookTable(operations, table, count, prefix, names, kind);
  return true;
}

// Only method tables are restored. Patched imports keep their thunks, and the counters are not
// cleared.
void Unhook() {
  for (MethodTable* hooked : {&soundDevices, &soundBuffers, &operations}) {
    if (!hooked->table) continue;
    for (size_t i = 0; i < hooked->originals.size(); ++i) hooked->table[i] = hooked->originals[i];
    hooked->table = nullptr;
  }
}

// Ticks of outermost calls of this kind, summed on the return path.
uint64_t OutsideTicks(CallKind kind) { return klcx_meter_outside[(int)kind]; }

// Counts calls of hooks flagged as allocating. Hooks made with a prefix have that flag cleared, so
// they never count.
uint64_t Allocations() {
  uint64_t count = 0;
  for (uint32_t i = 0; i < hookCount; ++i)
    if (hooks[i].allocates) count += klcx_meter_calls[i];
  return count;
}

// Hooks with no calls are left out; the rest come in hook order.
std::vector<CallCounter> Counters() {
  std::vector<CallCounter> counters;
  for (uint32_t i = 0; i < hookCount; ++i) {
    if (!klcx_meter_calls[i]) continue;
    counters.push_back({hooks[i].name, hooks[i].kind, hooks[i].allocates, klcx_meter_calls[i],
                        klcx_meter_ticks[i]});
  }
  return counters;
}

// Copies the first hookCount entries, so index i matches HookName(i).
void CopyCounters(std::vector<uint64_t>& calls, std::vector<uint64_t>& ticks) {
  calls.assign(klcx_meter_calls, klcx_meter_calls + hookCount);
  ticks.assign(klcx_meter_ticks, klcx_meter_ticks + hookCount);
}

const std::string& HookName(size_t index) { return hooks[index].name; }

// Depth and pending frames are kept, so a measured call still in progress adds its ticks to the
// cleared counters when it returns.
void ResetCounters() {
  memset(klcx_meter_calls, 0, sizeof klcx_meter_calls);
  memset(klcx_meter_ticks, 0, sizeof klcx_meter_ticks);
  memset(klcx_meter_outside, 0, sizeof klcx_meter_outside);
}

// The same time stamp counter the entry reads.
uint64_t Now() { return __rdtsc(); }

// Runs only under Wine, detected by the wine_get_version export. There it makes the Linux
// clock_gettime system call directly for the thread's CPU clock; elsewhere, or on failure, it
// returns 0.
uint64_t ThreadCpuNs() {
#if defined(__x86_64__)
  static const bool underWine = GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") !=
                                nullptr;
  if (!underWine) return 0;
  constexpr long kClockGetTime = 228;  // Linux x86_64 system call numbers
  constexpr long kThreadCpuClock = 3;
  struct {
    int64_t seconds;
    int64_t nanoseconds;
  } time = {};
  long result;
  asm volatile("syscall"
               : "=a"(result)
               : "a"(kClockGetTime), "D"(kThreadCpuClock), "S"(&time)
               : "rcx", "r11", "memory");
  // For example, 2 s and 500 ns give 2000000500.
  return result == 0 ? (uint64_t)(time.seconds * 1000000000LL + time.nanoseconds) : 0;
#else
  return 0;
#endif
}

// Calibrates once by counting ticks over a 100 ms sleep against the performance counter. For
// example, 300000000 ticks over 100000 us give 3000 ticks per microsecond.
double TicksPerMicrosecond() {
  if (ticksPerUs > 0) return ticksPerUs;
  constexpr DWORD kCalibrationMs = 100;
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  const uint64_t first = Now();
  Sleep(kCalibrationMs);
  QueryPerformanceCounter(&end);
  const uint64_t last = Now();
  const double us = (double)(end.QuadPart - start.QuadPart) * 1e6 / (double)frequency.QuadPart;
  ticksPerUs = (double)(last - first) / us;
  return ticksPerUs;
}

}  // namespace call_meter
