#pragma once

namespace layerswitch {

// A layer's box has the id kBoxIdBase + the layer's index (1 to 3).
constexpr int kBoxIdBase = 100;
constexpr int kSaveButtonId = 200;

constexpr int BoxId(int layer) { return kBoxIdBase + layer; }

}  // namespace layerswitch
