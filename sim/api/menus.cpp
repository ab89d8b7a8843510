// The simulator's menus (ordinals 122, 126, 128-132): a tree of menus and items named by ids,
// mirrored into a real Win32 menu bar on the main window once simhost attaches it. Choosing an
// item (mouse, keyboard, or WM_COMMAND) calls its command with the item's id.
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "api_dll.h"
#include "sim_control.h"
#include "sim_probe.h"

namespace {

// A node whose parent is kRoot lives in topMenus, not in some node's children.
constexpr uint32_t kRoot = 0;                // parent of the top-level menus
constexpr uint32_t kSimulatorMenu = 0x1001;  // simhost's own "&Simulator" menu
constexpr uint32_t kFirstItemId = 0x2000;    // WM_COMMAND carries 16 bits of it
constexpr uint32_t kStateChecked = 1;
constexpr uint32_t kStateGreyed = 2;

// Children are kept in display order. Separators keep empty text and no command.
struct Node {
  uint32_t parent = kRoot;
  uint32_t kind = kMenuItemText;
  std::string text;
  MenuCommandFn command = nullptr;
  uint32_t state = 0;
  std::vector<uint32_t> children;
};

// Holds every menu and item by id, top menus included. topMenus gives the order of the menus in
// the bar.
std::map<uint32_t, Node> nodes;
std::vector<uint32_t> topMenus;
uint32_t nextItemId = kFirstItemId;
HWND attached = nullptr;
bool failCreation = false;

// nodes[parent] would create an empty node for an unknown id. Every caller passes kRoot or an id
// already present.
std::vector<uint32_t>& ChildrenOf(uint32_t parent) {
  return parent == kRoot ? topMenus : nodes[parent].children;
}

// Id 0x1010 is captioned "&Add-ons"; any other id, such as 0x1234, becomes "Menu 1234".
std::string TopMenuCaption(uint32_t id) {
  char caption[32];
  snprintf(caption, sizeof caption, "Menu %04X", (unsigned)id);
  return id == 0x1010 ? "&Add-ons" : caption;
}

// A node with children becomes a popup built recursively. A leaf's command id is its node id. The
// checked and greyed bits map to MF_CHECKED and MF_GRAYED.
void AddMenuItems(HMENU menu, const std::vector<uint32_t>& children) {
  for (uint32_t id : children) {
    const Node& node = nodes[id];
    if (node.kind == kMenuItemSeparator) {
      AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    UINT flags = MF_STRING;
    if (node.state & kStateChecked) flags |= MF_CHECKED;
    if (node.state & kStateGreyed) flags |= MF_GRAYED;
    if (node.children.empty()) {
      AppendMenuA(menu, flags, id, node.text.c_str());
    } else {
      HMENU popup = CreatePopupMenu();
      AddMenuItems(popup, node.children);
      AppendMenuA(menu, flags | MF_POPUP, (UINT_PTR)popup, node.text.c_str());
    }
  }
}

// The menu bar is made anew from the tree after every change.
void Reflect() {
  // With no window attached only the tree changes. The new bar is installed before the old one is
  // destroyed, and destroying a menu also destroys its popups.
  if (!attached) return;
  HMENU bar = CreateMenu();
  for (uint32_t id : topMenus) {
    HMENU popup = CreatePopupMenu();
    AddMenuItems(popup, nodes[id].children);
    AppendMenuA(bar, MF_POPUP, (UINT_PTR)popup, nodes[id].text.c_str());
  }
  HMENU old = GetMenu(attached);
  SetMenu(attached, bar);
  if (old) DestroyMenu(old);
  DrawMenuBar(attached);
}

// A position past the sibling count appends. A separator gets empty text and no command whatever
// is passed, and null text becomes empty.
uint32_t AddNode(uint32_t parent, size_t position, uint32_t kind, const char* text,
                 MenuCommandFn command) {
  // Ids are never reused until the next reset.
  const uint32_t id = nextItemId++;
  Node node;
  node.parent = parent;
  node.kind = kind;
  node.text = kind == kMenuItemSeparator || !text ? "" : text;
  node.command = kind == kMenuItemSeparator ? nullptr : command;
  nodes[id] = node;
  std::vector<uint32_t>& siblings = ChildrenOf(parent);
  siblings.insert(siblings.begin() + (ptrdiff_t)std::min(position, siblings.size()), id);
  Reflect();
  return id;
}

// Erases the node and all its descendants from nodes. ApiMenuRemove unlinks it from its parent's
// list first.
void RemoveTree(uint32_t id) {
  const std::vector<uint32_t> children = nodes[id].children;
  for (uint32_t child : children) RemoveTree(child);
  nodes.erase(id);
}

// Indents two spaces per level, so the initial tree dumps as "&Simulator" followed by "  E&xit".
void Dump(std::string& out, const std::vector<uint32_t>& children, int depth) {
  for (uint32_t id : children) {
    const Node& node = nodes[id];
    out.append((size_t)depth * 2, ' ');
    out += node.kind == kMenuItemSeparator ? "--------" : node.text;
    if (node.state & kStateChecked) out += " [checked]";
    if (node.state & kStateGreyed) out += " [greyed]";
    out += "\n";
    Dump(out, node.children, depth + 1);
  }
}

// Leaves only the Simulator menu holding an Exit item with no command. The attached window is
// kept, so the bar is rebuilt at once.
void ResetMenus() {
  nodes.clear();
  topMenus.clear();
  nextItemId = kFirstItemId;
  failCreation = false;
  Node simulator;
  simulator.text = "&Simulator";
  nodes[kSimulatorMenu] = simulator;
  topMenus.push_back(kSimulatorMenu);
  Node exit;
  exit.parent = kSimulatorMenu;
  exit.text = "E&xit";
  nodes[kSimMenuExit] = exit;
  nodes[kSimulatorMenu].children.push_back(kSimMenuExit);
  Reflect();
}

// Runs at load so the Simulator menu exists before any call.
struct InitialMenus {
  InitialMenus() { ResetMenus(); }
} initialMenus;

}  // namespace

extern "C" uint32_t __stdcall ApiMenuExists(uint32_t menuId) { return nodes.count(menuId) ? 1 : 0; }

extern "C" int32_t __stdcall ApiMenuCreateTop(uint32_t, uint32_t menuId, uint32_t, uint32_t) {
  // Fails for any id already in use, items and the Simulator menu included. The new menu goes at
  // the end of the bar; the other arguments are ignored.
  if (failCreation || nodes.count(menuId)) return -1;
  Node menu;
  menu.text = TopMenuCaption(menuId);
  nodes[menuId] = menu;
  topMenus.push_back(menuId);
  Reflect();
  return 0;
}

extern "C" uint32_t __stdcall ApiMenuAppend(uint32_t parentId, uint32_t kind, const char* text,
                                            MenuCommandFn command) {
  // Appending under an item gives it children, which turns it into a popup in the bar.
  if (failCreation || !nodes.count(parentId)) return 0;
  return AddNode(parentId, nodes[parentId].children.size(), kind, text, command);
}

extern "C" uint32_t __stdcall ApiMenuInsert(uint32_t beforeId, uint32_t kind, const char* text,
                                            MenuCommandFn command) {
  if (failCreation || !nodes.count(beforeId)) return 0;
  // When beforeId is a top menu the parent is kRoot, so the new node becomes a top menu in the
  // bar.
  const uint32_t parent = nodes[beforeId].parent;
  std::vector<uint32_t>& siblings = ChildrenOf(parent);
  const size_t position = std::find(siblings.begin(), siblings.end(), beforeId) - siblings.begin();
  return AddNode(parent, position, kind, text, command);
}

extern "C" void __stdcall ApiMenuSetState(uint32_t itemId, uint32_t state) {
  if (!nodes.count(itemId)) return;
  // Bits other than checked and greyed are dropped: state 7 is stored as 3.
  nodes[itemId].state = state & (kStateChecked | kStateGreyed);
  Reflect();
}

extern "C" void __stdcall ApiMenuSetText(uint32_t itemId, const char* text) {
  if (!nodes.count(itemId) || !text) return;
  nodes[itemId].text = text;
  Reflect();
}

// A removed id, and each of its descendants' ids, fails every later call.
extern "C" void __stdcall ApiMenuRemove(uint32_t itemId) {
  if (!nodes.count(itemId)) return;
  SimTrace("menu item %u", itemId);
  std::vector<uint32_t>& siblings = ChildrenOf(nodes[itemId].parent);
  siblings.erase(std::remove(siblings.begin(), siblings.end(), itemId), siblings.end());
  RemoveTree(itemId);
  Reflect();
}

SIM_CONTROL_API void SimCtl_MenuAttach(HWND window) {
  attached = window;
  Reflect();
}

// Returns 1 for any existing text item, even one without a command, and 0 for separators and
// unknown ids.
SIM_CONTROL_API int SimCtl_MenuChoose(uint32_t itemId) {
  const auto found = nodes.find(itemId);
  if (found == nodes.end() || found->second.kind != kMenuItemText) return 0;
  if (found->second.command) found->second.command(itemId);
  return 1;
}

namespace {

// A caption as it reads on screen: "&" marks the next letter, "&&" stands for "&".
std::string WithoutMnemonic(const std::string& caption) {
  // "E&xit" becomes "Exit" and "A&&B" becomes "A&B". A trailing lone "&" is kept.
  std::string shown;
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&' && i + 1 < caption.size()) ++i;
    shown += caption[i];
  }
  return shown;
}

}  // namespace

// Exact captions win first. The std::map visits ids in ascending order, so the lowest matching id
// is returned. Then "Exit" also finds "E&xit".
SIM_CONTROL_API uint32_t SimCtl_MenuFind(const char* text) {
  if (!text) return 0;
  for (const auto& [id, node] : nodes)
    if (node.kind == kMenuItemText && node.text == text) return id;
  // Then as the caption reads, with or without its "&".
  const std::string shown = WithoutMnemonic(text);
  for (const auto& [id, node] : nodes)
    if (node.kind == kMenuItemText && WithoutMnemonic(node.text) == shown) return id;
  return 0;
}

SIM_CONTROL_API uint32_t SimCtl_MenuState(uint32_t itemId) {
  const auto found = nodes.find(itemId);
  return found == nodes.end() ? 0 : found->second.state;
}

// Returns the full length even when truncated: a 30-character dump with capacity 10 copies 9
// characters and returns 30, so the caller can size a buffer.
SIM_CONTROL_API uint32_t SimCtl_MenuDump(char* buffer, uint32_t capacity) {
  std::string out;
  Dump(out, topMenus, 0);
  if (buffer && capacity) {
    const size_t length = std::min<size_t>(out.size(), capacity - 1);
    memcpy(buffer, out.data(), length);
    buffer[length] = '\0';
  }
  return (uint32_t)out.size();
}

// Affects ApiMenuCreateTop, ApiMenuAppend and ApiMenuInsert; ResetMenus clears it.
SIM_CONTROL_API void SimCtl_MenuFailCreation(int fail) { failCreation = fail != 0; }

void ResetMenuTree() { ResetMenus(); }
