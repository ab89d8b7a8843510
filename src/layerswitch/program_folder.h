#pragma once

#include <string>

namespace layerswitch {

// The folder of the running executable, without a trailing backslash.
std::string ProgramFolder();

// The running executable's file name without folder and extension.
std::string ExecutableBaseName();

}  // namespace layerswitch
