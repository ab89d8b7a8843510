// Ids of the core's string table (core_resources.rc).
#pragma once

// Ids of the core's string-table entries, numbered 104 to 121 without gaps. Each value must match
// the entry that core_resources.rc gives it.
enum CoreStringId {
  kStrMenuCaption = 104,
  kStrMenuKeyAssignments = 105,
  kStrMenuWeb = 106,
  kStrMenuAbout = 107,
  kStrTitleError = 108,
  kStrTitleWarning = 109,
  kStrNoAssociation = 110,
  kStrCannotRun = 111,
  kStrCannotLoadLibrary = 112,
  kStrKeyColumnApplication = 113,
  kStrKeyColumnFunction = 114,
  kStrKeyColumnKeys = 115,
  kStrOutOfMemory = 116,
  kStrKeyUsedSameApplication = 117,
  kStrKeyDialogFailed = 118,
  kStrCannotOpenFile = 119,
  kStrKeyUsedElsewhere = 120,
  kStrCycleWindowsFunction = 121,
};
