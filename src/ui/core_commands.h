// The three fixed items of the core's submenu: key assignments, the maker's web site and the
// About box.
#pragma once
#include <windows.h>

#include <stdint.h>

namespace core {

// The key-assignment component below the core folder and its entry, export ordinal 1:
// (services table, main window, configuration file path), callee removes the arguments.
constexpr char kKeyAssignmentsComponent[] = "bin\\bindex.dll";
constexpr uint32_t kKeyAssignmentsEntryOrdinal = 1;
constexpr char kConfigFileExtension[] = ".CFG";

// Where "Tarvenn on the Web" goes: the "WebSite" key of the core's "Core" section, an http or
// https address; anything else falls back to the default.
constexpr char kWebSiteSection[] = "Core";
constexpr char kWebSiteKey[] = "WebSite";
constexpr char kDefaultWebSite[] = "https://www.tarvenn.example/";

// Menu commands; each ignores the chosen item's id.
uint32_t __stdcall KeyAssignmentsCommand(uint32_t simulatorItemId);
uint32_t __stdcall WebSiteCommand(uint32_t simulatorItemId);
uint32_t __stdcall AboutCommand(uint32_t simulatorItemId);

// The web address the web command opens: the setting when it is an http or https address.
void ReadWebSiteAddress(char* address, size_t capacity);

}  // namespace core
