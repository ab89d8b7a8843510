// What the module tests share: the core fixture, the message display captured, test module
// paths, and strings placed below 4 GB for the 32-bit words of module records.
#pragma once
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "addr32.h"
#include "api_dll.h"
#include "linked_core_fixture.h"
#include "log_lines.h"
#include "message_capture.h"

class ModuleTest : public LinkedCoreFixture {
 protected:
  void TearDown() override {
    for (void* block : blocks_) ApiMemFree(&block);
    LinkedCoreFixture::TearDown();
  }

  // Test modules are built next to the test program.
  static std::string Folder() { return ProgramFolder(); }
  static std::string PathOf(const std::string& module) { return Folder() + module + ".dll"; }

  // A copy of text in the simulator's memory, which lies below 4 GB.
  const char* LowString(const std::string& text) {
    void* block = nullptr;
    EXPECT_EQ(ApiMemAlloc(0, (uint32_t)text.size() + 1, &block, 0), 0);
    memcpy(block, text.c_str(), text.size() + 1);
    blocks_.push_back(block);
    return (const char*)block;
  }

  static std::string HexAddress(const void* value) {
    char text[24];  // every hex digit of a pointer, as the loader logs addresses
    snprintf(text, sizeof text, "%0*llX", (int)sizeof(void*) * 2,
             (unsigned long long)(uintptr_t)value);
    return text;
  }
  // Log lines with this text; a level of 0 matches any level.
  static int Count(const std::string& text, uint32_t level = 0) {
    return CountLogLines(text, level);
  }
  // Lines a test module wrote about itself.
  static int CountFrom(const std::string& module, const std::string& what) {
    int count = 0;
    const std::string prefix = module + ": " + what + " ";
    for (const LogLine& line : HostLogLines()) count += line.text.rfind(prefix, 0) == 0;
    return count;
  }

  MessageCapture messages;

 private:
  std::vector<void*> blocks_;
};
