// Services whose subsystem is not built into the core yet. Each answers with the failure
// value the module header documents and removes exactly its arguments; a subsystem that
// arrives replaces its entries here with the real ones.
#pragma once
#include "klcx_module.h"

namespace core {
}  // namespace core
