/*
 * Splits the running executable's path at its last backslash into folder and file name; each call
 * reads the path anew from GetModuleFileNameA.
 */
#include "program_folder.h"

#include <windows.h>

namespace layerswitch {

namespace {

std::string ModulePath() {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  return std::string(path, length);
}

}  // namespace

std::string ProgramFolder() {
  const std::string path = ModulePath();
  const size_t slash = path.find_last_of('\\');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string ExecutableBaseName() {
  const std::string path = ModulePath();
  const size_t slash = path.find_last_of('\\');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // The dot is sought after the last backslash only, so C:\a.b\Tool.exe gives Tool.
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

}  // namespace layerswitch
