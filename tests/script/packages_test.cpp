// Package folders with real modules and assembled script images, scanned, started, chosen from
// the menu and shut down.
#include <gtest/gtest.h>

#include <string>

#include "linked_core_fixture.h"
#include "menu_system.h"
#include "packages.h"

namespace {

// Fixture for the package tests. It runs the core from a temporary folder, creates the menu so
// that script images can add items, and makes the folders that packages name. CreateDirectoryA
// results are not checked, so a folder that already exists does no harm.
class Packages : public LinkedCoreFixture {
 protected:
  void SetUp() override {
    LinkedCoreFixture::SetUp();
    UseCoreFolder();
    ASSERT_TRUE(core::MenuCreate());
    for (const char* sub : {"Q_AP", "mods", "images", "bin"})
      CreateDirectoryA((folder.path() + sub).c_str(), nullptr);
  }
  void TearDown() override {
    LinkedCoreFixture::TearDown();
    // The count is checked after the base TearDown, so any release made during shut-down is
    // counted too.
    EXPECT_EQ(SimCtl_UnemptiedReleases(), unemptied_) << "lists are emptied before release";
  }

  // Each package is one Q_AP file, and its content is the path to load. The scan uses only the
  // first line, as c_relative shows.
  void Package(const std::string& name, const std::string& line) {
    folder.Write("Q_AP\\" + name + ".q_ap", line);
  }
  // The target is relative to the test folder, and FALSE lets an existing file be overwritten. A
  // failed ASSERT returns only from this helper, not from the test.
  void Copy(const std::string& from, const std::string& to) {
    ASSERT_TRUE(CopyFileA(from.c_str(), (folder.path() + to).c_str(), FALSE)) << from;
  }
  // Index of the first log line that begins with text, or -1.
  static int LineOf(const std::string& text) {
    const auto& lines = HostLogLines();
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].text.rfind(text, 0) == 0) return (int)i;
    return -1;
  }
  static int Count(const std::string& text) {
    int count = 0;
    for (const LogLine& line : HostLogLines()) count += line.text.rfind(text, 0) == 0;
    return count;
  }

  // This initializer runs when the fixture is built, before SetUp, so it captures the counter
  // before any test work.
  const uint32_t unemptied_ = SimCtl_UnemptiedReleases();
};

TEST_F(Packages, NoPackageFolderIsAComplete) {
  // The folder is still empty here, so the removal succeeds. The scan then finds no package folder
  // and still answers 1.
  RemoveDirectoryA((folder.path() + "Q_AP").c_str());
  EXPECT_EQ(core::PackageScan(), 1);
  EXPECT_EQ(core::PackageModuleCount(), 0u);
}

TEST_F(Packages, ModulesNamedByPackages) {
  Copy(ProgramFolder() + "module_good.dll", "mods\\module_good.dll");
  Copy(ProgramFolder() + "KoltPrxX_AP.dll", "bin\\KoltPrxX_AP.dll");
  Package("a_empty", "");
  Package("b_feed", "\n");
  Package("c_relative", "mods\\module_good.DLL\nthe rest is ignored\n");
  Package("d_absolute", ProgramFolder() + "module_good_older.dll");
  Package("e_twice", "mods\\module_good.dll");
  Package("f_builtin", "bin\\KoltPrxX_AP.dll");
  Package("g_no_extension", "dir.x\\file");
  Package("h_long", std::string(300, 'x') + ".dll");

  // Packages are taken in name order. Only c, d and e load, giving 3 modules: c at index 0, d at 1
  // and e at 2. Both c and e name module_good, so indices 0 and 2 are the same library.
  EXPECT_EQ(core::PackageScan(), 1);
  ASSERT_EQ(core::PackageModuleCount(), 3u);
  EXPECT_EQ(core::PackageModule(0), core::PackageModule(2)) << "one library, listed twice";
  EXPECT_STREQ(core::PackageModule(1)->name, "module_good_older");
  // Init is logged twice because the library is initialised once per package that lists it.
  EXPECT_EQ(Count("module_good: init"), 2);
  // The built-in library is loaded, then unloaded at once. Its package is logged as passed over.
  EXPECT_EQ(Count("Tarvenn Scenaris: started"), 1);
  EXPECT_EQ(Count("Tarvenn Scenaris: stopped"), 1) << "unloaded again at once";
  for (const char* passed : {"a_empty", "b_feed", "f_builtin", "g_no_extension"}) {
    EXPECT_EQ(Count("Package " + folder.path() + "Q_AP\\" + passed + ".q_ap passed over: "), 1)
        << passed;
  }
  const int tooLong = LineOf("Package " + folder.path() + "Q_AP\\h_long.q_ap passed over: ");
  ASSERT_GE(tooLong, 0);
  // Only a path too long is reported at level 1. The other packages that are passed over use some
  // other level.
  EXPECT_EQ(HostLogLines()[tooLong].level, 1u);

  core::PackageShutdown();
  // Each listing of module_good is deinitialised on its own, so deinit is logged twice.
  EXPECT_EQ(Count("module_good: deinit"), 2);
  EXPECT_EQ(Count("module_good_older: deinit"), 1);
  EXPECT_EQ(core::PackageModuleCount(), 0u);
}

TEST_F(Packages, ScriptImagesStartChooseAndStop) {
  const std::string images = ProgramFolder() + "qtz-packages\\";
  Copy(images + "menus.QTZ", "images\\menus.qtz");  // the extension in any case
  Copy(images + "inactive.QTZ", "images\\inactive.QTZ");
  Copy(images + "refused.QTZ", "images\\refused.QTZ");
  Copy(ProgramFolder() + "module_good.dll", "images\\module_good.dll");
  Copy(ProgramFolder() + "module_good_older.dll", "mods\\module_good_older.dll");
  // Seven bytes is shorter than any header, so d_short is passed over.
  folder.Write("images\\short.QTZ", "KoltQTZ");
  Package("a_menus", "images\\menus.qtz");
  Package("b_inactive", "images\\inactive.QTZ");
  Package("c_refused", "images\\refused.QTZ");
  Package("d_short", "images\\short.QTZ");
  Package("e_module", "mods\\module_good_older.dll");

  EXPECT_EQ(core::PackageScan(), 1);
  // Only the started images write CFG files. The inactive and refused images leave none.
  EXPECT_NE(folder.Read("images\\state.CFG").find("Started=1"), std::string::npos);
  EXPECT_FALSE(folder.Exists("images\\inactive.CFG")) << "an inactive image runs nothing";
  EXPECT_FALSE(folder.Exists("images\\refused.CFG")) << "a refused start runs nothing";
  EXPECT_EQ(Count("Package " + folder.path() + "Q_AP\\d_short.q_ap passed over: "), 1);
  EXPECT_EQ(MenuTree(),
            "&Simulator\n  E&xit\n&Add-ons\n"
            "  &Tarvenn\n"
            "    Script item\n"
            "    --------\n"
            "    Script submenu\n"
            "      Child item [greyed]\n"
            "      --------\n"
            "    Refused first\n"
            "    &Key assignments...\n"
            "    Tarvenn on the &Web\n"
            "    About KoltCore\n");

  // Choosing the item runs its program, which renames it and checks it.
  ASSERT_EQ(SimCtl_MenuChoose(SimCtl_MenuFind("Script item")), 1);
  const uint32_t chosen = SimCtl_MenuFind("Chosen");
  ASSERT_NE(chosen, 0u);
  EXPECT_EQ(SimCtl_MenuState(chosen), 1u);

  // Package modules go first; then the stop program runs and its table's module is unloaded.
  core::PackageShutdown();
  // Log line indices give the order. The package module goes first, then the stop program runs,
  // then the table's module unloads.
  const int packageModuleGone = LineOf("module_good_older: deinit");
  const int stopProgramRan = LineOf("module_good: keep loaded");
  ASSERT_GE(packageModuleGone, 0);
  EXPECT_GT(stopProgramRan, packageModuleGone);
  EXPECT_GT(LineOf("module_good: deinit"), stopProgramRan);
  EXPECT_NE(folder.Read("images\\state.CFG").find("Stopped=1"), std::string::npos);
  EXPECT_FALSE(folder.Exists("images\\inactive.CFG")) << "not started, not stopped";
}

}  // namespace
