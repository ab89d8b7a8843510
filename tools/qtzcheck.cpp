// qtzcheck: reads script images and reports, before they ship, what would go wrong when the
// core loads, starts and runs them.
//
//   qtzcheck IMAGE.QTZ...
//
// One line per finding, "file: offset: error|warning: message", where the offset is a body
// offset in hex (qtzdump's label L_0040 is body offset 0040) or "header+N" for a header word.
// Exit status 1 when any file has an error, 0 when there are at most warnings.
#include <stdio.h>
#include <string.h>

#include <fstream>
#include <iterator>
#include <string>

#include "qts_line_map.h"
#include "qtz_check.h"

namespace {

// Larger files are no script images the core could load.
constexpr std::streamoff kLargestFile = 0x7FFFFFFF;

bool CheckFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    fprintf(stdout, "%s: cannot be read\n", path);
    return false;
  }
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0 || size > kLargestFile) {
    fprintf(stdout, "%s: too large to be a script image\n", path);
    return false;
  }
  in.seekg(0);
  std::string bytes((size_t)size, '\0');
  if (!in.read(&bytes[0], size)) {
    fprintf(stdout, "%s: cannot be read\n", path);
    return false;
  }
  const auto findings = qtzcheck::CheckImage((const uint8_t*)bytes.data(), bytes.size());
  // An image with a line map (qtzc's) gets its findings at the source's lines.
  qts::LineMap map;
  if (qts::ReadLineMap((const uint8_t*)bytes.data(), bytes.size(), map) && !map.lines.empty()) {
    const auto sourceLine = [&map](const qtzcheck::Finding& finding) {
      return finding.inHeader ? 0 : (int)map.LineAt(finding.offset);
    };
    printf("%s",
           findings.empty() ? "" : (std::string(path) + ": from " + map.source + "\n").c_str());
    return qtzcheck::ReportFindings(map.source, findings, stdout, sourceLine);
  }
  return qtzcheck::ReportFindings(path, findings, stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && strcmp(argv[1], "--help") == 0) {
    printf(
        "usage: qtzcheck IMAGE.QTZ...\n"
        "Follows every program of each script image and reports what would go wrong when the\n"
        "core loads, starts and runs it, one finding a line: \"file: offset: error|warning:\n"
        "message\", the offset a body offset as qtzdump's labels name it (L_0040 is 0040) or\n"
        "header+N, then the instruction there as qtzdump prints it. Exit status 1 when any\n"
        "file has an error.\n"
        "  --help  this text\n");
    return 0;
  }
  if (argc < 2) {
    fprintf(stderr, "usage: qtzcheck IMAGE.QTZ...\n");
    return 2;
  }
  bool clean = true;
  for (int i = 1; i < argc; ++i) clean = CheckFile(argv[i]) && clean;
  return clean ? 0 : 1;
}
