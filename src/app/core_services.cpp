#include "core_services.h"

#include "shell_request.h"
#include "show_message.h"
#include "aircraft_watch.h"
#include "dialogs.h"
#include "interface_windows.h"
#include "key_listeners.h"
#include "menu_system.h"
#include "module_loader.h"
#include "network_module.h"
#include "scenery_objects.h"
#include "scheduler.h"
#include "settings_record.h"
#include "sound_service.h"
#include "versions.h"
#include "world_geometry.h"

namespace core {

// Built once, at load time; every module sees this same table. Designated initialisers keep
// each slot next to its name, and the compiler checks each service against its slot's type.
const CoreServices coreServices = {
    .GetCoreVersion = GetCoreVersion,
    .GetSimVersion = GetSimVersion,
    .LoadModule = LoadModule,
    .UnloadModule = UnloadModule,
    .CallModule = CallModule,
    .MenuAdd = MenuAdd,
    .MenuUpdate = MenuUpdate,
    .ShellRequest = ShellRequest,
    .RunModalDialog = RunModalDialog,
    .StyleDialogHeader = StyleDialogHeader,
    .GetDialogColors = GetDialogColors,
    .ShowMessage = ShowMessage,
    .SoundLoad = SoundLoad,
    .SoundLoadAt = SoundLoadAt,
    .SoundUnload = SoundUnload,
    .SoundPlay = SoundPlay,
    .SoundStop = SoundStop,
    .SoundPlaceAtAnchor = SoundPlaceAtAnchor,
    .SoundSetDistance = SoundSetDistance,
    .CreateInterfaceWindow = CreateInterfaceWindow,
    .DestroyInterfaceWindow = DestroyInterfaceWindow,
    .ReleaseInterfaceWindow = ReleaseInterfaceWindow,
    .SetInterfaceWindowText = SetInterfaceWindowText,
    .ShowInterfaceWindow = ShowInterfaceWindow,
    .ClearInterfaceWindow = ClearInterfaceWindow,
    .SetInterfaceWindowPart = SetInterfaceWindowPart,
    .IsInterfaceWindowVisible = IsInterfaceWindowVisible,
    .GetNetworkModule = GetNetworkModule,
    .AddKeyListeners = AddKeyListeners,
    .RemoveKeyListeners = RemoveKeyListeners,
    .ReadSettingsRecord = ReadSettingsRecord,
    .WriteSettingsRecord = WriteSettingsRecord,
    .OffsetPosition = OffsetPosition,
    .OffsetFromAircraft = OffsetFromAircraft,
    .ScriptRunNow = ScriptRunNow,
    .ScriptStart = ScriptStart,
    .ScriptStop = ScriptStop,
    .ObjectRegister = ObjectRegister,
    .ObjectRemove = ObjectRemove,
    .AircraftWatchAdd = AircraftWatchAdd,
    .AircraftWatchRemove = AircraftWatchRemove,
    .AircraftOverrideAdd = AircraftOverrideAdd,
    .AircraftOverrideRemove = AircraftOverrideRemove,
    .AircraftOverrideCallNext = AircraftOverrideCallNext,
    .ObjectShow = ObjectShow,
    .SetInterfaceWindowTextEx = SetInterfaceWindowTextEx,
    .SetInterfaceWindowPartEx = SetInterfaceWindowPartEx,
};

}  // namespace core
