/* Resource ids of the message box. */
#define kBoxDialogId 100
#define kBoxTitleId 1004
#define kBoxIconId 1006
#define kBoxMessageId 1007
