/* The interaction: the user picks a row and presses Change (or double-clicks the row, or
 * clicks the field); the field then takes the next key pressed with Shift and/or Ctrl held.
 * Escape, or moving the focus away, leaves the row as it was. Keys taken by another function
 * of the same application are refused ("Try again" takes the next key); keys taken by another
 * application are accepted only when the user says Continue. Keys that reach the core only as
 * system keys (F10, anything with Alt) are not taken: the core never sees them as key-downs.
 *
 * One dialog at a time on the one thread, so its state is the file's own. */
#include "key_dialog.h"

#include <commctrl.h>
#include <stdio.h>
#include <string.h>

#include "choice_box.h"
#include "key_assignments_ids.h"
#include "key_names.h"

enum {
  kColumnCount = 3,
  kTextCapacity = 1024,
  kColumnTitleCapacity = 64,
  kNoRow = -1,
};
/* Column widths in percent of the list's width; Keys takes the rest. */
static const int kColumnPercent[kColumnCount - 1] = {32, 44};
/* Column titles, texts of the core's string table. */
static const UINT kColumnTitle[kColumnCount] = {KLCX_STR_KEY_COLUMN_APPLICATION,
                                                KLCX_STR_KEY_COLUMN_FUNCTION,
                                                KLCX_STR_KEY_COLUMN_KEYS};
static const char kIdleText[] = "Press Change to enter new keys";
static const char kCapturingText[] = "Press the new keys (Esc keeps the old ones)";

typedef struct Row {
  int record;
  int entry;
} Row;

static struct {
  const CoreServices* services;
  HINSTANCE self;
  HINSTANCE core;
  KeyRecordList* records;
  Row* rows;
  int rowCount;
  HWND dialog;
  int capturingRow; /* the row whose new keys the field waits for, or kNoRow */
} session;

static HWND Control(int id) { return GetDlgItem(session.dialog, id); }

static SettingsEntry* EntryOf(int row) {
  const Row* at = &session.rows[row];
  return &session.records->records[at->record].entries[at->entry];
}

static void ShowKeys(int row) {
  char name[kKeyNameCapacity];
  KeyCodeName(EntryOf(row)->keyCode, name);
  ListView_SetItemText(Control(kKeyListId), row, 2, name);
}

static int SelectedRow(void) {
  return ListView_GetNextItem(Control(kKeyListId), -1, LVNI_SELECTED);
}

static void SetFieldText(const char* text) {
  const HWND field = Control(kCaptureId);
  SetWindowTextA(field, text);
  InvalidateRect(field, NULL, TRUE);
}

static void StartCapture(int row) {
  if (row < 0 || row >= session.rowCount) {
    MessageBeep(MB_ICONWARNING);
    return;
  }
  session.capturingRow = row;
  SetFieldText(kCapturingText);
  SetFocus(Control(kCaptureId));
}

/* Leaves the field idle; the focus stays where it is. */
static void StopCapture(void) {
  session.capturingRow = kNoRow;
  SetFieldText(kIdleText);
}

/* Index of an entry of record r other than skip that holds code, or -1. */
static int EntryHolding(int r, uint32_t code, int skip) {
  const KeyRecord* record = &session.records->records[r];
  for (int i = 0; i < record->count; ++i)
    if (i != skip && record->entries[i].keyCode == code) return i;
  return -1;
}

static int OtherRecordHolding(int skip, uint32_t code) {
  for (int r = 0; r < session.records->count; ++r)
    if (r != skip && EntryHolding(r, code, -1) >= 0) return r;
  return -1;
}

/* Asks with core string id, "%s" replaced by insert; IDCONTINUE or IDRETRY. */
static INT_PTR Ask(UINT id, const char* insert, uint32_t code, int allowContinue) {
  char format[kTextCapacity] = "";
  char text[kTextCapacity];
  char keys[kKeyNameCapacity];
  LoadStringA(session.core, id, format, sizeof format);
  snprintf(text, sizeof text, format, insert);
  KeyCodeName(code, keys);
  return AskAboutTakenKeys(session.services, session.self, session.dialog, text, keys,
                           allowContinue);
}

/* The field took code for the row it was waiting for. */
static void KeysPressed(uint32_t code) {
  const int row = session.capturingRow;
  const Row at = session.rows[row];
  KeyRecord* record = &session.records->records[at.record];
  SettingsEntry* entry = EntryOf(row);
  /* The box about to open takes the focus away; that must not end anything. */
  session.capturingRow = kNoRow;
  if (code != entry->keyCode) {
    const int sameRecord = EntryHolding(at.record, code, at.entry);
    if (sameRecord >= 0) {
      Ask(KLCX_STR_KEY_USED_SAME_APPLICATION, record->entries[sameRecord].functionName, code, 0);
      StartCapture(row);
      return;
    }
    const int other = OtherRecordHolding(at.record, code);
    if (other >= 0 && Ask(KLCX_STR_KEY_USED_ELSEWHERE, session.records->records[other].name, code,
                          1) != IDCONTINUE) {
      StartCapture(row);
      return;
    }
    entry->keyCode = code;
    record->changed = 1;
    ShowKeys(row);
  }
  StopCapture();
  SetFocus(Control(kKeyListId));
}

static int IsModifierKey(WPARAM key) {
  return key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU || key == VK_LSHIFT ||
         key == VK_RSHIFT || key == VK_LCONTROL || key == VK_RCONTROL || key == VK_LMENU ||
         key == VK_RMENU || key == VK_LWIN || key == VK_RWIN;
}

static void PaintField(HWND field) {
  PAINTSTRUCT paint;
  const HDC context = BeginPaint(field, &paint);
  RECT area;
  GetClientRect(field, &area);
  HBRUSH background;
  if (session.capturingRow != kNoRow) {
    background = GetSysColorBrush(COLOR_WINDOW);
    SetTextColor(context, GetSysColor(COLOR_WINDOWTEXT));
  } else {
    background = session.services->GetDialogColors(session.dialog, field, context);
  }
  FillRect(context, &area, background);
  SetBkMode(context, TRANSPARENT);
  const HGDIOBJ font = SelectObject(context, (HFONT)SendMessageA(session.dialog, WM_GETFONT, 0, 0));
  char text[128];
  GetWindowTextA(field, text, sizeof text);
  DrawTextA(context, text, -1, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
  SelectObject(context, font);
  EndPaint(field, &paint);
}

static LRESULT CALLBACK CaptureFieldProc(HWND field, UINT message, WPARAM wParam, LPARAM lParam) {
  const int capturing = session.capturingRow != kNoRow;
  switch (message) {
    case WM_GETDLGCODE:
      /* While waiting, Tab, Enter and Escape are keys like any other. The character of the
       * keys just taken arrives after the waiting ended: it is the field's too, never a
       * mnemonic ("C" would press Change again). */
      return capturing ? DLGC_WANTALLKEYS : DLGC_WANTCHARS;
    case WM_KEYDOWN: {
      if (!capturing) break;
      if (IsModifierKey(wParam)) return 0;
      if (wParam == VK_ESCAPE) {
        StopCapture();
        return 0;
      }
      uint32_t code = (uint32_t)(wParam & 0xFF);
      if (GetKeyState(VK_SHIFT) < 0) code |= KLCX_KEY_SHIFT;
      if (GetKeyState(VK_CONTROL) < 0) code |= KLCX_KEY_CTRL;
      KeysPressed(code);
      return 0;
    }
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
      /* F10 is a system key the core never sees as a key-down: not taken, and no menu loop
       * either. Alt combinations go on (Alt+F4 still closes). */
      if (capturing && wParam == VK_F10) return 0;
      break;
    case WM_CHAR:
      if (capturing) return 0;
      break;
    case WM_KILLFOCUS:
      if (capturing) StopCapture();
      break;
    case WM_LBUTTONDOWN:
      if (!capturing) StartCapture(SelectedRow());
      return 0;
    case WM_PAINT:
      PaintField(field);
      return 0;
    default:
      break;
  }
  return DefWindowProcA(field, message, wParam, lParam);
}

static void AddColumns(HWND list) {
  RECT area;
  GetClientRect(list, &area);
  const int width = area.right - area.left;
  int used = 0;
  for (int column = 0; column < kColumnCount; ++column) {
    char title[kColumnTitleCapacity] = "";
    LoadStringA(session.core, kColumnTitle[column], title, sizeof title);
    LVCOLUMNA spec = {0};
    spec.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
    spec.fmt = LVCFMT_LEFT;
    spec.cx = column < kColumnCount - 1 ? width * kColumnPercent[column] / 100 : width - used;
    spec.pszText = title;
    used += spec.cx;
    ListView_InsertColumn(list, column, &spec);
  }
}

static void AddRows(HWND list) {
  for (int row = 0; row < session.rowCount; ++row) {
    const Row* at = &session.rows[row];
    LVITEMA item = {0};
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.pszText = session.records->records[at->record].name;
    ListView_InsertItem(list, &item);
    ListView_SetItemText(list, row, 1, EntryOf(row)->functionName);
    ShowKeys(row);
  }
  if (session.rowCount > 0) {
    const UINT state = LVIS_SELECTED | LVIS_FOCUSED;
    ListView_SetItemState(list, 0, state, state);
  }
}

static INT_PTR CALLBACK KeyDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      session.dialog = dialog;
      session.services->StyleDialogHeader(dialog, 0, 0);
      const HWND list = Control(kKeyListId);
      ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
      AddColumns(list);
      AddRows(list);
      SetFieldText(kIdleText);
      SetFocus(list);
      return FALSE; /* the focus is set */
    }
    case WM_NOTIFY: {
      const NMHDR* header = (const NMHDR*)lParam;
      if (header->idFrom == kKeyListId && header->code == NM_DBLCLK) StartCapture(SelectedRow());
      return FALSE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case kChangeButtonId:
          StartCapture(SelectedRow());
          return TRUE;
        case IDOK:
        case IDCANCEL:
          EndDialog(dialog, LOWORD(wParam));
          return TRUE;
        default:
          return FALSE;
      }
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
      return (INT_PTR)session.services->GetDialogColors(dialog, (HWND)lParam, (HDC)wParam);
    default:
      return FALSE;
  }
}

/* One row per entry, in record order. */
static int BuildRows(void) {
  int count = 0;
  for (int r = 0; r < session.records->count; ++r) count += session.records->records[r].count;
  session.rowCount = 0;
  session.rows = count ? HeapAlloc(GetProcessHeap(), 0, sizeof(Row) * (size_t)count) : NULL;
  if (count && !session.rows) return 0;
  for (int r = 0; r < session.records->count; ++r) {
    for (int e = 0; e < session.records->records[r].count; ++e) {
      session.rows[session.rowCount].record = r;
      session.rows[session.rowCount].entry = e;
      ++session.rowCount;
    }
  }
  return 1;
}

/* The field's window class lives in this DLL, which the core unloads after each run: it is
 * registered for the run only. A class left behind by a run that never ended is replaced. */
static int RegisterCaptureField(HINSTANCE self) {
  UnregisterClassA(kCaptureClassName, self);
  WNDCLASSA fieldClass = {0};
  fieldClass.lpfnWndProc = CaptureFieldProc;
  fieldClass.hInstance = self;
  fieldClass.hCursor = LoadCursorA(NULL, (LPCSTR)IDC_IBEAM);
  fieldClass.lpszClassName = kCaptureClassName;
  return RegisterClassA(&fieldClass) != 0;
}

INT_PTR RunKeyDialog(const CoreServices* services, HINSTANCE self, HINSTANCE core,
                     KeyRecordList* records) {
  memset(&session, 0, sizeof session);
  session.services = services;
  session.self = self;
  session.core = core;
  session.records = records;
  session.capturingRow = kNoRow;
  if (!BuildRows()) return kKeyDialogOutOfMemory;
  const INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&controls);
  INT_PTR result = -1;
  if (RegisterCaptureField(self)) {
    result = services->RunModalDialog(self, kKeyDialogId, KeyDialogProc);
    UnregisterClassA(kCaptureClassName, self);
  }
  if (session.rows) HeapFree(GetProcessHeap(), 0, session.rows);
  memset(&session, 0, sizeof session);
  return result;
}
