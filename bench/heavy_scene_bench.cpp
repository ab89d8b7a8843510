// The heavy scene (sim/scene/heavy_scene.h) with the shipped core, KLCX_AP.dll, loaded as the
// host loader loads it: what the core costs the simulator per frame over 3,000 frames, in
// total, per frame event and per window message kind, split into the core's own work and its
// calls into the simulator (here the stand-in), Wine and DirectSound; its start-up; and its
// heap allocations per frame. Printed next to the figures of heavy_scene_baseline.txt (the
// "before" of the current work) and the goals. Each run writes its figures to
// heavy_scene_figures.txt next to the program, in the format of the baseline file.
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <fstream>
#include <iomanip>
#include <map>
#include <sstream>

#include "bench.h"
#include "call_meter.h"
#include "core_host.h"
#include "g3d_control.h"
#include "heavy_scene.h"
#include "host_log.h"
#include "sim1_control.h"
#include "sim_control.h"
#include "simconnect_control.h"
#include "window_control.h"

namespace {

constexpr uint32_t kWarmUpFrames = 120;
constexpr uint32_t kMeasuredFrames = 3000;
constexpr double kFrameUs = 16667;
constexpr double kGoalP99Us = 167;
constexpr double kGoalMaxUs = 2000;
constexpr double kGoalStartUpUs = 50000;
constexpr size_t kTopCalls = 16;
constexpr size_t kTopStartUpCalls = 8;
constexpr double kPercentile = 0.99;
constexpr char kBaselineFile[] = "heavy_scene_baseline.txt";
constexpr char kFiguresFile[] = "heavy_scene_figures.txt";
constexpr char kWindowClass[] = "KlcxHeavySceneMain";
constexpr char kTotalRow[] = "core, whole frame";
constexpr char kCpuRow[] = "core, whole frame, CPU time";
constexpr char kStartUpRow[] = "start-up: Init and the first frame";
constexpr char kAllocationsRow[] = "allocations per frame";

// Ticks spent in add-on window procedures, which the core reaches through Wine's SendMessage:
// taken out of the core's time and out of the Wine call that contained them.
uint64_t addOnTicks = 0;
uint64_t addOnCpuNs = 0;

// One measured piece of work: its time and the outside calls within it, in ticks.
struct Span {
  uint64_t cpuNs = 0;
  uint64_t start = 0;
  uint64_t standIn = 0;
  uint64_t system = 0;
  uint64_t addOn = 0;
  uint64_t addOnCpuNs = 0;
};

Span Begin() {
  Span span;
  span.cpuNs = call_meter::ThreadCpuNs();
  span.standIn = call_meter::OutsideTicks(CallKind::kStandIn);
  span.system = call_meter::OutsideTicks(CallKind::kSystem);
  span.addOn = addOnTicks;
  span.addOnCpuNs = addOnCpuNs;
  span.start = call_meter::Now();
  return span;
}

struct Cost {
  uint64_t total = 0;
  uint64_t standIn = 0;
  uint64_t system = 0;
  uint64_t cpuNs = 0;
  bool happened = false;

  Cost& operator+=(const Cost& other) {
    total += other.total;
    standIn += other.standIn;
    system += other.system;
    cpuNs += other.cpuNs;
    happened = true;
    return *this;
  }
};

// With nestedAddOns, time in add-on window procedures inside the span is taken out.
Cost End(const Span& span, bool nestedAddOns = true) {
  const uint64_t end = call_meter::Now();
  Cost cost;
  cost.total = end - span.start;
  cost.standIn = call_meter::OutsideTicks(CallKind::kStandIn) - span.standIn;
  cost.system = call_meter::OutsideTicks(CallKind::kSystem) - span.system;
  const uint64_t addOn = nestedAddOns ? addOnTicks - span.addOn : 0;
  cost.total -= std::min(cost.total, addOn);
  cost.system -= std::min(cost.system, addOn);
  const uint64_t cpuNs = call_meter::ThreadCpuNs();
  cost.cpuNs = cpuNs > span.cpuNs ? cpuNs - span.cpuNs : 0;
  if (nestedAddOns) cost.cpuNs -= std::min(cost.cpuNs, addOnCpuNs - span.addOnCpuNs);
  cost.happened = true;
  return cost;
}

// A row of the table: per frame in which it happened, the sum of its pieces.
struct Row {
  std::string name;
  bool core = true;  // false: add-on modules, not counted in the core's frame
  Cost frame;        // this frame's sum
  std::vector<double> totalUs, standInUs, systemUs, cpuUs;
};

struct Stats {
  double mean = 0, median = 0, p99 = 0, max = 0;
};

Stats StatsOf(std::vector<double> values) {
  Stats stats;
  if (values.empty()) return stats;
  std::sort(values.begin(), values.end());
  double sum = 0;
  for (double v : values) sum += v;
  stats.mean = sum / (double)values.size();
  stats.median = values[values.size() / 2];
  stats.p99 = values[std::min(values.size() - 1, (size_t)((double)values.size() * kPercentile))];
  stats.max = values.back();
  return stats;
}

double Mean(const std::vector<double>& values) { return StatsOf(values).mean; }

class Meter {
 public:
  explicit Meter(HMODULE core) : core_(core) { RowNamed(kTotalRow, true); }
  Row& RowNamed(const std::string& name, bool core) {
    auto found = index_.find(name);
    if (found != index_.end()) return rows_[found->second];
    index_[name] = rows_.size();
    rows_.push_back({name, core, {}, {}, {}, {}, {}});
    return rows_.back();
  }
  void Add(const std::string& name, bool core, const Cost& cost) {
    RowNamed(name, core).frame += cost;
    if (core) frame_ += cost;
  }
  // Ends a frame: each row that happened records its sum, the whole frame its core total.
  void EndFrame(bool record) {
    if (record) {
      Row& total = RowNamed(kTotalRow, true);
      total.frame = frame_;
      total.frame.happened = true;
    }
    const double perUs = call_meter::TicksPerMicrosecond();
    for (Row& row : rows_) {
      if (record && row.frame.happened) {
        row.totalUs.push_back((double)row.frame.total / perUs);
        row.standInUs.push_back((double)row.frame.standIn / perUs);
        row.systemUs.push_back((double)row.frame.system / perUs);
        row.cpuUs.push_back((double)row.frame.cpuNs / 1000);
      }
      row.frame = {};
    }
    lastFrame_ = frame_;
    frame_ = {};
  }
  const Cost& lastFrame() const { return lastFrame_; }
  std::vector<Row>& rows() { return rows_; }
  bool IsCore(const void* code) const { return ModuleOf(code) == core_; }
  static HMODULE ModuleOf(const void* code) {
    HMODULE owner = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       (LPCSTR)code, &owner);
    return owner;
  }
  static std::string ModuleName(const void* code) {
    char path[MAX_PATH] = "?";
    GetModuleFileNameA(ModuleOf(code), path, sizeof path);
    const char* name = strrchr(path, '\\');
    return name ? name + 1 : path;
  }

 private:
  HMODULE core_;
  std::vector<Row> rows_;
  std::map<std::string, size_t> index_;
  Cost frame_, lastFrame_;
};

Meter* meter = nullptr;
Span callbackSpan;

// Add-on windows whose procedure the bench wraps to time it: window, the add-on's procedure
// and the add-on's name.
struct Wrapped {
  HWND window;
  WNDPROC procedure;
  std::string owner;
};
std::vector<Wrapped> wrapped;

const Wrapped* WrappedWindow(HWND window) {
  for (const Wrapped& w : wrapped)
    if (w.window == window) return &w;
  return nullptr;
}

LRESULT CALLBACK TimedAddOnProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const Wrapped* w = WrappedWindow(window);
  if (!w) return DefWindowProcA(window, message, wParam, lParam);
  const uint64_t startCpu = call_meter::ThreadCpuNs();
  const uint64_t start = call_meter::Now();
  const LRESULT result = CallWindowProcA(w->procedure, window, message, wParam, lParam);
  addOnTicks += call_meter::Now() - start;
  addOnCpuNs += call_meter::ThreadCpuNs() - startCpu;
  return result;
}

void WrapAddOnWindow(HWND window, const void* procedure) {
  if (!window || WrappedWindow(window)) return;
  wrapped.push_back({window, (WNDPROC)procedure, ""});
  wrapped.back().owner = meter->ModuleName(procedure);
  SetWindowLongPtrA(window, GWLP_WNDPROC, (LONG_PTR)TimedAddOnProc);
}

void UnwrapAddOnWindows() {
  for (const Wrapped& w : wrapped)
    if (IsWindow(w.window)) SetWindowLongPtrA(w.window, GWLP_WNDPROC, (LONG_PTR)w.procedure);
  wrapped.clear();
}

void __cdecl OnCallback(uint32_t event, const void* callback, int end) {
  if (!end) {
    callbackSpan = Begin();
    return;
  }
  const Cost cost = End(callbackSpan);
  const bool core = meter->IsCore(callback);
  meter->Add((core ? "event " : "add-ons, event ") + std::to_string(event), core, cost);
}

std::string MessageKind(UINT message) {
  char name[128];
  if (message >= 0xC000 && GetClipboardFormatNameA(message, name, sizeof name) > 0) return name;
  switch (message) {
    case WM_TIMER:
      return "WM_TIMER";
    case WM_PAINT:
      return "WM_PAINT";
    case WM_KEYDOWN:
      return "WM_KEYDOWN";
    case WM_KEYUP:
      return "WM_KEYUP";
    case WM_COMMAND:
      return "WM_COMMAND";
  }
  if (message >= WM_APP) return "WM_APP+" + std::to_string(message - WM_APP);
  if (message >= WM_USER) return "WM_USER+" + std::to_string(message - WM_USER);
  snprintf(name, sizeof name, "message 0x%04X", message);
  return name;
}

// Dispatches what is queued for this thread, timing each message by its kind and by who
// receives it: the core's windows, or an add-on's.
void PumpMessages() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (!meter) {  // the run is over: the queue is only emptied
      DispatchMessageA(&message);
      continue;
    }
    const Wrapped* addOn = WrappedWindow(message.hwnd);
    // A window-less WM_TIMER carries its timer procedure; other window-less messages have none.
    const void* procedure = nullptr;
    if (message.hwnd) {
      procedure = (const void*)GetWindowLongPtrA(message.hwnd, GWLP_WNDPROC);
    } else if (message.message == WM_TIMER) {
      procedure = (const void*)message.lParam;
    }
    const Span span = Begin();
    DispatchMessageA(&message);
    if (addOn) {
      meter->Add("add-ons, " + addOn->owner + " " + MessageKind(message.message), false,
                 End(span, false));
      continue;
    }
    const Cost cost = End(span);
    if (!procedure || Meter::ModuleOf(procedure) == GetModuleHandleA(nullptr)) continue;
    if (meter->IsCore(procedure)) {
      meter->Add("message " + MessageKind(message.message), true, cost);
    } else {
      meter->Add("add-ons, " + Meter::ModuleName(procedure) + " " + MessageKind(message.message),
                 false, cost);
      // From now on its time inside the core's calls is told apart too.
      if (message.hwnd) WrapAddOnWindow(message.hwnd, procedure);
    }
  }
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

HWND CreateMainWindow() {
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = MainWindowProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = kWindowClass;
  RegisterClassA(&windowClass);
  HWND window = CreateWindowA(kWindowClass, "heavy scene", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                              320, 240, nullptr, nullptr, windowClass.hInstance, nullptr);
  SetForegroundWindow(window);
  return window;
}

// "row<TAB>mean<TAB>median<TAB>p99<TAB>max" lines; # starts a comment.
std::map<std::string, Stats> ReadBaseline() {
  std::map<std::string, Stats> baseline;
  std::ifstream file(ProgramFolder() + kBaselineFile);
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name;
    Stats stats;
    if (std::getline(fields, name, '\t') &&
        fields >> stats.mean >> stats.median >> stats.p99 >> stats.max)
      baseline[name] = stats;
  }
  return baseline;
}

struct StartUp {
  Cost init;
  Cost firstFrame;    // every core callback of frame 1
  Cost deferredInit;  // its event 1: DeferredInit
  uint64_t allocations = 0;
};

// One line of the figures file, in the baseline's format.
void WriteFigureRow(std::ostream& figures, const std::string& name, const Stats& stats) {
  figures << name << '\t' << stats.mean << '\t' << stats.median << '\t' << stats.p99 << '\t'
          << stats.max << '\n';
}

void PrintRow(const std::string& name, const Stats& stats, size_t count, double standIn,
              double system, double cpu, const std::map<std::string, Stats>& baseline) {
  printf("  %-40s %5zu %8.1f %8.1f %8.1f %8.1f  %7.1f %7.1f %7.1f %7.1f", name.c_str(), count,
         stats.mean, stats.median, stats.p99, stats.max, stats.mean - standIn - system, standIn,
         system, cpu);
  const auto before = baseline.find(name);
  if (before != baseline.end()) {
    printf("  | %8.1f %8.1f %8.1f", before->second.mean, before->second.p99, before->second.max);
  }
  printf("\n");
}

std::string WithBefore(const std::string& goal, const std::map<std::string, Stats>& baseline,
                       const std::string& row, double Stats::*field) {
  const auto before = baseline.find(row);
  if (before == baseline.end()) return goal;
  char text[64];
  snprintf(text, sizeof text, "; before %.1f", before->second.*field);
  return goal + text;
}

// The calls that took the most time (calls nested inside them included), per frame.
void PrintTopCalls(const char* what, std::vector<CallCounter> counters, size_t top,
                   uint32_t frames) {
  const double perUs = call_meter::TicksPerMicrosecond();
  std::sort(counters.begin(), counters.end(),
            [](const CallCounter& a, const CallCounter& b) { return a.ticks > b.ticks; });
  printf("  %s, most time first:\n", what);
  for (size_t i = 0; i < counters.size() && i < top; ++i) {
    printf("    %-58s %9.1f calls %10.1f us%s\n", counters[i].name.c_str(),
           (double)counters[i].calls / frames, (double)counters[i].ticks / perUs / frames,
           frames > 1 ? " a frame" : "");
  }
}

// Under Wine the Linux load average is readable: wall-clock figures of a loaded machine
// include the time the bench waited for a processor, the CPU-time figures do not.
std::string MachineLoad() {
  std::ifstream file("Z:\\proc\\loadavg");
  std::string one, five;
  if (!(file >> one >> five)) return "load average unknown";
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return "load average " + one + " (5 min: " + five + ") on " +
         std::to_string(info.dwNumberOfProcessors) + " processors";
}

std::string Goal(const char* format, double value) {
  char text[64];
  snprintf(text, sizeof text, format, value);
  return text;
}

std::vector<BenchFigure> Run() {
  const double perUs = call_meter::TicksPerMicrosecond();
  SimCtl_Reset();
  G3dCtl_Reset();
  Sim1Ctl_Reset();
  WindowCtl_Reset();
  SimConnectCtl_Reset();
  SetCurrentDirectoryA(ProgramFolder().c_str());  // sound names are found from here
  HostLogEcho(false);
  HostLogClear();
  HeavyScene scene;
  std::string error;
  if (!scene.Prepare(ProgramFolder(), ProgramFolder(), error))
    return {{"heavy scene: " + error, 0, "", ""}};
  HWND window = CreateMainWindow();
  SimCtl_SetMainWindow(window);
  SimCtl_SetFrameMs(kHeavySceneFrameMs);
  CoreHost core;
  bool initRan = false;
  // Whichever way the run ends: the core gone (Deinit once Init ran, as simhost does),
  // DirectSound's methods put back, no meter, the folder removed, the main window closed.
  auto tearDown = [&] {
    SimCtl_SetCallbackProbe(nullptr);
    UnwrapAddOnWindows();
    if (initRan) core.Deinit();
    core.Unload();
    call_meter::Unhook();
    meter = nullptr;
    scene.Stop();
    DestroyWindow(window);
    PumpMessages();
  };
  if (!core.Load(scene.coreFolder())) {
    tearDown();
    return {{"heavy scene: " + core.error(), 0, "", ""}};
  }
  const bool split = call_meter::HookImports(core.module()) && call_meter::HookSoundBuffers(window);
  call_meter::ResetCounters();
  Meter frameMeter(core.module());
  meter = &frameMeter;
  StartUp startUp;
  const Span initSpan = Begin();
  const int32_t initResult =
      core.Init({scene.coreFolder(), kStandInSimVersion, kSupportedSimBuild});
  startUp.init = End(initSpan);
  initRan = true;
  if (initResult != 0) {
    tearDown();
    return {{"heavy scene: Init failed", (double)initResult, "", ""}};
  }
  if (HMODULE network = GetModuleHandleA("KoltNET_AP.dll"))
    call_meter::HookImportsNamed(network, "KoltNET_AP.dll");
  scene.Start(window);
  SimCtl_SetCallbackProbe(OnCallback);

  // Frame 1 runs DeferredInit: the packages are loaded and started.
  SimCtl_RunFrame();
  startUp.allocations = call_meter::Allocations();
  startUp.deferredInit = frameMeter.RowNamed("event 1", true).frame;
  frameMeter.EndFrame(false);
  startUp.firstFrame = frameMeter.lastFrame();
  const std::vector<CallCounter> startUpCounters = call_meter::Counters();

  std::vector<uint64_t> allocationsPerFrame;
  uint32_t framesOver = 0;
  for (uint32_t frame = 1; frame < 1 + kWarmUpFrames + kMeasuredFrames; ++frame) {
    const bool record = frame > kWarmUpFrames;
    if (frame == kWarmUpFrames + 1) call_meter::ResetCounters();
    const uint64_t allocationsBefore = call_meter::Allocations();
    scene.MoveViewpoint(frame);
    Span span = Begin();
    scene.CallAircraftMethod(frame);
    frameMeter.Add("aircraft method, 4 overrides", true, End(span));
    if (scene.CycleKeyDue(frame)) {
      span = Begin();
      scene.PressCycleKey();
      frameMeter.Add("message WM_KEYDOWN+UP, the cycle key", true, End(span));
    }
    SimCtl_RunFrame();
    PumpMessages();
    scene.ServicePeers();
    PumpMessages();
    frameMeter.EndFrame(record);
    if (!record) continue;
    allocationsPerFrame.push_back(call_meter::Allocations() - allocationsBefore);
    if ((double)frameMeter.lastFrame().total / perUs > kGoalMaxUs) ++framesOver;
  }
  SimCtl_SetCallbackProbe(nullptr);
  const std::string summary = scene.Summary();
  const std::vector<CallCounter> counters = call_meter::Counters();
  uint32_t failures = 0, modules = 0;
  for (const LogLine& line : HostLogLines()) {
    failures += line.level == 1;
    modules += line.text.find("Module loaded at") != std::string::npos;
  }
  tearDown();

  const std::map<std::string, Stats> baseline = ReadBaseline();
  std::ofstream figures(ProgramFolder() + kFiguresFile);
  figures << std::fixed << std::setprecision(1);
  figures << "# row\tmean\tmedian\tp99\tmax (microseconds per frame in which it happened)\n";
  printf("  scene: %u modules loaded, %s; %u level-1 log lines%s\n", modules, summary.c_str(),
         failures, split ? "" : "; no split (thunks unavailable)");
  printf("  machine: %s\n", MachineLoad().c_str());
  printf(
      "  microseconds per frame in which it happened, over %u frames (a 60 Hz frame: "
      "%.0f us); own = mean less the calls out\n",
      kMeasuredFrames, kFrameUs);
  printf("  %-40s %5s %8s %8s %8s %8s  %7s %7s %7s %7s  | %s\n", "where", "n", "mean", "median",
         "p99", "max", "own", "sim", "wine+ds", "cpu", "before: mean, p99, max");
  Stats total, cpuTotal;
  bool addOnsHeader = false;
  std::vector<Row>& rows = frameMeter.rows();
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    return a.core > b.core || (a.core == b.core && a.name == kTotalRow && b.name != kTotalRow);
  });
  for (const Row& row : rows) {
    if (row.totalUs.empty()) continue;
    if (!row.core && !addOnsHeader) {
      printf("  add-on modules (not the core's; no split):\n");
      addOnsHeader = true;
    }
    const Stats stats = StatsOf(row.totalUs);
    if (row.name == kTotalRow) total = stats;
    PrintRow(row.name, stats, row.totalUs.size(), Mean(row.standInUs), Mean(row.systemUs),
             Mean(row.cpuUs), baseline);
    WriteFigureRow(figures, row.name, stats);
    if (row.name == kTotalRow && call_meter::ThreadCpuNs()) {
      // The same frames in the thread's CPU time: what a loaded machine does not inflate.
      const std::string cpuRow = kCpuRow;
      cpuTotal = StatsOf(row.cpuUs);
      PrintRow(cpuRow, cpuTotal, row.cpuUs.size(), 0, 0, cpuTotal.mean, baseline);
      WriteFigureRow(figures, cpuRow, cpuTotal);
    }
  }
  const double initUs = (double)startUp.init.total / perUs;
  const double deferredUs = (double)startUp.deferredInit.total / perUs;
  const double firstFrameUs = (double)startUp.firstFrame.total / perUs;
  printf(
      "  start-up: Init %.0f us (sim %.0f, wine %.0f); first frame %.0f us, of which "
      "DeferredInit with %d packages %.0f us (sim %.0f, wine %.0f); %llu allocations\n",
      initUs, startUp.init.standIn / perUs, startUp.init.system / perUs, firstFrameUs,
      HEAVY_PACKAGES, deferredUs, startUp.deferredInit.standIn / perUs,
      startUp.deferredInit.system / perUs, (unsigned long long)startUp.allocations);
  printf("  start-up allocations by function:");
  for (const CallCounter& counter : startUpCounters)
    if (counter.allocates)
      printf(" %s %llu", counter.name.c_str(), (unsigned long long)counter.calls);
  printf("\n");
  for (const auto& [name, us] : {std::pair<std::string, double>{"start-up: Init", initUs},
                                 {"start-up: first frame", firstFrameUs},
                                 {kStartUpRow, initUs + firstFrameUs}})
    WriteFigureRow(figures, name, {us, us, us, us});

  PrintTopCalls("calls out of Init and the first frame", startUpCounters, kTopStartUpCalls, 1);
  PrintTopCalls("calls out of the core and the network module over the measured frames", counters,
                kTopCalls, kMeasuredFrames);
  std::vector<double> allocations(allocationsPerFrame.begin(), allocationsPerFrame.end());
  const Stats allocationStats = StatsOf(allocations);
  printf("  heap allocations per frame: mean %.1f, max %.0f;", allocationStats.mean,
         allocationStats.max);
  for (const CallCounter& counter : counters)
    if (counter.allocates)
      printf(" %s %.1f/frame", counter.name.c_str(), (double)counter.calls / kMeasuredFrames);
  printf("\n");
  WriteFigureRow(figures, kAllocationsRow, allocationStats);

  // The headline figures, each with its goal and its "before" from the baseline file.
  std::vector<BenchFigure> headline;
  auto add = [&](const char* name, double value, const char* unit, const std::string& goal,
                 const char* row, double Stats::*field) {
    headline.push_back(
        {std::string("heavy scene: ") + name, value, unit, WithBefore(goal, baseline, row, field)});
  };
  const std::string frameGoal = Goal("a 60 Hz frame: %.0f us", kFrameUs);
  const std::string p99Goal = Goal("goal < %.0f us (1 %% of a frame)", kGoalP99Us);
  const std::string maxGoal = Goal("goal: no frame over %.0f us", kGoalMaxUs);
  add("core per frame, mean", total.mean, "us", frameGoal, kTotalRow, &Stats::mean);
  add("core per frame, median", total.median, "us", frameGoal, kTotalRow, &Stats::median);
  add("core per frame, 99th percentile", total.p99, "us", p99Goal, kTotalRow, &Stats::p99);
  add("core per frame, maximum", total.max, "us", maxGoal, kTotalRow, &Stats::max);
  headline.push_back({"heavy scene: frames over 2 ms", (double)framesOver, "frames", "goal 0"});
  add("core per frame in CPU time, mean", cpuTotal.mean, "us", frameGoal, kCpuRow, &Stats::mean);
  add("core per frame in CPU time, 99th percentile", cpuTotal.p99, "us", p99Goal, kCpuRow,
      &Stats::p99);
  add("core per frame in CPU time, maximum", cpuTotal.max, "us", maxGoal, kCpuRow, &Stats::max);
  add("start-up, Init and the first frame (50 packages)", initUs + firstFrameUs, "us",
      Goal("goal < %.0f us", kGoalStartUpUs), kStartUpRow, &Stats::mean);
  add("heap allocations per frame, running", allocationStats.mean, "allocs", "goal 0",
      kAllocationsRow, &Stats::mean);
  return headline;
}

const BenchRegistration registered("Heavy scene (3000 frames, core loaded as a DLL)", Run);

}  // namespace
