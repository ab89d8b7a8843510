#include "network_module.h"

#include <string.h>

#include "addon_door.h"
#include "api_dll.h"
#include "core_modules.h"
#include "client_messages.h"
#include "core_window.h"
#include "core_values.h"
#include "fault_record.h"
#include "log.h"
#include "module_loader.h"
#include "panel_start.h"
#include "service_checks.h"

namespace core {

NetworkDescriptor* netDescriptor = nullptr;

namespace {

constexpr char kNetSection[] = "Net";
constexpr size_t kAddressCapacity = 20;  // "IPAddr": at most 19 characters

// Kept for the run: a module that refused is asked again at the next StartNetwork.
bool attached = false;
bool tcpStarted = false;

// TCP peers from other addresses than 127.0.0.1 must give the pilot's access key. Only our
// own module gets it: another one could show it to anyone. A start the settings did not ask
// for (a module, the About box) makes no key: without one, only 127.0.0.1 gets in.
void HandKeyToModule(bool makeKey) {
  char key[kAccessKeyDigits + 1];
  static_assert(sizeof key == KLCX_ACCESS_KEY_CAPACITY, "the key record's size");
  if (!NetworkModuleHasPanel() || !netDescriptor->copyData) return;
  if (!(makeKey ? LoadOrMakeAccessKey(key) : LoadAccessKey(key))) return;
  COPYDATASTRUCT record = {KLCX_COPYDATA_KEY_TAG, sizeof key, key};
  AddonDoor::Call(kRunNetworkEntry, kNetWordCopyData, netDescriptor->copyData, (WPARAM)0,
                  (LPARAM)&record);
  SecureZeroMemory(key, sizeof key);
}

}  // namespace

int32_t StartNetwork(uint32_t force) {
  if (coreStopping) return kNetworkModuleMissing;  // StopNetwork has run or is about to
  if (!netDescriptor) {
    ModuleDescriptor* loaded = nullptr;
    if (LoadModule(kNetworkModulePath, &loaded, coreFolder) != 0) return kNetworkModuleMissing;
    // Modules reach it through GetNetworkModule; only StopNetwork unloads it.
    HoldModuleForCore(loaded);
    netDescriptor = (NetworkDescriptor*)loaded;
    FaultPlaceMarkNetwork((uintptr_t)loaded->module);
    netDescriptor->hostLogText = logText;
    netDescriptor->hostLogFormat = logFormat;
  }
  CreateCoreWindow();
  if (!attached && netDescriptor->attach) {
    uint32_t ignored = 0;
    ExpectModuleHello(true);
    attached = AddonDoor::Call(kRunNetworkEntry, kNetWordAttach, netDescriptor->attach,
                               CoreWindow(), &ignored) == 0;
    ExpectModuleHello(false);
  }
  if (tcpStarted) return 0;
  int32_t startTcp = 0;
  ApiConfigReadInt(kNetSection, "StartTCP", &startTcp, configBase, kConfigFlags);
  if (startTcp == 0 && force == 0) return 0;
  // Peers from other addresses must give the key, however the TCP side was started.
  char address[kAddressCapacity] = "";
  ApiConfigReadString(kNetSection, "IPAddr", address, sizeof address, configBase, kConfigFlags);
  HandKeyToModule(startTcp != 0);
  int32_t port = kDefaultPort;
  ApiConfigReadInt(kNetSection, "Port", &port, configBase, kConfigFlags);
  if (netDescriptor->startTcp) {
    tcpStarted = AddonDoor::Call(kRunNetworkEntry, kNetWordStartTcp, netDescriptor->startTcp,
                                 (const char*)address, (uint32_t)port) == 0;
  }
  return 0;
}

void StopNetwork() {
  if (netDescriptor && netDescriptor->module) {
    ModuleDescriptor* loaded = (ModuleDescriptor*)netDescriptor;
    ModuleUnloading(true);  // its deinit says BYE
    UnloadCoreModule(&loaded);
    ModuleUnloading(false);
    netDescriptor = nullptr;
  }
  DestroyCoreWindow();
  attached = false;
  tcpStarted = false;
}

bool NetworkModuleHasPanel() {
  return netDescriptor && netDescriptor->name &&
         strcmp(netDescriptor->name, KLCX_NETWORK_MODULE_NAME) == 0 &&
         (netDescriptor->version >> 16) == KLCX_NETWORK_PANEL_MAJOR;
}

extern "C" int32_t __stdcall GetNetworkModule(ModuleDescriptor** descriptor) {
  if (ArgumentMissing(descriptor, "GetNetworkModule", "descriptor pointer") ||
      RefusedWhileStopping("GetNetworkModule") || StartNetwork(1) != 0 || !netDescriptor)
    return -1;
  *descriptor = (ModuleDescriptor*)netDescriptor;
  return 0;
}

}  // namespace core
