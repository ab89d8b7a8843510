#include <gtest/gtest.h>

#include <string>

#include "api_dll.h"
#include "sim_control.h"
#include "temp_folder.h"

namespace {

TEST(ConfigStoreStandIn, ValuesRoundTripInAFileNamedWithCfg) {
  SimCtl_Reset();
  TempFolder folder;
  // The name is given without an extension; the test expects the store to add .CFG to it.
  const std::string file = folder.path() + "Store";
  EXPECT_EQ(ApiConfigWriteInt("S", "Number", -17, file.c_str(), kConfigFlags), 0);
  EXPECT_EQ(ApiConfigWriteString("S", "Text", "hello world", file.c_str(), kConfigFlags), 0);
  EXPECT_TRUE(folder.Exists("Store.CFG"));

  // Preset to a value other than -17, so a read that wrote nothing would fail the check.
  int32_t number = 5;
  ApiConfigReadInt("S", "Number", &number, file.c_str(), kConfigFlags);
  EXPECT_EQ(number, -17);
  // Six bytes hold five characters plus the terminator, so "hello world" is expected to come back
  // as "hello".
  char text[6] = "";
  ApiConfigReadString("S", "Text", text, sizeof text, file.c_str(), kConfigFlags);
  EXPECT_STREQ(text, "hello") << "cut to the capacity";

  // Missing keys leave what the caller preset, even after the section is gone.
  ApiConfigRemoveSection("S", file.c_str(), kConfigFlags);
  // Reset because the earlier read left -17 here; keeping 5 then shows the missing key changed
  // nothing.
  number = 5;
  char preset[8] = "preset";
  ApiConfigReadInt("S", "Number", &number, file.c_str(), kConfigFlags);
  ApiConfigReadString("S", "Text", preset, sizeof preset, file.c_str(), kConfigFlags);
  EXPECT_EQ(number, 5);
  EXPECT_STREQ(preset, "preset");
  EXPECT_EQ(SimCtl_BadConfigFlags(), 0u);
  // Passing 0 instead of kConfigFlags is expected to be counted once as bad flags, moving the
  // count from 0 to 1.
  ApiConfigReadInt("S", "Number", &number, file.c_str(), 0);
  EXPECT_EQ(SimCtl_BadConfigFlags(), 1u);
}

// Names and values of 100 KB are what the system's profile calls refuse: so does the store,
// and it stays usable.
TEST(ConfigStoreStandIn, RefusesWhatTheSystemRefuses) {
  SimCtl_Reset();
  TempFolder folder;
  const std::string file = folder.path() + "Store";
  // 100 * 1024 = 102400 characters, used in turn as section, key and value.
  const std::string huge(100 * 1024, 'H');
  int32_t number = 5;
  char text[8] = "preset";
  EXPECT_EQ(ApiConfigWriteString(huge.c_str(), "Key", "value", file.c_str(), kConfigFlags), -1);
  EXPECT_EQ(ApiConfigWriteString("S", huge.c_str(), "value", file.c_str(), kConfigFlags), -1);
  EXPECT_EQ(ApiConfigWriteString("S", "Key", huge.c_str(), file.c_str(), kConfigFlags), -1);
  EXPECT_EQ(ApiConfigWriteInt("S", huge.c_str(), 1, file.c_str(), kConfigFlags), -1);
  EXPECT_EQ(ApiConfigRemoveSection(huge.c_str(), file.c_str(), kConfigFlags), -1);
  EXPECT_EQ(ApiConfigReadInt(huge.c_str(), "Key", &number, file.c_str(), kConfigFlags), -1);
  EXPECT_EQ(ApiConfigReadString("S", huge.c_str(), text, sizeof text, file.c_str(), kConfigFlags),
            -1);
  EXPECT_EQ(number, 5);
  EXPECT_STREQ(text, "preset");
  // A normal write and read after all the refusals show the store still works.
  EXPECT_EQ(ApiConfigWriteInt("S", "Number", 3, file.c_str(), kConfigFlags), 0);
  EXPECT_EQ(ApiConfigReadInt("S", "Number", &number, file.c_str(), kConfigFlags), 0);
  EXPECT_EQ(number, 3);
}

TEST(SimulatorStateStandIn, MainWindowShellFolderAndStateRecord) {
  SimCtl_Reset();
  // Only compared with what ApiGetMainWindow reports, never used as a real window.
  HWND window = (HWND)(uintptr_t)0x1234;
  SimCtl_SetMainWindow(window);
  SimCtl_SetShellFolder("C:\\Sim\\");
  HWND reported = nullptr;
  uint32_t second = 99;
  ApiGetMainWindow(&reported, &second);
  EXPECT_EQ(reported, window);
  char folder[kShellFolderCapacity];
  ApiGetShellFolder(folder, sizeof folder);
  EXPECT_STREQ(folder, "C:\\Sim\\");
  // Writing through SimCtl_StateRecord and reading ApiStateRecord checks that both reach the same
  // record.
  SimCtl_StateRecord()[kStateSecondDrawPass] = 1;
  EXPECT_EQ(ApiStateRecord[kStateSecondDrawPass], 1);
}

}  // namespace
