// Cost per registered scenery object of one frame's events 17, 13 and 12.
#include <windows.h>

#include <string.h>

#include "api_dll.h"
#include "bench.h"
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

// Nanoseconds per object and frame with `inRange` of the objects near the viewpoint.
double NsPerObject(uint32_t inRange) {
  SimCtl_Reset();
  G3dCtl_Reset();
  SimCtl_SetDrawContext(1);
  const int32_t view[6] = {0, kViewLatitude, 0, 0, 0, 0};
  memcpy(SimCtl_StateRecord() + kStateViewpointPosition, view, sizeof view);
  void* block = nullptr;
  ApiMemAlloc(0, sizeof(Placed) * kObjects, &block, 0);
  Placed* placed = (Placed*)block;
  for (uint32_t i = 0; i < kObjects; ++i) {
    SceneryObject& o = placed[i].object;
    o.firstProgram = o.secondProgram = (uint32_t)offsetof(Placed, program);
    o.range = kRange;
    o.position[1] = (uint32_t)(kViewLatitude + (i < inRange ? 10 : 10 * kRange));
    core::ObjectRegister(&o, 0);
  }
  const uint16_t secondPass = 1;
  memcpy(SimCtl_StateRecord() + kStateSecondDrawPass, &secondPass, sizeof secondPass);
  const auto start = BenchClock::now();
  for (uint32_t frame = 0; frame < kFrames; ++frame) {
    SimCtl_RunFrame();
    G3dCtl_Reset();  // the stand-in's record of draws; keeps its storage
  }
  const double seconds = SecondsSince(start);
  core::SceneryObjectsShutdown();
  ApiMemFree(&block);
  return seconds * 1e9 / ((double)kFrames * kObjects);
}

std::vector<BenchFigure> Run() {
  return {
      {"scenery objects, 1000 out of range: per object and frame", NsPerObject(0), "ns",
       "goal < 100 ns"},
      {"scenery objects, 1000, half in range (two passes)", NsPerObject(kObjects / 2), "ns",
       "out-of-range figure above"},
  };
}

const BenchRegistration registered("Scenery objects (events 17, 13, 12)", Run);

}  // namespace
