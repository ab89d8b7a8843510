/*
 * Finds a visible standard dialog on the calling thread and notes when it first appeared. Once
 * that dialog has stayed longer than a limit, it prints the dialog's caption, its control texts
 * and its list-view rows to stdout, then posts IDCANCEL to it. Two file-level values carry state
 * between calls: the dialog last seen and the tick when it was first seen. WatchDialogs therefore
 * has to be called repeatedly: the first sighting only starts the clock.
 */
#include "dialog_watch.h"

#include <commctrl.h>
#include <stdio.h>
#include <string.h>

namespace {

constexpr char kDialogClass[] = "#32770";
constexpr int kTextCapacity = 512;

HWND watched = nullptr;
DWORD openedAt = 0;

BOOL CALLBACK FindDialog(HWND window, LPARAM found) {
  char className[16] = "";
  GetClassNameA(window, className, sizeof className);
  // "#32770" is the standard dialog class and fits the 16-byte buffer; returning FALSE stops the
  // enumeration at the first match.
  if (strcmp(className, kDialogClass) != 0 || !IsWindowVisible(window)) return TRUE;
  *(HWND*)found = window;
  return FALSE;
}

void PrintListRows(HWND list) {
  const HWND header = (HWND)SendMessageA(list, LVM_GETHEADER, 0, 0);
  // With no header the list is read as one column; a header reporting 0 columns still gets column
  // 0 read.
  const int columns = header ? (int)SendMessageA(header, HDM_GETITEMCOUNT, 0, 0) : 1;
  const int rows = (int)SendMessageA(list, LVM_GETITEMCOUNT, 0, 0);
  for (int row = 0; row < rows; ++row) {
    printf("simhost:   row:");
    for (int column = 0; column < (columns > 0 ? columns : 1); ++column) {
      char cell[kTextCapacity] = "";
      LVITEMA item = {};
      item.iSubItem = column;
      item.pszText = cell;
      item.cchTextMax = sizeof cell;
      SendMessageA(list, LVM_GETITEMTEXTA, row, (LPARAM)&item);
      printf("%s %s", column ? " |" : "", cell);
    }
    printf("\n");
  }
}

BOOL CALLBACK PrintControl(HWND control, LPARAM) {
  if (!IsWindowVisible(control)) return TRUE;
  char className[32] = "";
  GetClassNameA(control, className, sizeof className);
  if (lstrcmpiA(className, WC_LISTVIEWA) == 0) {
    PrintListRows(control);
    return TRUE;
  }
  // As UTF-8, so texts such as the About box's no-break space print as they look.
  wchar_t wide[kTextCapacity] = L"";
  GetWindowTextW(control, wide, kTextCapacity);
  char text[kTextCapacity * 3] = "";
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, text, sizeof text, nullptr, nullptr);
  // Line ends of multi-line texts stay on one line of the log.
  for (char* at = text; *at; ++at)
    if (*at == '\r' || *at == '\n') *at = ' ';
  if (text[0]) printf("simhost:   %s: %s\n", className, text);
  return TRUE;
}

}  // namespace

void WatchDialogs(DWORD closeAfterMs) {
  HWND dialog = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindDialog, (LPARAM)&dialog);
  // A different dialog, or none, restarts the clock, so each new dialog gets the full
  // closeAfterMs.
  if (dialog != watched) {
    watched = dialog;
    openedAt = GetTickCount();
    return;
  }
  if (!dialog || GetTickCount() - openedAt < closeAfterMs) return;
  char caption[kTextCapacity] = "";
  GetWindowTextA(dialog, caption, sizeof caption);
  printf("simhost: dialog \"%s\" open, closing it with Escape:\n", caption);
  EnumChildWindows(dialog, PrintControl, 0);
  fflush(stdout);
  // If the dialog is still found on the next call, it counts as new and gets another full period
  // before being closed again.
  watched = nullptr;
  // The message is posted, not sent, so the dialog closes later in the message loop rather than
  // inside this call.
  PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
}
