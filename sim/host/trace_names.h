// simhost --trace in an author's words: a trace line of an image that carries qtzc's line map
// gets the source line beside the body offset and the map's names in place of L_ labels.
#pragma once
#include <map>
#include <string>

#include "qts_line_map.h"

class TraceNames {
 public:
  explicit TraceNames(std::string coreFolder) : coreFolder_(std::move(coreFolder)) {}
  // The line as it is, or with lines and names when its image has a map.
  std::string Rewrite(const std::string& line);

 private:
  // The map of the image the package files name with this file name; null without one.
  const qts::LineMap* MapOf(const std::string& imageName);

  std::string coreFolder_;
  struct Cached {
    unsigned long long stamp = 0;
    bool mapped = false;
    qts::LineMap map;
  };
  std::map<std::string, Cached> maps_;  // by image path
};
