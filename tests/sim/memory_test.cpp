#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include "api_dll.h"
#include "window_dll.h"
#include "sim_control.h"

namespace {

TEST(MemoryStandIn, BlocksAreZeroedAndBelow4GB) {
  const uint32_t before = SimCtl_LiveBlocks();
  void* blocks[3] = {};
  for (void*& block : blocks) {
    ASSERT_EQ(ApiMemAlloc(0, 100000, &block, 0), 0);
    // The block's last byte must still lie below 2^32.
    EXPECT_LT((uintptr_t)block + 100000, (uintptr_t)1 << 32);
    EXPECT_EQ(((uint8_t*)block)[99999], 0);
  }
  EXPECT_EQ(SimCtl_LiveBlocks(), before + 3);
  for (void*& block : blocks) {
    ApiMemFree(&block);
    EXPECT_EQ(block, nullptr);
  }
  EXPECT_EQ(SimCtl_LiveBlocks(), before);
}

TEST(MemoryStandIn, CopyAllowsOverlapAndStringHelpers) {
  char text[] = "abcdef";
  // Source and destination overlap by three bytes; "aabcdf" is what a forward-safe copy of "abcd"
  // to position 1 gives.
  ApiMemCopy(text + 1, text, 4);
  EXPECT_STREQ(text, "aabcdf");
  EXPECT_EQ(ApiStrLen("four"), 4u);
  EXPECT_EQ(ApiStrCompare("Same", "Same"), 0);
  EXPECT_NE(ApiStrCompare("Same", "same"), 0);
  EXPECT_EQ(ApiStrCompareNoCase("Same", "sAME"), 0);
}

}  // namespace

namespace {

// A free of a block that is not live releases nothing; the caller's fault is counted (and
// fails the test unless taken) and logged at level 1.
TEST(MemoryStandIn, FreeingAFreedBlockReleasesNothingAndIsReported) {
  // Destroying the window is expected to free one live block, so the count ends at liveBefore - 1.
  SimTextWindow* window = WindowCreateText(0, 0);
  ASSERT_NE(window, nullptr);
  const uint32_t liveBefore = SimCtl_LiveBlocks();
  WindowDestroyText(window);
  void* storage = window;
  // A second free of the same storage releases nothing but still nulls the pointer.
  ApiMemFree(&storage);
  EXPECT_EQ(storage, nullptr);
  int stack = 0;
  void* never = &stack;
  ApiMemFree(&never);
  // Both bad frees are counted, and taking the count resets it to 0.
  EXPECT_EQ(SimCtl_TakeUnknownFrees(), 2u);
  EXPECT_EQ(SimCtl_TakeUnknownFrees(), 0u);
  EXPECT_EQ(SimCtl_LiveBlocks(), liveBefore - 1);
}

}  // namespace
