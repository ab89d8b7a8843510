/* The content of the interface window on screen as the socket thread keeps it. */
#ifndef WINDOW_FOLLOW_H
#define WINDOW_FOLLOW_H

#include <stddef.h>
#include <stdint.h>

#include "panel_content.h"

/* A content record the core sent, with its window's number: kept, converted to UTF-8 and
 * written as WINDOW lines. 0 when the record is not one. */
int FollowWindowRecord(const uint8_t* record, size_t size, uint32_t sequence);
const PanelContent* CurrentContent(void);
/* Its WINDOW block; "" before the first record. */
const char* CurrentWindowLines(void);
/* Back to no window at all, as before the first record: the module is stopped. */
void FollowWindowForget(void);

#endif
