// The services table as modules see it.
#include "core_services.h"

#include "module_loader.h"
#include "module_test_support.h"

namespace {

using CoreServicesTable = ModuleTest;

// Both modules must get the address of the one core::coreServices object, not a table of their
// own. They are unloaded in the reverse order of loading.
TEST_F(CoreServicesTable, EveryModuleSeesTheSameTable) {
  ModuleDescriptor* first = nullptr;
  ModuleDescriptor* second = nullptr;
  ASSERT_EQ(core::LoadModule(PathOf("module_good").c_str(), &first, nullptr), 0);
  ASSERT_EQ(core::LoadModule(PathOf("module_good_older").c_str(), &second, nullptr), 0);
  EXPECT_EQ(first->services, &core::coreServices);
  EXPECT_EQ(second->services, first->services);
  core::UnloadModule(&second);
  core::UnloadModule(&first);
}

// The module calls slots 0, 1, 30, 31 and 11 (five fixed arguments and two inserts) from its
// init and logs what they answered.
TEST_F(CoreServicesTable, AModuleCallsServicesFromItsInit) {
  UseCoreFolder();
  // These values come back in the module's log. 0x000A0000 and 0xF0C50000 give the halves value
  // 0x000AF0C5: the high half of the version followed by the high half of the build.
  core::simVersion = 0x000A0000;
  core::simBuild = 0xF0C50000;

  ModuleDescriptor* descriptor = nullptr;
  ASSERT_EQ(core::LoadModule(PathOf("module_calls_services").c_str(), &descriptor, nullptr), 0);
  const auto said = [](const std::string& what, long long value) {
    return Count("module_calls_services: " + what + " " + std::to_string(value) + "\r\n");
  };
  // The module logs the table address as a number, so the test compares it against the address of
  // core::coreServices.
  EXPECT_EQ(said("table", (long)(uintptr_t)&core::coreServices), 1);
  EXPECT_EQ(said("core version", 0xA000E), 1);
  EXPECT_EQ(said("sim version", 0x000A0000), 1);
  // long is 32 bits on Windows, so 0xF0C50000u becomes a negative number here, and the module must
  // log it that way.
  EXPECT_EQ(said("sim build", (long)0xF0C50000u), 1);
  EXPECT_EQ(said("sim version halves", 0x000AF0C5), 1);
  EXPECT_EQ(said("written", 2), 1);
  EXPECT_EQ(said("read", 3), 1);
  EXPECT_EQ(said("read code 1", 0x42), 1);
  EXPECT_EQ(said("message", MessageCapture::kDisplayResult), 1);
  ASSERT_EQ(messages.shown().size(), 1u);
  EXPECT_EQ(messages.shown()[0].text, "Title one\r\n\r\nText 2");
  // The settings write made from the module's init must end up in KoltCore.CFG.
  EXPECT_NE(folder.Read("KoltCore.CFG").find("Test Record=test.dll"), std::string::npos);
  core::UnloadModule(&descriptor);
}

}  // namespace
