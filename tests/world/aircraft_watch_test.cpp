// The user-aircraft watch against the sim1.dll stand-in's aircraft object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "aircraft_watch.h"
#include "api_dll.h"
#include "linked_core_fixture.h"
#include "modal_box.h"

namespace {

std::vector<std::string> heard;  // what watchers and overrides were called with, in order

void __stdcall WatcherA(uint32_t code, KlcxWord context) {
  heard.push_back(std::string("A") + std::to_string(code) + "/" + std::to_string(context));
}
void __stdcall WatcherB(uint32_t code, KlcxWord) {
  heard.push_back(std::string("B") + std::to_string(code));
}
void __stdcall RemovesItself(uint32_t code, KlcxWord context) {
  heard.push_back(std::string("R") + std::to_string(code));
  core::AircraftWatchRemove(RemovesItself, context);
  core::AircraftWatchRemove(WatcherA, 1);  // and one registered before it
}

// Each override says it ran and passes the call on, adding one to the result.
uint32_t __stdcall F1(void* aircraft, double number) {
  heard.push_back("f1");
  return core::AircraftOverrideCallNext(aircraft, number) + 1;
}
uint32_t __stdcall F2(void* aircraft, double number) {
  heard.push_back("f2");
  return core::AircraftOverrideCallNext(aircraft, number) + 1;
}
// The last one passes the call on twice: the chain must be where it was for the second.
uint32_t __stdcall F3(void* aircraft, double number) {
  heard.push_back("f3");
  core::AircraftOverrideCallNext(aircraft, number);
  return core::AircraftOverrideCallNext(aircraft, number) + 1;
}

// Calls the aircraft's method again from inside the chain, once, then passes the call on.
bool reentered = false;
uint32_t __stdcall Reenters(void* aircraft, double number) {
  heard.push_back("r");
  if (!reentered) {
    reentered = true;
    Sim1Ctl_CallMethod(number);
  }
  return core::AircraftOverrideCallNext(aircraft, number) + 1;
}

// Removes the watchers listed here when it is called.
std::vector<std::pair<AircraftWatcher, KlcxWord>> toRemove;
void __stdcall Remover(uint32_t code, KlcxWord) {
  heard.push_back(std::string("R") + std::to_string(code));
  for (const auto& watcher : toRemove) core::AircraftWatchRemove(watcher.first, watcher.second);
}

// Adds a watcher, and an override if asked to, when it hears that the aircraft is ready.
bool addOverride = false;
void __stdcall AddsOnReady(uint32_t code, KlcxWord) {
  heard.push_back(std::string("+") + std::to_string(code));
  if (code != KLCX_AIRCRAFT_READY) return;
  core::AircraftWatchAdd(WatcherB, 0);
  if (addOverride) core::AircraftOverrideAdd(F2);
}

uint32_t otherMethodCalls = 0;
uint32_t __stdcall OtherMethod(void*, double) {
  ++otherMethodCalls;
  return 77;
}

class AircraftWatch : public LinkedCoreFixture {
 protected:
  void SetUp() override {
    LinkedCoreFixture::SetUp();
    heard.clear();
    otherMethodCalls = 0;
    reentered = false;
    addOverride = false;
    toRemove.clear();
    Sim1Ctl_NewAircraft("Cub");
    ownMethod = Entry0();
  }

  static SimMethod& Entry0() { return AircraftMethods(Sim1UserAircraft())[0]; }
  static void Tick() { SimCtl_FireEvent(kFrameEventTick, 0, 0); }
  static bool TickRegistered() {
    return SimCtl_IsRegistered(kFrameEventTick, core::AircraftWatchTick) != 0;
  }

  SimMethod ownMethod = nullptr;
};

TEST_F(AircraftWatch, WatchersAreKeptOncePerPairAndStartAndStopTheTick) {
  EXPECT_EQ(core::AircraftWatchRemove(WatcherA, 1), 0) << "nothing to remove";
  EXPECT_FALSE(TickRegistered());
  EXPECT_EQ(core::AircraftWatchAdd(WatcherA, 1), 0);
  EXPECT_EQ(core::AircraftWatchAdd(WatcherA, 1), 0);
  EXPECT_EQ(core::AircraftWatchAdd(WatcherA, 2), 0);  // another context: another watcher
  EXPECT_TRUE(TickRegistered());
  EXPECT_EQ(SimCtl_CallbackCount(kFrameEventTick), 1u);

  Sim1Ctl_SetReady(1);
  Tick();
  EXPECT_EQ(heard, (std::vector<std::string>{"A1/2", "A1/1"})) << "last registered first";
  Tick();
  EXPECT_EQ(heard.size(), 2u) << "ready is told once per rise";

  core::AircraftWatchRemove(WatcherA, 1);
  EXPECT_TRUE(TickRegistered());
  core::AircraftWatchRemove(WatcherA, 2);
  EXPECT_FALSE(TickRegistered());
}

TEST_F(AircraftWatch, ANewAircraftIsToldReadyIdentityAndMethodInThisOrder) {
  Sim1Ctl_SetReady(1);
  core::AircraftWatchAdd(WatcherA, 1);
  core::AircraftWatchAdd(WatcherB, 0);
  Tick();
  EXPECT_EQ(heard, (std::vector<std::string>{"B1", "A1/1"}))
      << "an aircraft already ready is told; its identity and method were already there";

  heard.clear();
  Sim1Ctl_NewAircraft("Beaver");
  Tick();  // not ready yet: no code 1
  Sim1Ctl_SetReady(1);
  Sim1Ctl_SetIdentity("Otter");
  Sim1Ctl_HookEntry0();
  Tick();
  EXPECT_EQ(heard,
            (std::vector<std::string>{"B2", "A2/1", "B1", "A1/1", "B2", "A2/1", "B3", "A3/1"}));
}

TEST_F(AircraftWatch, OverridesFormAChainFromTheLastToTheAircraftsMethod) {
  for (AircraftOverride f : {F1, F2, F3}) EXPECT_EQ(core::AircraftOverrideAdd(f), 0);
  EXPECT_EQ(Entry0(), (SimMethod)core::AircraftMethodHook);

  const uint32_t result = Sim1Ctl_CallMethod(2.5);
  EXPECT_EQ(heard, (std::vector<std::string>{"f3", "f2", "f1", "f2", "f1"}));
  EXPECT_EQ(Sim1Ctl_MethodCalls(), 2u);
  EXPECT_EQ(Sim1Ctl_LastMethodNumber(), 2.5);
  EXPECT_EQ(result, kSim1MethodResult + 3);

  // Outside a running chain slot 43 passes nothing on.
  EXPECT_EQ(core::AircraftOverrideCallNext(Sim1UserAircraft(), 1.0), 0u);
  EXPECT_EQ(Sim1Ctl_MethodCalls(), 2u);
}

TEST_F(AircraftWatch, RemovingTheLastOverridePutsTheMethodBackAndKeepsWatching) {
  core::AircraftWatchAdd(WatcherA, 1);
  core::AircraftOverrideAdd(F1);
  core::AircraftOverrideAdd(F2);
  core::AircraftOverrideRemove(F1);
  EXPECT_EQ(Entry0(), (SimMethod)core::AircraftMethodHook);
  core::AircraftOverrideRemove(F2);
  EXPECT_EQ(Entry0(), ownMethod);
  EXPECT_TRUE(TickRegistered());
  Tick();
  EXPECT_TRUE(heard.empty()) << "putting the method back is not a change";
}

TEST_F(AircraftWatch, AnotherComponentInEntry0) {
  core::AircraftWatchAdd(WatcherA, 1);
  core::AircraftOverrideAdd(F1);

  // One that passes calls on to the hook: called once with 0.0, and the hook stays behind it.
  Sim1Ctl_HookEntry0();
  Tick();
  EXPECT_EQ(Sim1Ctl_HookCalls(), 1u);
  EXPECT_EQ(Sim1Ctl_LastMethodNumber(), 0.0);
  EXPECT_EQ(heard, (std::vector<std::string>{"f1", "A3/1"}));

  // One that does not: it becomes the method passed on to, and the hook goes in front again.
  heard.clear();
  Entry0() = (SimMethod)OtherMethod;
  Tick();
  EXPECT_EQ(otherMethodCalls, 1u);
  EXPECT_EQ(Entry0(), (SimMethod)core::AircraftMethodHook);
  EXPECT_EQ(heard, (std::vector<std::string>{"A3/1"}));
  EXPECT_EQ(Sim1Ctl_CallMethod(1.0), 78u);  // F1, then the other component's method
  EXPECT_EQ(otherMethodCalls, 2u);
}

TEST_F(AircraftWatch, AnIdentityChangeWithTheHookStillInPlaceKeepsTheSavedMethod) {
  core::AircraftOverrideAdd(F1);
  Sim1Ctl_SetIdentity("Same table, new livery");
  Tick();  // re-installs the hook while entry 0 still holds it
  EXPECT_EQ(Entry0(), (SimMethod)core::AircraftMethodHook);
  EXPECT_EQ(Sim1Ctl_CallMethod(3.0), kSim1MethodResult + 1) << "reaches the aircraft, no loop";
  EXPECT_EQ(Sim1Ctl_MethodCalls(), 1u);
  core::AircraftOverrideRemove(F1);
  EXPECT_EQ(Entry0(), ownMethod);
}

TEST_F(AircraftWatch, WatchersMayRemoveWatchersWhileTheyAreCalled) {
  core::AircraftWatchAdd(WatcherA, 1);
  core::AircraftWatchAdd(WatcherB, 0);
  core::AircraftWatchAdd(RemovesItself, 0);
  Sim1Ctl_SetReady(1);
  Tick();
  EXPECT_EQ(heard, (std::vector<std::string>{"R1", "B1"}));
  heard.clear();
  Sim1Ctl_SetIdentity("Next");
  Tick();
  EXPECT_EQ(heard, (std::vector<std::string>{"B2"}));
}

constexpr uint32_t kFramesInBox = 3;
bool boxShown = false;

// Opens a real message box the first time it is called, as a module showing a message would;
// the aircraft changes while the box is up.
void __stdcall Boxer(uint32_t code, KlcxWord) {
  heard.push_back(std::string("X") + std::to_string(code));
  if (boxShown) return;
  boxShown = true;
  ShowBoxWithFrames("A watcher's message", kFramesInBox, [](uint32_t frame) {
    if (frame == 1) Sim1Ctl_SetIdentity("Changed inside the box");
  });
}

// Ticks inside a watcher's box are passed over: no watcher is called again before it returns,
// the watchers still due are called, and the outer tick goes on to report what changed
// meanwhile.
TEST_F(AircraftWatch, ATickInsideAWatchersBoxIsPassedOver) {
  boxShown = false;
  core::AircraftWatchAdd(WatcherA, 1);
  core::AircraftWatchAdd(Boxer, 0);  // registered last, called first
  Sim1Ctl_SetReady(1);
  Tick();
  EXPECT_EQ(FramesRunInBox(), kFramesInBox);
  const std::vector<std::string> told = {"X1", "A1/1", "X2", "A2/1"};
  EXPECT_EQ(heard, told);
  Tick();
  EXPECT_EQ(heard, told) << "each change told once";
}

TEST_F(AircraftWatch, ShutdownLeavesNothingBehind) {
  core::AircraftWatchAdd(WatcherA, 1);
  core::AircraftOverrideAdd(F1);
  core::AircraftWatchShutdown();
  EXPECT_FALSE(TickRegistered());
  EXPECT_EQ(Entry0(), ownMethod);
  EXPECT_EQ(Sim1Ctl_CallMethod(1.0), kSim1MethodResult);
  EXPECT_TRUE(heard.empty());
}

// Adds made by a watcher during a tick take no snapshot: the same tick still sees the new
// aircraft's identity and method and puts the hook into the new aircraft.
TEST_F(AircraftWatch, AddsFromAWatcherDuringATickKeepWhatTheTickSees) {
  core::AircraftWatchAdd(AddsOnReady, 0);
  Sim1Ctl_NewAircraft("Beaver");
  Sim1Ctl_SetReady(1);
  Sim1Ctl_HookEntry0();
  Tick();
  EXPECT_EQ(heard, (std::vector<std::string>{"+1", "B2", "+2", "B3", "+3"}));
  core::AircraftWatchRemove(WatcherB, 0);
  Sim1Ctl_SetReady(0);
  Tick();  // the ready word falls: the next aircraft's rise is told

  // With an override in place, a new aircraft gets the hook again on the tick it arrives.
  core::AircraftOverrideAdd(F1);
  addOverride = true;
  heard.clear();
  Sim1Ctl_NewAircraft("Otter");
  Sim1Ctl_SetReady(1);
  Tick();
  EXPECT_EQ(heard, (std::vector<std::string>{"+1", "B2", "+2"}));
  EXPECT_EQ(Entry0(), (SimMethod)core::AircraftMethodHook);
  heard.clear();
  EXPECT_EQ(Sim1Ctl_CallMethod(1.0), kSim1MethodResult + 2);
  EXPECT_EQ(heard, (std::vector<std::string>{"f2", "f1"}));
}

// An override that calls the aircraft's method again runs a whole inner chain; the outer
// chain then goes on from where it was.
TEST_F(AircraftWatch, NestedChainsLeaveTheOuterChainWhereItWas) {
  for (AircraftOverride f : {F1, Reenters, F2}) core::AircraftOverrideAdd(f);
  EXPECT_EQ(Sim1Ctl_CallMethod(1.0), kSim1MethodResult + 3);
  EXPECT_EQ(heard, (std::vector<std::string>{"f2", "r", "f2", "r", "f1", "f1"}));
  EXPECT_EQ(Sim1Ctl_MethodCalls(), 2u);
}

// Watchers A (context 1), Remover, B are called B, Remover, A; whatever Remover removes,
// nobody is called twice and nobody still registered is skipped.
TEST_F(AircraftWatch, EachWatcherIsCalledAtMostOncePerNotification) {
  using Removals = std::vector<std::pair<AircraftWatcher, KlcxWord>>;
  struct Case {
    const char* what;
    Removals removals;
    std::vector<std::string> heard;
  };
  const Case cases[] = {
      {"itself", {{Remover, 0}}, {"B1", "R1", "A1/1"}},
      {"an earlier one", {{WatcherA, 1}}, {"B1", "R1"}},
      {"a later one", {{WatcherB, 0}}, {"B1", "R1", "A1/1"}},
      {"itself and an earlier one", {{Remover, 0}, {WatcherA, 1}}, {"B1", "R1"}},
      {"a later one and itself", {{WatcherB, 0}, {Remover, 0}}, {"B1", "R1", "A1/1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    core::AircraftWatchShutdown();
    Sim1Ctl_NewAircraft("Cub");
    heard.clear();
    toRemove = c.removals;
    core::AircraftWatchAdd(WatcherA, 1);
    core::AircraftWatchAdd(Remover, 0);
    core::AircraftWatchAdd(WatcherB, 0);
    Tick();  // not ready yet: the next rise is told
    Sim1Ctl_SetReady(1);
    Tick();
    EXPECT_EQ(heard, c.heard);
  }
}

}  // namespace
