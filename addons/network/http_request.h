/* Reads one HTTP/1.x request of the web panel from the bytes a client sent so far. The reader
 * looks at each byte at most once per call, only forward, and never past the size it is
 * given. No Windows header: it is fuzzed natively. */
#ifndef HTTP_REQUEST_H
#define HTTP_REQUEST_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum HttpParseResult {
  kHttpIncomplete = 0, /* well formed so far; more bytes are needed */
  kHttpComplete = 1,   /* a whole request (the bytes after it are not looked at) */
  kHttpBad = 2,        /* not a request this server reads: answered 400 */
  kHttpTooLarge = 3    /* does not end within the limit: answered 413 */
};

enum HttpMethod { kMethodOther = 0, kMethodGet = 1, kMethodPost = 2 };

enum {
  kHttpPathCapacity = 64, /* longer paths are kept cut and marked */
  kHttpFieldCapacity = 80 /* host and key values; longer ones are marked too long */
};

typedef struct HttpRequest {
  int method;
  char path[kHttpPathCapacity]; /* the target before any "?" */
  int pathTooLong;
  char queryKey[kHttpFieldCapacity]; /* value of "key=" in the query */
  int hasQueryKey;
  char headerKey[kHttpFieldCapacity]; /* value of the X-Panel-Key header */
  int hasHeaderKey;
  char host[kHttpFieldCapacity];
  int hasHost;
  size_t bodyOffset; /* where the body starts in the bytes given */
  size_t bodyLength; /* Content-Length, 0 without one */
  size_t length;     /* the whole request, body included */
} HttpRequest;

/* Reads data[0..size); limit is the most a request may take, body included. */
int HttpParseRequest(const uint8_t* data, size_t size, size_t limit, HttpRequest* out);

#ifdef __cplusplus
}
#endif

#endif
