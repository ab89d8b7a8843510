#include "pending_services.h"

namespace core {
}  // namespace core
