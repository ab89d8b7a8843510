#include "temp_program_folder.h"

#include <algorithm>
#include <atomic>

namespace {

std::atomic<int> g_folderCount;

std::string OwnFolder() {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path, length);
  return folder.substr(0, folder.find_last_of('\\'));
}

void RemoveTree(const std::string& folder) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      const std::string path = folder + "\\" + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(path);
      } else {
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(path.c_str());
      }
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  RemoveDirectoryA(folder.c_str());
}

}  // namespace

TempProgramFolder::TempProgramFolder() {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  char longTemp[MAX_PATH];
  if (GetLongPathNameA(temp, longTemp, MAX_PATH) == 0) lstrcpyA(longTemp, temp);
  // Tests run side by side, so the process id keeps the folders apart.
  path_ = std::string(longTemp) + "LayerSwitchTest-" + std::to_string(GetCurrentProcessId()) +
          "-" + std::to_string(g_folderCount++);
  CreateDirectoryA(path_.c_str(), nullptr);
  CreateDirectoryA((path_ + "\\SCENERY").c_str(), nullptr);
}

TempProgramFolder::~TempProgramFolder() { RemoveTree(path_); }

bool TempProgramFolder::InstallProgram() {
  return CopyFileA((OwnFolder() + "\\LayerSwitch.exe").c_str(), ProgramPath().c_str(), FALSE);
}

void TempProgramFolder::AddSceneryFile(const std::string& name, DWORD attributes) {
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
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = found.cFileName;
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}
