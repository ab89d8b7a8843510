/*
 * Finds a page by id among the DLL's RCDATA resources (type 10); a missing one yields the empty
 * string and size 0, never NULL.
 */
#include "panel_resources.h"

#include <winsock2.h>

#include "net_host.h"

const char* PanelResource(int id, size_t* size) {
  const HRSRC found = FindResourceA(NetInstance(), MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(10));
  const HGLOBAL loaded = found ? LoadResource(NetInstance(), found) : NULL;
  const char* bytes = loaded ? (const char*)LockResource(loaded) : NULL;
  *size = bytes ? SizeofResource(NetInstance(), found) : 0;
  return bytes ? bytes : "";
}
