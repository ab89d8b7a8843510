#include "running_now.h"

namespace core {

RunStack runStack = {};

}  // namespace core
