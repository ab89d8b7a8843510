// The heavy scene (sim/scene/heavy_scene.h) with the shipped core, KLCX_AP.dll, loaded as the
// host loader loads it: what the core costs the simulator per frame over 3,000 frames, in
// total, per frame event and per window message kind, split into the core's own work and its
// calls into the simulator (here the stand-in), Wine and DirectSound; its start-up; and its
// heap allocations per frame. Beside the core alone it counts the simulator's thread: the core
// with the modules we ship (network, message boxes, built-in scenery), including the window
// messages and socket events they handle between frames, and lists the worst 1 % of frames
// with what each held. Printed next to the figures of heavy_scene_baseline.txt (the "before"
// of the current work) and the goals. Each run writes its figures to heavy_scene_figures.txt
// next to the program, in the format of the baseline file. A second group runs the scene at
// 1, 2 and 4 times its counts to show how the cost grows.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <fstream>
#include <iomanip>
#include <map>
#include <memory>
#include <sstream>

#include "bench.h"
#include "call_meter.h"
#include "code_names.h"
#include "core_host.h"
#include "g3d_control.h"
#include "heavy_scene.h"
#include "host_log.h"
#include "scheduler_control.h"
#include "sim1_control.h"
#include "sim_control.h"
#include "simconnect_control.h"
#include "window_control.h"

namespace {

constexpr uint32_t kWarmUpFrames = 120;
constexpr uint32_t kDefaultMeasuredFrames = 3000;

// KLCX_BENCH_HEAVY_FRAMES shortens the runs (make demo shows the headline rows from fewer
// frames); the figures of record come from the default.
uint32_t MeasuredFrames() {
  const char* frames = getenv("KLCX_BENCH_HEAVY_FRAMES");
  const long wanted = frames ? strtol(frames, nullptr, 10) : 0;
  return wanted > 0 && wanted < (long)kDefaultMeasuredFrames ? (uint32_t)wanted
                                                             : kDefaultMeasuredFrames;
}
constexpr uint32_t kGrowthFrames = 600;
constexpr uint32_t kGrowthScales[] = {1, 2, 4};
constexpr double kFrameUs = 16667;
constexpr double kGoalP99Us = 167;
constexpr double kGoalMaxUs = 2000;
constexpr double kGoalStartUpUs = 50000;
constexpr double kGoalOwnStartUpUs = 20000;
constexpr size_t kTopCalls = 16;
constexpr size_t kTopStartUpCalls = 12;
constexpr double kPercentile = 0.99;
// A worst frame lists its pieces down to this share of its time, and the calls out that took
// the most time in it.
constexpr double kItemShare = 0.05;
constexpr size_t kWorstFrameCalls = 6;
// The stand-in's text-window operations by position, as the bench names them.
constexpr const char* kTextWindowOperations[kTextWindowOperationCount] = {
    "Show",        "OnScreen",    "ClearPart",   "operation 3", "SetPart",
    "operation 5", "operation 6", "operation 7", "BeginClear"};
constexpr char kBaselineFile[] = "heavy_scene_baseline.txt";
constexpr char kFiguresFile[] = "heavy_scene_figures.txt";
constexpr char kWindowClass[] = "KlcxHeavySceneMain";
constexpr char kTotalRow[] = "core, whole frame";
constexpr char kCpuRow[] = "core, whole frame, CPU time";
constexpr char kSimRow[] = "simulator's thread, whole frame";
constexpr char kSimCpuRow[] = "simulator's thread, whole frame, CPU time";
constexpr char kStartUpRow[] = "start-up: Init and the first frame";
constexpr char kOwnStartUpRow[] = "start-up: the core's own part";
constexpr char kOpensRow[] = "start-up: file opens";
constexpr char kReadsRow[] = "start-up: file reads";
constexpr char kAllocationsRow[] = "allocations per frame";
// What we ship and the simulator's thread runs: the core and its three modules.
constexpr const char* kOurModules[] = {"KLCX_AP.dll", "KoltNET_AP.dll", "KoltMB.dll",
                                       "KoltPrxX_AP.dll"};
// Start-up calls that the system's module loader and file system answer, shown apart.
constexpr const char* kLoaderCalls[] = {"!LoadLibraryA", "!LoadLibraryW", "!LoadLibraryExA",
                                        "!LoadLibraryExW", "!FreeLibrary"};
constexpr const char* kOpenCalls[] = {"!CreateFileA", "!CreateFileW"};
constexpr const char* kReadCalls[] = {"!ReadFile"};
constexpr const char* kFileCalls[] = {"!fopen",
                                      "!fread",
                                      "!fgets",
                                      "!fclose",
                                      "!CreateFileA",
                                      "!CreateFileW",
                                      "!ReadFile",
                                      "!CloseHandle",
                                      "!GetFileSize",
                                      "!GetFileSizeEx",
                                      "!SetFilePointer",
                                      "!SetFilePointerEx",
                                      "!FindFirstFileA",
                                      "!FindNextFileA",
                                      "!FindClose",
                                      "!GetFileAttributesA",
                                      "!GetFileType",
                                      "!FindFirstFileExA",
                                      "!ReadFileEx",
                                      "!GetFileInformationByHandle",
                                      "!GetFileAttributesExA",
                                      "!GetFullPathNameA"};

// DirectSound's device and buffers, which the sound service makes at start-up: shown apart too.
constexpr const char* kSoundPrefixes[] = {"IDirectSound", "DSOUND.dll!"};

bool IsOurs(const std::string& moduleName) {
  for (const char* ours : kOurModules)
    if (_stricmp(moduleName.c_str(), ours) == 0) return true;
  return false;
}

template <size_t N>
bool EndsWithOneOf(const std::string& name, const char* const (&endings)[N]) {
  for (const char* ending : endings) {
    const size_t length = strlen(ending);
    if (name.size() >= length && name.compare(name.size() - length, length, ending) == 0)
      return true;
  }
  return false;
}

// Ticks spent in add-on window procedures, which the core reaches through Wine's SendMessage:
// taken out of the core's time and out of the Wine call that contained them. Those of our own
// modules count again in the simulator's thread.
uint64_t addOnTicks = 0;
uint64_t addOnCpuNs = 0;
uint64_t ourAddOnTicks = 0;
uint64_t ourAddOnCpuNs = 0;
// Ticks in the simulator's own main-window procedure, which the core's subclass passes
// messages on to (painting, keys it does not take): the simulator's work, not the core's.
uint64_t simulatorProcTicks = 0;
uint64_t simulatorProcCpuNs = 0;

// One measured piece of work: its time and the outside calls within it, in ticks.
struct Span {
  uint64_t cpuNs = 0;
  uint64_t start = 0;
  uint64_t standIn = 0;
  uint64_t system = 0;
  uint64_t addOn = 0;
  uint64_t addOnCpuNs = 0;
  uint64_t ourAddOn = 0;
  uint64_t ourAddOnCpuNs = 0;
  uint64_t simulatorProc = 0;
  uint64_t simulatorProcCpuNs = 0;
};

Span Begin() {
  Span span;
  span.cpuNs = call_meter::ThreadCpuNs();
  span.standIn = call_meter::OutsideTicks(CallKind::kStandIn);
  span.system = call_meter::OutsideTicks(CallKind::kSystem);
  span.addOn = addOnTicks;
  span.addOnCpuNs = addOnCpuNs;
  span.ourAddOn = ourAddOnTicks;
  span.ourAddOnCpuNs = ourAddOnCpuNs;
  span.simulatorProc = simulatorProcTicks;
  span.simulatorProcCpuNs = simulatorProcCpuNs;
  span.start = call_meter::Now();
  return span;
}

struct Cost {
  uint64_t total = 0;
  uint64_t standIn = 0;
  uint64_t system = 0;
  uint64_t cpuNs = 0;
  uint64_t ourNested = 0;  // our modules' window procedures inside, taken out of total
  uint64_t ourNestedCpuNs = 0;
  bool happened = false;

  Cost& operator+=(const Cost& other) {
    total += other.total;
    standIn += other.standIn;
    system += other.system;
    cpuNs += other.cpuNs;
    ourNested += other.ourNested;
    ourNestedCpuNs += other.ourNestedCpuNs;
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
  const uint64_t addOn = (nestedAddOns ? addOnTicks - span.addOn : 0) +
                         (simulatorProcTicks - span.simulatorProc);
  cost.total -= std::min(cost.total, addOn);
  cost.system -= std::min(cost.system, addOn);
  const uint64_t cpuNs = call_meter::ThreadCpuNs();
  cost.cpuNs = cpuNs > span.cpuNs ? cpuNs - span.cpuNs : 0;
  cost.cpuNs -= std::min(cost.cpuNs, simulatorProcCpuNs - span.simulatorProcCpuNs);
  if (nestedAddOns) {
    cost.cpuNs -= std::min(cost.cpuNs, addOnCpuNs - span.addOnCpuNs);
    cost.ourNested = ourAddOnTicks - span.ourAddOn;
    cost.ourNestedCpuNs = ourAddOnCpuNs - span.ourAddOnCpuNs;
  }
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

// One piece of a frame: what ran (a label), how often, and its time on the simulator's thread.
struct FrameItem {
  uint32_t label;
  uint32_t count;
  uint64_t ticks;
  uint64_t cpuNs;
};
// A call out made in a frame: the hook, its calls and their ticks.
struct FrameCall {
  size_t hook;
  uint64_t calls;
  uint64_t ticks;
};
struct FrameRecord {
  uint32_t frame = 0;
  double simUs = 0, simCpuUs = 0, coreUs = 0;
  std::vector<FrameItem> items;
  std::vector<FrameCall> calls;  // the most time first, at most kWorstFrameCalls
};

class Meter {
 public:
  explicit Meter(HMODULE core) : core_(core) {
    RowNamed(kTotalRow, true);
    RowNamed(kSimRow, false);
  }
  Row& RowNamed(const std::string& name, bool core) {
    auto found = index_.find(name);
    if (found != index_.end()) return rows_[found->second];
    index_[name] = rows_.size();
    rows_.push_back({name, core, {}, {}, {}, {}, {}});
    return rows_.back();
  }
  // A piece of work: core ones count in the core's frame; ours (the core's and our modules')
  // in the simulator's thread, with what our modules did inside the core's calls.
  void Add(const std::string& name, bool core, bool ours, const Cost& cost,
           const std::string& detail = "") {
    RowNamed(name, core).frame += cost;
    if (core) frame_ += cost;
    if (!ours) return;
    const uint64_t ticks = cost.total + (core ? cost.ourNested : 0);
    const uint64_t cpuNs = cost.cpuNs + (core ? cost.ourNestedCpuNs : 0);
    simTicks_ += ticks;
    simCpuNs_ += cpuNs;
    const uint32_t label = Label(detail.empty() ? name : detail);
    for (FrameItem& item : items_) {
      if (item.label != label) continue;
      ++item.count;
      item.ticks += ticks;
      item.cpuNs += cpuNs;
      return;
    }
    items_.push_back({label, 1, ticks, cpuNs});
  }
  void BeginFrame() { call_meter::CopyCounters(callsBefore_, ticksBefore_); }
  // Ends a frame: each row that happened records its sum, the whole frame its core total.
  void EndFrame(bool record, uint32_t frameNumber) {
    const double perUs = call_meter::TicksPerMicrosecond();
    if (record) {
      Row& total = RowNamed(kTotalRow, true);
      total.frame = frame_;
      total.frame.happened = true;
      Row& sim = RowNamed(kSimRow, false);
      sim.frame = {};
      sim.frame.total = simTicks_;
      sim.frame.cpuNs = simCpuNs_;
      sim.frame.happened = true;
      FrameRecord frame;
      frame.frame = frameNumber;
      frame.simUs = (double)simTicks_ / perUs;
      frame.simCpuUs = (double)simCpuNs_ / 1000;
      frame.coreUs = (double)frame_.total / perUs;
      frame.items = items_;
      frame.calls = CallsSinceBeginFrame();
      frames_.push_back(std::move(frame));
    }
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
    simTicks_ = simCpuNs_ = 0;
    items_.clear();
  }
  const Cost& lastFrame() const { return lastFrame_; }
  std::vector<Row>& rows() { return rows_; }
  std::vector<FrameRecord>& frames() { return frames_; }
  const std::string& label(uint32_t index) const { return labels_[index]; }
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
  // The function's name where the module has symbols.
  std::string FunctionName(const void* code) {
    const HMODULE module = ModuleOf(code);
    auto found = names_.find(module);
    if (found == names_.end())
      found = names_.emplace(module, std::make_unique<CodeNames>(module)).first;
    return found->second->NameOf(code);
  }

 private:
  uint32_t Label(const std::string& text) {
    auto found = labelIndex_.find(text);
    if (found != labelIndex_.end()) return found->second;
    labels_.push_back(text);
    return labelIndex_[text] = (uint32_t)labels_.size() - 1;
  }
  std::vector<FrameCall> CallsSinceBeginFrame() {
    call_meter::CopyCounters(callsAfter_, ticksAfter_);
    std::vector<FrameCall> calls;
    for (size_t i = 0; i < callsAfter_.size(); ++i) {
      const uint64_t before = i < callsBefore_.size() ? callsBefore_[i] : 0;
      const uint64_t ticksBefore = i < ticksBefore_.size() ? ticksBefore_[i] : 0;
      if (callsAfter_[i] > before)
        calls.push_back({i, callsAfter_[i] - before, ticksAfter_[i] - ticksBefore});
    }
    const size_t kept = std::min(calls.size(), kWorstFrameCalls);
    std::partial_sort(calls.begin(), calls.begin() + (ptrdiff_t)kept, calls.end(),
                      [](const FrameCall& a, const FrameCall& b) { return a.ticks > b.ticks; });
    calls.resize(kept);
    return calls;
  }

  HMODULE core_;
  std::vector<Row> rows_;
  std::map<std::string, size_t> index_;
  Cost frame_, lastFrame_;
  uint64_t simTicks_ = 0, simCpuNs_ = 0;
  std::vector<FrameItem> items_;
  std::vector<FrameRecord> frames_;
  std::vector<std::string> labels_;
  std::map<std::string, uint32_t> labelIndex_;
  std::vector<uint64_t> callsBefore_, ticksBefore_, callsAfter_, ticksAfter_;
  std::map<HMODULE, std::unique_ptr<CodeNames>> names_;
};

Meter* meter = nullptr;
Span callbackSpan;

// Add-on windows whose procedure the bench wraps to time it: window, the add-on's procedure,
// the add-on's name and whether it is one of ours.
struct Wrapped {
  HWND window;
  WNDPROC procedure;
  std::string owner;
  bool ours;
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
  const bool ours = w->ours;
  const uint64_t startCpu = call_meter::ThreadCpuNs();
  const uint64_t start = call_meter::Now();
  const LRESULT result = CallWindowProcA(w->procedure, window, message, wParam, lParam);
  const uint64_t ticks = call_meter::Now() - start;
  const uint64_t cpuNs = call_meter::ThreadCpuNs() - startCpu;
  addOnTicks += ticks;
  addOnCpuNs += cpuNs;
  if (ours) {
    ourAddOnTicks += ticks;
    ourAddOnCpuNs += cpuNs;
  }
  return result;
}

void WrapAddOnWindow(HWND window, const void* procedure) {
  if (!window || WrappedWindow(window)) return;
  const std::string owner = meter->ModuleName(procedure);
  wrapped.push_back({window, (WNDPROC)procedure, owner, IsOurs(owner)});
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
  const std::string owner = core ? "" : Meter::ModuleName(callback) + " ";
  const std::string row = (core ? "event " : "add-ons, event ") + std::to_string(event);
  meter->Add(row, core, core || IsOurs(Meter::ModuleName(callback)), cost,
             "event " + std::to_string(event) + " " + owner + meter->FunctionName(callback));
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
      // Ended before the row's name is made: naming a registered message asks the system.
      const Cost cost = End(span, false);
      const bool ours = addOn->ours;
      meter->Add("add-ons, " + addOn->owner + " " + MessageKind(message.message), false, ours,
                 cost);
      continue;
    }
    const Cost cost = End(span);
    if (!procedure || Meter::ModuleOf(procedure) == GetModuleHandleA(nullptr)) continue;
    if (meter->IsCore(procedure)) {
      meter->Add("message " + MessageKind(message.message), true, true, cost);
    } else {
      const std::string owner = Meter::ModuleName(procedure);
      meter->Add("add-ons, " + owner + " " + MessageKind(message.message), false, IsOurs(owner),
                 cost);
      // From now on its time inside the core's calls is told apart too.
      if (message.hwnd) WrapAddOnWindow(message.hwnd, procedure);
    }
  }
}

// The simulator's main window: it paints the text windows over its view, as simhost does.
LRESULT SimulatorMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_PAINT) return DefWindowProcA(window, message, wParam, lParam);
  WindowCtl_PaintWindow(window);
  return 0;
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const uint64_t startCpu = call_meter::ThreadCpuNs();
  const uint64_t start = call_meter::Now();
  const LRESULT result = SimulatorMessage(window, message, wParam, lParam);
  simulatorProcTicks += call_meter::Now() - start;
  simulatorProcCpuNs += call_meter::ThreadCpuNs() - startCpu;
  return result;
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

// The worst 1 % of frames on the simulator's thread, by wall-clock or by CPU time, each with
// its pieces (the most time first, down to a share of the frame; "x N" where one ran N times)
// and the calls out that took the most time in it.
void PrintWorstFrames(Meter& frameMeter, bool byCpu) {
  const double perUs = call_meter::TicksPerMicrosecond();
  std::vector<FrameRecord>& frames = frameMeter.frames();
  const size_t worst = std::min(frames.size(), std::max<size_t>(1, (size_t)((double)frames.size() *
                                                                            (1 - kPercentile))));
  auto key = [byCpu](const FrameRecord& frame) { return byCpu ? frame.simCpuUs : frame.simUs; };
  std::partial_sort(frames.begin(), frames.begin() + (ptrdiff_t)worst, frames.end(),
                    [&](const FrameRecord& a, const FrameRecord& b) { return key(a) > key(b); });
  printf(
      "  the worst 1 %% of frames on the simulator's thread by %s (%zu of %zu), what each held "
      "(us wall/CPU):\n",
      byCpu ? "CPU time" : "wall-clock time", worst, frames.size());
  for (size_t i = 0; i < worst; ++i) {
    FrameRecord& frame = frames[i];
    std::stable_sort(frame.items.begin(), frame.items.end(),
                     [&](const FrameItem& a, const FrameItem& b) {
                       return byCpu ? a.cpuNs > b.cpuNs : a.ticks > b.ticks;
                     });
    printf("    frame %5u %8.1f/%.1f (core %.1f):", frame.frame, frame.simUs, frame.simCpuUs,
           frame.coreUs);
    for (size_t k = 0; k < frame.items.size(); ++k) {
      const FrameItem& item = frame.items[k];
      const double us = (double)item.ticks / perUs;
      const double cpuUs = (double)item.cpuNs / 1000;
      if (k > 0 && (byCpu ? cpuUs < frame.simCpuUs * kItemShare : us < frame.simUs * kItemShare))
        break;
      printf("%s %s", k ? ";" : "", frameMeter.label(item.label).c_str());
      if (item.count > 1) printf(" x%u", item.count);
      printf(" %.1f/%.1f", us, cpuUs);
    }
    if (frame.calls.empty()) {
      printf("\n");
      continue;
    }
    printf("\n      calls out:");
    for (size_t k = 0; k < frame.calls.size(); ++k)
      printf("%s %s x%llu %.1f us", k ? ";" : "", call_meter::HookName(frame.calls[k].hook).c_str(),
             (unsigned long long)frame.calls[k].calls, (double)frame.calls[k].ticks / perUs);
    printf("\n");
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

struct StartUp {
  Cost init;
  Cost firstFrame;    // every core callback of frame 1
  Cost deferredInit;  // its event 1: DeferredInit
  uint64_t allocations = 0;
  std::vector<CallCounter> counters;
};

// What the start-up spent in the system's module loader and file system, and how often it
// opened and read files.
struct StartUpCalls {
  uint64_t loaderTicks = 0, fileTicks = 0, soundTicks = 0, opens = 0, reads = 0, closes = 0;
};

StartUpCalls SplitStartUpCalls(const std::vector<CallCounter>& counters) {
  StartUpCalls split;
  for (const CallCounter& counter : counters) {
    if (EndsWithOneOf(counter.name, kLoaderCalls)) split.loaderTicks += counter.ticks;
    if (EndsWithOneOf(counter.name, kFileCalls)) split.fileTicks += counter.ticks;
    for (const char* prefix : kSoundPrefixes)
      if (counter.name.rfind(prefix, 0) == 0) split.soundTicks += counter.ticks;
    if (EndsWithOneOf(counter.name, kOpenCalls)) split.opens += counter.calls;
    if (EndsWithOneOf(counter.name, kReadCalls)) split.reads += counter.calls;
    if (counter.name.size() > 12 &&
        counter.name.compare(counter.name.size() - 12, 12, "!CloseHandle") == 0)
      split.closes += counter.calls;
  }
  return split;
}

// One run of the scene: the core loaded, started, driven for frames and taken down.
struct SceneRun {
  std::unique_ptr<Meter> meter;
  StartUp startUp;
  std::vector<CallCounter> counters;  // over the measured frames
  std::vector<uint64_t> allocationsPerFrame;
  uint32_t coreFramesOver = 0, simFramesOver = 0;
  std::string summary, error;
  uint32_t failures = 0, modules = 0;
  bool split = false;
  // The work of the measured frames: frames run, those in which scenery was drawn, the
  // scheduler's countdown calls and the aircraft method's calls.
  uint32_t framesRun = 0, framesDrawn = 0, schedulerCalls = 0, methodCalls = 0;

  // What the measured frames lacked of the scene's work; "" when all of it happened.
  std::string Shortfall(uint32_t measuredFrames) const {
    return FirstShortfall({
        ::Shortfall("measured frames run", framesRun, measuredFrames),
        ::Shortfall("measured frames with scenery draws", framesDrawn, measuredFrames),
        ::Shortfall("scheduler countdown calls (programs waiting)", schedulerCalls, measuredFrames),
        ::Shortfall("aircraft method calls", methodCalls, measuredFrames),
    });
  }
};

// With timeCalls, every call out of the core and the network module goes through a timing
// thunk (the split, the worst frames' calls, the start-up's parts); without, only the
// callbacks and messages are timed, as the pilot's simulator would run them.
bool RunScene(uint32_t scale, uint32_t measuredFrames, bool timeCalls, SceneRun& run) {
  const double perUs = call_meter::TicksPerMicrosecond();
  SimCtl_Reset();
  G3dCtl_Reset();
  Sim1Ctl_Reset();
  WindowCtl_Reset();
  SimConnectCtl_Reset();
  SetCurrentDirectoryA(ProgramFolder().c_str());  // sound names are found from here
  HostLogEcho(false);
  HostLogClear();
  addOnTicks = addOnCpuNs = ourAddOnTicks = ourAddOnCpuNs = 0;
  simulatorProcTicks = simulatorProcCpuNs = 0;
  HeavyScene scene;
  scene.SetScale(scale);
  if (!scene.Prepare(ProgramFolder(), ProgramFolder(), run.error)) return false;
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
    run.error = core.error();
    tearDown();
    return false;
  }
  run.split = timeCalls && call_meter::HookImports(core.module()) &&
              call_meter::HookSoundBuffers(window) &&
              call_meter::HookOperations(WindowCtl_Operations(), kTextWindowOperationCount,
                                         "window.dll text window::", kTextWindowOperations,
                                         CallKind::kStandIn);
  call_meter::ResetCounters();
  run.meter = std::make_unique<Meter>(core.module());
  Meter& frameMeter = *run.meter;
  meter = &frameMeter;
  StartUp& startUp = run.startUp;
  const Span initSpan = Begin();
  const int32_t initResult =
      core.Init({scene.coreFolder(), kStandInSimVersion, kSupportedSimBuild});
  startUp.init = End(initSpan);
  initRan = true;
  if (initResult != 0) {
    run.error = "Init failed with " + std::to_string(initResult);
    tearDown();
    return false;
  }
  if (HMODULE network = GetModuleHandleA("KoltNET_AP.dll"); network && timeCalls)
    call_meter::HookImportsNamed(network, "KoltNET_AP.dll");
  scene.Start(window);
  SimCtl_SetCallbackProbe(OnCallback);

  // Frame 1 runs DeferredInit: the packages are loaded and started.
  SimCtl_RunFrame();
  startUp.allocations = call_meter::Allocations();
  startUp.deferredInit = frameMeter.RowNamed("event 1", true).frame;
  frameMeter.EndFrame(false, 0);
  startUp.firstFrame = frameMeter.lastFrame();
  startUp.counters = call_meter::Counters();

  uint32_t schedulerCallsBefore = 0, methodCallsBefore = 0;
  for (uint32_t frame = 1; frame < 1 + kWarmUpFrames + measuredFrames; ++frame) {
    const bool record = frame > kWarmUpFrames;
    if (frame == kWarmUpFrames + 1) {
      call_meter::ResetCounters();
      schedulerCallsBefore = SimCtl_SchedulerCalls();
      methodCallsBefore = Sim1Ctl_MethodCalls();
    }
    const uint64_t allocationsBefore = call_meter::Allocations();
    frameMeter.BeginFrame();
    scene.MoveViewpoint(frame);
    Span span = Begin();
    scene.CallAircraftMethod(frame);
    frameMeter.Add("aircraft method, 4 overrides", true, true, End(span));
    if (scene.CycleKeyDue(frame)) {
      span = Begin();
      scene.PressCycleKey();
      frameMeter.Add("message WM_KEYDOWN+UP, the cycle key", true, true, End(span));
    }
    SimCtl_RunFrame();
    const bool drawn = G3dCtl_DrawCount() > 0;
    PumpMessages();
    scene.ServicePeers();
    PumpMessages();
    frameMeter.EndFrame(record, frame - kWarmUpFrames);
    if (!record) continue;
    ++run.framesRun;
    run.framesDrawn += drawn;
    run.allocationsPerFrame.push_back(call_meter::Allocations() - allocationsBefore);
    if ((double)frameMeter.lastFrame().total / perUs > kGoalMaxUs) ++run.coreFramesOver;
    if (frameMeter.frames().back().simUs > kGoalMaxUs) ++run.simFramesOver;
  }
  SimCtl_SetCallbackProbe(nullptr);
  run.schedulerCalls = SimCtl_SchedulerCalls() - schedulerCallsBefore;
  run.methodCalls = Sim1Ctl_MethodCalls() - methodCallsBefore;
  run.summary = scene.Summary();
  run.counters = call_meter::Counters();
  for (const LogLine& line : HostLogLines()) {
    run.failures += line.level == 1;
    run.modules += line.text.find("Module loaded at") != std::string::npos;
  }
  tearDown();
  return true;
}

// The rows of a run's frames that the headline figures come from.
struct FrameFigures {
  Stats total, cpuTotal, sim, simCpu;
};

FrameFigures FrameFiguresOf(Meter& frameMeter) {
  FrameFigures figures;
  for (const Row& row : frameMeter.rows()) {
    if (row.name == kTotalRow) {
      figures.total = StatsOf(row.totalUs);
      figures.cpuTotal = StatsOf(row.cpuUs);
    } else if (row.name == kSimRow) {
      figures.sim = StatsOf(row.totalUs);
      figures.simCpu = StatsOf(row.cpuUs);
    }
  }
  return figures;
}

std::vector<BenchFigure> Run() {
  const double perUs = call_meter::TicksPerMicrosecond();
  const uint32_t measuredFrames = MeasuredFrames();
  SceneRun run;
  if (!RunScene(1, measuredFrames, true, run)) return NotRun("heavy scene", run.error);
  // The same scene again without the thunks, which cost about a tenth of a microsecond a call
  // and the core makes thousands a frame: the headline frame figures come from this run.
  SceneRun plain;
  if (!RunScene(1, measuredFrames, false, plain)) return NotRun("heavy scene", plain.error);
  Meter& frameMeter = *run.meter;
  const StartUp& startUp = run.startUp;

  const std::map<std::string, Stats> baseline = ReadBaseline();
  std::ofstream figures(ProgramFolder() + kFiguresFile);
  figures << std::fixed << std::setprecision(1);
  figures << "# row\tmean\tmedian\tp99\tmax (microseconds per frame in which it happened)\n";
  printf("  scene: %u modules loaded, %s; %u level-1 log lines%s\n", run.modules,
         run.summary.c_str(), run.failures, run.split ? "" : "; no split (thunks unavailable)");
  printf("  machine: %s\n", MachineLoad().c_str());
  printf(
      "  every call out timed: microseconds per frame in which it happened, over %u frames (a "
      "60 Hz frame: %.0f us); own = mean less the calls out; sim = the simulator's DLLs\n",
      measuredFrames, kFrameUs);
  printf("  %-40s %5s %8s %8s %8s %8s  %7s %7s %7s %7s  | %s\n", "where", "n", "mean", "median",
         "p99", "max", "own", "sim", "wine+ds", "cpu", "before: mean, p99, max");
  bool addOnsHeader = false;
  std::vector<Row>& rows = frameMeter.rows();
  // The core's rows, its whole frame first; the simulator's thread; then the add-ons'.
  auto order = [](const Row& row) {
    return row.name == kTotalRow ? 0 : row.core ? 1 : row.name == kSimRow ? 2 : 3;
  };
  std::stable_sort(rows.begin(), rows.end(),
                   [&](const Row& a, const Row& b) { return order(a) < order(b); });
  for (const Row& row : rows) {
    if (row.totalUs.empty()) continue;
    if (order(row) == 3 && !addOnsHeader) {
      printf("  add-on modules (not the core's; no split; ours count in the thread's row):\n");
      addOnsHeader = true;
    }
    const Stats stats = StatsOf(row.totalUs);
    PrintRow(row.name, stats, row.totalUs.size(), row.core ? Mean(row.standInUs) : 0,
             row.core ? Mean(row.systemUs) : 0, Mean(row.cpuUs), baseline);
    WriteFigureRow(figures, row.name, stats);
    if ((row.name == kTotalRow || row.name == kSimRow) && call_meter::ThreadCpuNs()) {
      // The same frames in the thread's CPU time: what a loaded machine does not inflate.
      const std::string cpuRow = row.name == kTotalRow ? kCpuRow : kSimCpuRow;
      const Stats cpuStats = StatsOf(row.cpuUs);
      PrintRow(cpuRow, cpuStats, row.cpuUs.size(), 0, 0, cpuStats.mean, baseline);
      WriteFigureRow(figures, cpuRow, cpuStats);
    }
  }
  PrintWorstFrames(frameMeter, false);
  PrintWorstFrames(frameMeter, true);

  const FrameFigures headlineFrames = FrameFiguresOf(*plain.meter);
  const Stats& total = headlineFrames.total;
  const Stats& cpuTotal = headlineFrames.cpuTotal;
  const Stats& sim = headlineFrames.sim;
  const Stats& simCpu = headlineFrames.simCpu;
  printf("  the same %u frames without the thunks (the headline figures); %u level-1 log lines:\n",
         measuredFrames, plain.failures);
  for (const auto& [name, stats] : {std::pair<const char*, Stats>{kTotalRow, total},
                                    {kCpuRow, cpuTotal},
                                    {kSimRow, sim},
                                    {kSimCpuRow, simCpu}})
    PrintRow(name, stats, measuredFrames, 0, 0, stats.mean, baseline);
  PrintWorstFrames(*plain.meter, false);

  const double initUs = (double)startUp.init.total / perUs;
  const double deferredUs = (double)startUp.deferredInit.total / perUs;
  const double firstFrameUs = (double)startUp.firstFrame.total / perUs;
  const StartUpCalls calls = SplitStartUpCalls(startUp.counters);
  const double loaderUs = (double)calls.loaderTicks / perUs;
  const double fileUs = (double)calls.fileTicks / perUs;
  const double soundUs = (double)calls.soundTicks / perUs;
  // The simulator's DLLs (here the stand-in) answer the core's calls in their own time.
  const double simulatorUs = (double)(startUp.init.standIn + startUp.firstFrame.standIn) / perUs;
  const double ownUs =
      std::max(0.0, initUs + firstFrameUs - loaderUs - fileUs - soundUs - simulatorUs);
  printf(
      "  start-up: Init %.0f us (sim %.0f, wine %.0f); first frame %.0f us, of which "
      "DeferredInit with %d packages %.0f us (sim %.0f, wine %.0f); %llu allocations\n",
      initUs, startUp.init.standIn / perUs, startUp.init.system / perUs, firstFrameUs,
      HEAVY_PACKAGES, deferredUs, startUp.deferredInit.standIn / perUs,
      startUp.deferredInit.system / perUs, (unsigned long long)startUp.allocations);
  printf(
      "  start-up apart: the module loader %.0f us, the file system %.0f us (%llu opens, %llu "
      "reads, %llu closes), DirectSound %.0f us, the simulator's DLLs %.0f us; the core's own "
      "part %.0f us\n",
      loaderUs, fileUs, (unsigned long long)calls.opens, (unsigned long long)calls.reads,
      (unsigned long long)calls.closes, soundUs, simulatorUs, ownUs);
  printf("  start-up allocations by function:");
  for (const CallCounter& counter : startUp.counters)
    if (counter.allocates)
      printf(" %s %llu", counter.name.c_str(), (unsigned long long)counter.calls);
  printf("\n");
  for (const auto& [name, value] : {std::pair<std::string, double>{"start-up: Init", initUs},
                                    {"start-up: first frame", firstFrameUs},
                                    {kStartUpRow, initUs + firstFrameUs},
                                    {kOwnStartUpRow, ownUs},
                                    {kOpensRow, (double)calls.opens},
                                    {kReadsRow, (double)calls.reads}})
    WriteFigureRow(figures, name, {value, value, value, value});

  PrintTopCalls("calls out of Init and the first frame", startUp.counters, kTopStartUpCalls, 1);
  PrintTopCalls("calls out of the core and the network module over the measured frames",
                run.counters, kTopCalls, measuredFrames);
  std::vector<double> allocations(run.allocationsPerFrame.begin(), run.allocationsPerFrame.end());
  const Stats allocationStats = StatsOf(allocations);
  printf("  heap allocations per frame: mean %.1f, max %.0f;", allocationStats.mean,
         allocationStats.max);
  for (const CallCounter& counter : run.counters)
    if (counter.allocates)
      printf(" %s %.1f/frame", counter.name.c_str(), (double)counter.calls / measuredFrames);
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
  add("simulator's thread per frame, mean", sim.mean, "us", frameGoal, kSimRow, &Stats::mean);
  add("simulator's thread per frame, median", sim.median, "us", frameGoal, kSimRow, &Stats::median);
  add("simulator's thread per frame, 99th percentile", sim.p99, "us", p99Goal, kSimRow,
      &Stats::p99);
  add("simulator's thread per frame, maximum", sim.max, "us", maxGoal, kSimRow, &Stats::max);
  headline.push_back({"heavy scene: simulator's thread, frames over 2 ms",
                      (double)plain.simFramesOver, "frames", "goal 0"});
  add("simulator's thread per frame in CPU time, 99th percentile", simCpu.p99, "us", p99Goal,
      kSimCpuRow, &Stats::p99);
  add("simulator's thread per frame in CPU time, maximum", simCpu.max, "us", maxGoal, kSimCpuRow,
      &Stats::max);
  add("core per frame, mean", total.mean, "us", frameGoal, kTotalRow, &Stats::mean);
  add("core per frame, median", total.median, "us", frameGoal, kTotalRow, &Stats::median);
  add("core per frame, 99th percentile", total.p99, "us", p99Goal, kTotalRow, &Stats::p99);
  add("core per frame, maximum", total.max, "us", maxGoal, kTotalRow, &Stats::max);
  headline.push_back(
      {"heavy scene: frames over 2 ms", (double)plain.coreFramesOver, "frames", "goal 0"});
  add("core per frame in CPU time, mean", cpuTotal.mean, "us", frameGoal, kCpuRow, &Stats::mean);
  add("core per frame in CPU time, 99th percentile", cpuTotal.p99, "us", p99Goal, kCpuRow,
      &Stats::p99);
  add("core per frame in CPU time, maximum", cpuTotal.max, "us", maxGoal, kCpuRow, &Stats::max);
  add("start-up, Init and the first frame (50 packages)", initUs + firstFrameUs, "us",
      Goal("goal < %.0f us", kGoalStartUpUs), kStartUpRow, &Stats::mean);
  add("start-up, the core's own part (50 packages)", ownUs, "us",
      Goal("goal < %.0f us", kGoalOwnStartUpUs), kOwnStartUpRow, &Stats::mean);
  add("start-up, file opens", (double)calls.opens, "opens", "one a file", kOpensRow, &Stats::mean);
  add("start-up, file reads", (double)calls.reads, "reads", "as few as each format allows",
      kReadsRow, &Stats::mean);
  add("heap allocations per frame, running", allocationStats.mean, "allocs", "goal 0",
      kAllocationsRow, &Stats::mean);
  // Both runs give figures: each must have done the scene's work.
  return Checked(headline,
                 FirstShortfall({run.Shortfall(measuredFrames), plain.Shortfall(measuredFrames)}));
}

// The whole frame at 1, 2 and 4 times the scene's counts: the cost should grow at most
// linearly with them.
std::vector<BenchFigure> RunGrowth() {
  std::vector<BenchFigure> figures;
  printf("  %-6s %10s %10s %10s %10s %10s %10s %10s  (us a frame, %u frames)\n", "scale", "thread",
         "median", "p99", "max", "CPU mean", "CPU med.", "core CPU", kGrowthFrames);
  double first = 0;
  for (uint32_t scale : kGrowthScales) {
    SceneRun run;
    if (!RunScene(scale, kGrowthFrames, false, run)) {
      figures.push_back({"heavy scene growth", 0, "", "", run.error});
      continue;
    }
    const std::string missing = run.Shortfall(kGrowthFrames);
    const FrameFigures frames = FrameFiguresOf(*run.meter);
    const Stats& stats = frames.sim;
    const Stats& cpu = frames.simCpu;
    const Stats& coreCpu = frames.cpuTotal;
    if (scale == 1) first = cpu.mean;
    printf("  %-6s %10.1f %10.1f %10.1f %10.1f %10.1f %10.1f %10.1f  %s; %u level-1 log lines\n",
           (std::to_string(scale) + "x").c_str(), stats.mean, stats.median, stats.p99, stats.max,
           cpu.mean, cpu.median, coreCpu.mean, run.summary.c_str(), run.failures);
    const std::string name = "heavy scene at " + std::to_string(scale) + "x: simulator's thread";
    const std::string linear = first > 0 ? Goal("linear: at most %.1f", first * scale) : "";
    figures.push_back({name + " per frame, mean", stats.mean, "us", "", missing});
    figures.push_back({name + " per frame, 99th percentile", stats.p99, "us", "", missing});
    figures.push_back({name + " per frame in CPU time, mean", cpu.mean, "us", linear, missing});
    figures.push_back(
        {"heavy scene at " + std::to_string(scale) + "x: core per frame in CPU time, mean",
         coreCpu.mean, "us", "", missing});
  }
  return figures;
}

const BenchRegistration registered("Heavy scene (3000 frames, core loaded as a DLL)", Run);
const BenchRegistration growth("Heavy scene growth (1x, 2x, 4x its counts)", RunGrowth);

}  // namespace
