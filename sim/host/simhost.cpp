// simhost: runs KLCX_AP.dll without the simulator. It loads the stand-in DLLs, owns a main
// window with a menu bar, calls Init, pumps frames from a timer, and calls Deinit on exit,
// printing every log line with its level.
//
//   simhost [--core-folder DIR] [--frames N] [--frame-ms MS] [--build HEX] [--version HEX]
//           [--fly] [--press KEY@FRAME]... [--choose CAPTION@FRAME]... [--dump-menus]
//           [--open-menu FRAME] [--close-dialogs MS] [--watchdog MS] [--watch]
//           [--trace[=FILTER]] [--scene heavy] [--screenshot FILE@FRAME]... [--help]
//
// --choose picks the first menu item with that caption, as a click would (WM_COMMAND); the
// caption may leave out its "&";
// --dump-menus prints the menu tree after the first frame and at the end; --open-menu drops
// the "&Add-ons" menu down and opens its first submenu at that frame, as the keyboard would;
// --close-dialogs prints every dialog that has been open MS milliseconds and closes it with
// Escape. Frames stop while a dialog holds the simulator in its dialog mode. --watchdog
// reports every frame callback and every dispatched window message that takes longer than MS
// milliseconds, with the frame number and the callback or message.
//
// --watch reloads the core in this process (Deinit, unload, load, Init, keeping the window)
// when a package file, an image or module it names, or an image's .qtz source changes; a
// changed source is assembled first with qtzasm.exe (..\tools\ or next to simhost), and one
// that does not assemble leaves the running core alone (see reload_watch.h).
//
// --trace prints one line per script instruction that the core runs (image file, body offset,
// the instruction as qtzdump prints it, what it did), nested runs indented; with =FILTER only
// for images whose path contains FILTER.
//
// --scene heavy runs the core on the heavy scene (sim/scene/heavy_scene.h) in a temporary
// core folder: 50 packages with their modules and 1,000 scheduled programs, scenery objects,
// sounds, windows, aircraft hooks and network peers, driven every frame. --core-folder names
// where the core and its modules are copied from.
//
// --screenshot writes a PNG of the main window at that frame (sim/host/window_picture.h); while
// a dialog holds the frames, the next picture due is taken once the dialog has been open
// kDialogShotMs, one for each dialog.
//
// KEY is F1 to F10 or a letter, optionally after "Shift+" and "Ctrl+": the key is sent to the
// main window as a real key-down and key-up at that frame, with the modifiers held.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <ctype.h>
#include <string.h>

#include <string>
#include <vector>

#include "core_host.h"
#include "dialog_watch.h"
#include "flight_path.h"
#include "heavy_scene.h"
#include "host_log.h"
#include "key_press.h"
#include "reload_watch.h"
#include "trace_names.h"
#include "sim_control.h"
#include "simconnect_control.h"
#include "window_control.h"
#include "window_picture.h"

namespace {

constexpr char kWindowClass[] = "SimHostMainWindow";
constexpr char kWindowTitle[] = "Simulator stand-in";
constexpr UINT_PTR kFrameTimer = 1;
constexpr UINT_PTR kDialogTimer = 2;
constexpr UINT kDialogCheckMs = 100;
constexpr UINT kDefaultFrameMs = 16;
// A picture due while a dialog holds the frames is taken once the dialog has been open this long.
constexpr DWORD kDialogShotMs = 500;
// How often --watch looks at the files: a change is acted on once it has held for one look.
constexpr UINT kWatchPollMs = 250;
// The simulator's own DLLs besides api.dll, which simhost links; loaded from its folder
// before the core so the core's imports find them.
constexpr const char* kSimulatorDlls[] = {"util.dll",   "g3d.dll",          "sim1.dll",
                                          "window.dll", "simscheduler.dll", "SimConnect.dll"};

struct Options {
  std::string coreFolder;
  long frames = -1;  // run until the window is closed
  UINT frameMs = kDefaultFrameMs;
  uint32_t simBuild = kSupportedSimBuild;
  uint32_t simVersion = kStandInSimVersion;
  bool fly = false;
  bool dumpMenus = false;
  uint32_t watchdogMs = 0;
  bool watch = false;
  bool trace = false;
  std::string traceFilter;
  std::string scene;
};

struct KeyPress {
  long frame;
  UINT key;
  bool shift;
  bool ctrl;
  std::string name;
};
std::vector<KeyPress> presses;

struct MenuChoice {
  long frame;
  std::string caption;
};
std::vector<MenuChoice> choices;
struct Screenshot {
  long frame;
  std::string file;
  bool taken;
};
std::vector<Screenshot> screenshots;
DWORD dialogModeSince = 0;  // tick count when the frames began to wait for a dialog, or 0
bool dialogShotTaken = false;
bool dumpMenus = false;
long openMenuFrame = -1;
long closeDialogsMs = -1;

void OpenMenu(HWND window, long frame) {
  printf("simhost: frame %ld: opening the menu\n", frame);
  fflush(stdout);
  PostMessageA(window, WM_SYSCOMMAND, SC_KEYMENU, 'a');
  PostMessageA(window, WM_KEYDOWN, VK_DOWN, 0);
  PostMessageA(window, WM_KEYDOWN, VK_RIGHT, 0);
}

void PrintMenus(const char* when) {
  std::string tree(SimCtl_MenuDump(nullptr, 0) + 1, '\0');
  SimCtl_MenuDump(tree.data(), (uint32_t)tree.size());
  printf("simhost: menus %s\n%s", when, tree.c_str());
  fflush(stdout);
}

long framesLeft = -1;
bool flying = false;
HeavyScene* scene = nullptr;  // --scene heavy

constexpr char kUsage[] =
    "usage: simhost [--core-folder DIR] [--frames N] [--frame-ms MS] [--build HEX] "
    "[--version HEX] [--fly] [--press KEY@FRAME]... [--choose CAPTION@FRAME]... "
    "[--dump-menus] [--open-menu FRAME] [--close-dialogs MS] [--watchdog MS] [--watch] "
    "[--trace[=FILTER]] [--scene heavy] [--screenshot FILE@FRAME]... [--help]\n";

void Usage() { fputs(kUsage, stderr); }

void Help() {
  fputs(kUsage, stdout);
  fputs(
      "Runs KLCX_AP.dll without the simulator: a main window with a menu bar, one frame a tick,\n"
      "every log line printed with its level.\n"
      "  --core-folder DIR       where KLCX_AP.dll is (default: the folder above simhost's)\n"
      "  --frames N              calls Deinit and ends after N frames (default: when closed)\n"
      "  --frame-ms MS           simulated time and timer period of a frame (default 16)\n"
      "  --build HEX             the simulator build word passed to Init (default F0C50000)\n"
      "  --version HEX           the simulator version word passed to Init\n"
      "  --fly                   a user aircraft flies east across the stand-in airport\n"
      "  --press KEY@FRAME       sends [Shift+][Ctrl+]F1-F10 or a letter at that frame\n"
      "  --choose CAPTION@FRAME  picks the menu item with that caption (\"&\" may be left out)\n"
      "  --dump-menus            prints the menu tree after the first frame and at the end\n"
      "  --open-menu FRAME       drops the menu down at that frame\n"
      "  --close-dialogs MS      prints a dialog open MS milliseconds and closes it with Escape\n"
      "  --watchdog MS           reports callbacks and messages that take longer than MS\n"
      "  --watch                 reloads the core when a package, image, module or source changes\n"
      "  --trace[=FILTER]        one line per script instruction (images whose path has FILTER)\n"
      "  --scene heavy           runs the core on the heavy scene of make bench\n"
      "  --screenshot FILE@FRAME writes a PNG of the window (overlay and dialogs) at that frame\n"
      "  --help                  this text\n",
      stdout);
}

// "[Shift+][Ctrl+]F1..F10|A..Z@FRAME"
bool ParsePress(const std::string& spec, KeyPress& press) {
  const size_t at = spec.rfind('@');
  if (at == std::string::npos) return false;
  std::string key = spec.substr(0, at);
  press = {strtol(spec.c_str() + at + 1, nullptr, 10), 0, false, false, key};
  for (const char* modifier : {"Shift+", "Ctrl+"}) {
    if (key.rfind(modifier, 0) != 0) continue;
    (modifier[0] == 'S' ? press.shift : press.ctrl) = true;
    key.erase(0, strlen(modifier));
  }
  if (key.size() == 1 && isalpha((unsigned char)key[0])) {
    press.key = (UINT)toupper((unsigned char)key[0]);
  } else if (key.size() >= 2 && key[0] == 'F') {
    const long number = strtol(key.c_str() + 1, nullptr, 10);
    if (number >= 1 && number <= 10) press.key = VK_F1 + (UINT)number - 1;
  }
  return press.key != 0 && press.frame > 0;
}

void SendPress(HWND window, const KeyPress& press) {
  printf("simhost: frame %ld: pressing %s\n", press.frame, press.name.c_str());
  fflush(stdout);
  SendKeyPress(window, press.key, press.shift, press.ctrl);
}

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (name == "--fly" || name == "--dump-menus" || name == "--watch") {
      (name == "--fly"     ? options.fly
       : name == "--watch" ? options.watch
                           : options.dumpMenus) = true;
      continue;
    }
    if (name == "--trace" || name.rfind("--trace=", 0) == 0) {
      options.trace = true;
      if (name.size() > strlen("--trace=")) options.traceFilter = name.substr(strlen("--trace="));
      continue;
    }
    if (i + 1 >= argc) return false;
    const char* value = argv[++i];
    if (name == "--core-folder") {
      options.coreFolder = value;
      if (options.coreFolder.empty() ||
          (options.coreFolder.back() != '\\' && options.coreFolder.back() != '/'))
        options.coreFolder += '\\';
    } else if (name == "--frames") {
      options.frames = strtol(value, nullptr, 10);
    } else if (name == "--frame-ms") {
      options.frameMs = (UINT)strtoul(value, nullptr, 10);
    } else if (name == "--build") {
      options.simBuild = (uint32_t)strtoul(value, nullptr, 16);
    } else if (name == "--close-dialogs") {
      closeDialogsMs = strtol(value, nullptr, 10);
    } else if (name == "--open-menu") {
      openMenuFrame = strtol(value, nullptr, 10);
    } else if (name == "--choose") {
      const std::string spec = value;
      const size_t at = spec.rfind('@');
      if (at == std::string::npos) return false;
      choices.push_back({strtol(spec.c_str() + at + 1, nullptr, 10), spec.substr(0, at)});
    } else if (name == "--screenshot") {
      const std::string spec = value;
      const size_t at = spec.rfind('@');
      if (at == std::string::npos || at == 0) return false;
      screenshots.push_back(
          {strtol(spec.c_str() + at + 1, nullptr, 10), spec.substr(0, at), false});
    } else if (name == "--press") {
      KeyPress press;
      if (!ParsePress(value, press)) return false;
      presses.push_back(press);
    } else if (name == "--watchdog") {
      options.watchdogMs = (uint32_t)strtoul(value, nullptr, 10);
    } else if (name == "--scene") {
      options.scene = value;
      if (options.scene != "heavy") return false;
    } else if (name == "--version") {
      options.simVersion = (uint32_t)strtoul(value, nullptr, 16);
    } else {
      return false;
    }
  }
  return true;
}

std::string ParentFolder(const std::string& folder) {
  const size_t cut = folder.find_last_of('\\', folder.size() - 2);
  return cut == std::string::npos ? folder : folder.substr(0, cut + 1);
}

bool InDialogMode() {
  SimConnectCalls calls;
  SimConnectCtl_GetCalls(&calls);
  return strcmp(calls.lastSystemState, "DialogMode") == 0 && calls.lastSystemStateValue != 0;
}

// The title of every text window on screen, quoted, for the line that reports a picture.
std::string WindowsOnScreen() {
  std::string titles;
  for (uint32_t i = 0; SimTextWindow* text = WindowCtl_Get(i); ++i) {
    if (!WindowCtl_OnScreen(text)) continue;
    titles += std::string(titles.empty() ? "" : ", ") + "\"" +
              WindowCtl_PartText(text, kTextWindowTitlePart, 0) + "\"";
  }
  return titles.empty() ? "no text window" : titles;
}

// Takes the pictures due at frame; with LONG_MAX (a dialog holds the frames) the next one.
void TakeScreenshots(HWND window, long frame) {
  Screenshot* next = nullptr;
  for (Screenshot& shot : screenshots)
    if (!shot.taken && (!next || shot.frame < next->frame)) next = &shot;
  for (Screenshot& shot : screenshots) {
    if (shot.taken || (frame == LONG_MAX ? &shot != next : shot.frame != frame)) continue;
    shot.taken = true;
    SIZE size = {};
    std::string error;
    if (WriteWindowPicture(window, shot.file, size, error)) {
      printf("simhost: frame %u: picture %s (%ldx%ld); on screen: %s\n",
             (unsigned)SimCtl_FrameCount(), shot.file.c_str(), (long)size.cx, (long)size.cy,
             WindowsOnScreen().c_str());
    } else {
      printf("simhost: frame %u: no picture %s: %s\n", (unsigned)SimCtl_FrameCount(),
             shot.file.c_str(), error.c_str());
    }
    fflush(stdout);
  }
}

void OnTimer(HWND window) {
  // A dialog's own message loop dispatches this timer too; the simulation waits for it.
  if (InDialogMode()) {
    if (!dialogModeSince) dialogModeSince = GetTickCount();
    if (!dialogShotTaken && GetTickCount() - dialogModeSince >= kDialogShotMs) {
      TakeScreenshots(window, LONG_MAX);  // one picture for each dialog
      dialogShotTaken = true;
    }
    return;
  }
  dialogModeSince = 0;
  dialogShotTaken = false;
  if (flying) {
    if (const char* news = FlightStep(SimCtl_FrameCount())) {
      printf("%s\n", news);
      fflush(stdout);
    }
  }
  if (scene) {
    const uint32_t sceneFrame = SimCtl_FrameCount();
    scene->MoveViewpoint(sceneFrame);
    scene->CallAircraftMethod(sceneFrame);
    if (scene->CycleKeyDue(sceneFrame)) scene->PressCycleKey();
  }
  SimCtl_RunFrame();
  if (scene) scene->ServicePeers();
  const long frame = (long)SimCtl_FrameCount();
  if (dumpMenus && frame == 1) PrintMenus("after the first frame");
  if (frame == openMenuFrame) OpenMenu(window, frame);
  for (const KeyPress& press : presses)
    if (press.frame == frame) SendPress(window, press);
  for (const MenuChoice& choice : choices) {
    if (choice.frame != frame) continue;
    const uint32_t item = SimCtl_MenuFind(choice.caption.c_str());
    printf("simhost: frame %ld: choosing \"%s\"%s\n", frame, choice.caption.c_str(),
           item ? "" : " (no such item)");
    fflush(stdout);
    // Posted: a command that opens a dialog runs after this frame, not inside it.
    if (item) PostMessageA(window, WM_COMMAND, item, 0);
  }
  TakeScreenshots(window, frame);
  // Display times run out on their own: repaint now and then while text windows exist.
  constexpr uint32_t kOverlayRepaintFrames = 6;
  if (WindowCtl_Count() > 0 && SimCtl_FrameCount() % kOverlayRepaintFrames == 0)
    InvalidateRect(window, nullptr, TRUE);
  if (framesLeft > 0 && --framesLeft == 0) DestroyWindow(window);
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_TIMER:
      if (wParam == kFrameTimer) OnTimer(window);
      if (wParam == kDialogTimer) WatchDialogs((DWORD)closeDialogsMs);
      return 0;
    case WM_PAINT:
      // The simulator's text windows float over its view.
      WindowCtl_PaintWindow(window);
      return 0;
    case WM_COMMAND:
      // Menu items are the simulator's: their commands run with the item's id.
      if (LOWORD(wParam) == kSimMenuExit) {
        DestroyWindow(window);
      } else {
        SimCtl_MenuChoose(LOWORD(wParam));
      }
      return 0;
    case WM_DESTROY:
      KillTimer(window, kFrameTimer);
      KillTimer(window, kDialogTimer);
      SimCtl_MenuAttach(nullptr);
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

HWND CreateMainWindow() {
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = MainWindowProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  windowClass.hbrBackground = (HBRUSH)(COLOR_APPWORKSPACE + 1);
  windowClass.lpszClassName = kWindowClass;
  RegisterClassA(&windowClass);

  HWND window = CreateWindowA(kWindowClass, kWindowTitle, WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                              CW_USEDEFAULT, CW_USEDEFAULT, 800, 600, nullptr, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
  if (window) SimCtl_MenuAttach(window);
  return window;
}

// Stops the core and starts it again in this process; the window, the frame count and the
// stand-in's state stay. Runs from the message loop, never inside the core's own code.
void ReloadCore(CoreHost& core, const CoreHostOptions& options, const std::string& what) {
  static unsigned reloads = 0;
  printf("simhost: reload %u: %s\n", ++reloads, what.c_str());
  fflush(stdout);
  core.Deinit();
  core.Unload();
  if (!core.Load(options.coreFolder)) {
    fprintf(stderr, "simhost: %s\n", core.error().c_str());
    return;
  }
  printf("simhost: Init returned %d\n", (int)core.Init(options));
  fflush(stdout);
}

// Frames, menu choices and keys of the main window reach its window procedure straight from
// the loop, as Windows' DispatchMessage calls it: a fault there then reaches the process's
// unhandled-exception filter, as in the simulator. (Wine's DispatchMessage passes through a
// callback that ignores faults.)
bool CalledDirectly(const MSG& message) {
  switch (message.message) {
    case WM_TIMER:
      return message.lParam == 0;  // a timer procedure is DispatchMessage's to call
    case WM_COMMAND:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_CHAR:
      return true;
    default:
      return false;
  }
}

// Names and source lines for images that carry a line map.
TraceNames* traceNames;

void __cdecl PrintTraceLine(const char* line) {
  printf("%s\n", traceNames ? traceNames->Rewrite(line).c_str() : line);
}

void PrintSimConnectSummary() {
  SimConnectCalls calls;
  SimConnectCtl_GetCalls(&calls);
  printf("simhost: SimConnect opens %u, closes %u, still open %u\n", (unsigned)calls.opens,
         (unsigned)calls.closes, (unsigned)calls.openHandles);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && strcmp(argv[1], "--help") == 0) {
    Help();
    return 0;
  }
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    Usage();
    return 2;
  }
  const std::string programFolder = ProgramFolder();
  if (options.coreFolder.empty()) options.coreFolder = ParentFolder(programFolder);
  // Like the simulator, the host runs in its own folder: sound names and the graphics library
  // are found relative to it.
  char coreFolder[MAX_PATH];
  if (!GetFullPathNameA(options.coreFolder.c_str(), sizeof coreFolder, coreFolder, nullptr) ||
      !SetCurrentDirectoryA(programFolder.c_str())) {
    fprintf(stderr, "simhost: cannot use the folders %s and %s\n", options.coreFolder.c_str(),
            programFolder.c_str());
    return 1;
  }
  options.coreFolder = coreFolder;
  HeavyScene heavyScene;
  if (!options.scene.empty()) {
    std::string error;
    if (!heavyScene.Prepare(options.coreFolder, programFolder, error)) {
      fprintf(stderr, "simhost: the heavy scene: %s\n", error.c_str());
      return 1;
    }
    options.coreFolder = heavyScene.coreFolder();
    printf("simhost: heavy scene in %s\n", options.coreFolder.c_str());
  }
  for (const char* dll : kSimulatorDlls) {
    if (!LoadLibraryA((programFolder + dll).c_str())) {
      fprintf(stderr, "simhost: cannot load %s%s\n", programFolder.c_str(), dll);
      return 1;
    }
  }
  HostLogEcho(true);
  if (options.watchdogMs) SimCtl_SetWatchdog(options.watchdogMs, kSimWatchdogReport);
  TraceNames names(options.coreFolder);
  if (options.trace) {
    traceNames = &names;
    SimCtl_SetScriptTrace(PrintTraceLine, options.traceFilter.c_str());
  }

  HWND window = CreateMainWindow();
  if (!window) {
    // Without its window the frame timer never fires and the host would wait forever.
    fprintf(stderr, "simhost: cannot create the main window (error %lu); is a display there?\n",
            GetLastError());
    return 1;
  }
  SimCtl_SetMainWindow(window);
  CoreHost core;
  if (!core.Load(options.coreFolder)) {
    fprintf(stderr, "simhost: %s\n", core.error().c_str());
    return 1;
  }
  const CoreHostOptions hostOptions = {options.coreFolder, options.simVersion, options.simBuild};
  const int32_t initResult = core.Init(hostOptions);
  printf("simhost: Init returned %d\n", (int)initResult);
  // qtzasm.exe of the same layout: dist\tools\ beside dist\sim\, or next to simhost.
  std::string qtzasm = programFolder + "..\\tools\\qtzasm.exe";
  if (GetFileAttributesA(qtzasm.c_str()) == INVALID_FILE_ATTRIBUTES)
    qtzasm = programFolder + "qtzasm.exe";
  ReloadWatch watch(options.coreFolder, qtzasm);
  if (options.watch) {
    watch.Start();
    SetTimer(nullptr, 0, kWatchPollMs, nullptr);
  }

  if (!options.scene.empty()) {
    heavyScene.Start(window);
    scene = &heavyScene;
  }
  flying = options.fly;
  dumpMenus = options.dumpMenus;
  if (flying) FlightStart();
  framesLeft = options.frames;
  if (framesLeft != 0) {
    SimCtl_SetFrameMs(options.frameMs);  // a frame is this much simulated time
    SetTimer(window, kFrameTimer, options.frameMs, nullptr);
    if (closeDialogsMs >= 0) SetTimer(window, kDialogTimer, kDialogCheckMs, nullptr);
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
      // The watch's thread timer: handled here, outside every window procedure of the core.
      if (options.watch && message.message == WM_TIMER && !message.hwnd) {
        std::string report;
        const ReloadWatch::Outcome outcome = watch.Poll(report);
        if (outcome == ReloadWatch::Outcome::kReload) ReloadCore(core, hostOptions, report);
        if (outcome == ReloadWatch::Outcome::kRefused) printf("simhost: %s\n", report.c_str());
        fflush(stdout);
        continue;
      }
      TranslateMessage(&message);
      SimCtl_WatchMessage(message.hwnd, message.message);
      if (message.hwnd == window && CalledDirectly(message)) {
        CallMainWindowProc(window, message.message, message.wParam, message.lParam);
      } else {
        DispatchMessageA(&message);
      }
      SimCtl_WatchEnd();
    }
  } else {
    DestroyWindow(window);
  }
  printf("simhost: %u frames\n", (unsigned)SimCtl_FrameCount());
  if (dumpMenus) PrintMenus("at the end");
  if (scene) printf("simhost: heavy scene: %s\n", heavyScene.Summary().c_str());
  scene = nullptr;
  core.Deinit();
  core.Unload();
  heavyScene.Stop();
  PrintSimConnectSummary();
  return initResult == 0 ? 0 : 1;
}
