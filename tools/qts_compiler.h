// The script language's compiler: source text (.qts) to a .QTZ image, in one pass over the
// tokens. Statements are emitted as they are read; an expression is read into a small tree
// first (bounded in depth), then emitted. What the interpreter cannot do becomes a MOD_CALL
// of the standard module (addons/standard). Plain C++, no Windows header.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

namespace qts {

struct CompileOptions {
  // The standard module's path as the image names it; "$" is the script's own folder.
  std::string standardModule = "$..\\bin\\KoltStd_AP.dll";
  // Write the line map into the gap between the header and the body.
  bool lineMap = true;
};

struct CompileResult {
  bool ok = false;
  std::string image;
  // "file:line:column: error: ..." (one at most: compiling stops at the first error) and
  // "file:line:column: warning: ...".
  std::vector<std::string> messages;
  // Per instruction: body offset and source line, in body order.
  std::vector<std::pair<uint32_t, uint32_t>> lines;
};

// name: the file name printed in messages and stored in the line map (its last path part).
CompileResult Compile(const std::string& name, const std::string& source,
                      const CompileOptions& options = {});

// A listing: each instruction's body offset and bytes beside its source line.
std::string Listing(const std::string& source, const CompileResult& result);

}  // namespace qts
