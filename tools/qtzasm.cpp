// qtzasm: assembles the text form of a script image into a .QTZ file.
//
//   qtzasm [--check] SOURCE.qtz OUTPUT.QTZ
//
// The text form is described in docs/qtz-format.md. Bad source gets "file:line: expected ..."
// on stderr, exit status 1, and no output file. --check runs qtzcheck's checks on the image
// before writing it: its findings go to stderr at the source lines they come from, and an
// error leaves no output file either.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <fstream>
#include <string>

#include "image_file.h"
#include "qtz_assembler.h"
#include "qtz_check.h"

namespace {

constexpr char kUsage[] = "usage: qtzasm [--check] SOURCE.qtz OUTPUT.QTZ\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && strcmp(argv[1], "--help") == 0) {
    printf("%s", kUsage);
    printf(
        "Assembles the text form of a script image (docs/qtz-format.md) into a .QTZ file;\n"
        "bad source gets \"file:line: expected ...\", exit status 1 and no output file.\n"
        "  --check  also runs qtzcheck's checks on the image; each finding is reported at\n"
        "           its source line, and an error leaves no output file\n"
        "  --help   this text\n");
    return 0;
  }
  const bool check = argc > 1 && strcmp(argv[1], "--check") == 0;
  if (check) --argc, ++argv;
  if (argc != 3) {
    fprintf(stderr, "%s", kUsage);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    fprintf(stderr, "%s: cannot be read\n", argv[1]);
    return 1;
  }
  std::string image;
  std::string error;
  QtzSourceLines lines;
  if (!AssembleQtz(argv[1], in, image, error, &lines)) {
    fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  // Findings name the source, not the image, which is not written when one is an error.
  const auto sourceLine = [&lines](const qtzcheck::Finding& finding) {
    return lines.Line(finding.inHeader, finding.offset);
  };
  if (check &&
      !qtzcheck::ReportFindings(argv[1],
                                qtzcheck::CheckImage((const uint8_t*)image.data(), image.size()),
                                stderr, sourceLine))
    return 1;
  if (!WriteImageFile(argv[2], image)) {
    fprintf(stderr, "%s: cannot be written\n", argv[2]);
    return 1;
  }
  return 0;
}
