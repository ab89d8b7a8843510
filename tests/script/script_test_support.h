// What the script tests share: fixture images loaded through the core's loader, their
// programs and variables by number (body word 0: the variables' offset; words 1, 2, ...: the
// programs), and the core fixture of the module tests.
#pragma once
#include <vector>
#include <string>

#include "module_test_support.h"
#include "scheduler.h"
#include "scheduler_control.h"
#include "script_list.h"
#include "script_image.h"

class ScriptTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    SimCtl_SetSchedulerStep(kStep);
  }
  // The scheduler stops before the test's own images go; Deinit does the rest.
  void TearDown() override {
    core::ShutdownScheduler();
    for (core::LoadedImage* image : loaded_) core::ScriptImageRelease(*image);
    ModuleTest::TearDown();
    EXPECT_EQ(SimCtl_UnemptiedReleases(), unemptied_) << "lists are emptied before release";
  }

  // What ordinal 7 answers in these tests: one WAIT count per event.
  static constexpr uint32_t kStep = 6;

  static std::string ImagePath(const std::string& name) {
    return Folder() + "qtz\\" + name + ".QTZ";
  }

  // Reads the header and loads the file as the package scan does; given path is what the
  // loader is told the file's path is. Null when any step fails.
  LoadedScript* LoadFile(const std::string& file, const std::string& givenPath) {
    core::ImageFile bytes;
    if (!core::ImageFileRead(file.c_str(), bytes)) return nullptr;
    uint8_t header[qtz::kHeaderSize];
    LoadedScript* result = nullptr;
    core::LoadedImage* image = nullptr;
    if (core::ScriptHeaderRead(bytes, header) && core::ScriptHeaderValid(header) &&
        core::ScriptImageLoad(qtz::ParseHeader(header), bytes, givenPath.c_str(), &image) ==
            core::ImageLoad::kLoaded) {
      loaded_.push_back(image);
      result = &image->record;
    }
    core::ImageFileRelease(bytes);
    return result;
  }

  // The core's shut-down releases the images the test loaded.
  void Deinit() {
    loaded_.clear();
    image_ = nullptr;
    ::Deinit();
  }

  // Releases an image LoadFile loaded before the test ends.
  void Release(const LoadedScript* record) {
    for (auto at = loaded_.begin(); at != loaded_.end(); ++at) {
      if (&(*at)->record != record) continue;
      core::ScriptImageRelease(**at);
      loaded_.erase(at);
      return;
    }
  }

  // Loads a fixture and makes it the image that Program and Var address.
  LoadedScript* Load(const std::string& name) {
    image_ = LoadFile(ImagePath(name), ImagePath(name));
    return image_;
  }

  // The address just past the image: programs and strings there lie in no image.
  const uint8_t* Outside() const { return image_->body + image_->blockSize; }
  uint8_t* Program(int number) const { return image_->body + Word(4 * number); }
  int32_t* VarAddress(int index) const { return (int32_t*)(image_->body + Word(0) + 4 * index); }
  int32_t Var(int index) const { return *VarAddress(index); }
  void SetVar(int index, int32_t value) const { *VarAddress(index) = value; }
  uint32_t Word(uint32_t offset) const { return qtz::ReadU32(image_->body + offset); }

  // Runs a program at once, as ScriptRunNow does.
  uint32_t RunNow(int number) const {
    core::ScriptContext context{Program(number), Program(number), 0};
    return core::ScriptRun(&context, core::kScriptImmediate);
  }

  bool SchedulerRegistered() const {
    return SimCtl_IsRegistered(kFrameEventUpdate, core::SchedulerEvent) != 0;
  }
  static void FireEvent5() { SimCtl_FireEvent(kFrameEventUpdate, kFrameEventUpdate, 0); }

  // Level-1 lines that begin with text.
  static int FailuresStartingWith(const std::string& text) {
    int count = 0;
    for (const LogLine& line : HostLogLines())
      count += line.level == 1 && line.text.rfind(text, 0) == 0;
    return count;
  }

  LoadedScript* image_ = nullptr;

 private:
  std::vector<core::LoadedImage*> loaded_;
  const uint32_t unemptied_ = SimCtl_UnemptiedReleases();
};
