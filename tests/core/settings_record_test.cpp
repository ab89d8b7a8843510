/*
 * Tests the record functions that keep key assignments in KoltCore.CFG. A [Keys] line maps a
 * record name to its owner's path, and a section of that name holds CodeN/NameN pairs. Each test
 * writes the file through the fixture, then calls core::ReadSettingsRecord,
 * core::WriteSettingsRecord or core::LoadCoreSettingsRecord, and checks the returned count, the
 * entry list and the stored text. Reading returns the index of the first zero or missing code, or
 * count + 1 when every requested entry had a code; -1 marks a refused list. LoadCoreSettingsRecord
 * fills core::coreKeyEntry and rewrites the record when the stored code is missing or zero.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "api_dll.h"
#include "linked_core_fixture.h"
#include "settings_record.h"

namespace {

class SettingsRecord : public LinkedCoreFixture {
 protected:
  void SetUp() override {
    LinkedCoreFixture::SetUp();
    UseCoreFolder();
  }
  void Store(const std::string& content) { folder.Write("KoltCore.CFG", content); }
  std::string Stored() const { return folder.Read("KoltCore.CFG"); }

  // The brace initializer zero-fills functionName, and strncpy copies at most size - 1 bytes, so
  // the last byte stays a terminator even for long names.
  static SettingsEntry Entry(uint32_t code, const char* name) {
    SettingsEntry entry = {code, ""};
    strncpy(entry.functionName, name, sizeof entry.functionName - 1);
    return entry;
  }
};

constexpr char kThreeEntries[] =
    "[Keys]\r\nMod=C:\\m.dll\r\n"
    "[Mod]\r\nCode0=65\r\nName0=First\r\nCode1=578\r\nName1=Second\r\n";

// Traced for count 3: entries 0 and 1 have codes and entry 2 has none, so the result is 2; for
// count 1 only entry 0 is asked for, it has a code, so the result is 2 as well.
TEST_F(SettingsRecord, ReadCountsEntriesUpToTheFirstZeroCode) {
  struct Case {
    const char* file;
    int32_t count;
    int32_t expected;
  };
  const Case cases[] = {
      {kThreeEntries, 3, 2},  // codes stored for entries 0 and 1 only
      {kThreeEntries, 2, 3},  // all read: count + 1
      {kThreeEntries, 1, 2},
      {kThreeEntries, 0, 1},
      {"[Keys]\r\nMod=C:\\m.dll\r\n[Mod]\r\nCode0=0\r\nName0=x\r\n", 2, 0},
      {"[Keys]\r\nMod=C:\\m.dll\r\n", 2, 0},  // Code0 missing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    Store(c.file);
    SettingsEntry entries[3];
    // Filling with 0x5A makes any entry the call zeroes distinguishable from one it never touched.
    memset(entries, 0x5A, sizeof entries);
    EXPECT_EQ(core::ReadSettingsRecord("Mod", entries, c.count), c.expected);
    // Entries from the first unread index up to count must come back zeroed; for count 2 returning
    // 3, read is 2 and the loop checks nothing.
    const int32_t read = c.expected > c.count ? c.count : c.expected;
    for (int32_t i = read; i < c.count; ++i) {
      EXPECT_EQ(entries[i].keyCode, 0u) << "entry " << i << " zeroed";
      EXPECT_STREQ(entries[i].functionName, "");
    }
    if (c.expected >= 1 && c.count >= 1) {
      EXPECT_EQ(entries[0].keyCode, 65u);
      EXPECT_STREQ(entries[0].functionName, "First");
    }
    if (c.expected >= 2 && c.count >= 2) {
      EXPECT_EQ(entries[1].keyCode, 578u);
    }
  }
}

// [Keys] has no Mod line, so the record counts as absent even though a [Mod] section exists. The
// result is 0 and the entry keeps its values, unlike the Code0-missing case above, which zeroes
// them.
TEST_F(SettingsRecord, AbsentRecordLeavesEntriesUntouched) {
  Store("[Keys]\r\nOther=C:\\o.dll\r\n[Mod]\r\nCode0=65\r\n");
  SettingsEntry entry = Entry(0x1234, "keep");
  EXPECT_EQ(core::ReadSettingsRecord("Mod", &entry, 1), 0);
  EXPECT_EQ(entry.keyCode, 0x1234u);
  EXPECT_STREQ(entry.functionName, "keep");
}

// Stored names are cut to 31 characters plus the terminator; the 40-character name still counts as
// read, so one entry returns 2.
TEST_F(SettingsRecord, LongStoredNameKeepsItsFirst31Characters) {
  const std::string name40(40, 'n');
  Store("[Keys]\r\nMod=C:\\m.dll\r\n[Mod]\r\nCode0=65\r\nName0=" + name40 + "\r\n");
  SettingsEntry entry;
  EXPECT_EQ(core::ReadSettingsRecord("Mod", &entry, 1), 2);
  EXPECT_EQ(std::string(entry.functionName), name40.substr(0, 31));
}

// A second write with fewer entries must drop the CodeN/NameN lines left from the first; 0x357 is
// stored as decimal 855.
TEST_F(SettingsRecord, WriteReplacesTheWholeRecord) {
  SettingsEntry five[5] = {Entry(1, "a"), Entry(2, "b"), Entry(3, "c"), Entry(4, "d"),
                           Entry(5, "e")};
  EXPECT_EQ(core::WriteSettingsRecord("Mod", "C:\\m.dll", five, 5), 5);
  SettingsEntry two[2] = {Entry(0x357, "Cycle"), Entry(0, "zero code")};
  EXPECT_EQ(core::WriteSettingsRecord("Mod", "C:\\n.dll", two, 2), 2);

  const std::string stored = Stored();
  EXPECT_NE(stored.find("Mod=C:\\n.dll"), std::string::npos) << stored;
  EXPECT_NE(stored.find("Code0=855"), std::string::npos) << stored;
  EXPECT_NE(stored.find("Code1=0"), std::string::npos) << "zero codes are written too";
  EXPECT_NE(stored.find("Name1=zero code"), std::string::npos) << stored;
  for (const char* gone : {"Code2", "Code3", "Code4", "Name4"})
    EXPECT_EQ(stored.find(gone), std::string::npos) << gone << " in " << stored;

  SettingsEntry back[2];
  // The stored zero code in entry 1 stops the read, so it returns 1 rather than 3.
  EXPECT_EQ(core::ReadSettingsRecord("Mod", back, 2), 1);
  EXPECT_EQ(back[0].keyCode, 0x357u);
  EXPECT_STREQ(back[0].functionName, "Cycle");
}

// A zero or negative count writes no entries and returns 0, yet the [Keys] line naming the owner
// path is still stored.
TEST_F(SettingsRecord, WriteWithNoEntriesStillNamesTheOwner) {
  EXPECT_EQ(core::WriteSettingsRecord("Mod", "C:\\m.dll", nullptr, 0), 0);
  EXPECT_EQ(core::WriteSettingsRecord("Mod", "C:\\m.dll", nullptr, -3), 0);
  EXPECT_NE(Stored().find("Mod=C:\\m.dll"), std::string::npos);
}

// Names go to the configuration store as they are; long ones are kept like short ones.
TEST_F(SettingsRecord, NamesOfAnyLengthTheStoreTakes) {
  // Each length writes and reads back its own record; two coded entries read in full return 3.
  for (size_t length : {1u, 63u, 64u, 65u, 255u, 1000u}) {
    SCOPED_TRACE(length);
    const std::string name(length, 'r');
    const SettingsEntry written[2] = {Entry(0x41, "first"), Entry(0x242, "second")};
    EXPECT_EQ(core::WriteSettingsRecord(name.c_str(), "C:\\m.dll", written, 2), 2);
    SettingsEntry back[2];
    EXPECT_EQ(core::ReadSettingsRecord(name.c_str(), back, 2), 3);
    EXPECT_EQ(back[1].keyCode, 0x242u);
    EXPECT_STREQ(back[1].functionName, "second");
  }
}

// A null or empty name names no record: nothing is read or written, and the results are the
// record-absent ones.
TEST_F(SettingsRecord, NullAndEmptyNamesNameNoRecord) {
  // The file holds an empty key and an empty section name, so a lookup that treated "" as a name
  // would find a record here.
  Store("[Keys]\r\n=C:\\m.dll\r\n[]\r\nCode0=65\r\nName0=x\r\n");
  const std::string before = Stored();
  for (const char* name : {(const char*)nullptr, ""}) {
    SCOPED_TRACE(name ? "empty" : "null");
    SettingsEntry entry = Entry(7, "kept");
    EXPECT_EQ(core::ReadSettingsRecord(name, &entry, 1), 0);
    EXPECT_EQ(entry.keyCode, 7u) << "entries untouched";
    EXPECT_EQ(core::WriteSettingsRecord(name, "C:\\m.dll", &entry, 1), 0);
    EXPECT_EQ(Stored(), before) << "nothing written";
  }
}

// A null list with a positive count, a negative count, or a null owner path gives -1 before the
// file is touched.
TEST_F(SettingsRecord, BadListsAreRefused) {
  SettingsEntry entry = Entry(7, "x");
  EXPECT_EQ(core::ReadSettingsRecord("Mod", nullptr, 1), -1);
  EXPECT_EQ(core::ReadSettingsRecord("Mod", &entry, -1), -1);
  EXPECT_EQ(core::WriteSettingsRecord("Mod", nullptr, &entry, 1), -1);
  EXPECT_EQ(core::WriteSettingsRecord("Mod", "C:\\m.dll", nullptr, 1), -1);
  EXPECT_EQ(Stored(), "") << "nothing written for a refused call";
  EXPECT_EQ(entry.keyCode, 7u);
}

// With no stored record, the default key 0x357 and its name are used and written under an owner
// path made from the fixture folder and KoltCoreX.dll.
TEST_F(SettingsRecord, CoreRecordFirstStartWritesDefaults) {
  core::LoadCoreSettingsRecord();
  EXPECT_EQ(core::coreKeyEntry.keyCode, 0x357u);
  EXPECT_STREQ(core::coreKeyEntry.functionName, "Cycle transp. interf. windows");
  const std::string stored = Stored();
  EXPECT_NE(stored.find("Tarvenn CORE=" + folder.path() + "KoltCoreX.dll"), std::string::npos)
      << stored;
  EXPECT_NE(stored.find("Code0=855"), std::string::npos) << stored;
  EXPECT_NE(stored.find("Name0=Cycle transp. interf. windows"), std::string::npos) << stored;
}

// A stored nonzero code is taken with its name, and the file is left as it was.
TEST_F(SettingsRecord, CoreRecordStoredKeyIsUsed) {
  Store("[Keys]\r\nTarvenn CORE=C:\\k.dll\r\n[Tarvenn CORE]\r\nCode0=624\r\nName0=Mine\r\n");
  core::LoadCoreSettingsRecord();
  EXPECT_EQ(core::coreKeyEntry.keyCode, 624u);
  EXPECT_STREQ(core::coreKeyEntry.functionName, "Mine");
  EXPECT_NE(Stored().find("Name0=Mine"), std::string::npos) << "not rewritten";
}

// A stored zero code keeps the code already in memory but resets the name to the default, then
// writes that code back.
TEST_F(SettingsRecord, CoreRecordWithZeroCodeIsRewrittenWithTheKeyInMemory) {
  core::coreKeyEntry.keyCode = 624;  // read earlier in this session
  Store("[Keys]\r\nTarvenn CORE=C:\\k.dll\r\n[Tarvenn CORE]\r\nCode0=0\r\nName0=Mine\r\n");
  core::LoadCoreSettingsRecord();
  EXPECT_EQ(core::coreKeyEntry.keyCode, 624u);
  EXPECT_STREQ(core::coreKeyEntry.functionName, "Cycle transp. interf. windows");
  EXPECT_NE(Stored().find("Code0=624"), std::string::npos) << Stored();
}

}  // namespace
