#include <gtest/gtest.h>

#include <stdint.h>

#include "api_dll.h"

namespace {

struct Item {
  uint32_t id;
  char name[12];
};

TEST(HostArrayStandIn, GrowsRemovesFindsAndReleases) {
  HostArray array = MakeHostArray(2, sizeof(Item));
  for (uint32_t id = 1; id <= 5; ++id) {
    Item* item = (Item*)ApiArrayAppend(&array);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->id, 0u) << "new elements are zeroed";
    item->id = id;
  }
  EXPECT_EQ(array.count, 5u);
  // Read after the appends, since growing may move the elements; removes do not grow, so it stays
  // valid below.
  Item* items = (Item*)array.elements;
  EXPECT_EQ(items[4].id, 5u);

  const uint32_t three = 3;
  // Matches the four bytes of id at offset 0 against 3; the third element holds id 3.
  Item* found = (Item*)ApiArrayFind(&array, offsetof(Item, id), &three, sizeof three, 0);
  ASSERT_EQ(found, &items[2]);
  ApiArrayRemove(&array, found);
  EXPECT_EQ(array.count, 4u);
  EXPECT_EQ(items[2].id, 4u) << "later elements move down";
  EXPECT_EQ(ApiArrayFind(&array, offsetof(Item, id), &three, sizeof three, 0), nullptr);

  ApiArrayRemove(&array, (uint8_t*)&items[1] + 1);  // not an element boundary: ignored
  EXPECT_EQ(array.count, 4u);

  ApiArrayClear(&array);
  EXPECT_EQ(array.count, 0u);
  ApiArrayRelease(&array);
  EXPECT_EQ(array.elements, nullptr);
  // An append after release is expected to allocate afresh.
  EXPECT_NE(ApiArrayAppend(&array), nullptr) << "usable again after release";
  ApiArrayRelease(&array);
}

}  // namespace
