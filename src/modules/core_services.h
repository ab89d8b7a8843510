// The one table of core services that every module receives in descriptor word 1.
#pragma once
#include "klcx_module.h"

namespace core {

extern const CoreServices coreServices;

}  // namespace core
