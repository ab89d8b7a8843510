// Loading, refusing, calling and unloading real module DLLs.
#include "module_loader.h"

#include "core_services.h"
#include "interface_windows.h"
#include "log_limit.h"
#include "window_dll.h"
#include "module_test_support.h"
#include "versions.h"

namespace {

using ModuleLoader = ModuleTest;

// A value no load writes: a refused load must leave the caller's pointer alone.
ModuleDescriptor* const kUntouched = (ModuleDescriptor*)(uintptr_t)0x5A5A5A50;

TEST_F(ModuleLoader, AcceptsOrRefusesByDescriptor) {
  struct Case {
    const char* module;
    const char* refusal;  // null: loads
  };
  const Case cases[] = {
      {"module_good", nullptr},        // asks for 0xA000B
      {"module_good_older", nullptr},  // 0xA000A
      {"module_no_init", nullptr},
      {"module_too_old", "Module NOT COMPATIBLE with KoltCoreX: "},       // 0xA0009
      {"module_too_new", "Module NOT COMPATIBLE with KoltCoreX: "},       // 0xA000C
      {"module_current_core", "Module NOT COMPATIBLE with KoltCoreX: "},  // the core's own 0xA000E
      {"module_no_descriptor", "Module NOT COMPATIBLE with KoltCoreX: "},
      {"module_sim_incompatible", "Module NON-COMPATIBLE with FS X VERSION: "},
      {"module_init_fails", "Module FAILED to initialize itself: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module);
    HostLogClear();
    const std::string path = PathOf(c.module);
    ModuleDescriptor* descriptor = kUntouched;
    const int32_t result = core::LoadModule((std::string("$") + c.module + ".dll").c_str(),
                                            &descriptor, Folder().c_str());
    if (c.refusal) {
      EXPECT_EQ(result, -1);
      EXPECT_EQ(descriptor, kUntouched);
      EXPECT_EQ(Count(c.refusal + path + "\r\n", 1), 1);
      EXPECT_EQ(GetModuleHandleA(path.c_str()), nullptr) << "library freed";
      continue;
    }
    ASSERT_EQ(result, 0);
    const HMODULE module = GetModuleHandleA(path.c_str());
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(descriptor, (void*)GetProcAddress(module, MAKEINTRESOURCEA(1)));
    EXPECT_EQ(descriptor->module, (KlcxWord)module);
    EXPECT_EQ(descriptor->services, &core::coreServices);
    EXPECT_EQ(Count("Module loaded at " + HexAddress(module) + ": " + path + "\r\n", 4), 1);

    EXPECT_EQ(core::UnloadModule(&descriptor), 0);
    EXPECT_EQ(descriptor, nullptr);
    EXPECT_EQ(Count("Module unloaded from " + HexAddress(module) + "\r\n", 4), 1);
    EXPECT_EQ(CountFrom(c.module, "deinit"), 1);
    EXPECT_EQ(GetModuleHandleA(path.c_str()), nullptr) << "library freed";
  }
  // A failing init ran, but its module was never deinitialised.
  EXPECT_EQ(CountFrom("module_init_fails", "init"), 1);
  EXPECT_EQ(CountFrom("module_init_fails", "deinit"), 0);
}

TEST_F(ModuleLoader, PathsThatCannotBeLoadedAreLogged) {
  ModuleDescriptor* descriptor = kUntouched;
  EXPECT_EQ(core::LoadModule("$missing.dll", &descriptor, Folder().c_str()), -1);
  EXPECT_EQ(descriptor, kUntouched);
  ASSERT_GE(HostLogLines().size(), 2u);
  EXPECT_EQ(HostLogLines()[0].text,
            "Module FAILED to load with error 126: " + Folder() + "missing.dll\r\n");
  // Then, indented, what the system says and what to do.
  for (const LogLine& line : HostLogLines()) EXPECT_EQ(line.level, 1u);
  EXPECT_EQ(HostLogLines()[1].text.rfind("  the system says: ", 0), 0u);
  EXPECT_EQ(Count("  there is no such file: ", 1), 0) << "the line goes on";
  EXPECT_NE(HostLogLines().back().text.find("there is no such file"), std::string::npos);

  // One that would not fit the 520-byte buffer once the folder is put in front.
  HostLogClear();
  const std::string longName = std::string("$").append(520 - Folder().size(), 'm');
  EXPECT_EQ(core::LoadModule(longName.c_str(), &descriptor, Folder().c_str()), -1);
  EXPECT_EQ(descriptor, kUntouched);
  ASSERT_EQ(HostLogLines().size(), 1u);
  EXPECT_EQ(HostLogLines()[0].level, 1u);
  EXPECT_NE(HostLogLines()[0].text.find(longName), std::string::npos);
}

// Each usual cause of a failed load is named with what to do about it.
TEST_F(ModuleLoader, LoadFailuresSayWhyAndWhatToDo) {
  struct Case {
    const char* module;
    int error;
    const char* said[2];
  };
  const Case cases[] = {
      {"module_i686",
       193,
       {"the module is a 32-bit (i686) DLL and this core is 64-bit (x86_64)",
        "what to do: build the module for this core (x86_64-w64-mingw32-gcc)"}},
      {"module_needs_absent",
       126,
       {"a DLL the module imports is missing: klcx_absent.dll", "-static -static-libgcc"}},
      {"module_not_a_dll", 193, {"the file is no Windows DLL", "the system says: "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module);
    HostLogClear();
    ModuleDescriptor* descriptor = kUntouched;
    EXPECT_EQ(core::LoadModule((std::string("$") + c.module + ".dll").c_str(), &descriptor,
                               Folder().c_str()),
              -1);
    EXPECT_EQ(descriptor, kUntouched);
    EXPECT_EQ(Count("Module FAILED to load with error " + std::to_string(c.error) + ": " +
                        PathOf(c.module) + "\r\n",
                    1),
              1);
    std::string all;
    for (const LogLine& line : HostLogLines()) all += line.text;
    for (const char* said : c.said) EXPECT_NE(all.find(said), std::string::npos) << all;
  }
}

// A 64-bit module linked above 4 GB loads, but a module record's 32-bit word cannot name it.
TEST_F(ModuleLoader, ModuleAbove4GbIsRefusedForRecordsWithTheFix) {
  ModuleRecord record = {0, 0, 0};
  ASSERT_TRUE(addr32::Store(record.path, LowString("$module_above_4gb.dll")));
  EXPECT_EQ(core::CallModule(&record, 0, 1, Folder().c_str()), 0);
  EXPECT_EQ(record.descriptor, 0u);
  EXPECT_EQ(
      Count("Module loaded above 4 GB, not usable from a module record: $module_above_4gb.dll\r\n",
            1),
      1);
  std::string all;
  for (const LogLine& line : HostLogLines()) all += line.text;
  EXPECT_NE(all.find("it was placed at 00000007E0000000"), std::string::npos) << all;
  EXPECT_NE(all.find("image base below 4 GB (-Wl,--image-base,0x30000000"), std::string::npos);
  EXPECT_EQ(GetModuleHandleA(PathOf("module_above_4gb").c_str()), nullptr) << "unloaded again";
  EXPECT_EQ(messages.shown().size(), 1u) << "the user is told";
}

TEST_F(ModuleLoader, UnloadingNothingReportsIt) {
  ModuleDescriptor* descriptor = nullptr;
  EXPECT_EQ(core::UnloadModule(&descriptor), -1);
  ModuleDescriptor notLoaded = {};
  descriptor = &notLoaded;
  EXPECT_EQ(core::UnloadModule(&descriptor), -1);
  EXPECT_EQ(descriptor, &notLoaded);
  EXPECT_TRUE(HostLogLines().empty());
}

TEST_F(ModuleLoader, CallModuleLoadsOnDemandAndUnloadsWhenTheStateIsLeftZero) {
  ModuleRecord record = {0, 0, 0};
  ASSERT_TRUE(addr32::Store(record.path, LowString("$module_good.dll")));
  const std::string folder = Folder();

  // Command 0 keeps the module loaded: one init for two calls.
  EXPECT_EQ(core::CallModule(&record, 0, 41, folder.c_str()), 42);
  EXPECT_NE(record.descriptor, 0u);
  EXPECT_EQ(record.state, 1u);
  EXPECT_EQ(core::CallModule(&record, 0, 1, folder.c_str()), 2);
  EXPECT_EQ(CountFrom("module_good", "init"), 1);

  // Command 1 leaves the state 0: unloaded after the call, and bits set before it survive.
  record.state = 0x10;
  EXPECT_EQ(core::CallModule(&record, 1, 5, folder.c_str()), 7);
  EXPECT_EQ(record.descriptor, 0u);
  EXPECT_EQ(record.state, 0x10u);
  EXPECT_EQ(CountFrom("module_good", "deinit"), 1);
  EXPECT_EQ(GetModuleHandleA(PathOf("module_good").c_str()), nullptr);

  // The next call loads it again and runs init again.
  record.state = 0;
  EXPECT_EQ(core::CallModule(&record, 1, 6, folder.c_str()), 7);
  EXPECT_EQ(CountFrom("module_good", "init"), 2);
  EXPECT_EQ(CountFrom("module_good", "deinit"), 2);
  EXPECT_TRUE(messages.shown().empty());
}

TEST_F(ModuleLoader, CallModuleCallsOnlyThroughWordsOfItsOwnModules) {
  ModuleRecord record = {0, 0, 1};
  ASSERT_TRUE(addr32::Store(record.path, LowString("$module_good.dll")));
  const std::string folder = Folder();
  const std::string outside = std::string("Module command 0 lies outside the module: ") +
                              "$module_good.dll\r\n";
  // A descriptor word the loader never handed out is not called through.
  record.descriptor = 0x12345678;
  EXPECT_EQ(core::CallModule(&record, 0, 41, folder.c_str()), 0);
  EXPECT_EQ(Count(outside, kLogFailure), 1);
  EXPECT_EQ(record.descriptor, 0x12345678u) << "nor unloaded through";
  // A command index far beyond the module's commands reads no word outside its image.
  record.descriptor = 0;
  EXPECT_EQ(core::CallModule(&record, 0x3FFFFFF0, 41, folder.c_str()), 0);
  EXPECT_NE(record.descriptor, 0u) << "loaded, then refused";
  EXPECT_EQ(CountFrom("module_good", "keep loaded"), 0);
  ModuleDescriptor* descriptor = addr32::Load<ModuleDescriptor>(record.descriptor);
  EXPECT_TRUE(core::ModuleDescriptorKnown(descriptor));
  EXPECT_EQ(core::UnloadModule(&descriptor), 0);
}

// The word after a module's last command is often its data: a command word that points into
// the image but not into its code is refused, never jumped to.
TEST_F(ModuleLoader, ACommandWordPointingIntoDataIsRefused) {
  ModuleRecord record = {0, 0, 1};
  ASSERT_TRUE(addr32::Store(record.path, LowString("$module_data_command.dll")));
  EXPECT_EQ(core::CallModule(&record, 4, 41, Folder().c_str()), 0);
  EXPECT_EQ(Count("Module command 4 lies outside the module: $module_data_command.dll\r\n",
                  kLogFailure),
            1);
  EXPECT_EQ(core::CallModule(&record, 0, 41, Folder().c_str()), 42) << "its commands still run";
  ModuleDescriptor* descriptor = addr32::Load<ModuleDescriptor>(record.descriptor);
  EXPECT_EQ(core::UnloadModule(&descriptor), 0);
}

// A pick whose callback unloads its own module returns into code that is still mapped: the
// library goes once the pick has returned to the core.
TEST_F(ModuleLoader, APickThatUnloadsItsOwnModuleReturnsIntoMappedCode) {
  ModuleRecord record = {0, 0, 0};
  ASSERT_TRUE(addr32::Store(record.path, LowString("$module_good.dll")));
  ASSERT_EQ(core::CallModule(&record, 5, 0, Folder().c_str()), 1);
  EXPECT_EQ(core::InterfaceWindowKey(0, 0), 0u);
  EXPECT_EQ(Count("module_good: unloaded itself on a pick 0\r\n"), 1) << "logged after the unload";
  EXPECT_EQ(CountFrom("module_good", "deinit"), 1);
  EXPECT_EQ(GetModuleHandleA(PathOf("module_good").c_str()), nullptr) << "freed after the pick";
  EXPECT_EQ(WindowCtl_Count(), 0u) << "its deinit destroyed its window";
}

// A module that passes null every frame writes one line per service, not one a frame; after
// 10 s the next one goes out with the count of those left out.
TEST_F(ModuleLoader, LinesAModuleCanFloodAreWrittenOnceThenCounted) {
  for (int i = 0; i < 60; ++i) {
    core::coreServices.OffsetFromAircraft(0, 0, 0, nullptr, 0);
    core::coreServices.ObjectRegister(nullptr, 0);
  }
  EXPECT_EQ(Count("OffsetFromAircraft: result position missing\r\n", kLogFailure), 1);
  EXPECT_EQ(Count("ObjectRegister: object missing\r\n", kLogFailure), 1);
  core::LimitedLinesAge(core::kLimitedLineIntervalMs);
  core::coreServices.OffsetFromAircraft(0, 0, 0, nullptr, 0);
  EXPECT_EQ(Count("KoltCore: 59 more lines like the next one left out in 10 s\r\n", kLogFailure),
            1);
  EXPECT_EQ(Count("OffsetFromAircraft: result position missing\r\n", kLogFailure), 2);
}

// Only what the loader handed out and still holds is unloaded: a stale copy of a descriptor
// pointer reads no freed memory, and the core's own network module stays.
TEST_F(ModuleLoader, UnloadModuleTakesOnlyDescriptorsTheLoaderHolds) {
  ModuleDescriptor* descriptor = nullptr;
  ASSERT_EQ(core::LoadModule(PathOf("module_good").c_str(), &descriptor, nullptr), 0);
  ModuleDescriptor* copy = descriptor;
  EXPECT_EQ(core::UnloadModule(&descriptor), 0);
  ModuleDescriptor* const stale = copy;
  EXPECT_EQ(core::UnloadModule(&copy), -1);
  EXPECT_EQ(copy, stale) << "a refused pointer keeps its value";
  EXPECT_EQ(CountFrom("module_good", "deinit"), 1);

  ASSERT_EQ(core::LoadModule(PathOf("module_good").c_str(), &descriptor, nullptr), 0);
  core::HoldModuleForCore(descriptor);
  copy = descriptor;
  EXPECT_EQ(core::UnloadModule(&copy), -1);
  EXPECT_EQ(copy, descriptor);
  EXPECT_EQ(core::UnloadCoreModule(&descriptor), 0);
  EXPECT_EQ(CountFrom("module_good", "deinit"), 2);
}

TEST_F(ModuleLoader, CallModuleTellsTheUserWhenTheModuleCannotBeLoaded) {
  ModuleRecord record = {0, 0, 3};
  ASSERT_TRUE(addr32::Store(record.path, LowString("$missing.dll")));
  for (size_t attempt = 1; attempt <= 2; ++attempt) {
    EXPECT_EQ(core::CallModule(&record, 0, 0, Folder().c_str()), 0);
    EXPECT_EQ(record.descriptor, 0u);
    EXPECT_EQ(record.state, 3u);
    size_t failures = 0;
    for (const LogLine& line : HostLogLines()) {
      EXPECT_EQ(line.level, 1u);
      failures += line.text.rfind("Module FAILED to load", 0) == 0;
    }
    EXPECT_EQ(failures, attempt) << "one failure, with why and what to do, per attempt";
    ASSERT_EQ(messages.shown().size(), attempt) << "each call tries again";
  }
  // The path as the record holds it, not expanded.
  EXPECT_EQ(messages.shown()[0].text,
            "Tarvenn Core FS Interface - Error\r\n\r\nCould not load the library:\r\n\r\n"
            "$missing.dll");
  EXPECT_EQ(messages.shown()[0].style, 2u);
  EXPECT_EQ(messages.shown()[0].severity, 4u);
}

TEST_F(ModuleLoader, VersionQueries) {
  core::simVersion = 0x12345678;
  core::simBuild = 0xF0C50000;
  EXPECT_EQ(core::GetCoreVersion(), 0xA000Eu);
  EXPECT_EQ(core::GetSimVersion(nullptr), 0x1234F0C5u);
  uint32_t build = 0;
  EXPECT_EQ(core::GetSimVersion(&build), 0x12345678u);
  EXPECT_EQ(build, 0xF0C50000u);
}

TEST_F(ModuleLoader, ADescriptorWithoutANameReadsAsEmpty) {
  ModuleDescriptor nameless = {};
  EXPECT_STREQ(core::ModuleName(&nameless), "");
  nameless.name = "Named";
  EXPECT_STREQ(core::ModuleName(&nameless), "Named");
}

}  // namespace
