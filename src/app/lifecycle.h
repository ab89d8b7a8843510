// The core's exports and its start-up and shut-down order.
#pragma once
#include <stdint.h>

#include "host_info.h"

extern "C" int32_t __stdcall Init(const HostInfo* info);
extern "C" void __stdcall Deinit();

namespace core {

// Frame-event-1 callback that runs the start-up steps that need a running simulator.
void __stdcall DeferredInit(uint32_t, uint32_t);

}  // namespace core
