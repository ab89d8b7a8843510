// The scheduler: WAIT timing, the order in which start and stop requests take effect, the
// hold word, the services and shut-down.
#include "scheduler.h"

#include "core_services.h"
#include "lifecycle.h"
#include "script_test_support.h"

namespace {

class Scheduler : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    ASSERT_NE(Load("scheduler"), nullptr);
    ASSERT_TRUE(qtz::RelocateModuleTable(*image_));
  }
  void TearDown() override {
    SimCtl_SetSchedulerHold(0);
    ScriptTest::TearDown();
  }
};

// Programs of scheduler.qtz.
enum Program {
  kWaits = 1, kEndsAtOnce, kLoops, kStoppedByModule, kRestartsItself, kStopsOther, kOther,
  kOddWait,
};

TEST_F(Scheduler, WaitCountsDownAndTheCallbackLeavesWhenNothingIsScheduled) {
  EXPECT_EQ(core::ScriptStart(Program(kWaits)), 1u);
  EXPECT_EQ(Var(0), 0) << "nothing runs before the next event";
  EXPECT_TRUE(SchedulerRegistered());
  // Per event: v0 after it, and whether the callback is still registered. WAIT 2 is 12
  // ticks, the stand-in answers 6 per event; WAIT 0 and WAIT -1 resume at the next event.
  const int32_t expected[] = {1, 1, 1, 2, 3, 4, 4};
  for (size_t event = 0; event < std::size(expected); ++event) {
    SCOPED_TRACE(event + 1);
    FireEvent5();
    EXPECT_EQ(Var(0), expected[event]);
    EXPECT_EQ(SchedulerRegistered(), event + 1 < std::size(expected));
  }
  EXPECT_EQ(core::ScheduledCount(), 0u);
  EXPECT_EQ(core::ScriptRunNow(nullptr), 1u);
  SetVar(0, 0);
  EXPECT_EQ(core::ScriptRunNow(Program(kWaits)), 1u) << "at once: every WAIT passed over";
  EXPECT_EQ(Var(0), 4);
  EXPECT_FALSE(SchedulerRegistered());
}

TEST_F(Scheduler, WaitOfAnotherLengthIsLeftDifferentlyByTheTwoModes) {
  core::ScriptStart(Program(kOddWait));
  FireEvent5();
  FireEvent5();
  EXPECT_EQ(Var(7), 1) << "scheduled: on 8 bytes after WAIT";
  EXPECT_EQ(Var(8), 1);
  SetVar(7, 0);
  SetVar(8, 0);
  core::ScriptRunNow(Program(kOddWait));
  EXPECT_EQ(Var(7), 0) << "at once: on by the length, 20 bytes";
  EXPECT_EQ(Var(8), 1);
}

TEST_F(Scheduler, RequestsTakeEffectInTheOrderMade) {
  // Two starts before an event: one run.
  core::ScriptStart(Program(kLoops));
  core::ScriptStart(Program(kLoops));
  FireEvent5();
  EXPECT_EQ(core::ScheduledCount(), 1u);
  EXPECT_EQ(Var(2), 1);
  FireEvent5();  // counted down
  FireEvent5();  // resumes after its first WAIT
  EXPECT_EQ(Var(2), 2);
  // Stop then start: the old run goes, a fresh one begins at the first instruction.
  core::ScriptStop(Program(kLoops));
  EXPECT_EQ(core::ScheduledRun(0)->wait, core::kScriptWaitEnded) << "stopped at once";
  core::ScriptStart(Program(kLoops));
  FireEvent5();
  EXPECT_EQ(core::ScheduledCount(), 1u);
  EXPECT_EQ(Var(2), 1);
  // Start then stop: a start of a scheduled program does nothing, so the program stays stopped.
  core::ScriptStart(Program(kLoops));
  core::ScriptStop(Program(kLoops));
  FireEvent5();
  EXPECT_EQ(core::ScheduledCount(), 0u);
  EXPECT_FALSE(SchedulerRegistered());

  // A start queued before the ended program's removal does not restart it...
  core::ScriptStart(Program(kRestartsItself));
  FireEvent5();
  EXPECT_EQ(Var(4), 1);
  SetVar(4, 0);
  FireEvent5();
  EXPECT_EQ(Var(4), 0);
  EXPECT_EQ(core::ScheduledCount(), 0u);
  // ...one queued after it does.
  core::ScriptStart(Program(kEndsAtOnce));
  FireEvent5();
  EXPECT_EQ(Var(1), 1);
  core::ScriptStart(Program(kEndsAtOnce));
  SetVar(1, 0);
  FireEvent5();
  EXPECT_EQ(Var(1), 1);
}

TEST_F(Scheduler, TheQueueHoldsAProgramOnceAndHasABound) {
  // The same request again in a row changes nothing and is not queued; a stop in between is.
  core::ScriptStart(Program(kLoops));
  core::ScriptStart(Program(kLoops));
  EXPECT_EQ(core::PendingRequestCount(), 1u);
  core::ScriptStop(Program(kLoops));
  core::ScriptStart(Program(kLoops));
  EXPECT_EQ(core::PendingRequestCount(), 3u);
  // Starts of ever other addresses fill the queue to its bound, then are refused.
  uint32_t accepted = 0, refused = 0;
  for (uint32_t i = 1; i <= 5000; ++i) {
    if (core::ScriptStart(image_->body + image_->blockSize + i)) {
      ++accepted;
    } else {
      ++refused;
    }
  }
  EXPECT_GT(refused, 0u);
  EXPECT_EQ(core::PendingRequestCount(), 3u + accepted);
  // Applied in one event; the run list does not grow beyond its own bound either.
  SimCtl_SetSchedulerHold(1);
  FireEvent5();
  EXPECT_EQ(core::PendingRequestCount(), 0u);
  EXPECT_EQ(core::ScheduledCount(), 1u + accepted);
  EXPECT_EQ(core::ScriptStart(Program(kWaits)), 1u);
  SimCtl_SetSchedulerHold(0);
}

TEST_F(Scheduler, StopWithoutCallbackWaitsForTheNextStart) {
  EXPECT_EQ(core::ScriptStop(Program(kEndsAtOnce)), 1u);
  EXPECT_FALSE(SchedulerRegistered());
  EXPECT_EQ(core::PendingRequestCount(), 1u);
  core::ScriptStart(Program(kEndsAtOnce));
  FireEvent5();  // the stop finds nothing, then the start adds the run
  EXPECT_EQ(Var(1), 1);
  EXPECT_EQ(core::PendingRequestCount(), 1u) << "its own removal";
}

TEST_F(Scheduler, HoldWordAppliesRequestsButAdvancesNothing) {
  SimCtl_SetSchedulerHold(1);
  core::ScriptStart(Program(kLoops));
  FireEvent5();
  FireEvent5();
  EXPECT_EQ(core::ScheduledCount(), 1u);
  EXPECT_EQ(Var(2), 0);
  EXPECT_EQ(SimCtl_SchedulerCalls(), 0u);
  EXPECT_TRUE(SchedulerRegistered());
  SimCtl_SetSchedulerHold(0);
  FireEvent5();
  EXPECT_EQ(Var(2), 1);
  SimCtl_SetSchedulerHold(1);
  FireEvent5();
  EXPECT_EQ(SimCtl_SchedulerCalls(), 0u) << "no wait counted down while held";
  EXPECT_EQ(core::ScheduledRun(0)->wait, 6);
}

TEST_F(Scheduler, StopFromAModuleCommand) {
  // The running program is stopped by the command it calls: it pauses before its next
  // instruction and is removed at the next event.
  core::ScriptStart(Program(kStoppedByModule));
  FireEvent5();
  EXPECT_EQ(CountFrom("module_good", "stop program"), 1);
  EXPECT_EQ(Var(3), 5) << "the command's result, and nothing after it";
  EXPECT_EQ(core::PendingRequestCount(), 1u);
  FireEvent5();
  EXPECT_EQ(core::ScheduledCount(), 0u);
  EXPECT_EQ(Var(3), 5);

  // A program later in the list, stopped before step 3 reaches it, is counted down instead.
  core::ScriptStart(Program(kStopsOther));
  core::ScriptStart(Program(kOther));
  FireEvent5();
  EXPECT_EQ(Var(6), 0);
  EXPECT_EQ(SimCtl_SchedulerCalls(), 1u);
  FireEvent5();
  EXPECT_EQ(core::ScheduledCount(), 0u);
  EXPECT_EQ(Var(6), 0);
}

TEST_F(Scheduler, ServicesAndShutdown) {
  EXPECT_EQ(core::coreServices.ScriptRunNow, &core::ScriptRunNow);
  EXPECT_EQ(core::coreServices.ScriptStart, &core::ScriptStart);
  EXPECT_EQ(core::coreServices.ScriptStop, &core::ScriptStop);
  core::ScriptStart(Program(kLoops));
  FireEvent5();
  core::ScriptStop(Program(kLoops));
  core::ScriptStart(Program(kWaits));
  // The core's shut-down leaves nothing of the scheduler with the simulator.
  Deinit();
  EXPECT_FALSE(SchedulerRegistered());
  EXPECT_EQ(SimCtl_CallbackCount(kFrameEventUpdate), 0u);
  EXPECT_EQ(core::ScheduledCount(), 0u);
  EXPECT_EQ(core::PendingRequestCount(), 0u);
}

}  // namespace
