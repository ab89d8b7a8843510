#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core_host.h"

#include "api_dll.h"
#include "sim_control.h"

namespace {

// Shared by every recording callback; the 100 and 200 offsets below tell which callback produced
// an entry.
std::vector<uint32_t> fired;

void __stdcall Record(uint32_t event, uint32_t) { fired.push_back(event); }
void __stdcall RecordAgain(uint32_t event, uint32_t) { fired.push_back(100 + event); }
// Removes RecordAgain and itself, then adds Record, all while this event is being fired.
void __stdcall RemoveOther(uint32_t event, uint32_t) {
  fired.push_back(200 + event);
  ApiRemoveFrameCallback(event, RecordAgain);
  ApiRemoveFrameCallback(event, RemoveOther);
  ApiAddFrameCallback(event, Record);  // waits for the next firing
}

TEST(FramePumpStandIn, FiresEventsOfAFrameInOrder) {
  SimCtl_Reset();
  fired.clear();
  // Registered in scrambled order; the check expects a frame to fire 1, 3, 5, 17, 13, 12, not the
  // registration order.
  for (uint32_t event : {12u, 13u, 17u, 5u, 3u, 1u}) ApiAddFrameCallback(event, Record);
  SimCtl_RunFrame();
  EXPECT_EQ(fired, (std::vector<uint32_t>{1, 3, 5, 17, 13, 12}));
  EXPECT_EQ(SimCtl_FrameCount(), 1u);
}

std::vector<std::string> probed;

// Each call adds one line naming the event, whether the callback is Record, and before (end 0) or
// after (end nonzero) the call.
void __cdecl Probe(uint32_t event, const void* callback, int end) {
  probed.push_back(std::to_string(event) + (callback == (const void*)Record ? " Record" : " ?") +
                   (end ? " after" : " before"));
}

TEST(FramePumpStandIn, TheProbeSurroundsEachCallbackUntilReset) {
  SimCtl_Reset();
  fired.clear();
  probed.clear();
  ApiAddFrameCallback(5, Record);
  SimCtl_SetCallbackProbe(Probe);
  SimCtl_FireEvent(5, 5, 0);
  EXPECT_EQ(probed, (std::vector<std::string>{"5 Record before", "5 Record after"}));
  SimCtl_Reset();
  ApiAddFrameCallback(5, Record);
  SimCtl_FireEvent(5, 5, 0);
  // The second firing adds no probe lines, so probed stays at two while fired gains a second 5.
  EXPECT_EQ(probed.size(), 2u) << "a reset forgets the probe";
  EXPECT_EQ(fired, (std::vector<uint32_t>{5, 5}));
}

TEST(FramePumpStandIn, CallbacksMayChangeTheListWhileFired) {
  SimCtl_Reset();
  fired.clear();
  ApiAddFrameCallback(1, RemoveOther);
  ApiAddFrameCallback(1, RecordAgain);
  SimCtl_FireEvent(1, 1, 0);
  // Only 201: RecordAgain, registered after RemoveOther, was removed before its turn, and the
  // Record just added did not run in this firing.
  EXPECT_EQ(fired, (std::vector<uint32_t>{201}));
  // After the firing, event 1 holds Record alone, and the next firing calls it.
  EXPECT_EQ(SimCtl_CallbackCount(1), 1u);
  EXPECT_TRUE(SimCtl_IsRegistered(1, Record));
  SimCtl_FireEvent(1, 1, 0);
  EXPECT_EQ(fired, (std::vector<uint32_t>{201, 1}));
}

// Event 3 counts seconds: over ten simulated seconds it comes ten times whatever the frame
// length, on the first frame of each second; the other events come every frame.
TEST(FramePumpStandIn, EventThreeComesOnceASimulatedSecond) {
  struct Case {
    uint32_t frameMs;
    uint32_t frames;                     // ten seconds of them
    std::vector<uint32_t> secondFrames;  // the first frames (from 1) that get event 3
  };
  // The expected frames are those whose start, (frame - 1) * frameMs, first reaches each whole
  // second; with 16 ms, frame 64 starts at 1008 ms while frame 63 starts at 992 ms.
  const Case cases[] = {
      {16, 625, {1, 64, 126, 189, 251, 314, 376, 439, 501, 564}},
      {20, 500, {1, 51, 101, 151, 201, 251, 301, 351, 401, 451}},
      {300, 34, {1, 5, 8, 11, 15, 18, 21, 25, 28, 31}},
      {1000, 10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {2500, 4, {1, 2, 3, 4}},  // a frame longer than a second: one event 3 a frame
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frameMs);
    SimCtl_Reset();
    SimCtl_SetFrameMs(c.frameMs);
    ApiAddFrameCallback(kFrameEventTick, Record);
    ApiAddFrameCallback(kFrameEventInterfaceWindows, Record);
    std::vector<uint32_t> secondFrames;
    uint32_t ticks = 0;
    for (uint32_t frame = 1; frame <= c.frames; ++frame) {
      fired.clear();
      SimCtl_RunFrame();
      // A frame with event 3 is expected to hold exactly two entries, the tick first.
      ticks += fired.size() > 0 && fired[0] == kFrameEventTick;
      if (fired.size() == 2 && fired[1] == kFrameEventInterfaceWindows)
        secondFrames.push_back(frame);
    }
    EXPECT_EQ(ticks, c.frames) << "event 1 every frame";
    EXPECT_EQ(secondFrames, c.secondFrames);
    // The clock gains frameMs a frame: 10000 ms in each case except 300 ms, where 34 * 300 =
    // 10200.
    EXPECT_EQ(SimCtl_ClockMs(), c.frames * c.frameMs);
  }
}

}  // namespace

namespace {

// Taken before the frame, so the slow callback can wait for the report count to rise past it.
uint32_t reportsBefore = 0;

// Runs until the watching thread has reported it (a bounded wait: no clock is assumed).
void __stdcall SlowUntilReported(uint32_t, uint32_t) {
  // 2000 rounds of Sleep(10) bound the wait at about 20 seconds if no report comes.
  constexpr int kRounds = 2000;
  for (int round = 0; round < kRounds && SimCtl_WatchdogReports() == reportsBefore; ++round)
    Sleep(10);
}

std::vector<std::string> logged;
void __stdcall KeepLine(const char* text, uint32_t level) {
  logged.push_back(std::to_string(level) + " " + text);
}

TEST(FramePumpStandIn, TheWatchdogNamesACallbackThatOverruns) {
  SimCtl_Reset();
  SimCtl_SetHostLog(KeepLine);
  SimCtl_SetWatchdog(20, kSimWatchdogReport);
  reportsBefore = SimCtl_WatchdogReports();
  ApiAddFrameCallback(kFrameEventUpdate, SlowUntilReported);
  SimCtl_RunFrame();
  SimCtl_SetWatchdog(0, kSimWatchdogOff);
  SimCtl_SetHostLog(nullptr);
  // Exactly one more: the overrun is reported once and not again when the callback returns.
  EXPECT_EQ(SimCtl_WatchdogReports(), reportsBefore + 1) << "said once, not again at its end";
  ASSERT_EQ(logged.size(), 1u);
  // rfind with position 0 tests a prefix; the line is at level 1 and names frame 1, event 5 and
  // the callback as module plus offset.
  EXPECT_EQ(logged[0].rfind("1 watchdog: frame 1: event 5 callback sim_standin_test.exe+0x", 0), 0u)
      << logged[0];
}

// The failing watchdog (as in every test) ends a process whose callback hangs.
TEST(FramePumpStandIn, AHangingCallbackEndsTheProcessWithTheWatchdogsReport) {
  // The write end is inheritable so the child can use it for stdout and stderr; the read end is
  // then made non-inheritable.
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, &inherit, 0));
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdError = startup.hStdOutput = writeEnd;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION process = {};
  std::string command = ProgramFolder() + "watchdog_probe.exe";
  ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                             &startup, &process));
  // Closing the parent's copy of the write end lets ReadFile fail or return 0 once the child
  // exits, ending the loop.
  CloseHandle(writeEnd);
  std::string output;
  char chunk[256];
  DWORD got = 0;
  while (ReadFile(readEnd, chunk, sizeof chunk, &got, nullptr) && got > 0)
    output.append(chunk, got);
  CloseHandle(readEnd);
  // Waiting only after the pipe is drained keeps a child blocked on a full pipe from stalling this
  // wait.
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exitCode = 0;
  GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // The probe's main would return 0, but its callback never returns, so only the watchdog can give
  // this exit code.
  EXPECT_EQ(exitCode, kSimWatchdogExitCode) << output;
  EXPECT_NE(output.find("simhost watchdog: frame 1: event 5 callback watchdog_probe.exe+0x"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("still runs after 50 ms"), std::string::npos) << output;
}

}  // namespace
