#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "layer_table.h"

namespace layerswitch {

struct Rename {
  std::string from;  // full paths
  std::string to;
};

// Box states by layer index; index 0 has no box and is ignored.
using CheckedBoxes = std::array<bool, kLayerCount>;

// The renames "Save and Close" makes, in order: layers 1 to 3, then layer 0, which is on
// exactly when one of the present boxes is checked.
std::vector<Rename> PlanRenames(const LayerTable& layers, const CheckedBoxes& checked,
                                std::string_view sceneryFolder);

}  // namespace layerswitch
