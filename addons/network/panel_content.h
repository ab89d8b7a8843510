/* The interface window on screen as the core describes it (the content record of
 * sdk/klcx_network.h), and its two written forms: the TCP protocol's WINDOW lines and the web
 * panel's JSON. No Windows header: the record reader is fuzzed natively. */
#ifndef PANEL_CONTENT_H
#define PANEL_CONTENT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  kContentItems = 10,
  kContentOtherParts = 5, /* parts 1, 2, 3, 5 and 6 */
  kContentTexts = 2 + kContentItems + kContentOtherParts,
  kContentRawText = 256,     /* a text of the record, terminator included */
  kContentText = 3 * 255 + 1 /* the same text in UTF-8: at most 3 bytes a character */
};

typedef struct PanelContent {
  int32_t status;     /* item count on screen, -1 none on screen, -2 none exists */
  uint32_t itemLines; /* F-numbers used by the window on screen */
  uint32_t sequence;  /* the number picks name it by; 0: none given */
  /* title, heading, items 1-10, parts 1, 2, 3, 5, 6; UTF-8 once converted */
  char texts[kContentTexts][kContentText];
} PanelContent;

enum { kTitleText = 0, kHeadingText = 1, kFirstItemText = 2, kFirstPartText = 12 };

/* Reads a content record of size bytes (bytes past size are never read). 1 when it is whole
 * and of the known format; the texts are then copied as they are (the caller converts them). */
int PanelContentParse(const uint8_t* record, size_t size, PanelContent* out);
/* How many bytes of a record decide what a pick acts on: the header, the title, the heading
 * and the items (parts 1-6 may change without making a pick stale); 0 when the record is not
 * whole. Bytes past size are never read. */
size_t PanelContentPickBytes(const uint8_t* record, size_t size);
/* The WINDOW block of the TCP protocol, lines ended by "\n"; its length (0 when out is too
 * small; kWindowLinesCapacity always suffices). */
enum { kWindowLinesCapacity = 16384 };
size_t PanelContentLines(const PanelContent* content, char* out, size_t capacity);
/* The JSON object the web panel reads; its length, 0 when out is too small
 * (kContentJsonCapacity always suffices). */
enum { kContentJsonCapacity = 32768 };
size_t PanelContentJson(const PanelContent* content, char* out, size_t capacity);

#ifdef __cplusplus
}
#endif

#endif
