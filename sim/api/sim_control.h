// Control surface of the simulator stand-in, for simhost and for tests: drive frames, read
// the state the core left behind, inject failures. Plain C calls exported by name.
#pragma once
#include <windows.h>

#include <stdint.h>

#ifdef KLCX_HOST_STANDIN
#define SIM_CONTROL_API extern "C" __declspec(dllexport)
#else
#define SIM_CONTROL_API extern "C" __declspec(dllimport)
#endif

typedef void(__stdcall* SimFrameCallback)(uint32_t arg1, uint32_t arg2);

// Forgets callbacks and settings of earlier runs.
SIM_CONTROL_API void SimCtl_Reset();

// The window that ordinal 13 reports as the simulator's main window.
SIM_CONTROL_API void SimCtl_SetMainWindow(HWND window);
// The folder ordinal 67 writes (the simulator's own folder); ends with a backslash.
SIM_CONTROL_API void SimCtl_SetShellFolder(const char* folder);

// Fires one event to every callback registered for it, in registration order.
SIM_CONTROL_API void SimCtl_FireEvent(uint32_t event, uint32_t arg1, uint32_t arg2);
// One simulator frame: events 1, 3, 5, 17, 13 and 12 in this order. Event 17 carries the
// address of the frame's view record, whose view object gives the draw context below.
// Event 3 comes once a simulated second: on the first frame, then on the first frame of each
// new second; the others come every frame.
SIM_CONTROL_API void SimCtl_RunFrame();
SIM_CONTROL_API uint32_t SimCtl_FrameCount();
// The simulated clock: each frame moves it on by the frame length (kSimDefaultFrameMs until
// set; simhost sets its --frame-ms). The clock reads the start of the next frame, in ms since
// the reset; window.dll's display times run on it too.
constexpr uint32_t kSimDefaultFrameMs = 16;
SIM_CONTROL_API void SimCtl_SetFrameMs(uint32_t ms);
SIM_CONTROL_API uint32_t SimCtl_ClockMs();
// A probe that the frame pump calls right before (end 0) and right after (end 1) each frame
// callback, for the bench's timing; null (the default) for none.
typedef void(__cdecl* SimCallbackProbe)(uint32_t event, const void* callback, int end);
SIM_CONTROL_API void SimCtl_SetCallbackProbe(SimCallbackProbe probe);
// How many callbacks are registered for an event; whether one given callback is.
SIM_CONTROL_API uint32_t SimCtl_CallbackCount(uint32_t event);
SIM_CONTROL_API int SimCtl_IsRegistered(uint32_t event, SimFrameCallback callback);

// The draw context the view object of event 17 gives; 0 (the default) means none.
SIM_CONTROL_API void SimCtl_SetDrawContext(uintptr_t context);

// The state record of data export 304.
SIM_CONTROL_API uint8_t* SimCtl_StateRecord();
// The hold word of the state record: while it is not 0 no scheduled script advances.
SIM_CONTROL_API void SimCtl_SetSchedulerHold(uint32_t hold);

// Live blocks of the memory service (ordinals 106 and 108).
SIM_CONTROL_API uint32_t SimCtl_LiveBlocks();
// Frees of blocks that were not live (freed already, or never handed out): they release
// nothing and log a level-1 line. Every test fails when its count is not 0 at its end.
SIM_CONTROL_API uint32_t SimCtl_UnknownFrees();
// The count since the last take, which starts it again at 0.
SIM_CONTROL_API uint32_t SimCtl_TakeUnknownFrees();
// Configuration-store calls that passed a flags word other than 36.
SIM_CONTROL_API uint32_t SimCtl_BadConfigFlags();
// Integer writes to the configuration store since the last reset.
SIM_CONTROL_API uint32_t SimCtl_ConfigIntWrites();
// Arrays whose storage was released (166) while they still held elements, counted since the
// process started: the simulator's arrays are emptied (168) before they are released.
SIM_CONTROL_API uint32_t SimCtl_UnemptiedReleases();

// Where the stand-in's log lines of modules go: the host's plain log function. Modules that
// run under the stand-in find SimCtl_HostLog by name in api.dll and log through it; in the
// simulator it is absent and they stay silent.
typedef void(__stdcall* SimLogTextFn)(const char* text, uint32_t level);
SIM_CONTROL_API void SimCtl_SetHostLog(SimLogTextFn log);
SIM_CONTROL_API void SimCtl_HostLog(const char* text, uint32_t level);

// The script trace: the core looks SimCtl_ScriptTraceWanted and SimCtl_ScriptTrace up by name
// and, while a sink is set, traces the runs of every image whose path (folder and file name)
// contains the filter (all images for an empty or null filter), one line per call. In the
// simulator these are absent and the core traces nothing.
typedef void(__cdecl* SimTraceLineFn)(const char* line);
SIM_CONTROL_API void SimCtl_SetScriptTrace(SimTraceLineFn sink, const char* filter);
SIM_CONTROL_API uint32_t SimCtl_ScriptTraceWanted(const char* folder, const char* name);
SIM_CONTROL_API void SimCtl_ScriptTrace(const char* line);

// Menus (ordinals 122-132). The tree starts with "&Simulator" holding "E&xit", whose item id
// simhost handles itself.
constexpr uint32_t kSimMenuExit = 100;
// Mirrors the tree into the window's menu bar from now on; WM_COMMAND ids are the item ids.
SIM_CONTROL_API void SimCtl_MenuAttach(HWND window);
// Chooses an item as the user would: its command runs with the item's id. 0: no such item.
SIM_CONTROL_API int SimCtl_MenuChoose(uint32_t itemId);
// The id of the first text item with this caption, or 0. A caption that no item has exactly is
// matched as it reads on screen, with or without its "&" ("Tarvenn" finds "&Tarvenn").
SIM_CONTROL_API uint32_t SimCtl_MenuFind(const char* text);
SIM_CONTROL_API uint32_t SimCtl_MenuState(uint32_t itemId);
// The tree as text, two spaces of indent a level, separators as "--------", state marks
// " [checked]" (bit 0) and " [greyed]" (bit 1). Returns the full length.
SIM_CONTROL_API uint32_t SimCtl_MenuDump(char* buffer, uint32_t capacity);
// While set, creating a top menu and appending or inserting items fail.
SIM_CONTROL_API void SimCtl_MenuFailCreation(int fail);

// The watchdog. Work on the simulator's thread that runs longer than limitMs is reported:
// while it still runs on stderr, from a watching thread, and when it ends as a level-1 host
// log line "watchdog: frame N: event E callback MODULE+0xOFFSET took T ms (limit L ms)" (or
// "after frame N: message 0xMMMM to a window of class C (procedure MODULE+0xOFFSET)"); work
// that only took long because work inside it did is not reported again. In the failing mode
// the first overrun ends the process with kSimWatchdogExitCode. Limit 0 switches it off.
enum SimWatchdogMode : uint32_t {
  kSimWatchdogOff = 0,
  kSimWatchdogReport = 1,
  kSimWatchdogFail = 2,
};
constexpr UINT kSimWatchdogExitCode = 75;
constexpr uint32_t kSimWatchdogLogLevel = 1;
SIM_CONTROL_API void SimCtl_SetWatchdog(uint32_t limitMs, uint32_t mode);
// Frame callbacks are watched by the frame pump; simhost watches the messages it dispatches.
// Each start is closed by SimCtl_WatchEnd; work nests.
SIM_CONTROL_API void SimCtl_WatchCallback(uint32_t event, const void* callback);
SIM_CONTROL_API void SimCtl_WatchMessage(HWND window, UINT message);
SIM_CONTROL_API void SimCtl_WatchEnd();
// Overruns reported so far.
SIM_CONTROL_API uint32_t SimCtl_WatchdogReports();
