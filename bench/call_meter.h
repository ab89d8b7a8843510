// Counts and times the calls one loaded DLL makes out of itself: its import table (the
// simulator stand-in's DLLs, Wine's system DLLs, the C runtime) and the methods of DirectSound
// buffers, by pointing them at small thunks that read the time stamp counter around the call.
// The bench uses it to split the core's time into its own work and what the simulator, Wine
// and DirectSound cost, and to count the core's heap allocations. Calls from other threads
// pass straight through; a call the measured DLL makes from inside another measured call
// (a window procedure of its own reached through SendMessage) counts as outside time.
#pragma once
#include <windows.h>

#include <stdint.h>

#include <string>
#include <vector>

enum class CallKind : uint8_t {
  kRuntime = 0,  // the C runtime: the DLL's own work (allocations are counted)
  kStandIn = 1,  // the simulator's DLLs and SimConnect (here: the stand-in)
  kSystem = 2,   // Wine's DLLs and DirectSound
};
constexpr int kCallKinds = 3;

struct CallCounter {
  std::string name;  // "USER32.dll!PostMessageA", "api.dll@106", "IDirectSoundBuffer::SetVolume"
  CallKind kind;
  bool allocates;  // a heap allocation: malloc, HeapAlloc, the simulator's memory service...
  uint64_t calls;
  uint64_t ticks;  // including calls nested inside it
};

namespace call_meter {

// Points the import table of module at thunks; false when the thunks cannot be made.
bool HookImports(HMODULE module);
// Points the method tables of DirectSound's devices and secondary buffers at thunks (one
// device and buffer of this process's DirectSound are made to find them). Undone by Unhook.
bool HookSoundBuffers(HWND window);
// Points the non-null entries of a writable table of operations (a simulator object's, such as
// a text window's) at thunks of the given kind, named prefix + names[i]. Undone by Unhook.
bool HookOperations(void** table, size_t count, const char* prefix, const char* const* names,
                    CallKind kind);
// Puts back what HookSoundBuffers and HookOperations changed; import tables go with their DLL.
void Unhook();

// Time stamp counter ticks spent outside the DLL, by kind (outermost calls only).
uint64_t OutsideTicks(CallKind kind);
// Calls to allocating functions so far.
uint64_t Allocations();
// Every counter with at least one call.
std::vector<CallCounter> Counters();
void ResetCounters();
// The same counters by hook index, cheap enough to take around every frame: calls and ticks
// of hook i so far (grown to the number of hooks), and a hook's name.
void CopyCounters(std::vector<uint64_t>& calls, std::vector<uint64_t>& ticks);
const std::string& HookName(size_t index);

// Hooks the imports of another DLL too, its counters named "PREFIX: DLL!function"; its
// allocations are not counted.
bool HookImportsNamed(HMODULE module, const std::string& prefix);

// The time stamp counter and its rate, measured against the performance counter.
uint64_t Now();
double TicksPerMicrosecond();
// The CPU time of this thread in nanoseconds, which a loaded machine's waiting for the
// processor does not inflate (nor does time that Wine's server spends for the thread). Only
// under Wine on x86_64 Linux, where the kernel's thread clock is asked directly; 0 elsewhere.
uint64_t ThreadCpuNs();

}  // namespace call_meter
