// The ABI probe module (tests/abi_probe) calls every core service from its init. The 32-bit
// run checks the stack around each call; here only its results and the record layouts count.
#include <sstream>

#include "module_loader.h"
#include "module_test_support.h"

namespace {

using AbiProbe = ModuleTest;

TEST_F(AbiProbe, EveryServiceAnswersAndTheRecordsLineUp) {
  UseCoreFolder();
  core::simVersion = 0x000A0000;
  core::simBuild = 0xF0C50000;
  const std::string probePath = folder.path() + "abi_probe.dll";
  ASSERT_TRUE(CopyFileA(PathOf("abi_probe").c_str(), probePath.c_str(), FALSE));
  ASSERT_TRUE(CopyFileA(PathOf("KoltPrxX_AP").c_str(),
                        (folder.path() + "abi_probe_target.dll").c_str(), FALSE));

  ModuleDescriptor* probe = nullptr;
  ASSERT_EQ(core::LoadModule(probePath.c_str(), &probe, nullptr), 0);

  std::istringstream results(folder.Read("abi_probe.txt"));
  int slots = 0;
  int layouts = 0;
  for (std::string line; std::getline(results, line);) {
    SCOPED_TRACE(line);
    EXPECT_EQ(line.find("WRONG"), std::string::npos);
    EXPECT_EQ(line.find("NOT CALLED"), std::string::npos);
    if (line.rfind("slot ", 0) == 0) {
      const int slot = std::stoi(line.substr(5, 2));
      EXPECT_EQ(slot, slots++);
      const bool built = slot <= 4 || slot == 7 || slot == 11 || slot == 30 || slot == 31;
      EXPECT_EQ(line.size() > 3 && line.compare(line.size() - 3, 3, " ok") == 0, built);
    } else {
      ++layouts;
      EXPECT_EQ(line.substr(line.size() - 4), ": ok");
    }
  }
  EXPECT_EQ(slots, KLCX_CORE_SERVICE_COUNT);
  EXPECT_EQ(layouts, 3);  // ModuleDescriptor, ModuleRecord, SettingsEntry
  EXPECT_TRUE(messages.shown().empty());
  EXPECT_EQ(Count("Tarvenn Scenaris: started with core 10.14\r\n"), 1);

  core::UnloadModule(&probe);  // the probe unloads its target in its deinit
  EXPECT_EQ(Count("Tarvenn Scenaris: stopped\r\n"), 1);
}

}  // namespace
