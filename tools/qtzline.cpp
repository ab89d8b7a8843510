// qtzline: turns body offsets of a compiled image into source lines, through the line map
// qtzc writes into the image.
//
//   qtzline IMAGE.QTZ OFFSET     prints "file.qts:12 in program name" for a hex body offset
//   qtzline IMAGE.QTZ < LOG      copies a log, adding the source line to every "body offset
//                                XXXX of ...IMAGE.QTZ" that names this image
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <ctype.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "qts_line_map.h"

namespace {

// Takes the line from LineAt and answers "no source line" when that is 0. The program is the
// kProgram name with the greatest offset not past the offset; because the test is >=, a program at
// 0 still counts, and on equal offsets the later name wins. With programs a at 0x10 and b at 0x80,
// offset 0x90 is in program b.
std::string Where(const qts::LineMap& map, uint32_t offset) {
  const uint32_t line = map.LineAt(offset);
  if (line == 0) return "no source line";
  std::string program;
  uint32_t best = 0;
  for (const qts::MapName& name : map.names)
    if (name.kind == qts::NameKind::kProgram && name.offset <= offset && name.offset >= best)
      best = name.offset, program = name.name;
  return map.source + ":" + std::to_string(line) +
         (program.empty() ? "" : " in program " + program);
}

// Returns the part after the last / or \, or the whole path when it has neither.
std::string BaseName(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Whether text ends with name, ignoring case, after a separator or at its start.
bool NamesFile(const std::string& text, const std::string& name) {
  if (text.size() < name.size()) return false;
  const size_t at = text.size() - name.size();
  for (size_t i = 0; i < name.size(); ++i)
    if (tolower((unsigned char)text[at + i]) != tolower((unsigned char)name[i])) return false;
  return at == 0 || text[at - 1] == '\\' || text[at - 1] == '/';
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && strcmp(argv[1], "--help") == 0) {
    printf(
        "usage: qtzline IMAGE.QTZ [OFFSET]\n"
        "Turns body offsets into source lines through the line map qtzc writes into images.\n"
        "With OFFSET (hex, as the core's log and the tools print it): \"file.qts:12 in program\n"
        "name\". Without: copies standard input to standard output and adds the source line\n"
        "to each \"body offset XXXX of ...\" that names IMAGE.QTZ (the core's \"Script stopped\n"
        "at body offset\" lines among them).\n"
        "  --help  this text\n");
    return 0;
  }
  if (argc != 2 && argc != 3) {
    fprintf(stderr, "usage: qtzline IMAGE.QTZ [OFFSET]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  qts::LineMap map;
  // An unreadable file leaves in failed and file empty, and both cases get the same message.
  if (!in || !qts::ReadLineMap((const uint8_t*)file.data(), file.size(), map)) {
    fprintf(stderr, "%s: no line map (compile it with qtzc, without --no-map)\n", argv[1]);
    return 1;
  }
  if (argc == 3) {
    char* end = nullptr;
    const unsigned long offset = strtoul(argv[2], &end, 16);
    // Rejects an empty argument, trailing non-hex characters and values wider than 32 bits.
    if (!*argv[2] || *end || offset > 0xFFFFFFFFul) {
      fprintf(stderr, "%s: not a hex body offset\n", argv[2]);
      return 2;
    }
    printf("%s\n", Where(map, (uint32_t)offset).c_str());
    return 0;
  }
  // Only the base name is compared, so the log may give the image under any folder.
  const std::string image = BaseName(argv[1]);
  static const char kMarker[] = "body offset ";
  std::string line;
  while (std::getline(std::cin, line)) {
    // A trailing CR is removed for parsing and written back, so CRLF logs keep their line endings.
    const bool cr = !line.empty() && line.back() == '\r';
    if (cr) line.pop_back();
    const size_t at = line.find(kMarker);
    if (at != std::string::npos) {
      const size_t digits = at + sizeof kMarker - 1;
      const size_t of = line.find(" of ", digits);
      // The path runs from after " of " to the next ": ", or to the line's end when there is none.
      const size_t colon = of == std::string::npos ? std::string::npos : line.find(": ", of + 4);
      const std::string path = of == std::string::npos
                                   ? ""
                                   : line.substr(of + 4, colon == std::string::npos
                                                             ? std::string::npos
                                                             : colon - of - 4);
      char* end = nullptr;
      const unsigned long offset = strtoul(line.c_str() + digits, &end, 16);
      // The hex digits must run right up to " of ": "body offset 01A4 of C:\s\A.QTZ: x" gives
      // offset 0x1A4 and path "C:\s\A.QTZ".
      if (of != std::string::npos && end == line.c_str() + of && NamesFile(path, image))
        line += "  [" + Where(map, (uint32_t)offset) + "]";
    }
    printf("%s%s\n", line.c_str(), cr ? "\r" : "");
  }
  return 0;
}
