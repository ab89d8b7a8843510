/* The "Pilot panel..." message with the panel's addresses and key. */
#ifndef PANEL_DIALOG_H
#define PANEL_DIALOG_H

#include <windows.h>

#include "klcx_network.h"

/* The descriptor's showPanel word. */
int32_t KLCX_CALL ShowPanel(HWND owner, uint32_t* ignored);

#endif
