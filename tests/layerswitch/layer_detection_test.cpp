// How a layer's state is read from the names in the SCENERY folder.
#include <gtest/gtest.h>

#include <string>

#include "layer_table.h"
#include "temp_program_folder.h"

namespace {

// One scenery file name and whether the layer it belongs to is expected to read as switched on.
struct NameCase {
  const char* name;
  bool on;
};

// Only the last extension decides, so "VOR.old.BGL" counts as on while "VOR.BGL.off" counts as
// off; "VORBGL" and a bare "BGL" have no dot before the letters and count as off.
TEST(LayerSwitchDetection, OnlyABglExtensionInAnyCaseIsOn) {
  const NameCase kNames[] = {
      {"Ramplex-QXTR-VOR.BGL", true},      {"Ramplex-QXTR-VOR.bgl", true},
      {"Ramplex-QXTR-VOR.bGl", true},      {"Ramplex-QXTR-VOR.old.BGL", true},
      {"Ramplex-QXTR-VOR.off", false},     {"Ramplex-QXTR-VOR.OFF", false},
      {"Ramplex-QXTR-VOR.BGL.off", false}, {"Ramplex-QXTR-VOR.BG", false},
      {"Ramplex-QXTR-VORBGL", false},      {"BGL", false},
  };
  for (const NameCase& c : kNames) {
    EXPECT_EQ(layerswitch::NameMeansOn(c.name), c.on) << c.name;
  }
}

// The hidden file, the system file and the folder are skipped even though they sort first; a file
// that is read-only and archived still counts as ordinary.
TEST(LayerSwitchDetection, TakesTheFirstOrdinaryFileForEachPrefix) {
  TempProgramFolder folder;
  // Listed before the real files, but not ordinary files, so they do not count.
  folder.AddSceneryFile("Ramplex-QXTR-BAB.aaa", FILE_ATTRIBUTE_HIDDEN);
  folder.AddSceneryFile("Ramplex-QXTR-BAB.bbb", FILE_ATTRIBUTE_SYSTEM);
  folder.AddSceneryFile("Ramplex-QXTR-BAB.off");
  folder.AddSceneryFolder("Ramplex-QXTR-VOR.BGL");
  folder.AddSceneryFile("Ramplex-QXTR-ZUF.bgl", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
  folder.AddSceneryFile("Ramplex-QXTR-ZUF.off");
  folder.AddSceneryFile("Ramplex-QXTR-FLIBX.BGL");  // another prefix, not layer 0

  const layerswitch::LayerTable layers =
      layerswitch::DetectLayers(layerswitch::SceneryFolder(folder.Path()));

  // Layer 0 has only FLIBX.BGL, whose longer prefix must not match, so the layer is absent and its
  // found name stays empty.
  EXPECT_EQ(layers[0].state, layerswitch::kLayerAbsent);
  EXPECT_EQ(layers[0].foundName, "");
  EXPECT_EQ(layers[1].state, layerswitch::kLayerAbsent);
  // ZUF.bgl comes before ZUF.off in the listing, so it alone decides the state, even though
  // another file with the same prefix is off.
  EXPECT_EQ(layers[2].state, layerswitch::kLayerOn);
  EXPECT_EQ(layers[2].foundName, "Ramplex-QXTR-ZUF.bgl");
  EXPECT_EQ(layers[3].state, layerswitch::kLayerOff);
  EXPECT_EQ(layers[3].foundName, "Ramplex-QXTR-BAB.off");
}

}  // namespace
