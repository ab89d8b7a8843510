// The fault record: while the core runs, an unhandled-exception filter in the process's chain
// notes whose code a fatal fault lies in (an add-on module, the network module, the core, some
// other DLL) and what the core was running, into a small file in the core's folder and the
// host's log, and then hands the fault on to the filter that was there before.
//
// Everything the filter needs is prepared beforehand: module bounds and paths as modules
// load, the file's path at start. At fault time it only compares and formats into static
// buffers and writes the file: no allocation, nothing that takes the loader's lock.
#pragma once
#include <windows.h>

#include <stddef.h>
#include <stdint.h>

namespace core {

// The record file in the core's folder, replaced by each fault.
constexpr char kFaultRecordName[] = "KoltCore.fault";
constexpr char kFaultSection[] = "Fault";

// Where a faulting address lies, as the record's Place value names it.
enum FaultPlaceKind : uint32_t {
  kPlaceUnknown = 0,
  kPlaceModule,   // an add-on module the core loaded
  kPlaceNetwork,  // the network module
  kPlaceCore,     // the core itself
  kPlaceDll,      // another DLL of the process
};
// "unknown", "module", "network", "core", "dll".
const char* FaultPlaceWord(FaultPlaceKind kind);

// The part of a path after its last backslash or slash.
const char* FileNameInPath(const char* path);

// Init: puts the filter into the chain and notes the core's own bounds and the record's path.
void FaultRecordStart();
// Deinit: puts the previous filter back. When another filter was set after the core's, the
// core's stays in that chain, passing faults on only, and FaultFilterLeftInChain says so.
void FaultRecordStop();
bool FaultFilterLeftInChain();
// The record file's path ("" before the first start).
const char* FaultRecordPath();

// A module's image, from the loader, for as long as it is loaded; the path is the one it was
// loaded from, the name its display name.
void FaultPlaceAdd(uintptr_t base, uintptr_t size, const char* path, const char* name);
void FaultPlaceRemove(uintptr_t base);
// The base of the module image that holds address, 0 when it lies in none.
uintptr_t FaultPlaceBaseOf(uintptr_t address);
// The module at base is the network module.
void FaultPlaceMarkNetwork(uintptr_t base);

// The filter itself: records the fault, then returns what the previous filter answers.
LONG WINAPI CoreFaultFilter(EXCEPTION_POINTERS* pointers);

}  // namespace core
