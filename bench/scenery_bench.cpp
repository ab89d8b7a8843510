// Cost per registered scenery object of one frame's events 17, 13 and 12.
#include <windows.h>

#include <string.h>

#include <string>

#include "api_dll.h"
#include "bench.h"
#include "core_values.h"
#include "g3d_control.h"
#include "scenery_objects.h"
#include "sim_control.h"

namespace {

constexpr uint32_t kObjects = 1000;
constexpr uint32_t kFrames = 2000;
constexpr int32_t kViewLatitude = 5000000;
constexpr int32_t kRange = 1000;

struct Placed {
  SceneryObject object;
  uint8_t program[16];
};

struct SceneryTiming {
  double ns = 0;        // per object and frame
  std::string missing;  // what the timed frames did not do
};

// Nanoseconds per object and frame with `inRange` of the objects near the viewpoint, and the
// check that the frames ran both passes over every object and drew each one in range twice.
SceneryTiming NsPerObject(uint32_t inRange) {
  // A group before may have run the linked core's Deinit, which leaves it refusing objects.
  core::coreStopping = false;
  SimCtl_Reset();
  G3dCtl_Reset();
  SimCtl_SetDrawContext(1);
  const int32_t view[6] = {0, kViewLatitude, 0, 0, 0, 0};
  memcpy(SimCtl_StateRecord() + kStateViewpointPosition, view, sizeof view);
  void* block = nullptr;
  ApiMemAlloc(0, sizeof(Placed) * kObjects, &block, 0);
  Placed* placed = (Placed*)block;
  uint32_t registered = 0;
  for (uint32_t i = 0; i < kObjects; ++i) {
    SceneryObject& o = placed[i].object;
    o.firstProgram = o.secondProgram = (uint32_t)offsetof(Placed, program);
    o.range = kRange;
    o.position[1] = (uint32_t)(kViewLatitude + (i < inRange ? 10 : 10 * kRange));
    // The opposite of what the first pass leaves: an object it never visits keeps it.
    if (i >= inRange) o.objectFlags |= core::kObjectDrawn;
    registered += core::ObjectRegister(&o, 0);
  }
  const bool passesRegistered = SimCtl_IsRegistered(17, core::SceneryViewEvent) &&
                                SimCtl_IsRegistered(13, core::SceneryFirstPassEvent) &&
                                SimCtl_IsRegistered(12, core::ScenerySecondPassEvent);
  const uint16_t secondPass = 1;
  memcpy(SimCtl_StateRecord() + kStateSecondDrawPass, &secondPass, sizeof secondPass);
  uint64_t draws = 0;
  const auto start = BenchClock::now();
  for (uint32_t frame = 0; frame < kFrames; ++frame) {
    SimCtl_RunFrame();
    draws += G3dCtl_DrawCount();
    G3dCtl_Reset();  // the stand-in's record of draws; keeps its storage
  }
  const double seconds = SecondsSince(start);
  uint32_t visited = 0;
  for (uint32_t i = 0; i < kObjects; ++i)
    visited += ((placed[i].object.objectFlags & core::kObjectDrawn) != 0) == (i < inRange);
  core::SceneryObjectsShutdown();
  ApiMemFree(&block);
  SceneryTiming timing;
  timing.ns = seconds * 1e9 / ((double)kFrames * kObjects);
  timing.missing = FirstShortfall({
      Shortfall("objects registered", registered, kObjects),
      passesRegistered ? "" : "the scenery passes (events 17, 13, 12) are not registered",
      Shortfall("objects the first pass visited", visited, kObjects),
      Shortfall("draws (two passes for each object in range)", (double)draws,
                2.0 * inRange * kFrames),
  });
  return timing;
}

std::vector<BenchFigure> Run() {
  const SceneryTiming out = NsPerObject(0);
  const SceneryTiming half = NsPerObject(kObjects / 2);
  return {
      {"scenery objects, 1000 out of range: per object and frame", out.ns, "ns", "goal < 100 ns",
       out.missing},
      {"scenery objects, 1000, half in range (two passes)", half.ns, "ns",
       "out-of-range figure above", half.missing},
  };
}

const BenchRegistration registered("Scenery objects (events 17, 13, 12)", Run);

}  // namespace
