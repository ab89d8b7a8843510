/*
 * Reads the core's binary content record, a 12-byte header followed by NUL-terminated texts, and
 * renders it as protocol lines or as JSON. PanelContentPickBytes only measures the leading texts a
 * pick depends on. PanelContentParse copies every text into a PanelContent, which the two writers
 * then read. Both writers append through the Put helpers, which advance a shared used count and
 * fail when the capacity is short. A writer that fails returns 0 rather than a partial result.
 */
#include "panel_content.h"

#include <stdio.h>
#include <string.h>

/* The header is three 4-byte words: the format, the status and the item-line count; kDelete is the
   DEL byte, written as a space like the control characters. */
enum { kRecordFormat = 1, kRecordHeader = 12, kDelete = 0x7F };
static const int kPartNumbers[kContentOtherParts] = {1, 2, 3, 5, 6};

/* Reads a little-endian word byte by byte, so neither the record's alignment nor the host's byte
   order matters. */
static uint32_t Word(const uint8_t* at) {
  return (uint32_t)at[0] | (uint32_t)at[1] << 8 | (uint32_t)at[2] << 16 | (uint32_t)at[3] << 24;
}

/* Skips the first kFirstPartText texts and returns the offset just past the last one's NUL, so any
   change in those bytes counts as a change for picks; 0 for a wrong format or a record cut before
   those NULs. */
size_t PanelContentPickBytes(const uint8_t* record, size_t size) {
  size_t at = kRecordHeader;
  if (!record || size < kRecordHeader || Word(record) != kRecordFormat) return 0;
  for (int i = 0; i < kFirstPartText; ++i) {
    while (at < size && record[at] != 0) ++at;
    if (at >= size) return 0;
    ++at;
  }
  return at;
}

int PanelContentParse(const uint8_t* record, size_t size, PanelContent* out) {
  size_t at = kRecordHeader;
  if (!record || size < kRecordHeader || Word(record) != kRecordFormat) return 0;
  out->status = (int32_t)Word(record + 4);
  out->itemLines = Word(record + 8);
  out->sequence = 0;
  /* A text is copied only while shorter than kContentRawText; one that reaches that length without
     its NUL fails the whole parse instead of being truncated. */
  for (int i = 0; i < kContentTexts; ++i) {
    size_t length = 0;
    while (at + length < size && record[at + length] != 0 && length < kContentRawText - 1) ++length;
    if (at + length >= size || record[at + length] != 0) return 0; /* cut or too long */
    memcpy(out->texts[i], record + at, length);
    out->texts[i][length] = '\0';
    at += length + 1;
  }
  return 1;
}

/* An item whose first byte is below the space is an indented line: its text starts after. */
static int IsNote(const char* text) { return text[0] != 0 && (unsigned char)text[0] < ' '; }
static const char* ItemText(const char* text) { return IsNote(text) ? text + 1 : text; }

/* U+0080 to U+009F in UTF-8: the C1 control characters. */
static int IsC1Control(const unsigned char* c) {
  return c[0] == 0xC2 && c[1] >= 0x80 && c[1] <= 0x9F;
}

/* Appends UTF-8 text to out at *used with control characters (C0, DEL and C1) as spaces; json
 * escapes it too. 0 when it does not fit. */
static int Put(char* out, size_t capacity, size_t* used, const char* text, int json) {
  for (const unsigned char* c = (const unsigned char*)text; *c; ++c) {
    const int escaped = json && (*c == '"' || *c == '\\');
    /* Keeps room for two bytes (a backslash and the character) plus the terminator: with capacity
       10 it stops once used reaches 8. */
    if (*used + 2 >= capacity) return 0;
    if (escaped) out[(*used)++] = '\\';
    /* Reading c[1] is in bounds: if it is the terminator, its range test fails and the loop ends
       normally. */
    if (IsC1Control(c)) {
      ++c; /* the second byte is not the end: the pair becomes one space */
      out[(*used)++] = ' ';
      continue;
    }
    out[(*used)++] = *c < ' ' || *c == kDelete ? ' ' : (char)*c;
  }
  out[*used] = '\0';
  return 1;
}

static int PutRaw(char* out, size_t capacity, size_t* used, const char* text) {
  const size_t length = strlen(text);
  if (*used + length >= capacity) return 0;
  memcpy(out + *used, text, length + 1);
  *used += length;
  return 1;
}

static int PutFormat(char* out, size_t capacity, size_t* used, const char* format, int number) {
  /* A truncated snprintf counts as failure, so used never moves past what was really written. */
  const int written = snprintf(out + *used, capacity - *used, format, number);
  if (written < 0 || (size_t)written >= capacity - *used) return 0;
  *used += (size_t)written;
  return 1;
}

/* One "WINDOW ..." line: the label (a format with one number), the text, the end. */
static int PutLine(char* out, size_t capacity, size_t* used, const char* label, int number,
                   const char* text) {
  return PutFormat(out, capacity, used, label, number) && Put(out, capacity, used, text, 0) &&
         PutRaw(out, capacity, used, "\n");
}

size_t PanelContentLines(const PanelContent* content, char* out, size_t capacity) {
  size_t used = 0;
  /* Each later step runs only while ok is still 1; the first that does not fit stops the rest. */
  int ok = PutFormat(out, capacity, &used, "WINDOW %d\n", content->status);
  if (content->sequence)
    ok = ok && PutFormat(out, capacity, &used, "WINDOW SEQ %u\n", (int)content->sequence);
  if (content->texts[kTitleText][0])
    ok = ok && PutLine(out, capacity, &used, "WINDOW TITLE %.0d", 0, content->texts[kTitleText]);
  if (content->texts[kHeadingText][0])
    ok = ok &&
         PutLine(out, capacity, &used, "WINDOW HEADING %.0d", 0, content->texts[kHeadingText]);
  for (int i = 0; i < kContentItems; ++i) {
    const char* text = content->texts[kFirstItemText + i];
    if (!text[0]) continue;
    /* Items are numbered from 1; a note is labelled NOTE without its leading byte: "\x01abc" in
       slot 2 gives "WINDOW NOTE 3 abc". */
    ok = ok && PutLine(out, capacity, &used, IsNote(text) ? "WINDOW NOTE %d " : "WINDOW ITEM %d ",
                       i + 1, ItemText(text));
  }
  for (int i = 0; i < kContentOtherParts; ++i) {
    const char* text = content->texts[kFirstPartText + i];
    /* Parts take their numbers from kPartNumbers, so the fourth slot is reported as part 5. */
    if (text[0]) ok = ok && PutLine(out, capacity, &used, "WINDOW PART %d ", kPartNumbers[i], text);
  }
  ok = ok && PutRaw(out, capacity, &used, "WINDOW END\n");
  return ok ? used : 0;
}

size_t PanelContentJson(const PanelContent* content, char* out, size_t capacity) {
  size_t used = 0;
  int ok = PutFormat(out, capacity, &used, "{\"status\":%d,", content->status) &&
           PutFormat(out, capacity, &used, "\"seq\":%u,\"title\":\"", (int)content->sequence) &&
           Put(out, capacity, &used, content->texts[kTitleText], 1) &&
           Put(out, capacity, &used, "\",\"heading\":\"", 0) &&
           Put(out, capacity, &used, content->texts[kHeadingText], 1) &&
           Put(out, capacity, &used, "\",\"items\":[", 0);
  /* Every item slot is written, an empty one as "", unlike the line form, which skips empty items. */
  for (int i = 0; i < kContentItems && ok; ++i) {
    const char* text = content->texts[kFirstItemText + i];
    /* Literal fragments go through Put with json 0, so their own quotes stay unescaped. */
    ok = Put(out, capacity, &used, i ? ",{\"text\":\"" : "{\"text\":\"", 0) &&
         Put(out, capacity, &used, ItemText(text), 1) &&
         Put(out, capacity, &used, IsNote(text) ? "\",\"note\":true}" : "\",\"note\":false}", 0);
  }
  ok = ok && Put(out, capacity, &used, "],\"parts\":[", 0);
  /* The comma depends on first, because empty parts are skipped and any slot may be the first one
     written. */
  int first = 1;
  for (int i = 0; i < kContentOtherParts && ok; ++i) {
    const char* text = content->texts[kFirstPartText + i];
    if (!text[0]) continue;
    ok = PutFormat(out, capacity, &used,
                   first ? "{\"part\":%d,\"text\":\"" : ",{\"part\":%d,\"text\":\"",
                   kPartNumbers[i]) &&
         Put(out, capacity, &used, text, 1) && Put(out, capacity, &used, "\"}", 0);
    first = 0;
  }
  ok = ok && Put(out, capacity, &used, "]}", 0);
  return ok ? used : 0;
}
