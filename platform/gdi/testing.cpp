/*
 * Copies the pixels of a DC or a surface into a PixelImage and moves such images to and from PNG
 * files. Image pixels are COLORREF values in packed rows, top row first. The PNG side goes through
 * libpng's simplified API as 8-bit RGB, so no alpha is kept.
 */
#include "platform/gdi/testing.h"

#include <png.h>

#include <cstdio>

#include "platform/gdi/gdi_internal.h"
#include "platform/kernel/path_map.h"

namespace platform::testing {

using namespace platform::gdi;

bool ReadDcPixels(HDC hdc, PixelImage* out) {
  if (!out) return false;
  Canvas c;
  RECT area;
  {
    auto lock = Lock();
    std::shared_ptr<DcObj> dc = FindDc(hdc);
    if (!dc || !TakeCanvas(*dc, &c)) return false;
    // A memory DC is read as its whole bitmap; others from their origin to the right and bottom of
    // their clip box, so image pixel (0, 0) is the DC's origin.
    POINT o = dc->memory ? POINT{0, 0} : dc->target.origin;
    RECT box = dc->memory ? RECT{0, 0, c.view.width, c.view.height} : dc->target.clip.Box();
    // std::max keeps the size from going negative when the clip box ends before the origin.
    area = RECT{o.x, o.y, std::max(o.x, box.right), std::max(o.y, box.bottom)};
  }
  CanvasGuard g(c);
  out->width = area.right - area.left;
  out->height = area.bottom - area.top;
  // Zeroed first, so places outside the view stay black.
  out->pixels.assign(static_cast<size_t>(out->width) * static_cast<size_t>(out->height), 0);
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x)
      if (x >= 0 && y >= 0 && x < c.view.width && y < c.view.height)
        out->pixels[static_cast<size_t>(y - area.top) * static_cast<size_t>(out->width) + (x - area.left)] =
            ToColorref(c.view.Get(x, y) & 0x00FFFFFF);
  return true;
}

bool ReadSurfacePixels(Surface& s, PixelImage* out) {
  if (!out) return false;
  std::lock_guard<std::recursive_mutex> lock(s.lock);
  out->width = s.width;
  out->height = s.height;
  out->pixels.resize(s.pixels.size());
  for (size_t i = 0; i < s.pixels.size(); ++i) out->pixels[i] = ToColorref(s.pixels[i] & 0x00FFFFFF);
  return true;
}

bool WritePng(const PixelImage& image, const std::string& path) {
  if (image.width <= 0 || image.height <= 0) return false;
  std::vector<png_byte> rgb(static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 3);
  // image.pixels must hold exactly width * height entries, since rgb is sized from those two.
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    rgb[i * 3] = GetRValue(image.pixels[i]);
    rgb[i * 3 + 1] = GetGValue(image.pixels[i]);
    rgb[i * 3 + 2] = GetBValue(image.pixels[i]);
  }
  FILE* f = OpenFile(path.c_str(), "wb");
  if (!f) return false;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGB;
  bool ok = png_image_write_to_stdio(&png, f, 0, rgb.data(), 0, nullptr) != 0;
  png_image_free(&png);
  // The file is closed even after a failed write, and a failing close also makes the result false.
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

bool ReadPng(const std::string& path, PixelImage* out) {
  FILE* f = OpenFile(path.c_str(), "rb");
  if (!f) return false;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  bool ok = png_image_begin_read_from_stdio(&png, f) != 0;
  std::vector<png_byte> rgb;
  if (ok) {
    // Set between the two read calls: it chooses the layout libpng converts to, and PNG_IMAGE_SIZE
    // depends on it.
    png.format = PNG_FORMAT_RGB;
    rgb.resize(PNG_IMAGE_SIZE(png));
    ok = png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr) != 0;
  }
  png_image_free(&png);
  std::fclose(f);
  // Up to here out is untouched, so a failed read leaves the caller's image as it was.
  if (!ok) return false;
  out->width = static_cast<int>(png.width);
  out->height = static_cast<int>(png.height);
  out->pixels.resize(static_cast<size_t>(out->width) * static_cast<size_t>(out->height));
  for (size_t i = 0; i < out->pixels.size(); ++i) out->pixels[i] = RGB(rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]);
  return true;
}

}  // namespace platform::testing
