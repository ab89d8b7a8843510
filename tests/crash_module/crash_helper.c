/* A plain DLL, not a module, that faults when called: a fault in it is reported only. */
#include <windows.h>

/* Read at run time, so the compiler cannot see the write through it and drop it. */
int* volatile nowhere = NULL;

__declspec(dllexport) void CrashHelperFault(void) { *nowhere = 1; }
