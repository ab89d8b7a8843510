// The sound update pass on frame event 5: replays, out-of-range and finished sounds, volumes,
// and the activation state that silences every buffer when the simulator comes back.
#pragma once
#include <stdint.h>

namespace core {

enum SoundActivity : uint32_t {
  kSoundInactive = 0,       // the simulator is not in the foreground
  kSoundActivationDue = 1,  // the next due pass silences every buffer
  kSoundRunning = 2,
};
extern uint32_t soundActivity;

// Makes every distance count as changed and schedules the activation pass.
void SoundActivate();
// The simulator lost the foreground. The main window's procedure calls this when it receives
// WM_ACTIVATEAPP with wParam 0.
void SoundSimulatorDeactivated();
// DeferredInit's check: SoundActivate when the foreground window belongs to this process,
// otherwise the simulator counts as in the background.
void SoundCheckForeground();

void __stdcall SoundUpdate(uint32_t, uint32_t);
// The activation state and the pass divider back to their start values.
void SoundUpdateForget();

}  // namespace core
