#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace layerswitch {

// A layer is one scenery file; its extension is its whole state.
constexpr std::int16_t kLayerAbsent = -1;
constexpr std::int16_t kLayerOff = 0;
constexpr std::int16_t kLayerOn = 1;

constexpr int kLayerCount = 4;
// Layer 0 has no box: it follows the other three.
constexpr int kFirstBoxLayer = 1;

struct LayerEntry {
  std::string foundName;  // name and extension as listed at start; empty when absent
  std::string prefix;
  std::int16_t state = kLayerAbsent;
};

using LayerTable = std::array<LayerEntry, kLayerCount>;

// The four rows in their fixed order, nothing found yet.
LayerTable EmptyLayerTable();

// True when the name's extension is BGL in any case, the one the simulator reads.
bool NameMeansOn(std::string_view fileName);

// "<program folder>\SCENERY\", the start of every full file name.
std::string SceneryFolder(std::string_view programFolder);

// Lists "<prefix>.*" in the scenery folder for each row and keeps the first ordinary file.
LayerTable DetectLayers(std::string_view sceneryFolder);

}  // namespace layerswitch
