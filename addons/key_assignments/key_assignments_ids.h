/* Resource and control ids of the key-assignment component. The header band's ids (picture,
 * title, subtitle) are the sdk's (klcx_resources.h). */
#ifndef KEY_ASSIGNMENTS_IDS_H
#define KEY_ASSIGNMENTS_IDS_H

#define kKeyDialogId 100
#define kChoiceDialogId 101

#include "klcx_resources.h"

#define kKeyListId 1010
#define kCaptureId 1011
#define kChangeButtonId 1012
#define kChoiceIconId 1020
#define kChoiceTextId 1021

/* The field that takes the new keys: a window class of the component's own. */
#define kCaptureClassName "KlcxKeyCapture"

#endif /* KEY_ASSIGNMENTS_IDS_H */
