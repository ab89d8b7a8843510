/* KoltMB.dll: the message boxes of the core. The core hands over the composed text (title, a
 * blank line, the message) with a style and a severity; the box shows the title in the dark
 * header band of the core's dialogs, the message on the light body with an icon chosen by the
 * severity, and one OK button. */
#include <windows.h>

#include <stdint.h>
#include <string.h>

#include "klcx_module.h"
#include "message_box_ids.h"

enum { kTextCapacity = 1024, kTitleFontHeight = 22, kTitleFontWeight = 700 };
#define kDarkColor RGB(22, 53, 132)
#define kLightColor RGB(231, 239, 248)
/* The blank line after the title; formatting may have turned its line ends into "\r\n". */
static const char* const kTitleSeparators[] = {"\r\n\r\n", "\n\n"};

static HINSTANCE libraryInstance;

typedef struct Box {
  char title[kTextCapacity];
  const char* message;
  uint32_t severity;
  HFONT titleFont;
  HBRUSH dark;
  HBRUSH light;
} Box;

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) libraryInstance = instance;
  return TRUE;
}

static LPCSTR IconOf(uint32_t severity) {
  if (severity >= KLCX_SEVERITY_ERROR) return IDI_HAND;
  if (severity == KLCX_SEVERITY_WARNING) return IDI_EXCLAMATION;
  return IDI_ASTERISK;
}

static void InitBox(HWND dialog, Box* box) {
  SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)box);
  box->titleFont = CreateFontA(kTitleFontHeight, 0, 0, 0, kTitleFontWeight, FALSE, FALSE, FALSE,
                               ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                               ANTIALIASED_QUALITY, FF_SWISS | DEFAULT_PITCH, "Trebuchet MS");
  box->dark = CreateSolidBrush(kDarkColor);
  box->light = CreateSolidBrush(kLightColor);
  SetDlgItemTextA(dialog, kBoxTitleId, box->title);
  SetDlgItemTextA(dialog, kBoxMessageId, box->message);
  SendDlgItemMessageA(dialog, kBoxTitleId, WM_SETFONT, (WPARAM)box->titleFont, FALSE);
  SendDlgItemMessageA(dialog, kBoxIconId, STM_SETICON,
                      (WPARAM)LoadIconA(NULL, IconOf(box->severity)), 0);
  SetWindowTextA(dialog, box->title);
}

static void ReleaseBox(Box* box) {
  if (box->titleFont) DeleteObject(box->titleFont);
  if (box->dark) DeleteObject(box->dark);
  if (box->light) DeleteObject(box->light);
  box->titleFont = NULL;
  box->dark = box->light = NULL;
}

static INT_PTR CALLBACK BoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  Box* box = (Box*)GetWindowLongPtrA(dialog, DWLP_USER);
  switch (message) {
    case WM_INITDIALOG:
      InitBox(dialog, (Box*)lParam);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) != IDOK && LOWORD(wParam) != IDCANCEL) return FALSE;
      EndDialog(dialog, IDOK);
      return TRUE;
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC: {
      if (!box) return FALSE;
      const int header = (HWND)lParam == GetDlgItem(dialog, kBoxTitleId);
      SetBkColor((HDC)wParam, header ? kDarkColor : kLightColor);
      SetTextColor((HDC)wParam, header ? RGB(255, 255, 255) : RGB(0, 0, 0));
      return (INT_PTR)(header ? box->dark : box->light);
    }
    case WM_DESTROY:
      if (box) ReleaseBox(box);
      return FALSE;
    default:
      return FALSE;
  }
}

/* The core's message-display procedure: shows the box and answers IDOK once it is closed, 0
 * when it cannot be shown. The style is the core's and selects nothing yet. */
int32_t __stdcall KoltShowMessageBoxWithHeaderStyled(const char* text, uint32_t style,
                                                     uint32_t severity) {
  (void)style;
  /* Each box has its own record: frames go on in a box's loop, and one may open another. */
  Box box;
  Box* shown = &box;
  if (!text) return 0;
  memset(shown, 0, sizeof *shown);
  const size_t length = strnlen(text, kTextCapacity - 1);
  memcpy(shown->title, text, length);
  shown->title[length] = '\0';
  shown->message = "";
  for (size_t i = 0; i < sizeof kTitleSeparators / sizeof *kTitleSeparators; ++i) {
    char* separator = strstr(shown->title, kTitleSeparators[i]);
    if (!separator) continue;
    *separator = '\0';
    shown->message = separator + strlen(kTitleSeparators[i]);
    break;
  }
  shown->severity = severity;
  const INT_PTR result = DialogBoxParamA(libraryInstance, MAKEINTRESOURCEA(kBoxDialogId),
                                         GetActiveWindow(), BoxProc, (LPARAM)shown);
  return result == IDOK ? IDOK : 0;
}
