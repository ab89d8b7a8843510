// The script trace sink (see sim_control.h): the core looks SimCtl_ScriptTraceWanted and
// SimCtl_ScriptTrace up by name and sends its trace lines here; the host says where they go.
#include <string.h>

#include <string>

#include "sim_control.h"

namespace {

SimTraceLineFn traceSink = nullptr;
std::string traceFilter;

}  // namespace

SIM_CONTROL_API void SimCtl_SetScriptTrace(SimTraceLineFn sink, const char* filter) {
  traceSink = sink;
  traceFilter = filter ? filter : "";
}

SIM_CONTROL_API uint32_t SimCtl_ScriptTraceWanted(const char* folder, const char* name) {
  if (!traceSink) return 0;
  if (traceFilter.empty()) return 1;
  const std::string path = std::string(folder ? folder : "") + (name ? name : "");
  return path.find(traceFilter) != std::string::npos;
}

SIM_CONTROL_API void SimCtl_ScriptTrace(const char* line) {
  if (traceSink && line) traceSink(line);
}
