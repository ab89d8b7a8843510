#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "temp_folder.h"

// A throw-away program folder in the temp folder, with an empty SCENERY folder in it;
// removed again with everything in it.
class TempProgramFolder {
 public:
  TempProgramFolder();
  TempProgramFolder(const TempProgramFolder&) = delete;
  TempProgramFolder& operator=(const TempProgramFolder&) = delete;

  // Copies LayerSwitch.exe from the test program's own folder into this one; false on failure.
  bool InstallProgram();
  void AddSceneryFile(const std::string& name, DWORD attributes = FILE_ATTRIBUTE_NORMAL);
  void AddSceneryFolder(const std::string& name);

  // The names in SCENERY, sorted, exactly as stored (case included).
  std::vector<std::string> SceneryNames() const;

  const std::string& Path() const { return path_; }
  std::string ProgramPath() const { return path_ + "\\LayerSwitch.exe"; }
  std::string SceneryPath(const std::string& name) const { return path_ + "\\SCENERY\\" + name; }

 private:
  TempFolder folder_;
  std::string path_;  // without the trailing backslash
};
