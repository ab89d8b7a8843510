// Which renames "Save and Close" makes for each combination of found states and boxes.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "save_rules.h"

namespace {

using layerswitch::kLayerAbsent;
using layerswitch::kLayerOff;
using layerswitch::kLayerOn;

constexpr char kFolder[] = "C:\\Prog\\SCENERY\\";

struct PlanCase {
  const char* name;
  std::array<std::int16_t, layerswitch::kLayerCount> states;
  const char* foundExtensions[layerswitch::kLayerCount];  // what was listed for each layer
  layerswitch::CheckedBoxes checked;                      // index 0 is ignored
  std::vector<std::string> renames;                       // "from>to", names without folder
};

// Each case: its name; the layers as listed; the boxes checked and the renames. Laid out by
// hand, as clang-format gives every field a line of its own.
// clang-format off
const PlanCase kCases[] = {
    {"NothingChangedNothingRenamed",
     {kLayerOn, kLayerOn, kLayerOff, kLayerAbsent}, {".BGL", ".BGL", ".off", ""},
     {false, true, false, false}, {}},
    {"SwitchOnRenamesTheFoundFile",
     {kLayerOn, kLayerOff, kLayerAbsent, kLayerAbsent}, {".BGL", ".OLD", "", ""},
     {false, true, false, false}, {"Ramplex-QXTR-VOR.OLD>Ramplex-QXTR-VOR.bgl"}},
    {"SwitchOffStartsFromPrefixDotBglNotTheFoundName",
     {kLayerAbsent, kLayerAbsent, kLayerOn, kLayerAbsent}, {"", "", ".x.bgl", ""},
     {false, false, false, false}, {"Ramplex-QXTR-ZUF.BGL>Ramplex-QXTR-ZUF.off"}},
    {"Layer0FollowsTheBoxesOn",
     {kLayerOff, kLayerAbsent, kLayerAbsent, kLayerOff}, {".off", "", "", ".off"},
     {false, false, false, true},
     {"Ramplex-QXTR-BAB.off>Ramplex-QXTR-BAB.bgl", "Ramplex-QXTR-FLIB.off>Ramplex-QXTR-FLIB.bgl"}},
    {"Layer0FollowsTheBoxesOff",
     {kLayerOn, kLayerOn, kLayerAbsent, kLayerAbsent}, {".BGL", ".BGL", "", ""},
     {false, false, false, false},
     {"Ramplex-QXTR-VOR.BGL>Ramplex-QXTR-VOR.off", "Ramplex-QXTR-FLIB.BGL>Ramplex-QXTR-FLIB.off"}},
    {"Layer0OnWithNoBoxesPresentIsSwitchedOff",
     {kLayerOn, kLayerAbsent, kLayerAbsent, kLayerAbsent}, {".BGL", "", "", ""},
     {false, false, false, false}, {"Ramplex-QXTR-FLIB.BGL>Ramplex-QXTR-FLIB.off"}},
    {"Layer0OffStaysOffWhenAllAreOff",
     {kLayerOff, kLayerOff, kLayerAbsent, kLayerAbsent}, {".off", ".off", "", ""},
     {false, false, false, false}, {}},
    {"AbsentLayerNeitherRenamedNorCountedAsOn",
     {kLayerOff, kLayerAbsent, kLayerAbsent, kLayerAbsent}, {".off", "", "", ""},
     {false, true, true, true}, {}},
    {"Layer0AbsentIsLeftAlone",
     {kLayerAbsent, kLayerOff, kLayerOn, kLayerAbsent}, {"", ".off", ".bgl", ""},
     {false, true, false, false},
     {"Ramplex-QXTR-VOR.off>Ramplex-QXTR-VOR.bgl", "Ramplex-QXTR-ZUF.BGL>Ramplex-QXTR-ZUF.off"}},
};
// clang-format on

// Names the case in test output instead of dumping its bytes.
void PrintTo(const PlanCase& c, std::ostream* out) { *out << c.name; }

class LayerSwitchSaveRules : public testing::TestWithParam<PlanCase> {};

TEST_P(LayerSwitchSaveRules, MakesTheRenamesInLayerOrderWithLayer0Last) {
  const PlanCase& c = GetParam();
  layerswitch::LayerTable layers = layerswitch::EmptyLayerTable();
  for (int i = 0; i < layerswitch::kLayerCount; ++i) {
    layers[i].state = c.states[i];
    if (c.states[i] != kLayerAbsent) layers[i].foundName = layers[i].prefix + c.foundExtensions[i];
  }
  std::vector<std::string> planned;
  for (const layerswitch::Rename& r : layerswitch::PlanRenames(layers, c.checked, kFolder)) {
    ASSERT_EQ(r.from.rfind(kFolder, 0), 0u) << r.from;
    ASSERT_EQ(r.to.rfind(kFolder, 0), 0u) << r.to;
    planned.push_back(r.from.substr(sizeof kFolder - 1) + ">" + r.to.substr(sizeof kFolder - 1));
  }
  EXPECT_EQ(planned, c.renames);
}

INSTANTIATE_TEST_SUITE_P(Rules, LayerSwitchSaveRules, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<PlanCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
