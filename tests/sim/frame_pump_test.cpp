#include <gtest/gtest.h>

#include <vector>

#include "api_dll.h"
#include "sim_control.h"

namespace {

std::vector<uint32_t> fired;

void __stdcall Record(uint32_t event, uint32_t) { fired.push_back(event); }
void __stdcall RecordAgain(uint32_t event, uint32_t) { fired.push_back(100 + event); }
void __stdcall RemoveOther(uint32_t event, uint32_t) {
  fired.push_back(200 + event);
  ApiRemoveFrameCallback(event, RecordAgain);
  ApiRemoveFrameCallback(event, RemoveOther);
  ApiAddFrameCallback(event, Record);  // waits for the next firing
}

TEST(FramePumpStandIn, FiresEventsOfAFrameInOrder) {
  SimCtl_Reset();
  fired.clear();
  for (uint32_t event : {12u, 13u, 17u, 5u, 3u, 1u}) ApiAddFrameCallback(event, Record);
  SimCtl_RunFrame();
  EXPECT_EQ(fired, (std::vector<uint32_t>{1, 3, 5, 17, 13, 12}));
  EXPECT_EQ(SimCtl_FrameCount(), 1u);
}

TEST(FramePumpStandIn, CallbacksMayChangeTheListWhileFired) {
  SimCtl_Reset();
  fired.clear();
  ApiAddFrameCallback(1, RemoveOther);
  ApiAddFrameCallback(1, RecordAgain);
  SimCtl_FireEvent(1, 1, 0);
  EXPECT_EQ(fired, (std::vector<uint32_t>{201}));
  EXPECT_EQ(SimCtl_CallbackCount(1), 1u);
  EXPECT_TRUE(SimCtl_IsRegistered(1, Record));
  SimCtl_FireEvent(1, 1, 0);
  EXPECT_EQ(fired, (std::vector<uint32_t>{201, 1}));
}

}  // namespace
