#include "window_picture.h"

#include <stdio.h>

#include <vector>

#include "png_writer.h"

namespace {

constexpr WORD kBitsPerPixel = 32;

// The screen's pixels in rect, as 8-bit RGB rows; empty when the screen cannot be read.
std::vector<uint8_t> ScreenPixels(const RECT& rect, SIZE size) {
  std::vector<uint8_t> rgb;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = size.cx;
  info.bmiHeader.biHeight = -size.cy;  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = kBitsPerPixel;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (memory && bitmap) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    if (BitBlt(memory, 0, 0, size.cx, size.cy, screen, rect.left, rect.top, SRCCOPY)) {
      GdiFlush();
      const auto* bgra = (const uint8_t*)bits;
      rgb.resize((size_t)size.cx * size.cy * 3);
      for (size_t i = 0, n = (size_t)size.cx * size.cy; i < n; ++i) {
        rgb[i * 3] = bgra[i * 4 + 2];
        rgb[i * 3 + 1] = bgra[i * 4 + 1];
        rgb[i * 3 + 2] = bgra[i * 4];
      }
    }
    SelectObject(memory, old);
  }
  if (bitmap) DeleteObject(bitmap);
  if (memory) DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return rgb;
}

// Widens the rectangle by every visible top-level window of this process: boxes and dialogs
// that reach past the main window's edges are pictured whole.
BOOL CALLBACK AddOwnWindow(HWND window, LPARAM rect) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  RECT place;
  if (process != GetCurrentProcessId() || !IsWindowVisible(window) || IsIconic(window) ||
      !GetWindowRect(window, &place) || IsRectEmpty(&place))
    return TRUE;
  UnionRect((RECT*)rect, (RECT*)rect, &place);
  return TRUE;
}

}  // namespace

bool WriteWindowPicture(HWND window, const std::string& path, SIZE& size, std::string& error) {
  // Painted first, so that the overlay and a dialog just opened are in the picture.
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  RECT rect;
  if (!GetWindowRect(window, &rect)) {
    error = "the window has no place on screen";
    return false;
  }
  EnumWindows(AddOwnWindow, (LPARAM)&rect);
  // Only what lies on the screen can be read.
  const RECT screen = {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                       GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                       GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
  if (!IsRectEmpty(&screen)) IntersectRect(&rect, &rect, &screen);
  size = {rect.right - rect.left, rect.bottom - rect.top};
  if (size.cx <= 0 || size.cy <= 0) {
    error = "the window has no place on screen";
    return false;
  }
  const std::vector<uint8_t> rgb = ScreenPixels(rect, size);
  if (rgb.empty()) {
    // Wine's null display driver (the 32-bit run of scripts/run-i686.sh uses it: the emulated
    // process loads no X libraries) keeps windows but no pixels.
    error =
        "the screen cannot be read: this Wine has no display (the 32-bit run uses Wine's "
        "null driver); take pictures in the 64-bit stand-in (make run)";
    return false;
  }
  const std::string png =
      EncodePng(rgb.data(), (uint32_t)size.cx, (uint32_t)size.cy, (uint32_t)size.cx * 3);
  FILE* file = fopen(path.c_str(), "wb");
  bool written = file && fwrite(png.data(), 1, png.size(), file) == png.size();
  if (file) written = fclose(file) == 0 && written;
  if (!written) error = "cannot write " + path;
  return written;
}
