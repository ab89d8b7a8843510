#include "rights_check.h"

#include <windows.h>

#include <cstdint>
#include <cstring>

namespace layerswitch {

namespace {

constexpr DWORD kFullAccess = GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE;

#ifdef LAYERSWITCH_TEST_HOOKS
// Test build only: LAYERSWITCH_TEST_RIGHTS=granted or =denied stands in for the service
// manager, whose answer under Wine depends on the account that runs the tests.
constexpr char kRightsHookVariable[] = "LAYERSWITCH_TEST_RIGHTS";

bool RightsFromTestHook(bool* elevated) {
  char value[16] = "";
  const DWORD length = GetEnvironmentVariableA(kRightsHookVariable, value, sizeof value);
  if (length == 0 || length >= sizeof value) return false;
  if (std::strcmp(value, "granted") == 0)
    *elevated = true;
  else if (std::strcmp(value, "denied") == 0)
    *elevated = false;
  else
    return false;
  return true;
}
#endif

}  // namespace

bool ProcessIsElevated() {
#ifdef LAYERSWITCH_TEST_HOOKS
  bool hooked = false;
  if (RightsFromTestHook(&hooked)) return hooked;
#endif
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, kFullAccess);
  if (manager == nullptr) return false;
  // The handle counts only when it reads as a positive 32-bit number.
  const bool elevated = static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(manager)) > 0;
  CloseServiceHandle(manager);
  return elevated;
}

}  // namespace layerswitch
