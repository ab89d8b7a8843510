// Loading script images: header checks, the block and its folder string, relocation.
#include "script_test_support.h"
#include "temp_folder.h"

namespace {

using ScriptImage = ScriptTest;

TEST_F(ScriptImage, RefusesWhatIsNotALoadableImage) {
  TempFolder temp;
  // The first 43 bytes of a good image: too short for the header.
  std::ifstream good(ImagePath("tables"), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(good)), std::istreambuf_iterator<char>());
  temp.Write("short.QTZ", bytes.substr(0, qtz::kHeaderSize - 1));
  EXPECT_EQ(LoadFile(temp.path() + "short.QTZ", "short.QTZ"), nullptr);

  for (const char* name : {"wrong_signature", "next_version", "body_beyond_end", "start_outside",
                           "stop_outside", "folder_slot_over_folder"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(LoadFile(ImagePath(name), ImagePath(name)), nullptr);
  }
  EXPECT_EQ(SimCtl_LiveBlocks(), 0u) << "nothing stays held";
}

TEST_F(ScriptImage, BlockHoldsTheBodyAndTheFolder) {
  struct Case {
    const char* givenPath;
    const char* folder;
  };
  const Case cases[] = {
      {"C:\\Games\\Q_AP\\script.QTZ", "C:\\Games\\Q_AP\\"},
      {"C:/Games/Q_AP/script.QTZ", "C:/Games/Q_AP/"},
      // The last separator of either kind ends the folder.
      {"C:\\Games/Q_AP/script.QTZ", "C:\\Games/Q_AP/"},
      {"C:\\Games\\Addon/x.QTZ", "C:\\Games\\Addon/"},
      {"C:/Games/Q_AP\\script.QTZ", "C:/Games/Q_AP\\"},
      {"Addon/x.QTZ", "Addon/"},
      {"script.QTZ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.givenPath);
    LoadedScript* record = LoadFile(ImagePath("tables"), c.givenPath);
    ASSERT_NE(record, nullptr);
    image_ = record;
    const char* folder = (const char*)record->body + record->bodySize;
    EXPECT_STREQ(folder, c.folder);
    EXPECT_EQ(record->blockSize, record->bodySize + strlen(c.folder) + 1);
    // The folder slot (body offset 12) holds the folder string's address.
    EXPECT_EQ(record->folderSlot, 12u);
    EXPECT_EQ(addr32::Load<const char>(Word(12)), folder);
    EXPECT_EQ(record->status, (uint32_t)kScriptBlockHeld);
  }
}

TEST_F(ScriptImage, HeaderWordsBecomeAddressesAndTablesFollowAtStart) {
  LoadedScript* record = Load("tables");
  ASSERT_NE(record, nullptr);
  uint8_t* body = record->body;
  EXPECT_EQ(record->bodyOffset, qtz::kHeaderSize + 8) << "the gap is skipped";
  EXPECT_EQ(record->flags, qtz::kFlagInactive);
  EXPECT_EQ(addr32::Load<uint8_t>(record->startProgram), body + 4);
  EXPECT_EQ(addr32::Load<uint8_t>(record->stopProgram), body + 8);
  EXPECT_EQ(addr32::Load<uint8_t>(record->moduleTable), body + 16);
  EXPECT_EQ(addr32::Load<uint8_t>(record->menuTable), body + 40);
  EXPECT_EQ(qtz::ReadU32(body + 20), 88u) << "tables stay offsets until the image starts";

  ASSERT_TRUE(qtz::RelocateModuleTable(*record));
  EXPECT_STREQ(addr32::Load<const char>(qtz::ReadU32(body + 20)), "module.dll");
  EXPECT_EQ(qtz::ReadU32(body + 24), 3u) << "state word unchanged";
  EXPECT_EQ(qtz::ReadU32(body + 32), 0u) << "the ending record is not relocated";

  uint8_t* first = body + 40;
  uint8_t* second = body + 56;
  ASSERT_TRUE(qtz::RelocateMenuRecord(*record, first));
  EXPECT_STREQ(addr32::Load<const char>(qtz::ReadU32(first)), "Item");
  EXPECT_EQ(qtz::ReadU32(first + 4), 1u) << "position codes stay";
  EXPECT_EQ(qtz::ReadU32(first + 8), 0u) << "no target stays 0";
  ASSERT_TRUE(qtz::RelocateMenuRecord(*record, second));
  EXPECT_EQ(addr32::Load<uint8_t>(qtz::ReadU32(second + 4)), first);
  EXPECT_EQ(addr32::Load<uint8_t>(qtz::ReadU32(second + 8)), body + 4);

  core::ScriptImageRelease(*record);
  EXPECT_EQ(record->body, nullptr);
  EXPECT_EQ(record->status, 0u);
  EXPECT_EQ(SimCtl_LiveBlocks(), 0u);
}

TEST_F(ScriptImage, EmptyBodyHoldsOnlyTheFolder) {
  LoadedScript* record = LoadFile(ImagePath("empty_body"), "D:\\x\\empty.QTZ");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->bodySize, 0u);
  EXPECT_STREQ((const char*)record->body, "D:\\x\\");
}

TEST_F(ScriptImage, TablesThatLeaveTheBlockAreRefused) {
  LoadedScript* record = Load("tables");
  ASSERT_NE(record, nullptr);
  // The module record's path and the menu record's parent pointed beyond the block.
  qtz::WriteU32(record->body + 20, 0x10000);
  EXPECT_FALSE(qtz::RelocateModuleTable(*record));
  qtz::WriteU32(record->body + 60, 0x10000);
  EXPECT_FALSE(qtz::RelocateMenuRecord(*record, record->body + 56));
  EXPECT_EQ(qtz::ReadU32(record->body + 56), 99u) << "nothing of the record changed";
  EXPECT_FALSE(qtz::RelocateMenuRecord(*record, record->body + record->blockSize - 8));
}

}  // namespace
