/*
 * Loads, at start-up, the module or script image that each package in the core's package folder
 * names. PackageScan hands each file to ScanPackage, and a list that cannot grow stops the scan
 * and sets the result code. A loaded image that is not flagged inactive is started: its menu items
 * are made, then its start program runs. ScriptImageStart and ScriptImageStop pair through the
 * kScriptStarted bit. PackageShutdown unloads the modules first, then stops each started image and
 * releases every image.
 */
#include "packages.h"

#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "addr32.h"
#include "api_dll.h"
#include "core_values.h"
#include "log.h"
#include "menu_system.h"
#include "module_loader.h"
#include "package_line.h"
#include "path_expand.h"
#include "scheduler.h"
#include "script_image.h"

namespace core {
namespace {

constexpr char kPackageFolder[] = "Q_AP\\";
constexpr char kPackagePattern[] = "*.q_ap";
constexpr size_t kPathCapacity = MAX_PATH;
constexpr uint32_t kListGrowth = 4;

// Holds ModuleDescriptor pointers in load order. PackageModule indexes it, and PackageShutdown
// unloads every entry before clearing it.
HostArray packageModules = MakeHostArray(kListGrowth, sizeof(ModuleDescriptor*));

template <typename T>
T ReadAt(const uint8_t* at) {
  T value;
  memcpy(&value, at, sizeof value);
  return value;
}

void PassOver(const char* package, const char* why, uint32_t level = kLogProgress) {
  LogFormat("Package %1 passed over: %2\r\n", level, package, why);
}

// A program word of 0 means the image has none. Any other value is an address in the block, turned
// back into a pointer.
void RunNow(uint32_t program) {
  if (program) ScriptRunOutermostNow(addr32::Load<const void>(program));
}

// Reads the package's first line into line; false when there is none.
bool ReadFirstLine(const char* package, char (&line)[kPackageLineCapacity]) {
  FILE* file = fopen(package, "r");
  if (!file) return false;
  const bool read = ReadPackageLine(file, line);
  fclose(file);
  return read;
}

void LoadPackageModule(const char* package, const char* path, bool& listFull) {
  ModuleDescriptor* descriptor = nullptr;
  if (LoadModule(path, &descriptor, nullptr) != 0) return;  // the loader has logged why
  if (lstrcmpiA(ModuleName(descriptor), KLCX_BUILT_IN_SCENERY_NAME) == 0) {
    UnloadModule(&descriptor);
    PassOver(package, "the built-in scenery module is loaded by the core itself");
    return;
  }
  // On a full list the module is unloaded again, so nothing stays loaded that no list holds.
  // listFull then stops the whole scan.
  auto* slot = (ModuleDescriptor**)ApiArrayAppend(&packageModules);
  if (!slot) {
    UnloadModule(&descriptor);
    listFull = true;
    return;
  }
  *slot = descriptor;
}

void LoadPackageImage(const char* package, const char* path, bool& listFull) {
  ImageFile file;
  if (!ImageFileRead(path, file)) {
    PassOver(package, "the script image cannot be opened");
    return;
  }
  uint8_t header[qtz::kHeaderSize];
  if (!ScriptHeaderRead(file, header) || !ScriptHeaderValid(header)) {
    PassOver(package, "not a script image");
    ImageFileRelease(file);
    return;
  }
  LoadedImage* image = nullptr;
  switch (ScriptImageLoad(ReadAt<qtz::FileHeader>(header), file, path, &image)) {
    case ImageLoad::kListFull:
      listFull = true;
      break;
    case ImageLoad::kFailed:
      PassOver(package, "the script image cannot be loaded");
      break;
    case ImageLoad::kLoaded:
      // An inactive image stays loaded without menu items and without running its start program.
      if (!(image->record.flags & kScriptInactive) && !ScriptImageStart(image->record)) {
        // The image stays listed, not started: the items it made still point into its block,
        // which goes with the others at shutdown.
        PassOver(package, "a menu item of the script image was refused");
      }
      break;
  }
  ImageFileRelease(file);
}

// One package; false when a list could not grow and the scan must stop with `result`.
bool ScanPackage(const char* name, int32_t& result) {
  char package[kPathCapacity];
  char folder[kPathCapacity];
  if (!JoinInto(folder, sizeof folder, coreFolder, kPackageFolder) ||
      !JoinInto(package, sizeof package, folder, name)) {
    PassOver(name, "its path is too long", kLogFailure);
    return true;
  }
  char line[kPackageLineCapacity];
  if (!ReadFirstLine(package, line)) {
    PassOver(package, "it names no file");
    return true;
  }
  char path[kPathCapacity];
  bool listFull = false;
  // A relative line is joined onto the core folder, not onto the package folder.
  switch (PackageLineTarget(line, coreFolder, path, sizeof path)) {
    case PackageTarget::None:
      PassOver(package, "it names no file");
      break;
    case PackageTarget::PathTooLong:
      PassOver(package, "the path it names is too long", kLogFailure);
      break;
    case PackageTarget::Module:
      LoadPackageModule(package, path, listFull);
      if (listFull) result = kScanModuleListFull;
      break;
    case PackageTarget::Image:
      LoadPackageImage(package, path, listFull);
      if (listFull) result = kScanScriptListFull;
      break;
    case PackageTarget::Unknown:
      PassOver(package, "it names neither a module nor a script image");
      break;
  }
  return !listFull;
}

}  // namespace

// A missing folder, or a folder with no matching file, makes FindFirstFileA fail, and that counts
// as a complete scan. result changes only when ScanPackage stops the loop.
int32_t PackageScan() {
  char pattern[kPathCapacity];
  char folder[kPathCapacity];
  if (!JoinInto(folder, sizeof folder, coreFolder, kPackageFolder) ||
      !JoinInto(pattern, sizeof pattern, folder, kPackagePattern)) {
    LogText("Package folder path too long: no packages loaded\r\n", kLogFailure);
    return kScanComplete;
  }
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern, &found);
  if (search == INVALID_HANDLE_VALUE) return kScanComplete;
  int32_t result = kScanComplete;
  do {
    // continue in a do-while still evaluates FindNextFileA, so a matching directory is skipped,
    // not a stop.
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    if (!ScanPackage(found.cFileName, result)) break;
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return result;
}

// Walks the menu table until a caption of 0 and writes each item's id back into its record, so a
// later record that names it as parent can find that id. Any failure answers false with the
// earlier items already made. The start program and the kScriptStarted bit come only after every
// item is made.
bool ScriptImageStart(LoadedScript& record) {
  if (record.moduleTable && !qtz::RelocateModuleTable(record)) return false;
  uint8_t* menu = addr32::Load<uint8_t>(record.menuTable);
  for (; menu; menu += qtz::kMenuRecordSize) {
    // The check comes before the caption read, so a table with no end record inside the block
    // fails here rather than running past it.
    if (!qtz::BlockHolds(record, menu, qtz::kMenuRecordSize)) return false;
    if (ReadAt<uint32_t>(menu + qtz::kMenuCaption) == 0) break;
    if (!qtz::RelocateMenuRecord(record, menu)) return false;
    uint32_t position = ReadAt<uint32_t>(menu + qtz::kMenuParent);
    // A parent word such as KLCX_MENU_TOP is passed to MenuAdd as it is. A larger word is an
    // earlier record's address, and that record's 16-bit item id becomes the position.
    if (qtz::MenuParentIsRecord(position)) {
      // An earlier record of this table: its item becomes the parent.
      const uint8_t* parent = addr32::Load<uint8_t>(position);
      if (!qtz::BlockHolds(record, parent, qtz::kMenuRecordSize)) return false;
      position = ReadAt<uint16_t>(parent + qtz::kMenuItemId);
    }
    const uint32_t itemId =
        MenuAdd(position, addr32::Load<const char>(ReadAt<uint32_t>(menu + qtz::kMenuCaption)),
                ReadAt<uint32_t>(menu + qtz::kMenuTarget),
                ReadAt<uint16_t>(menu + qtz::kMenuFlags));
    if (itemId == 0) return false;
    const uint16_t stored = (uint16_t)itemId;
    memcpy(menu + qtz::kMenuItemId, &stored, sizeof stored);
  }
  RunNow(record.startProgram);
  record.status |= kScriptStarted;
  return true;
}

void ScriptImageStop(LoadedScript& record) {
  // The stop program runs while the modules it may call are still loaded. The walk then ends at a
  // path of 0 or at a record outside the block.
  RunNow(record.stopProgram);
  record.status &= ~kScriptStarted;
  uint8_t* module = addr32::Load<uint8_t>(record.moduleTable);
  for (; module && qtz::BlockHolds(record, module, qtz::kModuleRecordSize);
       module += qtz::kModuleRecordSize) {
    if (ReadAt<uint32_t>(module + qtz::kModuleRecordPath) == 0) break;
    // The stop program may have changed the descriptor word: only a module the loader
    // handed out is unloaded.
    UnloadRecordModule((ModuleRecord*)module);
  }
}

void PackageShutdown() {
  for (uint32_t i = 0; i < packageModules.count; ++i) {
    UnloadModule((ModuleDescriptor**)packageModules.elements + i);
  }
  // In load order, as the images were started.
  while (LoadedImage* image = ScriptListFirstLoaded()) {
    if (image->record.status & kScriptStarted) ScriptImageStop(image->record);
    ScriptImageRelease(*image);
  }
  ApiArrayClear(&packageModules);
  ApiArrayRelease(&packageModules);
}

uint32_t PackageModuleCount() { return packageModules.count; }

ModuleDescriptor* PackageModule(uint32_t index) {
  return index < packageModules.count ? ((ModuleDescriptor**)packageModules.elements)[index]
                                      : nullptr;
}

}  // namespace core
