#include "save_rules.h"

namespace layerswitch {

namespace {

// Switching on renames the very file found; switching off always starts from prefix.BGL,
// whatever longer name was found, and fails when that file is not there.
Rename SwitchOn(const LayerEntry& layer, std::string_view folder) {
  const std::string base(folder);
  return {base + layer.foundName, base + layer.prefix + ".bgl"};
}

Rename SwitchOff(const LayerEntry& layer, std::string_view folder) {
  const std::string base(folder);
  return {base + layer.prefix + ".BGL", base + layer.prefix + ".off"};
}

}  // namespace

std::vector<Rename> PlanRenames(const LayerTable& layers, const CheckedBoxes& checked,
                                std::string_view sceneryFolder) {
  std::vector<Rename> renames;
  bool allOff = true;
  for (int i = kFirstBoxLayer; i < kLayerCount; ++i) {
    const LayerEntry& layer = layers[i];
    if (layer.state == kLayerAbsent) continue;
    if (checked[i]) allOff = false;
    const std::int16_t wanted = checked[i] ? kLayerOn : kLayerOff;
    if (wanted == layer.state) continue;
    renames.push_back(layer.state == kLayerOff ? SwitchOn(layer, sceneryFolder)
                                               : SwitchOff(layer, sceneryFolder));
  }

  const LayerEntry& base = layers[0];
  if (allOff && base.state == kLayerOn) {
    renames.push_back(SwitchOff(base, sceneryFolder));
  } else if (!allOff && base.state == kLayerOff) {
    renames.push_back(SwitchOn(base, sceneryFolder));
  }
  return renames;
}

}  // namespace layerswitch
