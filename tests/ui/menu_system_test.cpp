// The core's menu in the stand-in's menu tree, read back as text.
#include <gtest/gtest.h>

#include <string>

#include "api_dll.h"
#include "linked_core_fixture.h"
#include "menu_system.h"

namespace {

constexpr char kCoreMenu[] =
    "&Simulator\n"
    "  E&xit\n"
    "&Add-ons\n"
    "  &Tarvenn\n";

// Each test starts with the core menu already created and the host log empty, so log checks see
// only that test's own calls.
class MenuSystem : public LinkedCoreFixture {
 protected:
  void SetUp() override {
    LinkedCoreFixture::SetUp();
    ASSERT_TRUE(core::MenuCreate());
    // Drops the trace of creating the menu.
    HostLogClear();
  }

  static std::string Logged() {
    std::string text;
    // Joins each line as its level, a space and its text. Each text ends in "\r\n" itself, giving
    // for example "4 Menu system de-inited\r\n".
    for (const LogLine& line : HostLogLines()) text += std::to_string(line.level) + " " + line.text;
    return text;
  }
  static std::string Hex4(uint32_t id) {
    char text[8];
    // Zero-pads to four upper-case hex digits, for example 42 gives "002A", which is the form the
    // MenuInsert trace prints handles in.
    snprintf(text, sizeof text, "%04X", (unsigned)id);
    return text;
  }
};

TEST_F(MenuSystem, CreateBuildsTheSubmenuInTheTopMenu) {
  EXPECT_EQ(MenuTree(), std::string(kCoreMenu) +
                            "    &Key assignments...\n"
                            "    Tarvenn on the &Web\n"
                            "    About KoltCore\n");
  core::MenuDestroy();
  EXPECT_EQ(MenuTree(), "&Simulator\n  E&xit\n&Add-ons\n") << "the top menu stays";
  EXPECT_EQ(Logged(), "4 Menu system de-inited\r\n");

  // A second start finds the top menu; when items cannot be made, the start-up stops.
  HostLogClear();
  // On this second start the top menu already exists, so the one failed creation falls on the
  // core's submenu.
  SimCtl_MenuFailCreation(1);
  EXPECT_FALSE(core::MenuCreate());
  EXPECT_EQ(Logged(), "4 Top menu found or created\r\n1 Kolt menu creation failed\r\n");
  SimCtl_Reset();
  // After the reset the top menu is gone, so the same single failure now falls on the top menu and
  // the start stops there.
  SimCtl_MenuFailCreation(1);
  HostLogClear();
  EXPECT_FALSE(core::MenuCreate());
  EXPECT_EQ(Logged(), "1 Top menu creation failed\r\n");
}

TEST_F(MenuSystem, PositionsOneAndTwoAndTheSeparator) {
  const uint32_t submenu = SimCtl_MenuFind("&Tarvenn");
  const uint32_t keys = SimCtl_MenuFind("&Key assignments...");
  // simhost --choose finds a caption with or without its "&".
  EXPECT_NE(submenu, 0u);
  EXPECT_EQ(SimCtl_MenuFind("Tarvenn"), submenu);
  EXPECT_EQ(SimCtl_MenuFind("Key assignments..."), keys);
  EXPECT_EQ(SimCtl_MenuFind("Key assignments"), 0u) << "the whole caption, not a part";
  // Position 2 is the core's submenu. Items go in before "&Key assignments...", so they keep call
  // order, and ids start at 3.
  EXPECT_EQ(core::MenuAdd(2, "First", 0, 0), 3u);
  // With both a text and the separator flag, a separator line goes in above the text item.
  EXPECT_EQ(core::MenuAdd(2, "Second", 0, KLCX_MENU_SEPARATOR), 4u) << "a text item here";
  EXPECT_EQ(core::MenuAdd(2, "Third", 0, 0), 5u);
  // Position 1 inserts into the top menu, just before the core's submenu.
  EXPECT_EQ(core::MenuAdd(1, "Top", 0, 0), 6u);
  EXPECT_EQ(MenuTree(),
            "&Simulator\n  E&xit\n&Add-ons\n"
            "  Top\n"
            "  &Tarvenn\n"
            "    First\n"
            "    --------\n"
            "    Second\n"
            "    Third\n"
            "    &Key assignments...\n"
            "    Tarvenn on the &Web\n"
            "    About KoltCore\n");
  const std::string first = Hex4(SimCtl_MenuFind("First"));
  EXPECT_NE(Logged().find("4 MenuInsert 'First' before " + Hex4(keys) + " returned " + first),
            std::string::npos)
      << Logged();
  EXPECT_NE(Logged().find("4 MenuInsert 'Top' before " + Hex4(submenu) + " returned "),
            std::string::npos);
}

TEST_F(MenuSystem, NestedItemsSeparatorsStatesAndIds) {
  const uint32_t parent = core::MenuAdd(2, "Parent", 0, 0);
  ASSERT_EQ(parent, 3u);
  HostLogClear();
  // Position codes 9 and 0 are not known, so these calls return 0 and write nothing to the log.
  EXPECT_EQ(core::MenuAdd(9, "Nowhere", 0, 0), 0u);
  EXPECT_EQ(core::MenuAdd(0, "Invalid", 0, 0), 0u);
  EXPECT_TRUE(HostLogLines().empty()) << "unknown position codes are not logged";

  // Ids go on from 4, so the refused calls took none.
  EXPECT_EQ(core::MenuAdd(parent, "Checked", 0, 1), 4u) << "a failed call used up no id";
  EXPECT_EQ(core::MenuAdd(parent, "", 0, KLCX_MENU_SEPARATOR), 5u);
  // Flag value 1 shows as checked and 2 as greyed. With KEEP_STATE, the value 3 below shows
  // neither.
  EXPECT_EQ(core::MenuAdd(parent, "Greyed", 0, 2), 6u);
  EXPECT_EQ(core::MenuAdd(parent, "Kept", 0, KLCX_MENU_KEEP_STATE | 3), 7u);
  // Position 4 is the id returned for "Checked", so an item's id also serves as a position for
  // nesting under it.
  EXPECT_EQ(core::MenuAdd(4, "Grandchild", 0, 0), 8u);
  EXPECT_EQ(MenuTree(), std::string(kCoreMenu) +
                            "    Parent\n"
                            "      Checked [checked]\n"
                            "        Grandchild\n"
                            "      --------\n"
                            "      Greyed [greyed]\n"
                            "      Kept\n"
                            "    --------\n"
                            "    &Key assignments...\n"
                            "    Tarvenn on the &Web\n"
                            "    About KoltCore\n");
  // Adding under an item appends to it, which the log records at level 3.
  EXPECT_EQ(HostLogLines().front().level, 3u) << "the append trace";

  // Returns the id on success. Position 1 can be updated, but the core's submenu at position 2
  // cannot.
  EXPECT_EQ(core::MenuUpdate(1, "x", 0, 0), 1u);
  EXPECT_EQ(core::MenuUpdate(2, "x", 0, 0), 0u);
  // Without KEEP_STATE the new flags replace the state, so 0 clears the check.
  EXPECT_EQ(core::MenuUpdate(4, "Renamed", 0, 0), 4u);
  EXPECT_EQ(SimCtl_MenuState(SimCtl_MenuFind("Renamed")), 0u);
  EXPECT_EQ(core::MenuUpdate(6, "Greyed", 0, KLCX_MENU_KEEP_STATE), 6u);
  EXPECT_EQ(SimCtl_MenuState(SimCtl_MenuFind("Greyed")), 2u) << "state left alone";
}

// A separator never shows its text, so a null one is enough; every text item needs one.
TEST_F(MenuSystem, OnlySeparatorsTakeANullText) {
  const uint32_t parent = core::MenuAdd(2, "Parent", 0, 0);
  ASSERT_EQ(parent, 3u);
  struct Case {
    uint32_t position;
    uint32_t flags;
    uint32_t id;  // 0: refused
  };
  // A null text is taken only with the separator flag and only under an item id. The top and core
  // positions refuse it even then.
  const Case cases[] = {
      {parent, KLCX_MENU_SEPARATOR, 4},
      {parent, KLCX_MENU_SEPARATOR | KLCX_MENU_KEEP_STATE, 5},
      {parent, 0, 0},
      {KLCX_MENU_TOP, KLCX_MENU_SEPARATOR, 0},
      {KLCX_MENU_CORE, KLCX_MENU_SEPARATOR, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(core::MenuAdd(c.position, nullptr, 0, c.flags), c.id)
        << "position " << c.position << " flags " << c.flags;
  }
  EXPECT_EQ(MenuTree(), std::string(kCoreMenu) +
                            "    Parent\n"
                            "      --------\n"
                            "      --------\n"
                            "    --------\n"
                            "    &Key assignments...\n"
                            "    Tarvenn on the &Web\n"
                            "    About KoltCore\n");
  // A null text appears in the trace as empty quotes.
  EXPECT_NE(Logged().find("3 MenuAppend '' to "), std::string::npos) << Logged();
}

TEST_F(MenuSystem, ChoosingAnItemWithoutAProgramDoesNothing) {
  core::MenuAdd(2, "Plain", 0, 0);
  EXPECT_EQ(SimCtl_MenuChoose(SimCtl_MenuFind("Plain")), 1);
  // 0xFFFF is no id the core gave out, so the command returns 0.
  EXPECT_EQ(core::MenuCommand(0xFFFF), 0u) << "not an item of the core";
}

}  // namespace
