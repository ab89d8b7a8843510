// The benchmark program's registry: each subsystem adds its figures from a file of its own,
// and the program prints all of them side by side with their baselines. Figures are printed,
// never asserted: speed goals are read, not tested.
#pragma once
#include <chrono>
#include <string>
#include <vector>

struct BenchFigure {
  std::string name;      // what was measured
  double value;          // the measurement
  std::string unit;      // e.g. "M instr/s", "ns/sound"
  std::string baseline;  // what it is compared with: a goal or another figure
};

// A group of figures, measured by one function.
typedef std::vector<BenchFigure> (*BenchRun)();

struct BenchRegistration {
  BenchRegistration(const char* group, BenchRun run);
};

// In a bench source: static const BenchRegistration registered("Interpreter", RunFunction);

// The clock of every figure: start = BenchClock::now(), then SecondsSince(start).
using BenchClock = std::chrono::steady_clock;
inline double SecondsSince(BenchClock::time_point start) {
  return std::chrono::duration<double>(BenchClock::now() - start).count();
}
