// The shared fixture of every test that runs the core against the simulator stand-in. A test
// starts from a stand-in without leftovers (frame callbacks, settings, menus, windows,
// SimConnect, the aircraft, the host log) and ends with the core stopped and the stand-in
// clean: no frame callback registered, no array or memory block held, no free of a block the
// stand-in did not hand out, SimConnect closed, no text window left, the menu tree as the
// simulator made it. LoadedCoreFixture drives KLCX_AP.dll through its exports;
// linked_core_fixture.h has the variant for test programs that link the core's code.
#pragma once
#include <gtest/gtest.h>

#include <windows.h>

#include <stdint.h>

#include <string>

#include "core_host.h"
#include "g3d_control.h"
#include "host_log.h"
#include "menu_tree.h"
#include "sim1_control.h"
#include "sim_control.h"
#include "sim_probe.h"
#include "simconnect_control.h"
#include "temp_folder.h"
#include "window_control.h"

// The menu tree without an empty add-ons menu at its end: the core makes that top menu of the
// simulator's when it is missing, and it stays, as it would in the simulator.
inline std::string WithoutEmptyAddOnsMenu(std::string tree) {
  const std::string addOns = "&Add-ons\n";
  if (tree.size() >= addOns.size() &&
      tree.compare(tree.size() - addOns.size(), addOns.size(), addOns) == 0)
    tree.resize(tree.size() - addOns.size());
  return tree;
}

// What the core must have given back once it is stopped.
inline void ExpectStandInClean(const std::string& freshMenu) {
  EXPECT_EQ(SimCtl_CallbackTotal(), 0u) << "a frame callback is still registered";
  EXPECT_EQ(SimCtl_LiveArrays(), 0u) << "an array still holds its storage";
  EXPECT_EQ(SimCtl_LiveBlocks(), 0u) << "a memory block was not freed";
  EXPECT_EQ(SimCtl_UnknownFrees(), 0u) << "a block was freed that was not handed out";
  SimConnectCalls calls;
  SimConnectCtl_GetCalls(&calls);
  EXPECT_EQ(calls.openHandles, 0u) << "SimConnect is still open";
  EXPECT_EQ(WindowCtl_Count(), 0u) << "a text window is left";
  EXPECT_EQ(WithoutEmptyAddOnsMenu(MenuTree()), WithoutEmptyAddOnsMenu(freshMenu))
      << "items are left in the simulator's menu";
}

class StandInFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    SimCtl_Reset();
    SimConnectCtl_Reset();
    WindowCtl_Reset();
    G3dCtl_Reset();
    Sim1Ctl_Reset();
    HostLogClear();
    SimCtl_SetHostLog(HostLogText);
    freshMenu_ = MenuTree();
  }
  // Derived fixtures stop the core first.
  void TearDown() override { ExpectStandInClean(freshMenu_); }

  // Copies a file next to the test program (an add-on, a fixture) into the core folder.
  void Install(const std::string& programFile, const std::string& inCoreFolder) const {
    const std::string to = folder.path() + inCoreFolder;
    const size_t slash = to.find_last_of('\\');
    CreateDirectoryA(to.substr(0, slash).c_str(), nullptr);
    ASSERT_TRUE(CopyFileA((ProgramFolder() + programFile).c_str(), to.c_str(), FALSE))
        << programFile;
  }

  // The simulator made more of its menu: this tree is the one the core must leave.
  void SimulatorMenuMade() { freshMenu_ = MenuTree(); }

  TempFolder folder;  // the core folder

 private:
  std::string freshMenu_;
};

// KLCX_AP.dll loaded as the host loads it; Deinit and unload at the end of every test.
class LoadedCoreFixture : public StandInFixture {
 protected:
  void SetUp() override {
    StandInFixture::SetUp();
    ASSERT_TRUE(core.Load(ProgramFolder())) << core.error();
  }
  void TearDown() override {
    core.Deinit();
    core.Unload();
    DeinitHeldCore();
    StandInFixture::TearDown();
  }

  int32_t Init(uint32_t build = kSupportedSimBuild) {
    return core.Init({folder.path(), kStandInSimVersion, build});
  }
  static bool CoreMapped() { return GetModuleHandleA(kCoreDllName) != nullptr; }

  CoreHost core;

 private:
  // A core that keeps itself loaded after the host freed it is stopped through its export,
  // so that it leaves nothing for the checks either.
  // Like the host, it holds a reference while Deinit runs: the core may give back its own.
  static void DeinitHeldCore() {
    HMODULE held = nullptr;
    if (!GetModuleHandleExA(0, kCoreDllName, &held)) return;
    const auto deinit = (DeinitFn)(void*)GetProcAddress(held, MAKEINTRESOURCEA(kDeinitOrdinal));
    if (deinit) deinit();
    FreeLibrary(held);
  }
};
