/* The box runs straight through DialogBoxParamA with the key-assignment dialog as its owner:
 * the simulator is already in dialog mode for that dialog, and the owner must be disabled
 * while the box asks (RunModalDialog would make the simulator's main window the owner). */
#include "choice_box.h"

#include "key_assignments_ids.h"

typedef struct Choice {
  const CoreServices* services;
  const char* text;
  const char* keys;
  int allowContinue;
} Choice;

static INT_PTR CALLBACK ChoiceProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
  const Choice* choice = (const Choice*)GetWindowLongPtrA(box, DWLP_USER);
  switch (message) {
    case WM_INITDIALOG:
      choice = (const Choice*)lParam;
      SetWindowLongPtrA(box, DWLP_USER, (LONG_PTR)choice);
      choice->services->StyleDialogHeader(box, 0, 0);
      SetDlgItemTextA(box, KLCX_HEADER_SUBTITLE_ID, choice->keys);
      SetDlgItemTextA(box, kChoiceTextId, choice->text);
      SendDlgItemMessageA(box, kChoiceIconId, STM_SETICON,
                          (WPARAM)LoadIconA(NULL, (LPCSTR)IDI_EXCLAMATION), 0);
      if (!choice->allowContinue) ShowWindow(GetDlgItem(box, IDCONTINUE), SW_HIDE);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDCONTINUE:
          if (!choice->allowContinue) return FALSE;
          EndDialog(box, IDCONTINUE);
          return TRUE;
        case IDRETRY:
        case IDCANCEL:
          EndDialog(box, IDRETRY);
          return TRUE;
        default:
          return FALSE;
      }
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
      if (!choice) return FALSE;
      return (INT_PTR)choice->services->GetDialogColors(box, (HWND)lParam, (HDC)wParam);
    default:
      return FALSE;
  }
}

INT_PTR AskAboutTakenKeys(const CoreServices* services, HINSTANCE self, HWND owner,
                          const char* text, const char* keys, int allowContinue) {
  Choice choice = {services, text, keys, allowContinue};
  const INT_PTR answer =
      DialogBoxParamA(self, MAKEINTRESOURCEA(kChoiceDialogId), owner, ChoiceProc, (LPARAM)&choice);
  return answer == IDCONTINUE ? IDCONTINUE : IDRETRY;
}
