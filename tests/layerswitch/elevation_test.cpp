// Without administrator rights the program restarts itself through the elevation prompt,
// once: the restarted copy carries a mark and, still without rights, only says so.
#include <gtest/gtest.h>

#include <string>

#include "running_program.h"
#include "temp_program_folder.h"

namespace {

constexpr char kRestartMark[] = "/elevation-restart";
constexpr DWORD kExitRightsNotObtained = 2;

class LayerSwitchElevation : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.InstallProgram());
    folder_.AddSceneryFile("Ramplex-QXTR-FLIB.BGL");
    folder_.AddSceneryFile("Ramplex-QXTR-VOR.off");
  }

  // The one error of a marked copy without rights: answered, then the copy ends by itself.
  void ExpectOneRightsErrorFrom(DWORD processId, HWND box) {
    EXPECT_NE(MessageBoxText(box).find("dministrator rights"), std::string::npos)
        << MessageBoxText(box);
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    ASSERT_NE(process, nullptr);
    PressOk(box);
    EXPECT_EQ(WaitForSingleObject(process, kHangGuardMs), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    EXPECT_EQ(code, kExitRightsNotObtained);
    // A restart would have been started before the copy ended.
    EXPECT_TRUE(ProcessesRunning(folder_.ProgramPath()).empty());
  }

  void ExpectNothingRenamed() {
    EXPECT_EQ(folder_.SceneryNames(),
              (std::vector<std::string>{"Ramplex-QXTR-FLIB.BGL", "Ramplex-QXTR-VOR.off"}));
  }

  TempProgramFolder folder_;
};

TEST_F(LayerSwitchElevation, UnmarkedCopyWithoutRightsRestartsOnceWithTheMark) {
  RunningProgram first(folder_.ProgramPath(), Rights::kDenied);
  ASSERT_TRUE(first.Started());
  EXPECT_EQ(first.WaitForExit(), 0u);

  DWORD restarted = 0;
  HWND box = WaitForErrorBoxOfProgram(folder_.ProgramPath(), &restarted);
  ASSERT_NE(box, nullptr) << "no restarted copy showed the rights error";
  EXPECT_NE(restarted, first.Id());
  ExpectOneRightsErrorFrom(restarted, box);
  ExpectNothingRenamed();
}

TEST_F(LayerSwitchElevation, MarkedCopyWithoutRightsShowsOneErrorAndDoesNotRestart) {
  RunningProgram marked(folder_.ProgramPath(), Rights::kDenied, kRestartMark);
  ASSERT_TRUE(marked.Started());
  DWORD shownBy = 0;
  HWND box = WaitForErrorBoxOfProgram(folder_.ProgramPath(), &shownBy);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(shownBy, marked.Id());
  ExpectOneRightsErrorFrom(shownBy, box);
  ExpectNothingRenamed();
}

TEST_F(LayerSwitchElevation, MarkedCopyWithRightsShowsTheWindow) {
  RunningProgram marked(folder_.ProgramPath(), Rights::kGranted, kRestartMark);
  ASSERT_TRUE(marked.Started());
  HWND window = marked.WaitForMainWindow();
  ASSERT_NE(window, nullptr);
  PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(marked.WaitForExit(), 0u);
  ExpectNothingRenamed();
}

}  // namespace
