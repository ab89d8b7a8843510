/*
 * Sets up and inspects a throw-away program folder for tests. The constructor takes the TempFolder
 * path without its trailing backslash into path_ and creates SCENERY inside it. Tests then install
 * the built program and add files or folders to SCENERY. SceneryNames lists what SCENERY holds
 * afterwards.
 */
#include "temp_program_folder.h"

#include <algorithm>

#include "program_folder.h"

// path_ is built from folder_, which works only because folder_ is declared before path_ and so is
// constructed first. The substr drops the last character, the trailing backslash.
TempProgramFolder::TempProgramFolder()
    : path_(folder_.path().substr(0, folder_.path().size() - 1)) {
  CreateDirectoryA((path_ + "\\SCENERY").c_str(), nullptr);
}

bool TempProgramFolder::InstallProgram() {
  const std::string built = layerswitch::ProgramFolder() + "\\LayerSwitch.exe";
  // FALSE lets the copy overwrite an existing LayerSwitch.exe. The BOOL result becomes the bool
  // result.
  return CopyFileA(built.c_str(), ProgramPath().c_str(), FALSE);
}

void TempProgramFolder::AddSceneryFile(const std::string& name, DWORD attributes) {
  // CREATE_NEW creates only a new file. The file stays empty; only its attributes, such as hidden
  // or read-only, are set.
  HANDLE file = CreateFileA(SceneryPath(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            attributes, nullptr);
  CloseHandle(file);
}

void TempProgramFolder::AddSceneryFolder(const std::string& name) {
  CreateDirectoryA(SceneryPath(name).c_str(), nullptr);
}

std::vector<std::string> TempProgramFolder::SceneryNames() const {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((path_ + "\\SCENERY\\*").c_str(), &found);
  // A missing or unreadable SCENERY gives an empty list.
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = found.cFileName;
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  // std::sort compares bytes, so upper-case names come before lower-case ones.
  std::sort(names.begin(), names.end());
  return names;
}
