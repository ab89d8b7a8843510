// The stand-in's menu tree as text (see SimCtl_MenuDump).
#pragma once
#include <string>

#include "sim_control.h"

inline std::string MenuTree() {
  std::string tree(SimCtl_MenuDump(nullptr, 0) + 1, '\0');
  SimCtl_MenuDump(tree.data(), (uint32_t)tree.size());
  tree.resize(tree.size() - 1);
  return tree;
}
