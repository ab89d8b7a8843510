// The simulator's allocator (ordinals 106, 108) and copy (110). Blocks lie below 4 GB:
// the core keeps their addresses in 32-bit words of script images.
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "api_dll.h"
#include "sim_control.h"
#include "sim_probe.h"

namespace {

typedef LONG(NTAPI* NtAllocateFn)(HANDLE, PVOID*, ULONG_PTR, PSIZE_T, ULONG, ULONG);
typedef LONG(NTAPI* NtFreeFn)(HANDLE, PVOID*, PSIZE_T, ULONG);

// On 64-bit Windows a ZeroBits value above 32 is a mask of the address bits that may be set.
constexpr ULONG_PTR kLowAddressMask = sizeof(void*) == 8 ? 0x7FFFFFFF : 0;

// Blocks handed out and not yet freed: a free of anything else releases nothing (a block freed
// twice may belong to someone else by then), but it is a fault of the caller: it is counted,
// logged at level 1, and fails the test that did it.
std::vector<void*> liveBlocks;
uint32_t unknownFrees = 0;
constexpr size_t kUnknownFreeLineCapacity = 96;
constexpr uint32_t kUnknownFreeLogLevel = 1;

void* Ntdll(const char* name) { return (void*)GetProcAddress(GetModuleHandleA("ntdll.dll"), name); }

}  // namespace

void* SimLowBlock(uint32_t size) {
  static auto allocate = (NtAllocateFn)Ntdll("NtAllocateVirtualMemory");
  void* base = nullptr;
  SIZE_T bytes = size ? size : 1;
  if (allocate(GetCurrentProcess(), &base, kLowAddressMask, &bytes, MEM_COMMIT | MEM_RESERVE,
               PAGE_READWRITE) != 0) {
    return nullptr;
  }
  return base;  // fresh pages are zero-filled
}

extern "C" int32_t __stdcall ApiMemAlloc(uint32_t, uint32_t size, void** block, uint32_t) {
  void* base = SimLowBlock(size);
  if (!base) return -1;
  *block = base;
  liveBlocks.push_back(base);
  return 0;
}

extern "C" void __stdcall ApiMemFree(void** block) {
  static auto release = (NtFreeFn)Ntdll("NtFreeVirtualMemory");
  if (!block || !*block) return;
  const auto live = std::find(liveBlocks.begin(), liveBlocks.end(), *block);
  if (live == liveBlocks.end()) {
    ++unknownFrees;
    char line[kUnknownFreeLineCapacity];
    snprintf(line, sizeof line,
             "api.dll: free of %p, a block it did not hand out or freed "
             "already\r\n",
             *block);
    SimCtl_HostLog(line, kUnknownFreeLogLevel);
  } else {
    liveBlocks.erase(live);
    SIZE_T bytes = 0;
    release(GetCurrentProcess(), block, &bytes, MEM_RELEASE);
  }
  *block = nullptr;
}

extern "C" void __stdcall ApiMemCopy(void* destination, const void* source, uint32_t count) {
  memmove(destination, source, count);
}

SIM_CONTROL_API uint32_t SimCtl_LiveBlocks() { return (uint32_t)liveBlocks.size(); }

SIM_CONTROL_API uint32_t SimCtl_UnknownFrees() { return unknownFrees; }

SIM_CONTROL_API uint32_t SimCtl_TakeUnknownFrees() {
  const uint32_t count = unknownFrees;
  unknownFrees = 0;
  return count;
}
