// The benchmark program's registry: each subsystem adds its figures from a file of its own,
// and the program prints all of them side by side with their baselines. Figures are printed,
// never asserted: speed goals are read, not tested.
#pragma once
#include <stdio.h>

#include <chrono>
#include <initializer_list>
#include <string>
#include <vector>

struct BenchFigure {
  std::string name;      // what was measured
  double value;          // the measurement
  std::string unit;      // e.g. "M instr/s", "ns/sound"
  std::string baseline;  // what it is compared with: a goal or another figure
  // Empty when the work the figure timed was seen to happen; otherwise what was missing. A
  // figure with something missing measured nothing: the program prints that instead of it.
  std::string missing = {};
};

// The check each group makes of the work it timed (passes run, draws made, instructions
// executed): "" when counted reached at least expected, else what fell short.
inline std::string Shortfall(const std::string& what, double counted, double expected) {
  if (counted >= expected) return "";
  char text[160];
  snprintf(text, sizeof text, ": %.0f counted, at least %.0f expected", counted, expected);
  return what + text;
}
// The first non-empty of several checks.
inline std::string FirstShortfall(std::initializer_list<std::string> checks) {
  for (const std::string& check : checks)
    if (!check.empty()) return check;
  return "";
}
// Marks every figure of a group with what its timed work lacked (nothing when it is "").
inline std::vector<BenchFigure> Checked(std::vector<BenchFigure> figures,
                                        const std::string& missing) {
  for (BenchFigure& figure : figures)
    if (figure.missing.empty()) figure.missing = missing;
  return figures;
}
// A group that could not run at all: one row saying why.
inline std::vector<BenchFigure> NotRun(const std::string& what, const std::string& why) {
  return {{what, 0, "", "", why}};
}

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
