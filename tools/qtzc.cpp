// qtzc: compiles a script in the script language (docs/script-language.md) into a .QTZ image.
//
//   qtzc [--list] [--no-map] [--std PATH] SOURCE.qts OUTPUT.QTZ
//
// Errors and warnings go to stderr as "file:line:column: error: ..."; an error leaves no output
// file and exit status 1. The image always passes qtzcheck: a finding of the checker that is an
// error is a fault of the compiler, reported as such.
#include <stdio.h>
#include <string.h>

#include <fstream>
#include <sstream>
#include <string>

#include "qts_compiler.h"
#include "image_file.h"
#include "qtz_check.h"

namespace {

constexpr char kUsage[] = "usage: qtzc [--list] [--no-map] [--std PATH] SOURCE.qts OUTPUT.QTZ\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && strcmp(argv[1], "--help") == 0) {
    printf("%s", kUsage);
    printf(
        "Compiles a script (docs/script-language.md) into a .QTZ image. Errors and warnings\n"
        "read \"file:line:column: error: ...\"; an error leaves no output file (exit 1).\n"
        "  --list      print each instruction's offset and bytes beside its source line\n"
        "  --no-map    leave the line map out of the image (it lies in bytes the core\n"
        "              never loads; qtzdump, qtzcheck, qtzline and simhost --trace read it)\n"
        "  --std PATH  the standard module's path in the image (default $..\\bin\\KoltStd_AP.dll:\n"
        "              the core folder's bin\\, seen from a script one folder below it)\n"
        "  --help      this text\n");
    return 0;
  }
  qts::CompileOptions options;
  bool list = false;
  int arg = 1;
  for (; arg < argc && strncmp(argv[arg], "--", 2) == 0; ++arg) {
    if (strcmp(argv[arg], "--list") == 0) {
      list = true;
    } else if (strcmp(argv[arg], "--no-map") == 0) {
      options.lineMap = false;
    } else if (strcmp(argv[arg], "--std") == 0 && arg + 1 < argc) {
      options.standardModule = argv[++arg];
    } else {
      fprintf(stderr, "%s", kUsage);
      return 2;
    }
  }
  if (argc - arg != 2) {
    fprintf(stderr, "%s", kUsage);
    return 2;
  }
  const char* sourcePath = argv[arg];
  const char* imagePath = argv[arg + 1];
  std::ifstream in(sourcePath, std::ios::binary);
  if (!in) {
    fprintf(stderr, "%s: cannot be read\n", sourcePath);
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  const std::string source = text.str();
  const qts::CompileResult result = qts::Compile(sourcePath, source, options);
  for (const std::string& message : result.messages) fprintf(stderr, "%s\n", message.c_str());
  if (!result.ok) return 1;
  const auto findings =
      qtzcheck::CheckImage((const uint8_t*)result.image.data(), result.image.size());
  for (const qtzcheck::Finding& finding : findings) {
    if (finding.severity != qtzcheck::Severity::kError) continue;
    fprintf(stderr, "%s: internal error, the image fails the checker: %s\n", sourcePath,
            qtzcheck::FormatFinding(imagePath, finding).c_str());
    return 1;
  }
  if (list) printf("%s", qts::Listing(source, result).c_str());
  if (!WriteImageFile(imagePath, result.image)) {
    fprintf(stderr, "%s: cannot be written\n", imagePath);
    return 1;
  }
  return 0;
}
