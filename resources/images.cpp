// The program's icons and bitmaps, drawn here: the application icon (128), the
// default face (151), the emoticon button (152) and the default portrait
// bitmap (162). Icons are stored as icon groups (type 14) naming their images
// (type 3): a BITMAPINFOHEADER of doubled height, 32-bit pixels bottom-up,
// then the 1-bit AND mask.
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "resources/built_in.h"

namespace platform::res {
namespace {

constexpr uintptr_t kBitmap = 2;
constexpr uintptr_t kIconImage = 3;
constexpr uintptr_t kIconGroup = 14;

// A pixel 0xAARRGGBB; alpha 0 is transparent.
using Painter = std::function<uint32_t(double x, double y)>;  // x, y in 0..1

void PutInfoHeader(std::vector<uint8_t>& out, int w, int h, int bpp, uint32_t imageBytes) {
  Put(out, 40, 4);
  Put(out, static_cast<uint32_t>(w), 4);
  Put(out, static_cast<uint32_t>(h), 4);
  Put(out, 1, 2);
  Put(out, static_cast<uint32_t>(bpp), 2);
  Put(out, 0, 4);  // BI_RGB
  Put(out, imageBytes, 4);
  Put(out, 0, 4);
  Put(out, 0, 4);
  Put(out, 0, 4);
  Put(out, 0, 4);
}

uint32_t Sample(const Painter& paint, int size, int x, int y) {
  return paint((x + 0.5) / size, (y + 0.5) / size);
}

std::vector<uint8_t> IconImage(const Painter& paint, int size) {
  const int maskStride = ((size + 31) / 32) * 4;
  std::vector<uint8_t> out;
  PutInfoHeader(out, size, size * 2, 32, static_cast<uint32_t>(size * size * 4 + maskStride * size));
  for (int y = size - 1; y >= 0; --y)
    for (int x = 0; x < size; ++x) {
      uint32_t p = Sample(paint, size, x, y);
      // Transparent pixels are black in the colour part, as the AND mask expects.
      Put(out, (p >> 24) ? p : 0, 4);
    }
  for (int y = size - 1; y >= 0; --y) {
    std::vector<uint8_t> row(static_cast<size_t>(maskStride), 0);
    for (int x = 0; x < size; ++x)
      if (!(Sample(paint, size, x, y) >> 24)) row[static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

// A group of a 32 × 32 and a 16 × 16 image, stored under image ids firstImage, firstImage + 1.
void AddIcon(TableBuilder& t, uintptr_t id, uint16_t firstImage, const Painter& paint) {
  std::vector<uint8_t> group;
  Put(group, 0, 2);
  Put(group, 1, 2);  // icons
  Put(group, 2, 2);
  const int sizes[2] = {32, 16};
  for (int i = 0; i < 2; ++i) {
    std::vector<uint8_t> image = IconImage(paint, sizes[i]);
    group.push_back(static_cast<uint8_t>(sizes[i]));
    group.push_back(static_cast<uint8_t>(sizes[i]));
    group.push_back(0);  // colour count
    group.push_back(0);
    Put(group, 1, 2);   // planes
    Put(group, 32, 2);  // bits per pixel
    Put(group, static_cast<uint32_t>(image.size()), 4);
    Put(group, static_cast<uint32_t>(firstImage + i), 2);
    t.Add(kIconImage, static_cast<uintptr_t>(firstImage + i), std::move(image));
  }
  t.Add(kIconGroup, id, std::move(group));
}

// A packed 24-bit DIB (no file header), bottom-up.
std::vector<uint8_t> Bitmap24(const Painter& paint, int size) {
  const int stride = (size * 3 + 3) & ~3;
  std::vector<uint8_t> out;
  PutInfoHeader(out, size, size, 24, static_cast<uint32_t>(stride * size));
  for (int y = size - 1; y >= 0; --y) {
    int n = 0;
    for (int x = 0; x < size; ++x, n += 3) Put(out, Sample(paint, size, x, y) & 0xFFFFFF, 3);
    for (; n < stride; ++n) out.push_back(0);
  }
  return out;
}

double Dist(double x, double y, double cx, double cy) { return std::hypot(x - cx, y - cy); }

// A red tile with a white border: the application.
uint32_t AppIcon(double x, double y) {
  if (x < 0.1 || x > 0.9 || y < 0.05 || y > 0.95) return 0;
  if (x < 0.18 || x > 0.82 || y < 0.13 || y > 0.87) return 0xFFF4F0E0;
  if (std::fabs(x - 0.5) < 0.07 || (std::fabs(y - 0.45) < 0.06 && x > 0.28 && x < 0.72)) return 0xFFC01818;
  return 0xFF1E7A3C;
}

// A grey head and shoulders on transparent ground: a player without a face.
uint32_t DefaultFace(double x, double y) {
  if (Dist(x, y, 0.5, 0.35) < 0.2) return 0xFF8C8C8C;
  if (y > 0.62 && Dist(x, y, 0.5, 1.05) < 0.42) return 0xFF6E6E6E;
  return 0;
}

// A yellow smiling face: the emoticon button.
uint32_t Smiley(double x, double y) {
  double d = Dist(x, y, 0.5, 0.5);
  if (d > 0.46) return 0;
  if (d > 0.41) return 0xFF8A6A00;
  if (Dist(x, y, 0.35, 0.38) < 0.06 || Dist(x, y, 0.65, 0.38) < 0.06) return 0xFF402800;
  double m = Dist(x, y, 0.5, 0.5);
  if (y > 0.55 && m > 0.22 && m < 0.28) return 0xFF402800;
  return 0xFFFFD21E;
}

// The default portrait on teal, the colour the dialogs treat as transparent.
uint32_t DefaultPortrait(double x, double y) {
  uint32_t face = DefaultFace(x, y);
  return face ? face : 0x008080;  // RGB(0, 0x80, 0x80): COLORREF 0x808000
}

}  // namespace

void AddImages(TableBuilder& t) {
  AddIcon(t, 128, 1, AppIcon);
  AddIcon(t, 151, 3, DefaultFace);
  AddIcon(t, 152, 5, Smiley);
  t.Add(kBitmap, 162, Bitmap24(DefaultPortrait, 32));
}

}  // namespace platform::res
