/* The small box that asks about keys that are already taken, in the core's dialog frame. */
#ifndef CHOICE_BOX_H
#define CHOICE_BOX_H

#include <windows.h>

#include "klcx_module.h"

/* Shows text under the header band with keys as the subtitle, owned by owner (disabled while
 * the box is open). With allowContinue, the user may accept (IDCONTINUE); otherwise, and on
 * Escape or when the box cannot be shown, the answer is IDRETRY. */
INT_PTR AskAboutTakenKeys(const CoreServices* services, HINSTANCE self, HWND owner,
                          const char* text, const char* keys, int allowContinue);

#endif /* CHOICE_BOX_H */
