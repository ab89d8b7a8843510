/* The content of the interface window on screen, as the core sends it after every change; on
 * the socket thread, which alone reads it. */
#include "window_follow.h"

#include <windows.h>

#include <string.h>

#include "klcx_network.h"

static const PanelContent kNoContent = {KLCX_WNDSTATUS_NO_WINDOW, 0, 0, {{0}}};
static PanelContent current = {KLCX_WNDSTATUS_NO_WINDOW, 0, 0, {{0}}};
static PanelContent incoming;
static char lines[kWindowLinesCapacity];

/* Texts come in the system's ANSI code page; the panel and the TCP peers get UTF-8. */
static void ToUtf8(char* text) {
  WCHAR wide[kContentRawText];
  const int count = MultiByteToWideChar(CP_ACP, 0, text, -1, wide, kContentRawText);
  if (count <= 0 || WideCharToMultiByte(CP_UTF8, 0, wide, -1, text, kContentText, NULL, NULL) <= 0)
    text[0] = '\0';
}

int FollowWindowRecord(const uint8_t* record, size_t size, uint32_t sequence) {
  if (!PanelContentParse(record, size, &incoming)) return 0;
  for (int i = 0; i < kContentTexts; ++i) ToUtf8(incoming.texts[i]);
  incoming.sequence = sequence;
  current = incoming;
  if (!PanelContentLines(&current, lines, sizeof lines)) lines[0] = '\0';
  return 1;
}

const PanelContent* CurrentContent(void) { return &current; }

const char* CurrentWindowLines(void) { return lines; }

void FollowWindowForget(void) {
  current = kNoContent;
  lines[0] = '\0';
}
