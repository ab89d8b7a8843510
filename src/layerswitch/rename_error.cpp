#include "rename_error.h"

#include <windows.h>

namespace layerswitch {

std::string RenameErrorText(std::string_view from, std::string_view to,
                            std::string_view description) {
  std::string text = "Error while file rename of\n";
  text += from;
  text += "\nto\n";
  text += to;
  text += "\nDiscription:";  // spelled as the box has always read
  text += description;
  return text;
}

std::string ErrorDescription(unsigned long errorCode) {
  char buffer[512];
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                errorCode, 0, buffer, sizeof buffer, nullptr);
  while (length > 0 &&
         (buffer[length - 1] == '\r' || buffer[length - 1] == '\n' || buffer[length - 1] == ' ')) {
    --length;
  }
  // Some codes have no text; the number still tells a support person what happened.
  if (length == 0) return "Windows error " + std::to_string(errorCode);
  return std::string(buffer, length);
}

}  // namespace layerswitch
