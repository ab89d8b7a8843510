#include "network_module.h"

#include "api_dll.h"
#include "core_window.h"
#include "core_values.h"
#include "fault_record.h"
#include "log.h"
#include "module_loader.h"

namespace core {

NetworkDescriptor* netDescriptor = nullptr;

namespace {

constexpr char kNetworkModulePath[] = "$bin\\KoltNET_AP.dll";
constexpr char kNetSection[] = "Net";
constexpr size_t kAddressCapacity = 20;  // "IPAddr": at most 19 characters

// Kept for the run: a module that refused is asked again at the next StartNetwork.
bool attached = false;
bool tcpStarted = false;

}  // namespace

int32_t StartNetwork(uint32_t force) {
  if (!netDescriptor) {
    ModuleDescriptor* loaded = nullptr;
    if (LoadModule(kNetworkModulePath, &loaded, coreFolder) != 0) return kNetworkModuleMissing;
    netDescriptor = (NetworkDescriptor*)loaded;
    FaultPlaceMarkNetwork((uintptr_t)loaded->module);
    netDescriptor->hostLogText = logText;
    netDescriptor->hostLogFormat = logFormat;
  }
  CreateCoreWindow();
  if (!attached && netDescriptor->attach) {
    uint32_t ignored = 0;
    attached = netDescriptor->attach(CoreWindow(), &ignored) == 0;
  }
  if (tcpStarted) return 0;
  if (force == 0) {
    int32_t startTcp = 0;
    ApiConfigReadInt(kNetSection, "StartTCP", &startTcp, configBase, kConfigFlags);
    if (startTcp == 0) return 0;
  }
  char address[kAddressCapacity] = "";
  ApiConfigReadString(kNetSection, "IPAddr", address, sizeof address, configBase, kConfigFlags);
  int32_t port = kDefaultPort;
  ApiConfigReadInt(kNetSection, "Port", &port, configBase, kConfigFlags);
  if (netDescriptor->startTcp) tcpStarted = netDescriptor->startTcp(address, (uint32_t)port) == 0;
  return 0;
}

void StopNetwork() {
  if (netDescriptor && netDescriptor->module) {
    ModuleDescriptor* loaded = (ModuleDescriptor*)netDescriptor;
    UnloadModule(&loaded);
    netDescriptor = nullptr;
  }
  DestroyCoreWindow();
  attached = false;
  tcpStarted = false;
}

extern "C" int32_t __stdcall GetNetworkModule(ModuleDescriptor** descriptor) {
  if (!descriptor || StartNetwork(1) != 0 || !netDescriptor) return -1;
  *descriptor = (ModuleDescriptor*)netDescriptor;
  return 0;
}

}  // namespace core
