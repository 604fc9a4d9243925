// Pictures behind icons and image lists, shared by the files that load,
// keep and draw them; the program itself uses icon.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"

namespace platform::gdi {

// A colour picture with its mask. Drawing follows the icon rule: the
// destination is ANDed with the mask and XORed with the colour, so a
// transparent pixel (mask 1) whose colour is black leaves the screen alone.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> color;  // 0x00RRGGBB, rows top-down
  std::vector<uint8_t> mask;    // 1: transparent

  bool Valid() const {
    return width > 0 && height > 0 && color.size() == static_cast<size_t>(width) * height &&
           mask.size() == color.size();
  }
  uint32_t& C(int x, int y) { return color[static_cast<size_t>(y) * width + x]; }
  uint8_t& M(int x, int y) { return mask[static_cast<size_t>(y) * width + x]; }
  uint32_t C(int x, int y) const { return color[static_cast<size_t>(y) * width + x]; }
  uint8_t M(int x, int y) const { return mask[static_cast<size_t>(y) * width + x]; }
};

// A blank picture (black, opaque); false when the size is unreasonable.
bool MakePicture(int width, int height, Picture* out);
// Nearest-neighbour scaling of colour and mask.
Picture ScalePicture(const Picture& p, int width, int height);

// The pixels of a bitmap as 0x00RRGGBB (a monochrome one as black and white).
bool ReadBitmapPixels(HBITMAP bitmap, int* width, int* height, std::vector<uint32_t>* pixels);
// A new 32-bit bitmap of the pixels, or a monochrome one of the mask (1 white).
HBITMAP NewColorBitmap(int width, int height, const std::vector<uint32_t>& pixels);
HBITMAP NewMaskBitmap(int width, int height, const std::vector<uint8_t>& mask);

// The picture of an icon handle (created, loaded, copied or a system icon).
std::shared_ptr<const Picture> IconPicture(HICON icon);
HICON NewIcon(Picture picture);

// Draws the picture scaled to cx x cy at logical (x, y): DI_NORMAL, DI_IMAGE or
// DI_MASK. `disabled` draws the embossed grey look instead.
bool DrawPicture(HDC dc, const Picture& p, int x, int y, int cx, int cy, UINT diFlags, bool disabled);

// BMP and ICO files (path-mapped GBK names). The BMP comes as opaque pixels;
// an ICO gives the image nearest to want x want (0: the default icon size).
bool ReadBmpFile(const char* path, Picture* out);
// The same BMP as a shared picture, decoded again only when its file changed.
std::shared_ptr<const Picture> BmpFilePicture(const char* path);
bool ReadIcoFile(const char* path, int wantW, int wantH, Picture* out);
bool ParseBmp(const uint8_t* data, size_t size, Picture* out);
// One image of an icon file or RT_ICON resource: a DIB (height doubled, AND mask) or a PNG.
bool ParseIconImage(const uint8_t* data, size_t size, Picture* out);
// The image of icon group `name` of the module nearest want x want (0: 32).
bool LoadIconResource(HINSTANCE instance, LPCSTR name, int wantW, int wantH, Picture* out);
bool ParseIco(const uint8_t* data, size_t size, int wantW, int wantH, Picture* out);
// A 32-bit bitmap of a packed DIB (header, masks, colour table, pixels) of `size` bytes.
HBITMAP BitmapFromPackedDib(const uint8_t* data, size_t size);

}  // namespace platform::gdi
