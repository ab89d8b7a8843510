#include "lifecycle.h"

#include <string.h>

#include "core_hold.h"
#include "core_modules.h"
#include "core_values.h"
#include "fault_record.h"
#include "fault_report.h"
#include "api_dll.h"
#include "aircraft_watch.h"
#include "ui_support.h"
#include "interface_windows.h"
#include "key_listeners.h"
#include "log.h"
#include "log_limit.h"
#include "main_window.h"
#include "menu_system.h"
#include "packages.h"
#include "panel_start.h"
#include "module_loader.h"
#include "core_window.h"
#include "network_module.h"
#include "path_expand.h"
#include "scenery_objects.h"
#include "scheduler.h"
#include "script_list.h"
#include "script_trace.h"
#include "settings_record.h"
#include "simconnect_api.h"
#include "sound_service.h"
#include "sound_update.h"
#include "switched_off.h"

namespace core {
namespace {

constexpr char kSimConnectClientName[] = "KoltCore";

// Whether DeferredInit is still registered for frame event 1, and whether it ran this run.
bool deferredPending = false;
bool deferredStarted = false;

void __stdcall IgnoreDispatch(SimConnectReceive*, DWORD, void*) {}

bool CopyHostFolder(const HostInfo* info) {
  const size_t folderLength = strnlen(info->coreFolder, kCorePathCapacity);
  if (folderLength + sizeof(kConfigBaseName) > kCorePathCapacity) {
    coreFolder[0] = configBase[0] = '\0';
    return false;
  }
  memcpy(coreFolder, info->coreFolder, folderLength);
  coreFolder[folderLength] = '\0';
  return JoinInto(configBase, sizeof configBase, coreFolder, kConfigBaseName);
}

// A deferred start-up step. A step that reports failure and is marked as a gate ends the
// start-up there; other failures only lose that step's feature.
struct StartStep {
  bool (*run)();
  bool gatesLaterSteps;
};

bool StepLoadCoreSettings() {
  LoadCoreSettingsRecord();
  return true;
}

bool StepUiInit() {
  UiInit();
  return true;
}

// A script list that cannot grow ends the start-up here: the window is not subclassed.
bool StepPackageScan() { return PackageScan() != kScanScriptListFull; }

// Sounds stay silent while another program has the foreground.
bool StepCheckForeground() {
  SoundCheckForeground();
  return true;
}

// A failed start is retried by the next sound load.
bool StepStartSound() {
  SoundServiceStart();
  return true;
}

bool StepLoadBuiltInModule() {
  return LoadModule(kBuiltInModulePath, &builtInModule, coreFolder) == 0;
}

// Start-up order of the first frame; subsystems add their step here.
constexpr StartStep kDeferredStartSteps[] = {
    {StepCheckForeground, false},   {MenuCreate, true},
    {StepLoadCoreSettings, false},  {StartPanel, false},
    {StepStartSound, false},        {StepUiInit, false},
    {StepLoadBuiltInModule, false}, {StepPackageScan, true},
    {InstallMainWindowProc, false}, {ReportLastFault, false},
};

void CloseSimConnect() {
  if (!simConnectHandle) return;
  SimConnect_Close(simConnectHandle);
  simConnectHandle = nullptr;
}

// A core stopped before its first frame must not leave the simulator a callback into a DLL
// that is about to be unloaded.
void WithdrawDeferredStart() {
  if (!deferredPending) return;
  ApiRemoveFrameCallback(kFrameEventTick, DeferredInit);
  deferredPending = false;
}

void UnloadBuiltInModule() { UnloadModule(&builtInModule); }

// Last: stop programs that run at shut-down may still start others; none may keep a
// callback into the core once it is gone.
void StopScripts() {
  ShutdownScheduler();
  ScriptListRelease();
  ScriptTraceShutdown();
}

// The simulator keeps items with MenuCommand, and another component's chain may keep
// MainWindowProc or the fault filter: the core then stays loaded for good, and they only pass
// calls on. With nothing left behind, the reference Init took for the message window is given
// back.
void SettleCoreHold() {
  MenuForgetItems();
  // The flight ended: a module switched on again has proved itself, and faults from here on
  // are the host's. Whether the fault filter could leave the chain decides the hold too.
  LastFaultSettle();
  FaultRecordStop();
  LimitedLinesReset();
  const bool items = MenuCommandItemsLeft();
  const bool procedure = MainWindowProcLeftInChain();
  const bool filter = FaultFilterLeftInChain();
  if (items || procedure || filter) {
    HoldCore();
    // Says which of them remain, so a pilot's log tells what keeps the core.
    const char* const remaining[] = {
        items ? "its menu items remain in the simulator's menu" : nullptr,
        procedure ? "its window procedure remains in the main window's chain" : nullptr,
        filter ? "its fault filter remains in the exception chain" : nullptr};
    char line[256] = "KoltCore stays loaded: ";
    const char* separator = "";
    for (const char* reason : remaining) {
      if (!reason) continue;
      strncat(line, separator, sizeof line - strlen(line) - 1);
      strncat(line, reason, sizeof line - strlen(line) - 1);
      separator = "; ";
    }
    strncat(line, "\r\n", sizeof line - strlen(line) - 1);
    LogText(line, kLogProgress);
  } else {
    ReleaseCoreHold();
  }
}

// Last of all: a core kept loaded, or loaded again, starts its next Init afresh.
void ForgetRun() {
  deferredStarted = false;
  deferredPending = false;
  ForgetCoreSettingsRecord();
  ForgetHostValues();
}

// Shut-down order; every step checks by itself whether its part was started, and returns its
// subsystem's state to the start value.
constexpr void (*kShutdownSteps[])() = {
    CloseSimConnect,
    WithdrawDeferredStart,
    ReleaseKeyListeners,
    RemoveMainWindowProc,
    UiDeinit,
    SoundServiceShutdown,
    StopNetwork,
    MenuDestroy,
    PackageShutdown,
    UnloadBuiltInModule,
    AircraftWatchShutdown,
    SceneryObjectsShutdown,
    StopScripts,
    SettleCoreHold,
    ForgetRun,
};

}  // namespace

void __stdcall DeferredInit(uint32_t, uint32_t) {
  if (deferredStarted) return;
  deferredStarted = true;
  LogText("DeferredInit entered\r\n", kLogProgress);
  for (const StartStep& step : kDeferredStartSteps) {
    if (!step.run() && step.gatesLaterSteps) break;
  }
  ApiRemoveFrameCallback(kFrameEventTick, DeferredInit);
  deferredPending = false;
}

}  // namespace core

using namespace core;

extern "C" int32_t __stdcall Init(const HostInfo* info) {
  info->logText("KLCX Init entered\r\n", kLogProgress);
  coreStopping = false;
  logFormat = info->logFormat;
  logText = info->logText;
  if (!CopyHostFolder(info)) {
    LogText("Core folder too long: KoltCore stopped.\r\n", kLogFailure);
    return -1;
  }
  uint32_t ignoredSecondOutput = 0;
  ApiGetMainWindow(&mainWindow, &ignoredSecondOutput);
  simVersion = info->simVersion;
  simBuild = info->simBuild;
  if (simBuild != kSupportedSimBuild) {
    LogText("NON-COMPATIBLE FS X VERSION: KoltCore stopped.\r\n", kLogFailure);
    return -1;
  }
  // Before the first module loads: a module that stopped the last run stays unloaded.
  FaultRecordStart();
  LastFaultRead();
  StartNetwork(0);  // the message window serves clients even when SimConnect fails
  // A host may free the DLL after a failed Init without calling Deinit: the message window
  // and the network module would then call into unmapped code.
  if (CoreWindow() || netDescriptor) HoldCore();
  if (SimConnect_Open(&simConnectHandle, kSimConnectClientName, nullptr, 0, nullptr, 0) != 0) {
    simConnectHandle = nullptr;
    LogText("FAILED SimConnect Open()\r\n", kLogFailure);
    FaultRecordStop();  // no Deinit may follow
    return -1;
  }
  SimConnect_CallDispatch(simConnectHandle, IgnoreDispatch, nullptr);
  ApiAddFrameCallback(kFrameEventTick, DeferredInit);
  deferredPending = true;
  return 0;
}

extern "C" void __stdcall Deinit() {
  LogText("KLCX Deinit entered\r\n", kLogProgress);
  coreStopping = true;
  for (auto step : kShutdownSteps) step();
}
