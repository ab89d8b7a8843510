// Drives the real program: a temp program folder with layer files, the boxes clicked by id,
// "Save and Close" pressed, and the file names checked afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "control_ids.h"
#include "running_program.h"
#include "temp_program_folder.h"

namespace {

constexpr char kVor[] = "Ramplex-QXTR-VOR";    // layer 1, "Apron"
constexpr char kZuf[] = "Ramplex-QXTR-ZUF";    // layer 2, "Landside"
constexpr char kBab[] = "Ramplex-QXTR-BAB";    // layer 3, "City"
constexpr char kFlib[] = "Ramplex-QXTR-FLIB";  // layer 0, follows the others

std::string Name(const char* prefix, const char* extension) {
  return std::string(prefix) + extension;
}

enum class Finish { kSaveAndClose, kCloseBox };

struct FailedRename {
  std::string from;  // names in SCENERY
  std::string to;
};

struct SaveCase {
  const char* name;
  std::vector<std::string> files;
  // Boxes 1 to 3 at start: 'x' checked, 'o' unchecked, 'h' hidden.
  const char* boxesAtStart;
  std::vector<int> clicks;  // layers whose box the user clicks, in order
  Finish finish;
  std::vector<std::string> filesAfter;
  std::vector<FailedRename> errors;
};

// Each case: its name; the files, the boxes at start and the clicks; how the user finishes,
// the files afterwards and the failed renames. Laid out by hand, as clang-format gives every
// field a line of its own.
// clang-format off
const SaveCase kCases[] = {
    {"NoFilesHidesEveryBoxAndRenamesNothing", {}, "hhh", {}, Finish::kSaveAndClose, {}, {}},
    {"Layer0AloneIsSwitchedOff",
     {Name(kFlib, ".BGL")}, "hhh", {},
     Finish::kSaveAndClose, {Name(kFlib, ".off")}, {}},
    {"Layer0IsSwitchedOffWhenNoPresentBoxIsChecked",
     {Name(kFlib, ".BGL"), Name(kVor, ".off"), Name(kZuf, ".OFF")}, "ooh", {},
     Finish::kSaveAndClose, {Name(kFlib, ".off"), Name(kVor, ".off"), Name(kZuf, ".OFF")}, {}},
    {"Layer0IsSwitchedOnWhenABoxIsCheckedAtStart",
     {Name(kBab, ".bgl"), Name(kFlib, ".off")}, "hhx", {},
     Finish::kSaveAndClose, {Name(kBab, ".bgl"), Name(kFlib, ".bgl")}, {}},
    {"CheckingABoxSwitchesItAndLayer0On",
     {Name(kFlib, ".off"), Name(kVor, ".off")}, "ohh", {1},
     Finish::kSaveAndClose, {Name(kFlib, ".bgl"), Name(kVor, ".bgl")}, {}},
    {"UncheckingTheLastBoxSwitchesItAndLayer0Off",
     {Name(kFlib, ".BGL"), Name(kVor, ".BGL"), Name(kZuf, ".off")}, "xoh", {1},
     Finish::kSaveAndClose, {Name(kFlib, ".off"), Name(kVor, ".off"), Name(kZuf, ".off")}, {}},
    {"AnyOtherExtensionIsOffAndThatFileIsRenamedToBgl",
     {Name(kZuf, ".OFF"), Name(kBab, ".txt")}, "hoo", {2, 3},
     Finish::kSaveAndClose, {Name(kBab, ".bgl"), Name(kZuf, ".bgl")}, {}},
    {"BglInAnyCaseIsOn",
     {Name(kFlib, ".Bgl"), Name(kVor, ".bGl"), Name(kZuf, ".bgl")}, "xxh", {1},
     Finish::kSaveAndClose, {Name(kFlib, ".Bgl"), Name(kVor, ".off"), Name(kZuf, ".bgl")}, {}},
    {"OnlyTheFirstListedFileCounts",
     {Name(kZuf, ".bgl"), Name(kZuf, ".zzz")}, "hxh", {2},
     Finish::kSaveAndClose, {Name(kZuf, ".off"), Name(kZuf, ".zzz")}, {}},
    {"SwitchingOffALongerNameFailsAndTheRestGoesOn",
     {Name(kVor, ".old.BGL"), Name(kBab, ".off")}, "xho", {1, 3},
     Finish::kSaveAndClose, {Name(kBab, ".bgl"), Name(kVor, ".old.BGL")},
     {{Name(kVor, ".BGL"), Name(kVor, ".off")}}},
    {"EachFailedRenameIsShownInOrder",
     {Name(kFlib, ".x.BGL"), Name(kZuf, ".BGL"), Name(kZuf, ".off")}, "hxh", {2},
     Finish::kSaveAndClose, {Name(kFlib, ".x.BGL"), Name(kZuf, ".BGL"), Name(kZuf, ".off")},
     {{Name(kZuf, ".BGL"), Name(kZuf, ".off")}, {Name(kFlib, ".BGL"), Name(kFlib, ".off")}}},
    {"TheCloseBoxRenamesNothing",
     {Name(kFlib, ".off"), Name(kVor, ".off"), Name(kBab, ".BGL")}, "ohx", {1, 3},
     Finish::kCloseBox, {Name(kBab, ".BGL"), Name(kFlib, ".off"), Name(kVor, ".off")}, {}},
};
// clang-format on

std::string BoxesShown(HWND window) {
  std::string shown;
  for (int layer = 1; layer <= 3; ++layer) {
    HWND box = GetDlgItem(window, layerswitch::BoxId(layer));
    if (!(GetWindowLongA(box, GWL_STYLE) & WS_VISIBLE)) {
      shown += 'h';
    } else {
      shown += SendMessageA(box, BM_GETCHECK, 0, 0) == BST_CHECKED ? 'x' : 'o';
    }
  }
  return shown;
}

constexpr char kDescriptionLead[] = "Discription:";

// Everything up to the description is fixed; the description is the system's own wording.
std::string ExpectedErrorLead(const TempProgramFolder& folder, const FailedRename& rename) {
  return "Error while file rename of\n" + folder.SceneryPath(rename.from) + "\nto\n" +
         folder.SceneryPath(rename.to) + "\n" + kDescriptionLead;
}

// Names the case in test output instead of dumping its bytes.
void PrintTo(const SaveCase& c, std::ostream* out) { *out << c.name; }

class LayerSwitchSaveAndClose : public testing::TestWithParam<SaveCase> {};

TEST_P(LayerSwitchSaveAndClose, RenamesTheFilesTheBoxesAsk) {
  const SaveCase& c = GetParam();
  TempProgramFolder folder;
  ASSERT_TRUE(folder.InstallProgram());
  for (const std::string& file : c.files) folder.AddSceneryFile(file);

  RunningProgram program(folder.ProgramPath(), Rights::kGranted);
  ASSERT_TRUE(program.Started());
  HWND window = program.WaitForMainWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(BoxesShown(window), c.boxesAtStart);

  for (int layer : c.clicks) {
    SendMessageA(GetDlgItem(window, layerswitch::BoxId(layer)), BM_CLICK, 0, 0);
  }
  if (c.finish == Finish::kSaveAndClose) {
    // Posted: the click handler stays busy while an error box is open.
    PostMessageA(GetDlgItem(window, layerswitch::kSaveButtonId), BM_CLICK, 0, 0);
  } else {
    PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  }

  const std::vector<std::string> shown = program.AnswerErrorBoxesUntilExit();
  EXPECT_EQ(program.WaitForExit(), 0u);
  ASSERT_EQ(shown.size(), c.errors.size());
  for (size_t i = 0; i < shown.size(); ++i) {
    const std::string lead = ExpectedErrorLead(folder, c.errors[i]);
    EXPECT_EQ(shown[i].substr(0, lead.size()), lead);
    EXPECT_GT(shown[i].size(), lead.size()) << "no description after " << kDescriptionLead;
  }
  std::vector<std::string> expected = c.filesAfter;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(folder.SceneryNames(), expected);
}

INSTANTIATE_TEST_SUITE_P(Layers, LayerSwitchSaveAndClose, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<SaveCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
