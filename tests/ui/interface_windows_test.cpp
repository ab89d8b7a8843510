// Interface windows against the window.dll stand-in's text windows.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "api_dll.h"
#include "interface_windows.h"
#include "klcx_network.h"
#include "linked_core_fixture.h"
#include "modal_box.h"
#include "remote_picks.h"

namespace {

std::vector<std::string> heard;               // callback calls, "<window number>:<code>"
int32_t answer = 0;                           // what callbacks answer to picks
InterfaceWindowHandle destroyOnCode[2] = {};  // a window that destroys itself on this code

std::string Name(InterfaceWindowHandle window) {
  for (uint32_t i = 0; i < WindowCtl_Count(); ++i)
    if ((InterfaceWindowHandle)WindowCtl_Get(i) == window)
      return std::string("w") + std::to_string(i + 1);
  return "gone";
}

std::function<void(int32_t)> duringPick;  // runs inside the callback of a pick

int32_t __stdcall Callback(InterfaceWindowHandle window, int32_t code, KlcxWord) {
  heard.push_back(Name(window) + std::string(":") + std::to_string(code));
  if (code >= 0 && duringPick) {
    auto once = std::move(duringPick);
    duringPick = nullptr;
    once(code);
  }
  if (window == destroyOnCode[0] && code == (int32_t)(intptr_t)destroyOnCode[1]) {
    core::DestroyInterfaceWindow(window);
  }
  return code >= 0 ? answer : 0;
}

class InterfaceWindows : public LinkedCoreFixture {
 protected:
  void SetUp() override {
    LinkedCoreFixture::SetUp();
    WindowCtl_StopClock(1);  // display times run out only when a test says so
    heard.clear();
    answer = 0;
    destroyOnCode[0] = destroyOnCode[1] = nullptr;
    duringPick = nullptr;
  }
  static InterfaceWindowHandle Create(const char* title, const char* lines, uint32_t flags = 0,
                                      uint32_t seconds = 0) {
    return core::CreateInterfaceWindow(0xA, 0xB, title, lines, seconds, Callback, flags);
  }
  static bool OnScreen(InterfaceWindowHandle w) {
    return WindowCtl_OnScreen((SimTextWindow*)w) != 0;
  }
  static std::string Line(InterfaceWindowHandle w, uint32_t line) {
    return WindowCtl_PartText((SimTextWindow*)w, kTextWindowItemPart, line);
  }
  static void Tick() { SimCtl_FireEvent(kFrameEventInterfaceWindows, 3, 0); }
};

TEST_F(InterfaceWindows, TitleAndLinesFillTheParts) {
  const char lines[] = "Heading\0Alpha\0Beta\0\x01Indented\0Delta\0";
  InterfaceWindowHandle w = Create("Title", lines);
  ASSERT_NE(w, nullptr);
  auto* object = (SimTextWindow*)w;
  EXPECT_EQ(WindowCtl_CreationValue(object, 0), 0xAu);
  EXPECT_EQ(WindowCtl_CreationValue(object, 1), 0xBu);
  EXPECT_STREQ(WindowCtl_PartText(object, kTextWindowTitlePart, 0), "Title");
  EXPECT_STREQ(WindowCtl_PartText(object, kTextWindowHeadingPart, 0), "Heading");
  EXPECT_EQ(Line(w, 0), "F1 - Alpha");
  EXPECT_EQ(Line(w, 1), "F2 - Beta");
  EXPECT_EQ(Line(w, 2), "      Indented");
  EXPECT_EQ(Line(w, 3), "F4 - Delta") << "an indented line uses up a number";
  EXPECT_TRUE(OnScreen(w));
  EXPECT_EQ(heard, (std::vector<std::string>{"w1:-2"}));
  EXPECT_EQ(SimCtl_CallbackCount(kFrameEventInterfaceWindows), 1u);

  std::string twelve = "H";
  twelve += '\0';
  for (int i = 1; i <= 12; ++i) (twelve += std::string("i") + std::to_string(i)) += '\0';
  twelve += '\0';
  core::SetInterfaceWindowText(w, nullptr, twelve.c_str(), 0);
  EXPECT_EQ(WindowCtl_LineCount(object), 10u);
  EXPECT_EQ(Line(w, 9), "F10 - i10");
  EXPECT_STREQ(WindowCtl_PartText(object, kTextWindowTitlePart, 0), "Title") << "title kept";
}

// The first string is always the heading; the list ends at the first empty string after it.
TEST_F(InterfaceWindows, AnEmptyHeadingStillShowsItsItems) {
  struct Case {
    std::string lines;
    std::vector<std::string> items;
  };
  const Case cases[] = {
      {std::string("\0A\0B\0\0", 7), {"F1 - A", "F2 - B"}},
      {std::string("\0\0A\0\0", 6), {}},
      {std::string("H\0\0", 3), {}},
  };
  InterfaceWindowHandle w = Create("Title", nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines.size());
    core::SetInterfaceWindowText(w, nullptr, c.lines.c_str(), 0);
    std::vector<std::string> shown;
    for (uint32_t i = 0; i < WindowCtl_LineCount((SimTextWindow*)w); ++i)
      shown.push_back(Line(w, i));
    EXPECT_EQ(shown, c.items);
  }
  EXPECT_STREQ(WindowCtl_PartText((SimTextWindow*)w, kTextWindowHeadingPart, 0), "H");
}

// A window whose "shown" callback destroys it, while the cycle key shows it, is not left as
// the window that the function keys and the status requests reach.
TEST_F(InterfaceWindows, AWindowDestroyedWhileTheCycleKeyShowsItIsForgotten) {
  InterfaceWindowHandle w1 = Create(nullptr, nullptr);
  Create(nullptr, nullptr);
  destroyOnCode[0] = w1;
  destroyOnCode[1] = (InterfaceWindowHandle)(intptr_t)KLCX_WINDOW_SHOWN;
  core::CycleInterfaceWindows();  // after the final window the cycle starts again at w1
  EXPECT_EQ(WindowCtl_Count(), 1u);
  heard.clear();
  EXPECT_EQ(core::InterfaceWindowKey(0, 0), 1u) << "no window on screen takes F1";
  EXPECT_EQ(core::InterfaceWindowStatus(), KLCX_WNDSTATUS_NOT_SHOWN);
  EXPECT_TRUE(heard.empty());
}

// The window the list cannot take is destroyed, which frees it: freeing it again would be
// reported by the memory service (and fail this test).
TEST_F(InterfaceWindows, AWindowTheListCannotTakeIsFreedOnce) {
  const uint32_t live = SimCtl_LiveBlocks();
  SimCtl_FailArrayAppends(1);
  EXPECT_EQ(Create("Title", nullptr, 1), nullptr);
  SimCtl_FailArrayAppends(0);
  EXPECT_EQ(WindowCtl_Count(), 0u);
  EXPECT_EQ(SimCtl_LiveBlocks(), live);
  EXPECT_EQ(SimCtl_UnknownFrees(), 0u);
  EXPECT_TRUE(heard.empty());
}

// Only bytes below the space mark an indented line; letters of other languages (0x80 and up
// in the code page) are text like any other.
TEST_F(InterfaceWindows, ItemLinesClassifyTheirFirstByteUnsigned) {
  struct Case {
    const char* item;
    const char* shown;
  };
  // A hex escape would take in the letters after it, so the text after one goes on in a
  // literal of its own; clang-format would put every literal on a line of its own.
  // clang-format off
  const Case cases[] = {
      {"\x01" "Indented", "      Indented"},
      {"\x1F" "Unit",     "      Unit"},
      {" Space",          "F1 -  Space"},
      {"\x7F" "Del",      "F1 - \x7F" "Del"},
      {"\x80" "Euro",     "F1 - \x80" "Euro"},
      {"\xDC" "berflug",  "F1 - \xDC" "berflug"},
      {"\xFF" "Last",     "F1 - \xFF" "Last"},
  };
  // clang-format on
  InterfaceWindowHandle w = Create("Title", nullptr);
  for (const Case& c : cases) {
    std::string lines = std::string("Heading") + '\0' + c.item + '\0' + '\0';
    core::SetInterfaceWindowText(w, nullptr, lines.c_str(), 0);
    EXPECT_EQ(Line(w, 0), c.shown) << "item " << c.item;
  }
}

TEST_F(InterfaceWindows, PicksGoToTheWindowOnScreenWithoutModifiers) {
  InterfaceWindowHandle w = Create("T", "H\0A\0B\0");
  heard.clear();
  EXPECT_EQ(core::InterfaceWindowKey(2, 0), 0u) << "F3 on two items is still offered";
  EXPECT_EQ(core::InterfaceWindowKey(0, KLCX_MODIFIER_CTRL), 1u);
  answer = 5;
  EXPECT_EQ(core::InterfaceWindowKey(1, 0), 5u) << "a refused pick goes on";
  EXPECT_EQ(heard, (std::vector<std::string>{"w1:2", "w1:1"}));
  EXPECT_TRUE(OnScreen(w));
  core::ShowInterfaceWindow(w, 1);
  EXPECT_EQ(core::InterfaceWindowKey(0, 0), 1u) << "nothing on screen";
}

// A pick another program sends while a callback's box is open waits: the callback is not
// entered again inside its own box, and the pick runs once, after the box, at the next frame.
TEST_F(InterfaceWindows, RemotePicksWaitForACallbackThatHasABoxOpen) {
  Create("T", "H\0A\0B\0");
  heard.clear();
  std::vector<core::RemotePickOutcome> outcomes;
  duringPick = [&](int32_t) {
    ShowBoxWithFrames("A pick's message", 4, [&](uint32_t frame) {
      if (frame == 1) outcomes.push_back(core::RemoteSelect(1));
      if (frame == 2) outcomes.push_back(core::RemoteSelect(KLCX_WNDSEL_CYCLE));
    });
  };
  EXPECT_EQ(core::InterfaceWindowKey(0, 0), 0u);
  EXPECT_EQ(outcomes,
            (std::vector<core::RemotePickOutcome>{core::kRemotePickWaits, core::kRemotePickWaits}));
  EXPECT_EQ(heard, (std::vector<std::string>{"w1:0"})) << "not entered again inside the box";
  Tick();
  EXPECT_EQ(heard, (std::vector<std::string>{"w1:0", "w1:1", "w1:-1"}))
      << "the pick, then the cycle that hides the only window, in order";
  Tick();
  EXPECT_EQ(heard.size(), 3u) << "each ran once";
  EXPECT_EQ(core::RemoteSelect(11), core::kRemotePickNotTaken);
  EXPECT_EQ(core::RemoteSelect(0), core::kRemotePickNotTaken) << "nothing on screen";
}

TEST_F(InterfaceWindows, AnAcceptedPickHidesThenMarksForTheNextTick) {
  InterfaceWindowHandle w =
      Create("T", "H\0A\0", KLCX_WINDOW_HIDE_AFTER_PICK | KLCX_WINDOW_DESTROY_AFTER_PICK);
  heard.clear();
  EXPECT_EQ(core::InterfaceWindowKey(0, 0), 0u);
  EXPECT_EQ(heard, (std::vector<std::string>{"w1:0", "w1:-1", "w1:-3"}));
  EXPECT_FALSE(OnScreen(w));
  EXPECT_EQ(WindowCtl_Count(), 1u) << "only marked";
  Tick();
  EXPECT_EQ(WindowCtl_Count(), 0u);
  EXPECT_EQ(SimCtl_CallbackCount(kFrameEventInterfaceWindows), 0u) << "the tick stops";
}

TEST_F(InterfaceWindows, CallbacksMayDestroyTheirWindow) {
  InterfaceWindowHandle w = Create("T", "H\0A\0", KLCX_WINDOW_HIDE_AFTER_PICK);
  destroyOnCode[0] = w;
  destroyOnCode[1] = (InterfaceWindowHandle)(intptr_t)0;  // on the pick itself
  EXPECT_EQ(core::InterfaceWindowKey(0, 0), 0u);
  EXPECT_EQ(WindowCtl_Count(), 0u);

  w = Create("T", "H\0A\0", 0, 1);
  destroyOnCode[0] = w;
  destroyOnCode[1] = (InterfaceWindowHandle)(intptr_t)KLCX_WINDOW_HIDDEN;  // on hiding
  Tick();  // the countdown of one runs out: hidden, and the callback destroys it
  EXPECT_EQ(WindowCtl_Count(), 0u);
  Tick();
}

TEST_F(InterfaceWindows, TheSharedCountdownHidesTheWindowOnScreen) {
  InterfaceWindowHandle w = Create("T", nullptr, KLCX_WINDOW_SHOW_AT_CREATION, 3);
  heard.clear();
  Tick();
  Tick();
  EXPECT_TRUE(OnScreen(w));
  Tick();
  EXPECT_FALSE(OnScreen(w));
  EXPECT_EQ(heard, (std::vector<std::string>{"w1:-1"}));

  // Part 0 with seconds sets the countdown and nothing else.
  core::ShowInterfaceWindow(w, 0);
  core::SetInterfaceWindowPartEx(w, 0, "x", 2, KLCX_WINDOW_MODE_SHOW);
  Tick();
  EXPECT_TRUE(OnScreen(w));
  Tick();
  EXPECT_FALSE(OnScreen(w));
}

// Through the stand-in's frames: a window shown for 5 seconds leaves the screen after 5
// simulated seconds, give or take the second the countdown is counted in, at any frame rate.
TEST_F(InterfaceWindows, AFiveSecondWindowHidesAfterFiveSimulatedSeconds) {
  constexpr uint32_t kSeconds = 5;
  for (uint32_t frameMs : {10u, 16u, 55u, 125u}) {
    SCOPED_TRACE(frameMs);
    core::InterfaceWindowsShutdown();
    SimCtl_Reset();
    SimCtl_SetFrameMs(frameMs);
    for (uint32_t ms = 0; ms < 1500; ms += frameMs) SimCtl_RunFrame();  // mid-second
    const uint32_t shownAt = SimCtl_ClockMs();
    InterfaceWindowHandle w =
        Create("Five", "Heading\0Item\0", KLCX_WINDOW_SHOW_AT_CREATION, kSeconds);
    ASSERT_TRUE(OnScreen(w));
    while (OnScreen(w) && SimCtl_ClockMs() - shownAt < 2 * kSeconds * 1000) SimCtl_RunFrame();
    // The frame that hid it began frameMs before the clock's reading.
    const uint32_t shownFor = SimCtl_ClockMs() - frameMs - shownAt;
    EXPECT_GT(shownFor, (kSeconds - 1) * 1000);
    EXPECT_LT(shownFor, kSeconds * 1000 + frameMs);
  }
}

TEST_F(InterfaceWindows, AWindowWithoutTextIsFoundHiddenAtTheNextTick) {
  InterfaceWindowHandle w = Create(nullptr, nullptr);
  EXPECT_FALSE(OnScreen(w));
  Tick();
  EXPECT_EQ(heard, (std::vector<std::string>{"w1:-1"}));
  heard.clear();
  Tick();
  EXPECT_TRUE(heard.empty()) << "no longer current";

  // A display time that runs out in the simulator hides it too.
  core::SetInterfaceWindowTextEx(w, "Short", nullptr, 1, KLCX_WINDOW_MODE_SHOW);
  EXPECT_TRUE(OnScreen(w));
  WindowCtl_ExpireAll();
  heard.clear();
  Tick();
  EXPECT_EQ(heard, (std::vector<std::string>{"w1:-1"}));
}

TEST_F(InterfaceWindows, AtMostOneOnScreenAndTheCycleOrder) {
  InterfaceWindowHandle w1 = Create(nullptr, nullptr);
  InterfaceWindowHandle w2 = Create(nullptr, nullptr);
  core::SetInterfaceWindowTextEx(w1, "One", nullptr, 0, 0);
  core::SetInterfaceWindowTextEx(w2, "Two", nullptr, 0, 0);  // mode 0: left as it is
  EXPECT_FALSE(OnScreen(w1));
  EXPECT_FALSE(OnScreen(w2));
  std::vector<std::string> seen;
  for (int press = 0; press < 5; ++press) {
    core::CycleInterfaceWindows();
    seen.push_back(std::string(OnScreen(w1) ? "1" : "") + (OnScreen(w2) ? "2" : ""));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"1", "2", "", "1", "2"}));
  EXPECT_EQ(heard, (std::vector<std::string>{"w1:-2", "w1:-1", "w2:-2", "w2:-1", "w1:-2", "w1:-1",
                                             "w2:-2"}));
}

TEST_F(InterfaceWindows, QuietLinesAndModes) {
  InterfaceWindowHandle w = Create(nullptr, nullptr, KLCX_WINDOW_QUIET_LINES);
  core::SetInterfaceWindowPart(w, kTextWindowHeadingPart, "Heading", 0);
  EXPECT_FALSE(OnScreen(w)) << "flag 0x8: a line without display time stays quiet";
  core::SetInterfaceWindowPart(w, 1, "Part one", 0);
  EXPECT_TRUE(OnScreen(w));
  core::SetInterfaceWindowPartEx(w, 2, "Part two", 0, KLCX_WINDOW_MODE_HIDE);
  EXPECT_FALSE(OnScreen(w));
  EXPECT_STREQ(WindowCtl_PartText((SimTextWindow*)w, 2, 0), "Part two");
  EXPECT_EQ(core::IsInterfaceWindowVisible(w), 0u);
  EXPECT_EQ(core::IsInterfaceWindowVisible((InterfaceWindowHandle)&heard), 0u) << "unknown";
}

TEST_F(InterfaceWindows, ReleaseAndShutdown) {
  InterfaceWindowHandle w1 = Create("One", nullptr);
  Create("Two", nullptr);
  Create("Three", nullptr);
  core::ReleaseInterfaceWindow(w1);
  EXPECT_EQ(WindowCtl_Count(), 3u);
  Tick();
  EXPECT_EQ(WindowCtl_Count(), 2u);
  core::InterfaceWindowsShutdown();
  EXPECT_EQ(WindowCtl_Count(), 0u);
  EXPECT_EQ(SimCtl_CallbackCount(kFrameEventInterfaceWindows), 0u);
  core::CycleInterfaceWindows();  // nothing left to step through
}

}  // namespace
