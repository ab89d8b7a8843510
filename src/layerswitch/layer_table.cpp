/*
 * Finds the state of the four scenery layers from their files in the scenery folder. Each layer is
 * named by a fixed prefix. The first ordinary file matching "<prefix>.*" is the layer, and its
 * extension tells whether it is on (.BGL in any case) or off (anything else). A layer with no such
 * file is absent.
 */
#include "layer_table.h"

#include <windows.h>

namespace layerswitch {

namespace {

constexpr std::array<const char*, kLayerCount> kPrefixes = {"Ramplex-QXTR-FLIB", "Ramplex-QXTR-VOR",
                                                            "Ramplex-QXTR-ZUF", "Ramplex-QXTR-BAB"};

constexpr std::string_view kOnExtension = ".BGL";

// Hidden and system files and folders are not layers, even when their names match.
constexpr DWORD kNotOrdinary = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                               FILE_ATTRIBUTE_DIRECTORY;

// Returns an empty name when nothing matches or only hidden, system or directory entries do. The
// search handle is closed in both cases.
std::string FirstOrdinaryFile(const std::string& pattern) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return {};
  std::string name;
  do {
    if ((found.dwFileAttributes & kNotOrdinary) == 0) {
      name = found.cFileName;
      break;
    }
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return name;
}

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

LayerTable EmptyLayerTable() {
  LayerTable table;
  for (int i = 0; i < kLayerCount; ++i) table[i].prefix = kPrefixes[i];
  return table;
}

bool NameMeansOn(std::string_view fileName) {
  // Names shorter than ".BGL" cannot be on.
  if (fileName.size() < kOnExtension.size()) return false;
  const std::string_view tail = fileName.substr(fileName.size() - kOnExtension.size());
  for (size_t i = 0; i < tail.size(); ++i) {
    // Only the name is raised to upper case; kOnExtension is already upper case. Example: "X.bgl"
    // ends in ".bgl", which matches ".BGL"; "X.BGL.OFF" does not.
    if (AsciiUpper(tail[i]) != kOnExtension[i]) return false;
  }
  return true;
}

std::string SceneryFolder(std::string_view programFolder) {
  std::string folder(programFolder);
  folder += "\\SCENERY\\";
  return folder;
}

LayerTable DetectLayers(std::string_view sceneryFolder) {
  LayerTable table = EmptyLayerTable();
  for (LayerEntry& layer : table) {
    // The folder already ends in a backslash. Example: "...\SCENERY\" + "Ramplex-QXTR-VOR" + ".*".
    layer.foundName = FirstOrdinaryFile(std::string(sceneryFolder) + layer.prefix + ".*");
    if (layer.foundName.empty()) {
      layer.state = kLayerAbsent;
    } else {
      layer.state = NameMeansOn(layer.foundName) ? kLayerOn : kLayerOff;
    }
  }
  return table;
}

}  // namespace layerswitch
