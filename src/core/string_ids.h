// Ids of the core's string table (core_resources.rc includes this header). The texts that
// components show from the core's table have their ids in the sdk (klcx_resources.h); the
// core uses those names too. Only #define lines: the resource compiler reads them.
#pragma once

#include "klcx_resources.h"

#define kStrMenuCaption 104
#define kStrMenuKeyAssignments 105
#define kStrMenuWeb 106
#define kStrMenuAbout 107
#define kStrTitleWarning 109
#define kStrNoAssociation 110
#define kStrCannotRun 111
#define kStrCannotLoadLibrary 112
#define kStrCycleWindowsFunction 121
