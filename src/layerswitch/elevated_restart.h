#pragma once

#include <string_view>

namespace layerswitch {

// The switch the elevated restart carries. A copy started with it that still lacks the
// rights says so and ends, so the restart cannot loop where elevation cannot be had.
constexpr char kRestartMark[] = "/elevation-restart";

// arguments: the command line after the program's name.
bool HasRestartMark(std::string_view arguments);

// Starts program folder\<base name>.exe again through the elevation prompt, with the mark.
// Returns whether the shell accepted the request; the caller ends either way.
bool RestartElevated(std::string_view programFolder, std::string_view exeBaseName);

// The one error the marked copy shows when it still has no administrator rights.
void ReportRightsNotObtained();

}  // namespace layerswitch
