#pragma once

#include <string>
#include <string_view>

namespace layerswitch {

// The "Error!" box text: its pieces joined by single line feeds.
std::string RenameErrorText(std::string_view from, std::string_view to,
                            std::string_view description);

// The system's wording for a Win32 error code, without the trailing line break.
std::string ErrorDescription(unsigned long errorCode);

}  // namespace layerswitch
