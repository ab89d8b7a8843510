// A real message box opened while the simulator's frames go on inside it (its loop dispatches
// the frame timer, as the simulator's and the stand-in's do): from a scheduled program, a menu
// choice, a module command, a key listener and an interface window's callback. Nothing runs
// twice, nothing is lost, and everything goes on after the box.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "interface_windows.h"
#include "key_listeners.h"
#include "menu_system.h"
#include "modal_box.h"
#include "script_test_support.h"
#include "show_message.h"

namespace {

constexpr uint32_t kFramesInBox = 4;
constexpr uint32_t kBoxKey = 'B';

// Programs and marks of boxes.qtz.
enum Program { kBoxed = 1, kTicker, kLate, kSpinner, kCommandBox };
enum Mark { kAfterBox = 1, kTick, kLateMark, kAfterCommand };

uint32_t boxesShown = 0;
// Called after each frame inside the box, with the frame's number there (1 first).
std::function<void(uint32_t)> duringBox;

// The core's message display: a real message box with the frames going on inside it.
int32_t __stdcall BoxDisplay(const char* text, uint32_t, uint32_t) {
  ++boxesShown;
  return ShowBoxWithFrames(text, kFramesInBox, duringBox);
}

class ModalBoxes : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    core::messageDisplay = BoxDisplay;
    boxesShown = 0;
    duringBox = nullptr;
    ASSERT_NE(Load("boxes"), nullptr);
    ASSERT_TRUE(qtz::RelocateModuleTable(*image_));
  }
  void TearDown() override {
    duringBox = nullptr;
    ScriptTest::TearDown();
  }

  // The marks a program left: module_good's command 0 logs its argument's address.
  int Marks(Mark mark) const {
    return CountLogLines("module_good: keep loaded " +
                         std::to_string((long)(uintptr_t)VarAddress(mark)) + "\r\n");
  }
  static int FailedLoads() { return FailuresStartingWith("Module FAILED to load"); }
  static int RunningAlready() {
    int count = 0;
    for (const LogLine& line : HostLogLines())
      count += line.text.find("is running already: not run again") != std::string::npos;
    return count;
  }
  // The ticker runs at every event from the next one on.
  void StartTicker() const {
    core::ScriptStart(Program(kTicker));
    SimCtl_RunFrame();
    ASSERT_EQ(Marks(kTick), 1);
  }
};

TEST_F(ModalBoxes, AScheduledProgramsBox) {
  int ticksInBox = -1, lateInBox = -1;
  duringBox = [&](uint32_t frame) {
    if (frame == 1) core::ScriptStart(Program(kLate));
    if (frame == kFramesInBox) {
      ticksInBox = Marks(kTick);
      lateInBox = Marks(kLateMark);
    }
  };
  core::ScriptStart(Program(kBoxed));
  core::ScriptStart(Program(kSpinner));
  core::ScriptStart(Program(kTicker));
  SimCtl_RunFrame();  // boxed opens the box; the spinner and the ticker run inside it
  EXPECT_EQ(boxesShown, 1u);
  EXPECT_EQ(FailedLoads(), 1) << "the boxed program's MOD_CALL ran once";
  EXPECT_EQ(Marks(kAfterBox), 1) << "it went on once after the box, its budget its own";
  EXPECT_EQ(FailuresStartingWith("Script stopped"), 1) << "the spinner alone, with its line";
  EXPECT_EQ(ticksInBox, (int)kFramesInBox) << "the others ran inside the box, once a frame";
  EXPECT_EQ(lateInBox, 0) << "a start made inside waits for the outer event to end";
  EXPECT_EQ(Marks(kTick), (int)kFramesInBox + 1);
  SimCtl_RunFrame();
  EXPECT_EQ(Marks(kLateMark), 1);
  EXPECT_EQ(Marks(kTick), (int)kFramesInBox + 2);
  EXPECT_EQ(Marks(kAfterBox), 1);
  EXPECT_EQ(FailedLoads(), 1);
}

TEST_F(ModalBoxes, AMenuChoicesBox) {
  ASSERT_TRUE(core::MenuCreate());
  ASSERT_NE(core::MenuAdd(KLCX_MENU_CORE, "Boxed", (KlcxWord)(uintptr_t)Program(kBoxed), 0), 0u);
  const uint32_t item = SimCtl_MenuFind("Boxed");
  ASSERT_NE(item, 0u);
  StartTicker();
  duringBox = [&](uint32_t frame) {
    if (frame == 1) SimCtl_MenuChoose(item);  // chosen again while its box is up
  };
  SimCtl_MenuChoose(item);
  EXPECT_EQ(boxesShown, 1u);
  EXPECT_EQ(FailedLoads(), 1);
  EXPECT_EQ(RunningAlready(), 1) << "the second choice found the program running";
  EXPECT_EQ(Marks(kAfterBox), 1);
  EXPECT_EQ(Marks(kTick), 1 + (int)kFramesInBox) << "scheduled programs went on inside";
  // Afterwards the item runs its program again.
  duringBox = nullptr;
  SimCtl_MenuChoose(item);
  EXPECT_EQ(boxesShown, 2u);
  EXPECT_EQ(Marks(kAfterBox), 2);
}

TEST_F(ModalBoxes, AModuleCommandsBox) {
  core::ScriptStart(Program(kCommandBox));
  core::ScriptStart(Program(kTicker));
  SimCtl_RunFrame();
  EXPECT_EQ(boxesShown, 1u);
  EXPECT_EQ(CountFrom("box_module", "box"), 1) << "the command was called once";
  EXPECT_EQ(CountFrom("box_module", "closed"), 1);
  EXPECT_EQ(Marks(kAfterCommand), 1);
  EXPECT_EQ(Marks(kTick), (int)kFramesInBox + 1);
  SimCtl_RunFrame();
  EXPECT_EQ(CountFrom("box_module", "box"), 1) << "the program had ended";
  EXPECT_EQ(Marks(kTick), (int)kFramesInBox + 2);
}

uint8_t* listenerProgram = nullptr;
uint32_t keysHeard = 0;

// A module's key listener that runs a script program at once.
uint32_t __stdcall BoxingListener(uint32_t key, uint32_t) {
  if (key != kBoxKey) return 1;
  ++keysHeard;
  core::ScriptRunNow(listenerProgram);
  return 0;
}

TEST_F(ModalBoxes, AKeyListenersBox) {
  listenerProgram = Program(kBoxed);
  keysHeard = 0;
  ASSERT_EQ(core::AddKeyListeners(BoxingListener, nullptr), 1u);
  StartTicker();
  bool secondConsumed = false;
  duringBox = [&](uint32_t frame) {
    if (frame == 1) secondConsumed = !core::DispatchKey(core::KeyDirection::kDown, kBoxKey, 0);
  };
  EXPECT_FALSE(core::DispatchKey(core::KeyDirection::kDown, kBoxKey, 0));
  EXPECT_EQ(keysHeard, 2u) << "the second key came inside the box";
  EXPECT_TRUE(secondConsumed);
  EXPECT_EQ(boxesShown, 1u);
  EXPECT_EQ(FailedLoads(), 1);
  EXPECT_EQ(RunningAlready(), 1);
  EXPECT_EQ(Marks(kAfterBox), 1);
  EXPECT_EQ(Marks(kTick), 1 + (int)kFramesInBox);
  core::RemoveKeyListeners(BoxingListener, nullptr);
}

std::vector<int32_t> windowCodes;

// A module's window callback that opens a box when its window is found hidden.
int32_t __stdcall BoxingWindowCallback(InterfaceWindowHandle, int32_t code, KlcxWord) {
  windowCodes.push_back(code);
  if (code == KLCX_WINDOW_HIDDEN)
    core::ShowMessage(nullptr, "Window", "Hidden", KLCX_MESSAGE_STYLE, KLCX_SEVERITY_WARNING);
  return 0;
}

TEST_F(ModalBoxes, AWindowCallbacksBox) {
  windowCodes.clear();
  WindowCtl_StopClock(1);
  SimCtl_SetFrameMs(1000);  // a second a frame: every frame ticks the interface windows
  StartTicker();
  const InterfaceWindowHandle window =
      core::CreateInterfaceWindow(0, 0, "Boxed window", nullptr, 1, BoxingWindowCallback, 0);
  ASSERT_NE(window, nullptr);
  WindowCtl_ExpireAll();  // the simulator takes it off the screen
  SimCtl_RunFrame();      // the tick finds it hidden, and the callback opens the box
  EXPECT_EQ(boxesShown, 1u);
  EXPECT_EQ(windowCodes, (std::vector<int32_t>{KLCX_WINDOW_SHOWN, KLCX_WINDOW_HIDDEN}))
      << "told once, not again by the ticks inside the box";
  EXPECT_EQ(Marks(kTick), 2 + (int)kFramesInBox);
  core::CycleInterfaceWindows();
  EXPECT_EQ(windowCodes.back(), KLCX_WINDOW_SHOWN) << "the cycle key brings it back";
  core::DestroyInterfaceWindow(window);
}

}  // namespace
