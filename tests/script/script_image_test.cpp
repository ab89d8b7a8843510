// Loading script images: header checks, the block and its folder string, relocation.
#include <algorithm>
#include <vector>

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

  Release(record);
  EXPECT_EQ(core::FindScriptBlock(body), nullptr);
  EXPECT_EQ(SimCtl_LiveBlocks(), 0u) << "the block and the entry are gone";
}

TEST_F(ScriptImage, EmptyBodyHoldsOnlyTheFolder) {
  LoadedScript* record = LoadFile(ImagePath("empty_body"), "D:\\x\\empty.QTZ");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->bodySize, 0u);
  EXPECT_STREQ((const char*)record->body, "D:\\x\\");
}

// Every scheduled run looks its image's block up: blocks placed in any address order are found
// by any address inside them and by none between or beyond them, also after one is removed; an
// entry only reserved is found by no address. The package shutdown takes them in load order.
TEST_F(ScriptImage, BlocksAreFoundByAnyAddressInsideThem) {
  static uint8_t memory[400];
  const struct { uint32_t at, size; } blocks[] = {{200, 50}, {10, 40}, {300, 1}, {100, 60}};
  std::vector<core::LoadedImage*> entries;
  for (const auto& block : blocks) {
    core::LoadedImage* entry = core::ScriptListReserve();
    ASSERT_NE(entry, nullptr);
    entry->record.body = memory + block.at;
    entry->record.bodySize = entry->record.blockSize = block.size;
    entries.push_back(entry);
  }
  core::LoadedImage* reserved = core::ScriptListReserve();
  ASSERT_NE(reserved, nullptr);
  reserved->record.body = memory + 350;
  reserved->record.blockSize = 10;
  for (core::LoadedImage* entry : entries) core::ScriptListPlace(*entry);
  const struct {
    uint32_t address;
    int32_t block;  // where the block found begins; -1 for none
  } lookups[] = {{0, -1},    {10, 10},   {49, 10},  {50, -1},   {99, -1},
                 {100, 100}, {159, 100}, {160, -1}, {200, 200}, {249, 200},
                 {250, -1},  {300, 300}, {301, -1}, {355, -1},  {399, -1}};
  std::vector<int32_t> removed;
  for (const int removing : {-1, 3, 1}) {  // an index into blocks
    if (removing >= 0) {
      core::ScriptImageRelease(*entries[removing]);
      removed.push_back((int32_t)blocks[removing].at);
    }
    for (const auto& lookup : lookups) {
      const core::ScriptBlock* found = core::FindScriptBlock(memory + lookup.address);
      const bool gone = std::find(removed.begin(), removed.end(), lookup.block) != removed.end();
      EXPECT_EQ(found ? (int32_t)(found->begin - memory) : -1, gone ? -1 : lookup.block)
          << lookup.address << ", blocks removed: " << removed.size();
    }
  }
  // Left: the first and third loaded, and the reserved one, which is not taken.
  for (const uint32_t expected : {0u, 2u}) {
    core::LoadedImage* first = core::ScriptListFirstLoaded();
    ASSERT_EQ(first, entries[expected]);
    core::ScriptImageRelease(*first);
  }
  EXPECT_EQ(core::ScriptListFirstLoaded(), nullptr);
  core::ScriptImageRelease(*reserved);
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
