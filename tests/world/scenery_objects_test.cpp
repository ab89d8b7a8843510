// The scenery object registry: range test, drawing passes, removal, and its callbacks.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "api_dll.h"
#include "linked_core_fixture.h"
#include "scenery_objects.h"
#include "util_dll.h"

namespace {

constexpr uintptr_t kDrawContext = 0xD0C;
constexpr uint32_t kFirstProgramOffset = 0x40;
constexpr uint32_t kSecondProgramOffset = 0x80;
constexpr int32_t kViewLatitude = 5000000;  // high halves: whole metres north
constexpr int32_t kViewLongitude = 0x12340000;

class SceneryObjects : public LinkedCoreFixture {
 protected:
  void SetUp() override {
    LinkedCoreFixture::SetUp();
    SimCtl_SetDrawContext(kDrawContext);
    const int32_t view[6] = {0, kViewLatitude, 0, kViewLongitude, 0, 100};
    memcpy(SimCtl_StateRecord() + kStateViewpointPosition, view, sizeof view);
    ASSERT_EQ(ApiMemAlloc(0, 4096, &block, 0), 0);  // objects sit below 4 GB
  }
  void TearDown() override {
    StopCore();
    ApiMemFree(&block);
    LinkedCoreFixture::TearDown();
    EXPECT_EQ(SimCtl_UnemptiedReleases(), unemptied_) << "the registry is emptied first";
  }

  // Object i of the block, at the viewpoint unless moved, with both programs.
  SceneryObject* Object(int i, int32_t range = 1000) {
    auto* object = (SceneryObject*)((uint8_t*)block + 256 * i);
    *object = {};
    object->firstProgram = kFirstProgramOffset;
    object->secondProgram = kSecondProgramOffset;
    object->range = range;
    object->position[1] = kViewLatitude;
    object->position[3] = kViewLongitude;
    return object;
  }
  static const void* Program(const SceneryObject* object, uint32_t offset) {
    return (const uint8_t*)object + offset;
  }
  // What the first drawing pass of the next frame hands to the simulator.
  static std::vector<const void*> DrawnNextFrame() {
    G3dCtl_Reset();
    SimCtl_RunFrame();
    std::vector<const void*> programs;
    G3dDrawCall call;
    for (uint32_t i = 0; G3dCtl_GetDraw(i, &call); ++i) {
      EXPECT_EQ(call.drawContext, kDrawContext);
      programs.push_back(call.program);
    }
    return programs;
  }
  // The longitude scale the core works out at the viewpoint.
  static int32_t Scale() {
    const int64_t oneUnit = (int64_t)1 << 32;
    int64_t east = 0;
    UtilEastForLongitude(&oneUnit, SimCtl_StateRecord() + kStateViewpointPosition, &east);
    return (int32_t)(uint32_t)east >> 16;
  }
  static bool Registered() {
    return SimCtl_CallbackCount(17) + SimCtl_CallbackCount(13) + SimCtl_CallbackCount(12) == 3;
  }

  void* block = nullptr;
  const uint32_t unemptied_ = SimCtl_UnemptiedReleases();
};

TEST_F(SceneryObjects, RangeEdgesInEveryDirection) {
  SceneryObject* object = Object(0, 100);
  ASSERT_EQ(core::ObjectRegister(object, 0), 1u);
  SimCtl_RunFrame();  // event 17 reads the viewpoint
  for (int32_t north : {99, -99, 100, -100}) {
    object->position[1] = (uint32_t)(kViewLatitude + north);
    EXPECT_EQ(core::ObjectInRange(*object), north == 99 || north == -99) << north;
  }
  object->position[1] = kViewLatitude;

  // East and west: the longitude difference scaled as MulDiv does, halves away from zero.
  const int32_t scale = Scale();
  ASSERT_GT(scale, 0);
  int32_t d = 1;
  while (((int64_t)d * scale) % 65536 != 32768) ++d;  // a difference that scales to n + 0.5
  const int32_t rounded = (int32_t)(((int64_t)d * scale + 32768) / 65536);
  for (int32_t sign : {1, -1}) {
    object->position[3] = (uint32_t)(kViewLongitude + sign * d);
    object->range = rounded;
    EXPECT_FALSE(core::ObjectInRange(*object)) << "the half rounds up to the range";
    object->range = rounded + 1;
    EXPECT_TRUE(core::ObjectInRange(*object));
  }
}

TEST_F(SceneryObjects, RegisteringTwiceKeepsOneEntryAndRelocatesOnce) {
  SceneryObject* object = Object(0);
  EXPECT_EQ(core::ObjectRegister(object, 0), 1u);
  EXPECT_EQ(core::ObjectRegister(object, 0), 1u);
  EXPECT_EQ(object->firstProgram, (uint32_t)(uintptr_t)Program(object, kFirstProgramOffset));
  EXPECT_EQ(object->objectFlags, core::kObjectRelocated);
  EXPECT_TRUE(Registered());
  EXPECT_EQ(DrawnNextFrame(), (std::vector<const void*>{Program(object, kFirstProgramOffset)}));
  EXPECT_NE(object->objectFlags & core::kObjectDrawn, 0u);

  // The second pass runs only while the simulator asks for it.
  const uint16_t on = 1;
  memcpy(SimCtl_StateRecord() + kStateSecondDrawPass, &on, sizeof on);
  EXPECT_EQ(DrawnNextFrame(), (std::vector<const void*>{Program(object, kFirstProgramOffset),
                                                        Program(object, kSecondProgramOffset)}));
}

TEST_F(SceneryObjects, HiddenOutOfRangeAndProgramlessObjects) {
  SceneryObject* hidden = Object(0);
  SceneryObject* distant = Object(1, 50);
  distant->position[1] = kViewLatitude + 50;
  SceneryObject* noProgram = Object(2);
  noProgram->firstProgram = 0;
  noProgram->objectFlags = core::kObjectDrawn;  // never touched without a program
  for (SceneryObject* o : {hidden, distant, noProgram}) core::ObjectRegister(o, 0);

  EXPECT_EQ(DrawnNextFrame(), (std::vector<const void*>{Program(hidden, kFirstProgramOffset)}));
  EXPECT_EQ(distant->objectFlags & core::kObjectDrawn, 0u);
  core::ObjectShow(hidden, 0);
  EXPECT_TRUE(DrawnNextFrame().empty());
  EXPECT_NE(hidden->objectFlags & core::kObjectDrawn, 0u) << "keeps its last value";
  EXPECT_NE(noProgram->objectFlags & core::kObjectDrawn, 0u);
  core::ObjectShow(hidden, 1);
  EXPECT_EQ(DrawnNextFrame().size(), 1u);

  // Without a draw context nothing is drawn.
  SimCtl_SetDrawContext(0);
  EXPECT_TRUE(DrawnNextFrame().empty());
}

TEST_F(SceneryObjects, RemovalHappensAtTheNextFirstPassAndStopsTheCallbacks) {
  SceneryObject* object = Object(0);
  core::ObjectRegister(object, 0);
  EXPECT_EQ(core::ObjectRemove(object), 1u);
  EXPECT_EQ(core::ObjectRemove(Object(1)), 0u) << "not registered";
  // Registered again before the event: a second entry; show and remove act on the first.
  EXPECT_EQ(core::ObjectRegister(object, 0), 1u);
  core::ObjectShow(object, 0);
  EXPECT_EQ(object->firstProgram, (uint32_t)(uintptr_t)Program(object, kFirstProgramOffset))
      << "relocated once for good";
  EXPECT_EQ(DrawnNextFrame().size(), 1u) << "the new entry; hiding went to the old one";
  EXPECT_TRUE(Registered());
  core::ObjectShow(object, 0);  // only the new entry is left now
  EXPECT_TRUE(DrawnNextFrame().empty());
  core::ObjectShow(object, 1);

  core::ObjectRemove(object);
  SimCtl_RunFrame();
  EXPECT_EQ(SimCtl_CallbackCount(17) + SimCtl_CallbackCount(13) + SimCtl_CallbackCount(12), 0u);
  core::ObjectRegister(object, 0);
  EXPECT_TRUE(Registered()) << "registered anew";
}

}  // namespace
