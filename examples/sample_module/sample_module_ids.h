/* Resource ids of the sample module. */
#define kSampleDialogId 100
