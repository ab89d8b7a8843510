/* The content of the interface window on screen, as the core sends it after every change. */
#include <windows.h>

#include <string.h>

#include "net_module.h"

static const PanelContent kNoContent = {KLCX_WNDSTATUS_NO_WINDOW, 0, {{0}}};
static PanelContent current = {KLCX_WNDSTATUS_NO_WINDOW, 0, {{0}}};
static PanelContent incoming;
static char lines[kWindowLinesCapacity];

/* Texts come in the system's ANSI code page; the panel and the TCP peers get UTF-8. */
static void ToUtf8(char* text) {
  WCHAR wide[kContentRawText];
  const int count = MultiByteToWideChar(CP_ACP, 0, text, -1, wide, kContentRawText);
  if (count <= 0 || WideCharToMultiByte(CP_UTF8, 0, wide, -1, text, kContentText, NULL, NULL) <= 0)
    text[0] = '\0';
}

LRESULT FollowWindowCopyData(LPARAM lParam) {
  const COPYDATASTRUCT* record = (const COPYDATASTRUCT*)lParam;
  if (!record || (uint32_t)record->dwData != KLCX_COPYDATA_WINDOW_TAG || !record->lpData) return 0;
  if (!PanelContentParse((const uint8_t*)record->lpData, record->cbData, &incoming)) return 0;
  for (int i = 0; i < kContentTexts; ++i) ToUtf8(incoming.texts[i]);
  current = incoming;
  if (PanelContentLines(&current, lines, sizeof lines)) NetBroadcastWindow(lines);
  HttpContentChanged();
  return 1;
}

const PanelContent* CurrentContent(void) { return &current; }

void FollowWindowForget(void) { current = kNoContent; }
