/*
 * Runs modal dialogs for the core and for modules, and paints their shared header band.
 * RunModalDialog turns the simulator's dialog mode on for the outermost dialog and off when it
 * closes. It also pushes each given procedure onto a small stack, which ModuleDialogProc uses to
 * route that dialog's messages through the add-on door. StyleDialogHeader lays out the title,
 * subtitle and picture, and GetDialogColors paints the header dark and the rest light. The font,
 * bitmap and brushes are created on first use and kept until ReleaseDialogObjects.
 */
#include "dialogs.h"

#include "core_values.h"
#include "simconnect_api.h"
#include "addon_door.h"
#include "log.h"

namespace core {
namespace {

constexpr char kDialogModeState[] = "DialogMode";
constexpr int kHeaderFontHeight = 22;
constexpr int kHeaderFontWeight = 700;
// This is 26 pixels: with a subtitle, the title takes the band's upper half and the subtitle the
// lower half.
constexpr int kSubtitleHeight = kHeaderBandHeight / 2;

// Created by the first dialog that needs them, kept until UiDeinit.
HFONT headerFont = nullptr;
HBITMAP headerBitmap = nullptr;
HBRUSH darkBrush = nullptr;
HBRUSH lightBrush = nullptr;

// The number of RunModalDialog calls in progress; dialog mode stays on while it is above zero.
uint32_t nesting = 0;

// The module's procedure of every dialog open through RunModalDialog, innermost last. The
// dialog gets the core's procedure, which hands each message on through the door; a dialog
// is bound to its entry by its first message.
struct OpenDialog {
  HWND window;
  KlcxAddonCode<DLGPROC> procedure;
};
constexpr uint32_t kMaxOpenDialogs = 32;
OpenDialog openDialogs[kMaxOpenDialogs];
uint32_t openDialogCount = 0;

INT_PTR CALLBACK ModuleDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  OpenDialog* open = nullptr;
  // The table is searched from the innermost entry outwards.
  for (uint32_t i = openDialogCount; i-- > 0 && !open;)
    if (openDialogs[i].window == dialog) open = &openDialogs[i];
  // Only the innermost entry can still be unbound, because each RunModalDialog call pushes its
  // entry just before opening its own dialog.
  if (!open && openDialogCount > 0 && !openDialogs[openDialogCount - 1].window) {
    open = &openDialogs[openDialogCount - 1];
    open->window = dialog;
  }
  // A message from a window with no entry gets the default dialog handling.
  if (!open) return FALSE;
  return AddonDoor::Call(kRunDialogProcedure, message, open->procedure, dialog, message, wParam,
                         lParam);
}

void SetDialogMode(DWORD on) {
  SimConnect_SetSystemState(simConnectHandle, kDialogModeState, on, 0.0f, nullptr);
}

void PlaceHeaderText(HWND dialog, uint32_t flags) {
  const HWND title = GetDlgItem(dialog, KLCX_HEADER_TITLE_ID);
  if (!title) return;
  const HWND subtitle = GetDlgItem(dialog, KLCX_HEADER_SUBTITLE_ID);
  RECT client, titleRect;
  GetClientRect(dialog, &client);
  GetWindowRect(title, &titleRect);
  MapWindowPoints(nullptr, dialog, (POINT*)&titleRect, 2);
  // The title keeps its other horizontal edge from the dialog template. Only the edge next to the
  // picture moves, to the 42-pixel column.
  if (flags & KLCX_HEADER_PICTURE_RIGHT) {
    titleRect.right = client.right - kHeaderPictureWidth;
  } else {
    titleRect.left = client.left + kHeaderPictureWidth;
  }
  const int width = titleRect.right - titleRect.left;
  const UINT move = SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW;
  SetWindowPos(title, nullptr, titleRect.left, 0, width,
               subtitle ? kSubtitleHeight : kHeaderBandHeight, move);
  if (subtitle)
    SetWindowPos(subtitle, nullptr, titleRect.left, kSubtitleHeight, width, kSubtitleHeight, move);
  // Without the header font, the controls are still placed and keep their own font.
  if (!headerFont) return;
  SendMessageA(title, WM_SETFONT, (WPARAM)headerFont, FALSE);
  if (subtitle) SendMessageA(subtitle, WM_SETFONT, (WPARAM)headerFont, FALSE);
}

void PlaceHeaderPicture(HWND dialog, uint32_t flags) {
  const HWND picture = GetDlgItem(dialog, KLCX_HEADER_PICTURE_ID);
  if (!picture) return;
  // The bitmap is loaded once and shared by every dialog. A failed load leaves the picture control
  // as it is, and the load is tried again next time.
  if (!headerBitmap) {
    headerBitmap =
        (HBITMAP)LoadImageA(instance, MAKEINTRESOURCEA(kHeaderBitmapId), IMAGE_BITMAP, 0, 0, 0);
    if (!headerBitmap) return;
  }
  RECT client;
  GetClientRect(dialog, &client);
  const int x = (flags & KLCX_HEADER_PICTURE_RIGHT) ? client.right - kHeaderPictureWidth : 0;
  SetWindowPos(picture, nullptr, x, 0, kHeaderPictureWidth, kHeaderBandHeight,
               SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
  SendMessageA(picture, STM_SETIMAGE, IMAGE_BITMAP, (LPARAM)headerBitmap);
}

template <typename Object>
void DeleteAndForget(Object& object) {
  if (object) DeleteObject(object);
  object = nullptr;
}

}  // namespace

extern "C" INT_PTR __stdcall RunModalDialog(HINSTANCE module, uint32_t dialogId,
                                            DLGPROC procedure) {
  DLGPROC shown = DefaultDialogProc;
  if (procedure) {
    // The refusal returns -1, the same value DialogBoxParamA returns when it fails.
    if (openDialogCount == kMaxOpenDialogs) {
      LogText("RunModalDialog: refused, too many dialogs open inside each other\r\n", kLogFailure);
      return -1;
    }
    // The window is bound later, by ModuleDialogProc.
    openDialogs[openDialogCount++] = {nullptr, procedure};
    shown = ModuleDialogProc;
  }
  if (nesting == 0) SetDialogMode(1);
  ++nesting;
  INT_PTR result;
  {
    // While the dialog is open its module's library stays mapped, and work that other
    // programs send waits, as for any call into the module.
    const AddonPassage open(kRunDialogProcedure, 0, (const void*)procedure, nullptr);
    // Only the id's low 16 bits name the resource, and the main window owns the dialog.
    result = DialogBoxParamA(module, MAKEINTRESOURCEA((uint16_t)dialogId), mainWindow, shown, 0);
  }
  // These calls nest, so the entry removed here is the one this call pushed.
  if (procedure) --openDialogCount;
  if (--nesting == 0) SetDialogMode(0);
  return result;
}

extern "C" void __stdcall StyleDialogHeader(HWND dialog, uint32_t, uint32_t flags) {
  // A failed creation leaves the font null, so the text is placed without it and creation is tried
  // again on the next call.
  if (!headerFont) {
    headerFont = CreateFontA(kHeaderFontHeight, 0, 0, 0, kHeaderFontWeight, FALSE, FALSE, FALSE,
                             ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             ANTIALIASED_QUALITY, FF_SWISS | DEFAULT_PITCH, "Trebuchet MS");
  }
  PlaceHeaderText(dialog, flags);
  PlaceHeaderPicture(dialog, flags);
}

extern "C" HBRUSH __stdcall GetDialogColors(HWND dialog, HWND control, HDC deviceContext) {
  if (!darkBrush) darkBrush = CreateSolidBrush(kDialogDarkColor);
  if (!lightBrush) lightBrush = CreateSolidBrush(kDialogLightColor);
  // The null check matters: GetDlgItem gives null for a missing title or subtitle, which would
  // otherwise match a null control and paint it dark.
  const bool header = control && (control == GetDlgItem(dialog, KLCX_HEADER_TITLE_ID) ||
                                  control == GetDlgItem(dialog, KLCX_HEADER_SUBTITLE_ID));
  SetBkColor(deviceContext, header ? kDialogDarkColor : kDialogLightColor);
  SetTextColor(deviceContext, header ? RGB(255, 255, 255) : RGB(0, 0, 0));
  return header ? darkBrush : lightBrush;
}

INT_PTR CALLBACK DefaultDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      StyleDialogHeader(dialog, 0, 0);
      return TRUE;
    case WM_COMMAND: {
      const WORD id = LOWORD(wParam);
      // IDIGNORE, 5, is left out, and the dialog's result is the button's id.
      const bool ends = (id >= IDOK && id <= IDRETRY) || id == IDYES || id == IDNO;
      if (!ends) return FALSE;
      EndDialog(dialog, id);
      return TRUE;
    }
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
      return (INT_PTR)GetDialogColors(dialog, (HWND)lParam, (HDC)wParam);
    default:
      return FALSE;
  }
}

void ReleaseDialogObjects() {
  // Each handle is set back to null, so a later dialog creates its objects again.
  DeleteAndForget(headerBitmap);
  DeleteAndForget(darkBrush);
  DeleteAndForget(headerFont);
  DeleteAndForget(lightBrush);
}

}  // namespace core
