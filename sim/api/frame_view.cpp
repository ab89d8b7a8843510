// The view record handed with frame event 17: its view object gives the frame's draw
// context through operation 9. The record lies below 4 GB, since the event passes its address
// as a 32-bit argument.
#include <string.h>

#include "api_dll.h"
#include "sim_control.h"
#include "sim_probe.h"

namespace {

constexpr uint32_t kViewOperationCount = 16;
constexpr size_t kViewRecordBytes = (kFrameViewObjectWord + 1) * sizeof(void*);

struct ViewObject {
  void** operations;
};

uintptr_t drawContext = 0;
void* viewOperations[kViewOperationCount] = {};
ViewObject view = {viewOperations};
void* viewRecord = nullptr;

uintptr_t SIM_THISCALL DrawContextOf(void*) { return drawContext; }

}  // namespace

// Address of the view record as event 17 passes it, 0 when there is none. The record is the
// stand-in's own, kept for the process: it is not among the blocks handed out.
uint32_t FrameViewArgument() {
  if (!viewRecord) {
    viewRecord = SimLowBlock(kViewRecordBytes);
    if (!viewRecord) return 0;
    ((void**)viewRecord)[kFrameViewObjectWord] = &view;
    viewOperations[kViewDrawContextOperation] = (void*)DrawContextOf;
  }
  return (uint32_t)(uintptr_t)viewRecord;
}

SIM_CONTROL_API void SimCtl_SetDrawContext(uintptr_t context) { drawContext = context; }
