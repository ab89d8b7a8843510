// Ids of the core's bitmap, dialog and controls (core_resources.rc includes this header; the
// code names them through the constants of the files that use them). Only #define lines: the
// resource compiler reads them.
#pragma once

#define KLCX_CORE_HEADER_BITMAP 102
#define KLCX_CORE_ABOUT_DIALOG 103
#define KLCX_CORE_ABOUT_VERSION_LIST 1006
