/* Output to one peer that its socket has not taken yet. A non-blocking send() may take part
 * of a line; the rest waits here, in order, until the socket can take more. A peer that lets
 * more than the queue's capacity pile up has fallen behind and is dropped by the caller. No
 * Windows header: the socket's send comes in as a function. */
#ifndef KLCX_SEND_QUEUE_H
#define KLCX_SEND_QUEUE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Room for a whole WINDOW block of a version-2 peer (at most 16 KB) and the lines around it. */
enum { kSendQueueCapacity = 20480 };

/* What a send function answers besides the count of bytes it took. */
enum { kSendWouldBlock = -1, kSendFailed = -2 };

typedef struct SendQueue {
  char data[kSendQueueCapacity];
  size_t used;
} SendQueue;

/* Hands the socket up to length bytes; answers how many it took, or one of the values above. */
typedef int (*SendFn)(void* context, const char* data, int length);

typedef enum SendResult { kSendDone = 0, kSendFellBehind = 1, kSendBroken = 2 } SendResult;

/* Sends what waits, then the text, keeping what the socket does not take. kSendFellBehind
 * when the text does not fit behind what waits (nothing of it is kept). */
SendResult SendQueueWrite(SendQueue* queue, const char* text, size_t length, SendFn send,
                          void* context);
/* Sends what waits, as far as the socket takes it (on FD_WRITE). */
SendResult SendQueueFlush(SendQueue* queue, SendFn send, void* context);

#ifdef __cplusplus
}
#endif

#endif
