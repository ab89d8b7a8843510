// The scheduler: WAIT timing, the order in which start and stop requests take effect, the
// hold word, the services and shut-down.
#include "scheduler.h"

#include "core_services.h"
#include "lifecycle.h"
#include "scheduler_queue.h"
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
  static int NoImageLines() { return FailuresStartingWith("Script program at"); }
};

// Programs of scheduler.qtz.
enum Program {
  kWaits = 1,
  kEndsAtOnce,
  kLoops,
  kStoppedByModule,
  kRestartsItself,
  kStopsOther,
  kOther,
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
  // Two starts before an event: one run, so one wait counted down per event.
  core::ScriptStart(Program(kLoops));
  core::ScriptStart(Program(kLoops));
  FireEvent5();
  EXPECT_EQ(Var(2), 1);
  FireEvent5();  // counted down
  EXPECT_EQ(SimCtl_SchedulerCalls(), 1u) << "one run";
  FireEvent5();  // resumes after its first WAIT
  EXPECT_EQ(Var(2), 2);
  // Stop then start: the old run goes, a fresh one begins at the first instruction.
  core::ScriptStop(Program(kLoops));
  core::ScriptStart(Program(kLoops));
  FireEvent5();
  EXPECT_EQ(Var(2), 1);
  FireEvent5();
  EXPECT_EQ(SimCtl_SchedulerCalls(), 2u) << "one run";
  // Start then stop: a start of a scheduled program does nothing, so the program stays stopped
  // and, nothing else scheduled, the callback leaves.
  core::ScriptStart(Program(kLoops));
  core::ScriptStop(Program(kLoops));
  FireEvent5();
  EXPECT_EQ(Var(2), 1) << "it would have resumed at this event";
  EXPECT_FALSE(SchedulerRegistered());

  // A start queued before the ended program's removal does not restart it...
  core::ScriptStart(Program(kRestartsItself));
  FireEvent5();
  EXPECT_EQ(Var(4), 1);
  SetVar(4, 0);
  FireEvent5();
  EXPECT_EQ(Var(4), 0);
  EXPECT_FALSE(SchedulerRegistered());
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
  // The same request again in a row changes nothing and is not queued; a stop in between is:
  // these four requests take three places.
  core::ScriptStart(Program(kLoops));
  core::ScriptStart(Program(kLoops));
  core::ScriptStop(Program(kLoops));
  core::ScriptStart(Program(kLoops));
  const uint32_t room = FillQueue(Outside());
  EXPECT_EQ(room, core::kMaxPendingRequests - 3);
  // Full: a start of another program is refused, a repeated request still needs no place.
  EXPECT_EQ(core::ScriptStart(Outside() + room), 0u);
  EXPECT_EQ(core::ScriptStart(Program(kLoops)), 1u);
  // Applied in one event, even held: the queue takes requests again.
  SimCtl_SetSchedulerHold(1);
  FireEvent5();
  EXPECT_EQ(core::ScriptStart(Program(kWaits)), 1u);
  // The run list took every start: released, each program outside the image runs and ends with
  // its line, beside the two of the image.
  HostLogClear();
  SimCtl_SetSchedulerHold(0);
  FireEvent5();
  EXPECT_EQ(NoImageLines(), (int)room);
  EXPECT_EQ(Var(2), 1);
  EXPECT_EQ(Var(0), 1);

  // A stop takes effect at once, even when the full queue cannot take its request: the program
  // would resume at the second event.
  FillQueue(Outside() + 2 * core::kMaxPendingRequests);
  EXPECT_EQ(core::ScriptStop(Program(kLoops)), 1u);
  FireEvent5();
  FireEvent5();
  EXPECT_EQ(Var(2), 1) << "stopped at once";
}

// A start answered 1 is carried out: once the run list with the starts queued for it is full,
// ScriptStart answers 0 instead.
TEST_F(Scheduler, AStartTheRunListCannotTakeIsRefusedAtOnce) {
  SimCtl_SetSchedulerHold(1);  // the programs stay on the list, none runs
  uint32_t taken = 0;
  for (uint32_t round = 0; taken < core::kMaxScheduledRuns; ++round) {
    const uint32_t more = FillQueue(Outside() + taken);
    ASSERT_GT(more, 0u) << "round " << round;
    taken += more;
    FireEvent5();
  }
  EXPECT_EQ(taken, core::kMaxScheduledRuns);
  EXPECT_EQ(core::ScriptStart(Outside() + taken), 0u);
  EXPECT_EQ(core::ScriptStart(Outside()), 1u) << "on the list already: nothing to add";
  HostLogClear();
  SimCtl_SetSchedulerHold(0);
  FireEvent5();
  EXPECT_EQ(NoImageLines(), (int)taken) << "every start answered 1 ran";
}

// At the queue's bound a stop takes the place of the program's queued start.
TEST_F(Scheduler, AStopIsNotDroppedAtTheQueuesBound) {
  core::ScriptStart(Program(kLoops));
  EXPECT_EQ(FillQueue(Outside()), core::kMaxPendingRequests - 1);
  EXPECT_EQ(core::ScriptStop(Program(kLoops)), 1u);
  FireEvent5();
  EXPECT_EQ(Var(2), 0) << "stopped before it began";
  FireEvent5();
  EXPECT_EQ(Var(2), 0);
}

TEST_F(Scheduler, StopWithoutCallbackWaitsForTheNextStart) {
  EXPECT_EQ(core::ScriptStop(Program(kEndsAtOnce)), 1u);
  EXPECT_FALSE(SchedulerRegistered());
  core::ScriptStart(Program(kEndsAtOnce));
  EXPECT_EQ(FillQueue(Outside()), core::kMaxPendingRequests - 2) << "the stop was kept";
  FireEvent5();  // the stop finds nothing, then the start adds the run
  EXPECT_EQ(Var(1), 1);
  FireEvent5();  // the run's own removal, queued when it ended
  EXPECT_FALSE(SchedulerRegistered());
}

TEST_F(Scheduler, HoldWordAppliesRequestsButAdvancesNothing) {
  SimCtl_SetSchedulerHold(1);
  core::ScriptStart(Program(kLoops));
  FireEvent5();
  FireEvent5();
  EXPECT_EQ(FillQueue(Outside()), core::kMaxPendingRequests) << "the start was applied";
  EXPECT_EQ(Var(2), 0);
  EXPECT_EQ(SimCtl_SchedulerCalls(), 0u);
  EXPECT_TRUE(SchedulerRegistered());
  SimCtl_SetSchedulerHold(0);
  FireEvent5();
  EXPECT_EQ(Var(2), 1);
  SimCtl_SetSchedulerHold(1);
  FireEvent5();
  EXPECT_EQ(SimCtl_SchedulerCalls(), 0u) << "no wait counted down while held";
  // Released: the whole WAIT 1 is left, one event of counting down.
  SimCtl_SetSchedulerHold(0);
  FireEvent5();
  EXPECT_EQ(Var(2), 1);
  FireEvent5();
  EXPECT_EQ(Var(2), 2);
}

TEST_F(Scheduler, StopFromAModuleCommand) {
  // The running program is stopped by the command it calls: it pauses before its next
  // instruction and is removed at the next event.
  core::ScriptStart(Program(kStoppedByModule));
  FireEvent5();
  EXPECT_EQ(CountFrom("module_good", "stop program"), 1);
  EXPECT_EQ(Var(3), 5) << "the command's result, and nothing after it";
  FireEvent5();
  EXPECT_FALSE(SchedulerRegistered()) << "removed";
  EXPECT_EQ(Var(3), 5);

  // A program later in the list, stopped before step 3 reaches it, is counted down instead.
  core::ScriptStart(Program(kStopsOther));
  core::ScriptStart(Program(kOther));
  FireEvent5();
  EXPECT_EQ(Var(6), 0);
  EXPECT_EQ(SimCtl_SchedulerCalls(), 1u);
  FireEvent5();
  EXPECT_FALSE(SchedulerRegistered()) << "both removed";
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
  // The core's shut-down leaves nothing of the scheduler with the simulator, and drops every
  // run and request: a start after it is all the next event sees. The images went with the
  // shut-down, so that program lies in no image: one line, for it alone.
  uint8_t* const endsAtOnce = Program(kEndsAtOnce);
  Deinit();
  EXPECT_FALSE(SchedulerRegistered());
  EXPECT_EQ(SimCtl_CallbackCount(kFrameEventUpdate), 0u);
  HostLogClear();
  const uint32_t calls = SimCtl_SchedulerCalls();
  core::ScriptStart(endsAtOnce);
  FireEvent5();
  EXPECT_EQ(NoImageLines(), 1) << "the start of kWaits was dropped";
  EXPECT_EQ(SimCtl_SchedulerCalls(), calls) << "the stopped kLoops was dropped";
}

}  // namespace
