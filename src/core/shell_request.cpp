/*
 * Opens a file, a program or a web address through the shell, after expanding its path and its
 * optional working directory. When the shell refuses, it tells the user why through ShowMessage,
 * with the expanded path as the message's insert.
 */
#include "shell_request.h"

#include <windows.h>

#include <ctype.h>
#include <shellapi.h>

#include "core_values.h"
#include "api_dll.h"
#include "log.h"
#include "log_limit.h"
#include "show_message.h"
#include "path_expand.h"
#include "string_ids.h"

namespace core {
namespace {

// Shell results at or below this value are errors.
constexpr INT_PTR kShellErrorLimit = 32;

// A web address ("scheme://..."): a letter, then letters, digits, "+", "-" or ".".
bool IsWebAddress(const char* source) {
  if (!isalpha((unsigned char)source[0])) return false;
  const char* at = source + 1;
  while (isalnum((unsigned char)*at) || *at == '+' || *at == '-' || *at == '.') ++at;
  return at[0] == ':' && at[1] == '/' && at[2] == '/';
}

// "$" takes the folder; a drive ("X:...") and a web address are used unchanged; anything else
// is taken relative to the simulator's folder.
bool ExpandShellPath(const char* source, const char* folder, char* destination) {
  // Any text whose second character is ':' counts as a drive, so "C:..." is caught here before the
  // web-address test.
  if (source[0] == '$' || (source[0] != '\0' && source[1] == ':') || IsWebAddress(source)) {
    return ExpandPathInto(source, folder, destination, kShellPathCapacity);
  }
  char simFolder[kShellFolderCapacity] = "";
  // The simulator's folder is read fresh on every call, and the terminator is forced in case the
  // read filled the buffer.
  ApiGetShellFolder(simFolder, sizeof simFolder);
  simFolder[sizeof simFolder - 1] = '\0';
  return JoinInto(destination, kShellPathCapacity, simFolder, source);
}

}  // namespace

extern "C" int32_t __stdcall ShellRequest(const char* file, const char* parameters,
                                          const char* directory, const char* folder) {
  char expandedFile[kShellPathCapacity];
  char expandedDirectory[kShellPathCapacity];
  // A null directory is allowed and is passed to the shell as null. A false result from either
  // expansion is logged as a path too long.
  if (!file || !ExpandShellPath(file, folder, expandedFile) ||
      (directory && !ExpandShellPath(directory, folder, expandedDirectory))) {
    LogFormatLimited("ShellRequest", "ShellRequest: path too long: %1\r\n", kLogFailure,
                     file ? file : "(null)");
    return 0;
  }
  const INT_PTR result = (INT_PTR)ShellExecuteA(mainWindow, nullptr, expandedFile, parameters,
                                                directory ? expandedDirectory : nullptr,
                                                SW_SHOWNORMAL);
  // The shell returns a handle-sized value whose numbers above 32 mean success.
  if (result > kShellErrorLimit) return 1;
  // The two association errors get their own text; every other failure gets the "cannot run" text.
  const bool noAssociation = result == SE_ERR_NOASSOC || result == SE_ERR_ASSOCINCOMPLETE;
  ShowMessage(instance, MAKEINTRESOURCEA(KLCX_STR_TITLE_ERROR),
              MAKEINTRESOURCEA(noAssociation ? kStrNoAssociation : kStrCannotRun),
              KLCX_MESSAGE_STYLE, KLCX_SEVERITY_ERROR, expandedFile);
  return 0;
}

}  // namespace core
