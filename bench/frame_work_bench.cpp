// Per-frame work that the core does only on change: volumes set and content records rebuilt
// when something changed (window statuses are posted on every show, as clients expect), and
// the script block of a run found without walking every image. Each figure is printed beside
// the one the same scene gave before the change (recorded on the development machine, whose
// load moves both).
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <string>

#include "bench.h"
#include "bench_sounds.h"
#include "client_messages.h"
#include "core_host.h"
#include "core_values.h"
#include "g3d_control.h"
#include "interface_windows.h"
#include "core_window.h"
#include "message_pump.h"
#include "network_module.h"
#include "script_list.h"
#include "set_volume_counter.h"
#include "sim_control.h"
#include "sound_list.h"
#include "sound_service.h"
#include "sound_update.h"
#include "window_content.h"
#include "window_control.h"

namespace {

constexpr int kSounds = kBenchSounds;
constexpr int kPasses = 1000;
constexpr int kEventsPerPass = kBenchEventsPerPass;
constexpr int kClients = 8;
constexpr int kWindows = 10;
constexpr int kSteps = 500;
constexpr uint32_t kImages = 50;
constexpr uint32_t kImageBytes = 4096;
constexpr uint32_t kLookups = 1000000;

// Figures of the same scenes before the change, from one run on the development machine
// (2 cores shared with other builds: times move with its load, counts do not).
constexpr double kSetVolumesBefore = 255.74;
constexpr double kSoundNsBefore = 952.17;
constexpr double kKeptSetVolumesBefore = 256.0;
constexpr double kKeptSoundNsBefore = 286.98;
constexpr double kStatusPostsBefore = 1.0;
constexpr double kCycleUsBefore = 3216.02;
constexpr double kContentUpdatesBefore = 1.0;
constexpr double kTextUsBefore = 639.05;
constexpr double kLookupNsBefore = 102.23;

std::string Before(double value, const char* note = "") {
  char text[64];
  snprintf(text, sizeof text, "before: %.2f%s", value, note);
  return text;
}

// SetVolume calls and nanoseconds per sound, per running pass, with the viewpoint moving a
// metre a pass.
struct PassFigures {
  double setVolumes;
  double nsPerSound;
};

PassFigures MovingPasses() {
  SetVolumeCounter counter(core::SoundAt(0)->buffer);
  const auto start = BenchClock::now();
  for (int pass = 0; pass < kPasses; ++pass) {
    BenchViewNorth(pass % 100);
    for (int event = 0; event < kEventsPerPass; ++event) core::SoundUpdate(0, 0);
  }
  const double seconds = SecondsSince(start);
  return {(double)SetVolumeCounter::Take() / kPasses, seconds * 1e9 / kPasses / kSounds};
}

// The two sound scenes; the caller sets the stand-in up and tears it down.
void SoundScenes(std::vector<BenchFigure>& figures) {
  constexpr int32_t kRange = 500;
  if (!BenchLoadSounds(kRange)) {
    figures.push_back({"sounds", 0, "", "", "no DirectSound device"});
    return;
  }
  PassFigures moving = MovingPasses();
  figures.push_back({"256 sounds within 150 m of a 500 m range, view moving: sets",
                     moving.setVolumes, "calls/pass",
                     Before(kSetVolumesBefore, ", every changed distance")});
  figures.push_back(
      {"  the same: running pass", moving.nsPerSound, "ns/sound", Before(kSoundNsBefore)});
  core::SoundServiceStop();
  // Out of range and kept: silent while the viewpoint moves.
  constexpr int32_t kShortRange = 10;
  if (!BenchLoadSounds(kShortRange, KLCX_SOUND_KEEP_OUT_OF_RANGE, 1000)) return;
  moving = MovingPasses();
  figures.push_back({"256 sounds kept silent out of range, view moving: sets", moving.setVolumes,
                     "calls/pass", Before(kKeptSetVolumesBefore)});
  figures.push_back(
      {"  the same: running pass", moving.nsPerSound, "ns/sound", Before(kKeptSoundNsBefore)});
}

void SoundFigures(std::vector<BenchFigure>& figures) {
  BenchSoundsSetUp();
  SoundScenes(figures);
  BenchSoundsTearDown();
}

uint32_t statusPosts = 0;
UINT statusMessage = 0;
LRESULT CALLBACK CountingClient(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == statusMessage) ++statusPosts;
  if (message >= 0xC000 || message == WM_COPYDATA) return 0;
  return DefWindowProcA(window, message, wParam, lParam);
}

// Ten windows of two items each, eight clients that follow the status and the content.
void WindowFigures(std::vector<BenchFigure>& figures) {
  SimCtl_Reset();
  WindowCtl_Reset();
  core::instance = GetModuleHandleA(nullptr);
  core::CreateCoreWindow();
  statusMessage = RegisterWindowMessageA(KLCX_MSG_WNDSTATUS);
  const UINT hello = RegisterWindowMessageA(KLCX_MSG_HELLO);
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = CountingClient;
  windowClass.hInstance = core::instance;
  windowClass.lpszClassName = "KoltBenchFollower";
  RegisterClassA(&windowClass);
  HWND clients[kClients];
  for (HWND& client : clients) {
    client = CreateWindowExA(0, "KoltBenchFollower", "", 0, 0, 0, 0, 0, nullptr, nullptr,
                             core::instance, nullptr);
    SendMessageA(core::CoreWindow(), hello, (WPARAM)client, 0);
    core::FollowContent(client);
  }
  const char lines[] = "Pick\0One\0Two\0";
  InterfaceWindowHandle windows[kWindows];
  for (InterfaceWindowHandle& window : windows)
    window = core::CreateInterfaceWindow(0, 0, "Window", lines, 0, nullptr, 0);
  Pump();

  // The cycle key, pressed again and again: each press shows the next window (or hides the
  // last), all with two items.
  statusPosts = 0;
  auto start = BenchClock::now();
  for (int step = 0; step < kSteps; ++step) {
    core::CycleInterfaceWindows();
    Pump();
  }
  double us = SecondsSince(start) * 1e6 / kSteps;
  // Presses change the window on screen and each client is told (a press past the last
  // window hides it): at least half the presses must reach every client.
  const std::string cycleMissing =
      Shortfall("statuses delivered to the clients", statusPosts, (double)kSteps * kClients / 2);
  figures.push_back({"cycle key over 10 windows of 2 items: posts per client",
                     (double)statusPosts / kSteps / kClients, "posts/press",
                     Before(kStatusPostsBefore), cycleMissing});
  figures.push_back({"  the same, with the clients' messages delivered", us, "us/press",
                     Before(kCycleUsBefore), cycleMissing});

  // A module that writes a new text into one of its windows each frame, round the ten: only
  // the window on screen changes what clients see.
  uint32_t updates = 0;
  char title[32];
  start = BenchClock::now();
  for (int step = 0; step < kSteps; ++step) {
    wsprintfA(title, "Window %d", step);
    core::SetInterfaceWindowTextEx(windows[step % kWindows], title, lines, 0, 0);
    MSG message;
    updates += PeekMessageA(&message, core::CoreWindow(), core::kContentUpdateMessage,
                            core::kContentUpdateMessage, PM_NOREMOVE) != 0;
    Pump();
  }
  us = SecondsSince(start) * 1e6 / kSteps;
  figures.push_back({"new text in 1 of 10 windows a frame: content updates",
                     (double)updates / kSteps, "per frame", Before(kContentUpdatesBefore)});
  figures.push_back({"  the same, with the records sent", us, "us/frame", Before(kTextUsBefore)});
  core::InterfaceWindowsShutdown();
  for (HWND client : clients) DestroyWindow(client);
  core::StopNetwork();
}

// The block lookup of every scheduled run, with 50 images loaded.
void BlockFigures(std::vector<BenchFigure>& figures) {
  static uint8_t memory[kImages * kImageBytes];
  for (uint32_t i = 0; i < kImages; ++i) {
    core::LoadedImage* image = core::ScriptListReserve();
    if (!image) break;
    image->record.body = memory + (i * 7 % kImages) * kImageBytes;  // loaded in no address order
    image->record.bodySize = image->record.blockSize = kImageBytes;
    core::ScriptListPlace(*image);
  }
  uint32_t found = 0;
  const auto start = BenchClock::now();
  for (uint32_t i = 0; i < kLookups; ++i)
    found += core::FindScriptBlock(memory + (i * 2654435761u) % sizeof memory) != nullptr;
  const double ns = SecondsSince(start) * 1e9 / kLookups;
  core::ScriptListRelease();
  figures.push_back({"script block of a run, 50 images loaded", ns, "ns/lookup",
                     Before(kLookupNsBefore),
                     Shortfall("lookups that found their block", found, kLookups)});
}

std::vector<BenchFigure> Run() {
  std::vector<BenchFigure> figures;
  SoundFigures(figures);
  WindowFigures(figures);
  BlockFigures(figures);
  return figures;
}

const BenchRegistration registered("Per-frame work done on change", Run);

}  // namespace
