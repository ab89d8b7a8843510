/*
 * Parses one HTTP/1.x request head from a byte buffer and reports whether it is complete, needs
 * more bytes, is malformed, or cannot fit within the limit. HttpParseRequest reads lines through a
 * Cursor with NextLine: first the request line (method, target, version), then header lines until
 * an empty one. The fields it keeps go into an HttpRequest, which is zeroed first, so absent
 * values read as 0 or empty. Each call starts again from byte 0 and keeps no state between calls.
 */
#include "http_request.h"

#include <string.h>

enum { kMaxMethod = 16, kMaxContentDigits = 9 };

/* at only moves forward, past each whole line NextLine returns. */
typedef struct Cursor {
  const uint8_t* data;
  size_t at, end; /* end: the bytes that may be read, never past the limit */
} Cursor;

static int IsTokenChar(uint8_t c) {
  /* The c != 0 test matters because strchr would otherwise match the string's terminator for a NUL
     byte. */
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         (c != 0 && strchr("!#$%&'*+-.^_`|~", c) != NULL);
}
static int IsTargetChar(uint8_t c) { return c > ' ' && c < 0x7F; }
/* Bytes 0x80 and above pass, so non-ASCII header values are accepted. */
static int IsValueChar(uint8_t c) { return c == '\t' || (c >= ' ' && c != 0x7F); }

static char Lower(uint8_t c) { return (char)(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); }

/* Case-insensitive: the bytes [from, from + length) equal the lower-case name. */
static int NameIs(const uint8_t* from, size_t length, const char* name) {
  if (length != strlen(name)) return 0;
  for (size_t i = 0; i < length; ++i)
    if (Lower(from[i]) != name[i]) return 0;
  return 1;
}

/* Copies up to capacity - 1 bytes; 0 when it had to cut. */
static int Keep(char* field, size_t capacity, const uint8_t* from, size_t length) {
  /* Example: capacity 80 and length 80 keep 79 bytes and return 0. A length of 79 is kept whole
     and returns 1. */
  const size_t kept = length < capacity ? length : capacity - 1;
  memcpy(field, from, kept);
  field[kept] = '\0';
  return kept == length;
}

/* The next line: [*start, *start + *length) without its end (LF, or CR LF). 0 when no whole
 * line lies before the end; -1 for a CR that does not end the line. */
static int NextLine(Cursor* cursor, size_t* start, size_t* length) {
  *start = cursor->at;
  for (size_t i = cursor->at; i < cursor->end; ++i) {
    const uint8_t c = cursor->data[i];
    if (c == '\n') {
      *length = i - *start;
      if (*length > 0 && cursor->data[i - 1] == '\r') --*length;
      cursor->at = i + 1;
      return 1;
    }
    /* A CR that is the last byte before end is not judged yet, because its LF may still arrive. */
    if (c == '\r' && i + 1 < cursor->end && cursor->data[i + 1] != '\n') return -1;
  }
  /* On 0 and -1, cursor->at stays where it was. */
  return 0;
}

static void ReadQueryKey(const uint8_t* query, size_t length, HttpRequest* out) {
  size_t at = 0;
  while (at < length) {
    size_t end = at;
    while (end < length && query[end] != '&') ++end;
    /* Only the first "key=" pair of the query is used. */
    if (end - at >= 4 && memcmp(query + at, "key=", 4) == 0 && !out->hasQueryKey) {
      out->hasQueryKey = Keep(out->queryKey, sizeof out->queryKey, query + at + 4, end - at - 4);
      if (!out->hasQueryKey) out->queryKey[0] = '\0'; /* too long: no key at all */
    }
    at = end + 1;
  }
}

/* "METHOD /target HTTP/1.x" */
static int ReadRequestLine(const uint8_t* line, size_t length, HttpRequest* out) {
  size_t at = 0;
  while (at < length && at <= kMaxMethod && IsTokenChar(line[at])) ++at;
  /* The scan stops at 17 token characters, so a method longer than 16 is refused. Methods other
     than GET and POST keep kMethodOther from the memset. */
  if (at == 0 || at > kMaxMethod || at >= length || line[at] != ' ') return 0;
  if (at == 3 && memcmp(line, "GET", 3) == 0) out->method = kMethodGet;
  if (at == 4 && memcmp(line, "POST", 4) == 0) out->method = kMethodPost;
  const size_t target = ++at;
  while (at < length && IsTargetChar(line[at])) ++at;
  if (at == target || line[target] != '/' || at >= length || line[at] != ' ') return 0;
  const size_t targetEnd = at++;
  static const char kVersion[] = "HTTP/1.";
  const size_t versionLength = sizeof kVersion - 1;
  /* What follows the target must be exactly "HTTP/1." and one digit. "HTTP/1.10" and a trailing
     space both fail. */
  if (length - at != versionLength + 1 || memcmp(line + at, kVersion, versionLength) != 0 ||
      line[length - 1] < '0' || line[length - 1] > '9')
    return 0;
  size_t pathEnd = target;
  while (pathEnd < targetEnd && line[pathEnd] != '?') ++pathEnd;
  out->pathTooLong = !Keep(out->path, sizeof out->path, line + target, pathEnd - target);
  if (pathEnd < targetEnd) ReadQueryKey(line + pathEnd + 1, targetEnd - pathEnd - 1, out);
  return 1;
}

/* "Name: value"; 0 when malformed or not acceptable. */
static int ReadHeader(const uint8_t* line, size_t length, HttpRequest* out, int* sawLength) {
  size_t at = 0;
  while (at < length && IsTokenChar(line[at])) ++at;
  /* The colon must follow the name directly; white space before it makes the line bad. */
  if (at == 0 || at >= length || line[at] != ':') return 0;
  const size_t nameLength = at++;
  while (at < length && (line[at] == ' ' || line[at] == '\t')) ++at;
  size_t end = length;
  while (end > at && (line[end - 1] == ' ' || line[end - 1] == '\t')) --end;
  for (size_t i = at; i < end; ++i)
    if (!IsValueChar(line[i])) return 0;
  const uint8_t* value = line + at;
  const size_t valueLength = end - at;
  if (NameIs(line, nameLength, "content-length")) {
    size_t number = 0;
    /* With at most nine digits the number stays below 1,000,000,000, so it fits a 32-bit size_t
       and cannot wrap. */
    if (valueLength == 0 || valueLength > kMaxContentDigits) return 0;
    for (size_t i = 0; i < valueLength; ++i) {
      if (value[i] < '0' || value[i] > '9') return 0;
      number = number * 10 + (size_t)(value[i] - '0');
    }
    /* A repeated Content-Length is accepted only with the same value. */
    if (*sawLength && number != out->bodyLength) return 0;
    *sawLength = 1;
    out->bodyLength = number;
  } else if (NameIs(line, nameLength, "transfer-encoding")) {
    return 0; /* bodies come with a length only */
  } else if (NameIs(line, nameLength, "host")) {
    if (out->hasHost) return 0;
    out->hasHost = 1;
    /* A Host value that is too long still counts as seen and is kept empty, so a second Host line
       is refused. */
    if (!Keep(out->host, sizeof out->host, value, valueLength)) out->host[0] = '\0';
  } else if (NameIs(line, nameLength, "x-panel-key")) {
    if (out->hasHeaderKey) return 0;
    out->hasHeaderKey = 1;
    if (!Keep(out->headerKey, sizeof out->headerKey, value, valueLength)) out->headerKey[0] = '\0';
  }
  return 1;
}

int HttpParseRequest(const uint8_t* data, size_t size, size_t limit, HttpRequest* out) {
  /* end is capped at limit, so no line is looked for past the limit even when more bytes arrived. */
  Cursor cursor = {data, 0, size < limit ? size : limit};
  size_t start = 0, length = 0;
  int sawLength = 0;
  memset(out, 0, sizeof *out);
  int found = NextLine(&cursor, &start, &length);
  if (found < 0) return kHttpBad;
  /* When size has reached limit and no whole line lies within it, the request cannot end in time. */
  if (found == 0) return size >= limit ? kHttpTooLarge : kHttpIncomplete;
  if (!ReadRequestLine(data + start, length, out)) return kHttpBad;
  for (;;) {
    found = NextLine(&cursor, &start, &length);
    if (found < 0) return kHttpBad;
    if (found == 0) return size >= limit ? kHttpTooLarge : kHttpIncomplete;
    if (length == 0) break; /* the empty line ends the head */
    if (!ReadHeader(data + start, length, out, &sawLength)) return kHttpBad;
  }
  out->bodyOffset = cursor.at;
  /* bodyOffset is at most end, which is at most limit, so the subtraction cannot wrap. Example:
     limit 4096 and a 100-byte head leave 3996 bytes, so Content-Length 4000 is too large. */
  if (out->bodyLength > limit - out->bodyOffset) return kHttpTooLarge;
  out->length = out->bodyOffset + out->bodyLength;
  return size >= out->length ? kHttpComplete : kHttpIncomplete;
}
