/* The web panel's pages, built into the DLL as resources. */
#ifndef PANEL_RESOURCES_H
#define PANEL_RESOURCES_H

#include <stddef.h>

#define kPanelPageResource 201 /* the panel */
#define kKeyPageResource 202   /* asks for the access key (the answer to a refused GET /) */

/* The resource's bytes and size; "" and 0 when it is missing. */
const char* PanelResource(int id, size_t* size);

#endif
