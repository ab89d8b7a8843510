// The same module, compiled as C++.
#include "strict_module.c"
