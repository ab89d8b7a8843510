/*
 * Builds and runs LayerSwitch's one window: a fixed-size frame with a background picture decoded
 * from a resource, three check boxes for layers 1 to 3 with tooltips, labels painted over the
 * picture, and a save button. CreateMainWindow stores the instance and the scenery folder in
 * file-level globals before the window exists, because WM_CREATE arrives during CreateWindowExA
 * and OnCreate reads them. OnCreate detects the layers once and sets the boxes from them. The save
 * button has the layers renamed as PlanRenames lists, shows each failed rename, and destroys the
 * window; OnDestroy then frees the picture and font and ends the message loop.
 */
#include "main_window.h"

#include <commctrl.h>
#include <ole2.h>
#include <olectl.h>

#include <array>
#include <cstring>
#include <string>

#include "control_ids.h"
#include "layer_table.h"
#include "rename_error.h"
#include "resource_ids.h"
#include "save_rules.h"

namespace layerswitch {

namespace {

constexpr char kClassName[] = "LayerSwitchMain";
constexpr char kCaption[] = "Ramplex2 HXB 3X  QXTR - Velmar-Osthof Configuration";
constexpr char kErrorTitle[] = "Error!";

// The layout is kept in twips, as it was drawn; 15 twips make one pixel at 96 dots per inch.
constexpr int kTwipsPerPixel = 15;

// A layout rectangle in twips. Left and top plus width and height give the right and bottom edges.
struct TwipRect {
  int left, top, width, height;
};

// Example: 9570 / 15 = 638 and 6525 / 15 = 435, so the client area is 638 by 435 pixels.
constexpr int kClientWidthTwips = 9570;
constexpr int kClientHeightTwips = 6525;

// No sizing border and no minimise or maximise box, so the client area keeps its layout size.
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;  // fixed, no min/max

// Layer is both the box's row in g_layers and, through BoxId, its control id.
struct BoxLayout {
  int layer;
  TwipRect at;
  const char* tooltip;
};

// Box 3 sits on the city, beside the "City" label, so its tip says so.
constexpr std::array<BoxLayout, 3> kBoxes = {{
    {1, {2985, 3270, 210, 255}, "Apron North"},
    {2, {3240, 4320, 210, 255}, "Apron South"},
    {3, {7110, 3030, 210, 255}, "City"},
}};

struct LabelLayout {
  TwipRect at;
  const char* text;
};

// Labels are painted text, not controls, so they are redrawn with the background on every paint.
constexpr std::array<LabelLayout, 3> kLabels = {{
    {{3240, 3240, 915, 285}, "Apron"},
    {{3510, 4275, 1275, 285}, "Landside"},
    {{7455, 3030, 1275, 285}, "City"},
}};

constexpr TwipRect kSaveButton = {7425, 5985, 2055, 375};
constexpr char kSaveButtonText[] = "Save and Close";

constexpr char kLabelFace[] = "Arial";
constexpr int kLabelPoints = 12;
constexpr int kPointsPerInch = 72;
constexpr COLORREF kLabelColour = RGB(255, 255, 255);

// Integer division drops any remainder. Example: 2985 / 15 = 199 exactly, and 3000 / 15 = 200.
int Pixels(int twips) { return twips / kTwipsPerPixel; }

RECT PixelRect(const TwipRect& at) {
  // Each edge is converted from its own twip value. Example: box 1 becomes left 199, top 218,
  // right 3195 / 15 = 213 and bottom 3525 / 15 = 235, so 14 by 17 pixels.
  return {Pixels(at.left), Pixels(at.top), Pixels(at.left + at.width), Pixels(at.top + at.height)};
}

// Everything the window keeps between messages; there is only one window.
HINSTANCE g_instance;
// Ends in a backslash; it is set before the window is created.
std::string g_sceneryFolder;
// The layers as detected at creation; renames at save do not update it.
LayerTable g_layers;
// Null when the picture could not be loaded, and the background is then filled with the
// button-face colour.
IPicture* g_background;
HFONT g_labelFont;

IPicture* LoadBackground() {
  // Any failure along the way returns null, and painting then falls back to the plain fill.
  HRSRC resource = FindResourceA(g_instance, MAKEINTRESOURCEA(IDR_BACKGROUND_GIF), RT_RCDATA);
  if (!resource) return nullptr;
  const DWORD size = SizeofResource(g_instance, resource);
  const void* bytes = LockResource(LoadResource(g_instance, resource));
  // The decoder reads from a stream, and a stream needs memory of its own.
  HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!bytes || !copy) return nullptr;
  std::memcpy(GlobalLock(copy), bytes, size);
  GlobalUnlock(copy);
  IStream* stream = nullptr;
  // The stream was asked to free the memory when it is released, so memory is freed here only when
  // no stream took it.
  if (FAILED(CreateStreamOnHGlobal(copy, TRUE, &stream))) {
    GlobalFree(copy);
    return nullptr;
  }
  IPicture* picture = nullptr;
  // OleLoadPicture reads size bytes from the stream and decodes them into a picture object.
  if (FAILED(OleLoadPicture(stream, static_cast<LONG>(size), FALSE, IID_IPicture,
                            reinterpret_cast<void**>(&picture)))) {
    picture = nullptr;
  }
  stream->Release();
  return picture;
}

HFONT CreateLabelFont(HWND window) {
  HDC screen = GetDC(window);
  // A negative height asks for a character height. Example: at 96 dots per inch, MulDiv(12, 96,
  // 72) = 16, so -16.
  const int height = -MulDiv(kLabelPoints, GetDeviceCaps(screen, LOGPIXELSY), kPointsPerInch);
  ReleaseDC(window, screen);
  return CreateFontA(height, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     DEFAULT_PITCH | FF_SWISS, kLabelFace);
}

HWND CreateChild(HWND parent, const char* className, const char* text, DWORD style,
                 const TwipRect& at, int id) {
  const RECT r = PixelRect(at);
  // The id passed as the menu handle becomes the child's control id, which GetDlgItem and
  // CheckDlgButton look it up by.
  return CreateWindowExA(0, className, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top,
                         r.right - r.left, r.bottom - r.top, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), g_instance, nullptr);
}

void AddTooltips(HWND window) {
  HWND tips = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                              CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window,
                              nullptr, g_instance, nullptr);
  for (const BoxLayout& box : kBoxes) {
    TTTOOLINFOA tool = {};
    tool.cbSize = sizeof tool;
    // TTF_IDISHWND makes uId the box's window handle, and TTF_SUBCLASS lets the tip control watch
    // that window's mouse messages itself.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = window;
    // GetDlgItem needs the boxes to exist, so OnCreate creates them before calling this.
    tool.uId = reinterpret_cast<UINT_PTR>(GetDlgItem(window, BoxId(box.layer)));
    tool.lpszText = const_cast<char*>(box.tooltip);
    SendMessageA(tips, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
  }
}

// Absent layers lose their box; the others show whether their file is on.
void ShowLayers(HWND window) {
  // Starts at layer 1, since layer 0 has no box.
  for (int i = kFirstBoxLayer; i < kLayerCount; ++i) {
    HWND box = GetDlgItem(window, BoxId(i));
    if (g_layers[i].state == kLayerAbsent) {
      ShowWindow(box, SW_HIDE);
    } else {
      CheckDlgButton(window, BoxId(i), g_layers[i].state == kLayerOn ? BST_CHECKED : BST_UNCHECKED);
    }
  }
}

BOOL OnCreate(HWND window, LPCREATESTRUCT) {
  // The picture and font are made before any child exists, so the first paint finds them.
  g_background = LoadBackground();
  g_labelFont = CreateLabelFont(window);
  for (const BoxLayout& box : kBoxes) {
    CreateChild(window, WC_BUTTONA, "", BS_AUTOCHECKBOX | WS_TABSTOP, box.at, BoxId(box.layer));
  }
  HWND button = CreateChild(window, WC_BUTTONA, kSaveButtonText, BS_PUSHBUTTON | WS_TABSTOP,
                            kSaveButton, kSaveButtonId);
  // The button uses the stock GUI font, not the bold label font.
  SendMessageA(button, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)),
               FALSE);
  AddTooltips(window);
  // Detection comes last so that ShowLayers finds every box by its id.
  g_layers = DetectLayers(g_sceneryFolder);
  ShowLayers(window);
  // Always TRUE, so creation never fails here. A FALSE result would make WndProc return -1,
  // CreateWindowExA return null, and main end with kExitNoWindow.
  return TRUE;
}

void OnDestroy(HWND) {
  if (g_background) g_background->Release();
  g_background = nullptr;
  if (g_labelFont) DeleteObject(g_labelFont);
  g_labelFont = nullptr;
  // Makes GetMessageA return 0, which ends main's message loop.
  PostQuitMessage(0);
}

void DrawBackground(HWND window, HDC dc) {
  OLE_HANDLE handle = 0;
  // A missing picture, or one whose handle cannot be had, gets a button-face fill of the whole
  // client area instead.
  if (!g_background || FAILED(g_background->get_Handle(&handle))) {
    RECT client;
    GetClientRect(window, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    return;
  }
  // Drawn pixel for pixel from the top left; the picture is a little larger than the client.
  HBITMAP picture = reinterpret_cast<HBITMAP>(static_cast<UINT_PTR>(handle));
  BITMAP size;
  GetObject(picture, sizeof size, &size);
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ previous = SelectObject(memory, picture);
  // Copied at the bitmap's own size, and the client area clips what lies beyond it.
  BitBlt(dc, 0, 0, size.bmWidth, size.bmHeight, memory, 0, 0, SRCCOPY);
  SelectObject(memory, previous);
  DeleteDC(memory);
}

void DrawLabels(HDC dc) {
  HGDIOBJ previousFont = SelectObject(dc, g_labelFont);
  SetTextColor(dc, kLabelColour);
  // The text is drawn without a background, so the picture shows behind the letters.
  SetBkMode(dc, TRANSPARENT);
  for (const LabelLayout& label : kLabels) {
    RECT at = PixelRect(label.at);
    DrawTextA(dc, label.text, -1, &at, DT_LEFT | DT_TOP | DT_WORDBREAK | DT_NOPREFIX);
  }
  // The earlier font is put back so the label font is not deleted while still selected.
  SelectObject(dc, previousFont);
}

// Shared by WM_PAINT and WM_PRINTCLIENT, so a box's background matches the window's own paint.
void PaintContent(HWND window, HDC dc) {
  DrawBackground(window, dc);
  DrawLabels(dc);
}

void OnPaint(HWND window) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  PaintContent(window, dc);
  EndPaint(window, &ps);
}

// Themed boxes ask their parent to draw what lies behind them.
void OnPrintClient(HWND window, HDC dc) { PaintContent(window, dc); }

// The boxes have no caption; the picture shows through around the box itself.
HBRUSH OnCtlColorStatic(HDC dc) {
  SetBkMode(dc, TRANSPARENT);
  // A hollow brush leaves the parent's paint in place behind the box.
  return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
}

CheckedBoxes ReadBoxes(HWND window) {
  // Entry 0 stays false, since layer 0 has no box.
  CheckedBoxes checked = {};
  for (int i = kFirstBoxLayer; i < kLayerCount; ++i) {
    checked[i] = IsDlgButtonChecked(window, BoxId(i)) == BST_CHECKED;
  }
  return checked;
}

// Each rename stands alone: a failure is shown, and the rest still happen.
void OnSaveAndClose(HWND window) {
  // Each rename is tried on its own: a failure shows its system error text and the rest go ahead.
  // The window closes after the last one either way.
  for (const Rename& rename : PlanRenames(g_layers, ReadBoxes(window), g_sceneryFolder)) {
    if (MoveFileA(rename.from.c_str(), rename.to.c_str())) continue;
    const std::string description = ErrorDescription(GetLastError());
    MessageBoxA(window, RenameErrorText(rename.from, rename.to, description).c_str(), kErrorTitle,
                MB_ICONERROR | MB_OK);
  }
  DestroyWindow(window);
}

void OnCommand(HWND window, int id, WORD notification) {
  // Clicks on a box only toggle it, since it is BS_AUTOCHECKBOX; nothing is renamed before the
  // save button.
  if (id == kSaveButtonId && notification == BN_CLICKED) OnSaveAndClose(window);
}

LRESULT CALLBACK WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      return OnCreate(window, reinterpret_cast<LPCREATESTRUCT>(lParam)) ? 0 : -1;
    case WM_DESTROY:
      OnDestroy(window);
      return 0;
    case WM_ERASEBKGND:
      // The class has no background brush, so skipping the erase leaves the whole client area to
      // WM_PAINT.
      return 1;  // the paint covers the whole client area
    case WM_PAINT:
      OnPaint(window);
      return 0;
    case WM_PRINTCLIENT:
      OnPrintClient(window, reinterpret_cast<HDC>(wParam));
      return 0;
    case WM_CTLCOLORSTATIC:
      return reinterpret_cast<LRESULT>(OnCtlColorStatic(reinterpret_cast<HDC>(wParam)));
    case WM_COMMAND:
      OnCommand(window, LOWORD(wParam), HIWORD(wParam));
      return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

bool RegisterMainClass() {
  WNDCLASSEXA wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = WndProc;
  wc.hInstance = g_instance;
  // The large and small icons are loaded at the system's sizes for each, so neither is scaled from
  // the other.
  wc.hIcon =
      static_cast<HICON>(LoadImageA(g_instance, MAKEINTRESOURCEA(IDI_LAYERSWITCH), IMAGE_ICON,
                                    GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
  wc.hIconSm = static_cast<HICON>(LoadImageA(g_instance, MAKEINTRESOURCEA(IDI_LAYERSWITCH),
                                             IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                             GetSystemMetrics(SM_CYSMICON), 0));
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = kClassName;
  return RegisterClassExA(&wc) != 0;
}

// The outer size that gives the fixed client area, centred on the screen.
RECT CentredWindowRect() {
  RECT frame = {0, 0, Pixels(kClientWidthTwips), Pixels(kClientHeightTwips)};
  // Grows the rectangle by the caption and borders of kWindowStyle, so the client area stays 638
  // by 435 pixels.
  AdjustWindowRectEx(&frame, kWindowStyle, FALSE, 0);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  // Example: a 1920-pixel-wide screen and a 654-pixel-wide frame give left = (1920 - 654) / 2 =
  // 633.
  const int left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  const int top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  return {left, top, left + width, top + height};
}

}  // namespace

HWND CreateMainWindow(HINSTANCE instance, std::string_view programFolder) {
  g_instance = instance;
  g_sceneryFolder = SceneryFolder(programFolder);
  // A class that fails to register makes this return null, and main then ends with kExitNoWindow.
  if (!RegisterMainClass()) return nullptr;
  const RECT at = CentredWindowRect();
  return CreateWindowExA(0, kClassName, kCaption, kWindowStyle, at.left, at.top, at.right - at.left,
                         at.bottom - at.top, nullptr, nullptr, instance, nullptr);
}

}  // namespace layerswitch
