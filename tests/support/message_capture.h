// Stands in for the dialog support's message display and keeps what it was asked to show.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "show_message.h"

struct ShownMessage {
  std::string text;
  uint32_t style;
  uint32_t severity;
};

class MessageCapture {
 public:
  MessageCapture() {
    shown().clear();
    core::messageDisplay = Display;
  }
  // Deinit (the core fixture) takes the display back.
  static std::vector<ShownMessage>& shown() {
    static std::vector<ShownMessage> messages;
    return messages;
  }
  static constexpr int32_t kDisplayResult = 1;

 private:
  static int32_t __stdcall Display(const char* text, uint32_t style, uint32_t severity) {
    shown().push_back({text, style, severity});
    return kDisplayResult;
  }
};
