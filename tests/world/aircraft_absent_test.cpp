// The user-aircraft watch while the simulator has no aircraft object, or an aircraft without
// a description object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "aircraft_watch.h"
#include "api_dll.h"
#include "linked_core_fixture.h"

namespace {

std::vector<std::string> heard;  // watcher codes and override calls, in order

void __stdcall Watcher(uint32_t code, KlcxWord) { heard.push_back(std::to_string(code)); }
constexpr uint32_t kOverrideResult = 7;
uint32_t __stdcall Override(void*, double) {
  heard.push_back("override");
  return kOverrideResult;
}

class AircraftAbsent : public LinkedCoreFixture {
 protected:
  void SetUp() override {
    LinkedCoreFixture::SetUp();
    heard.clear();
  }
  static void Tick() { SimCtl_FireEvent(kFrameEventTick, 0, 0); }
};

// Watch and override start before the first aircraft: the ticks wait for it, then report it
// and put the hook in, so the override is called from then on.
TEST_F(AircraftAbsent, WatchAndOverrideWaitForTheFirstAircraft) {
  ASSERT_EQ(core::AircraftWatchAdd(Watcher, 0), KLCX_OK);
  ASSERT_EQ(core::AircraftOverrideAdd(Override), KLCX_OK);
  Tick();
  Tick();
  EXPECT_TRUE(heard.empty());
  EXPECT_EQ(core::AircraftOverrideRemove(Override), KLCX_OK) << "no aircraft to restore";
  ASSERT_EQ(core::AircraftOverrideAdd(Override), KLCX_OK);

  Sim1Ctl_NewAircraft("Cub");
  Sim1Ctl_SetReady(1);
  Tick();
  EXPECT_EQ(heard, (std::vector<std::string>{"1", "2", "3"}));
  heard.clear();
  Tick();
  EXPECT_TRUE(heard.empty()) << "the hook put in is no change of method";
  EXPECT_EQ(Sim1Ctl_CallMethod(2.0), kOverrideResult);
  EXPECT_EQ(heard, (std::vector<std::string>{"override"}));
  EXPECT_EQ(Sim1Ctl_MethodCalls(), 0u);

  // The aircraft goes away with the hook in place: removing the override leaves the table
  // it can no longer reach alone, and the watch keeps waiting.
  Sim1Ctl_RemoveAircraft();
  heard.clear();
  EXPECT_EQ(core::AircraftOverrideRemove(Override), KLCX_OK);
  Tick();
  EXPECT_TRUE(heard.empty());
  EXPECT_TRUE(SimCtl_IsRegistered(kFrameEventTick, core::AircraftWatchTick));
}

// Without a description object the identity check is skipped; ready and method changes are
// still reported, and the identity is reported once a description is back.
TEST_F(AircraftAbsent, WithoutADescriptionOnlyTheIdentityCheckIsSkipped) {
  Sim1Ctl_NewAircraft("Cub");
  Sim1Ctl_SetDescribable(0);
  ASSERT_EQ(core::AircraftWatchAdd(Watcher, 0), KLCX_OK);
  Sim1Ctl_SetIdentity("Beaver");
  Sim1Ctl_SetReady(1);
  Sim1Ctl_HookEntry0();
  Tick();
  EXPECT_EQ(heard, (std::vector<std::string>{"1", "3"}));

  heard.clear();
  Sim1Ctl_SetDescribable(1);
  Tick();
  EXPECT_EQ(heard, (std::vector<std::string>{"2"})) << "Beaver differs from the empty text";
  heard.clear();
  Tick();
  EXPECT_TRUE(heard.empty());
}

}  // namespace
