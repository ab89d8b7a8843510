// The user interface's hooks, bound to the layers above it: menu items run script programs,
// the message window's clients follow the interface windows, the About box lists the network
// module and the package modules.
#include "ui_hooks.h"

#include "client_messages.h"
#include "network_module.h"
#include "packages.h"
#include "scheduler.h"
#include "window_content.h"

namespace core {
namespace {

void PostWindowStatus(int32_t status) { PostToClients(kMsgWindowStatus, status); }

void PostWindowSelected(uint32_t index) { PostToClients(kMsgWindowSelect, (intptr_t)index); }

const ModuleDescriptor* StartedNetworkModule() {
  if (StartNetwork(1) != 0) return nullptr;
  return (const ModuleDescriptor*)netDescriptor;
}

}  // namespace

const UiHooks uiHooks = {
    .runMenuProgram = ScriptRunOutermostNow,
    .windowStatus = PostWindowStatus,
    .windowSelected = PostWindowSelected,
    .windowContentChanged = ContentChanged,
    .networkModule = StartedNetworkModule,
    .packageModuleCount = PackageModuleCount,
    .packageModule = PackageModule,
};

}  // namespace core
