/*
 * Keeps a peer's unsent bytes in order: Write flushes the backlog first and sends new text
 * directly only when nothing waits, queueing the rest.
 */
#include "send_queue.h"

#include <string.h>

SendResult SendQueueFlush(SendQueue* queue, SendFn send, void* context) {
  size_t sent = 0;
  while (sent < queue->used) {
    const int took = send(context, queue->data + sent, (int)(queue->used - sent));
    /* A would-block or zero take keeps the rest for later; a negative or oversized count means the
       socket broke. */
    if (took == kSendWouldBlock || took == 0) break;
    if (took < 0 || (size_t)took > queue->used - sent) return kSendBroken;
    sent += (size_t)took;
  }
  memmove(queue->data, queue->data + sent, queue->used - sent);
  queue->used -= sent;
  return kSendDone;
}

SendResult SendQueueWrite(SendQueue* queue, const char* text, size_t length, SendFn send,
                          void* context) {
  if (SendQueueFlush(queue, send, context) != kSendDone) return kSendBroken;
  size_t sent = 0;
  /* Straight to the socket only when nothing waits: the order of bytes must stay. */
  while (queue->used == 0 && sent < length) {
    const int took = send(context, text + sent, (int)(length - sent));
    if (took == kSendWouldBlock || took == 0) break;
    if (took < 0 || (size_t)took > length - sent) return kSendBroken;
    sent += (size_t)took;
  }
  const size_t rest = length - sent;
  /* All or nothing: with 20000 bytes waiting and 600 left over, 600 exceeds the 480 free, so none
     of the text is kept. */
  if (rest > kSendQueueCapacity - queue->used) return kSendFellBehind;
  memcpy(queue->data + queue->used, text + sent, rest);
  queue->used += rest;
  return kSendDone;
}
