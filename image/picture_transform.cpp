// Flips, mirrors, quarter turns and negation, as the decoders apply them.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "image/picture.h"

// Rows trade places in pairs from the outside in, through a one-row buffer: with 5 rows, 0 swaps
// with 4, 1 with 3, and row 2 stays. The selection and alpha planes turn over only when their
// flags ask for it.
bool CPicture::Flip(bool flipSelection, bool flipAlpha) {
  if (pDib == nullptr) return false;
  const size_t rb = info.rowBytes;
  BYTE* buf = static_cast<BYTE*>(malloc(rb));
  if (buf == nullptr) return false;
  const DWORD h = GetHeight();
  for (DWORD i = 0; i < h / 2; i++) {
    BYTE* a = info.pixels + i * rb;
    BYTE* b = info.pixels + (h - 1 - i) * rb;
    memcpy(buf, a, rb);
    memcpy(a, b, rb);
    memcpy(b, buf, rb);
  }
  free(buf);
  if (flipSelection) SelectionFlip();
  if (flipAlpha) AlphaFlip();
  return true;
}

// The mirrored rows go into a second picture that Transfer moves back at the end, so a failed copy
// leaves this picture as it was.
bool CPicture::Mirror(bool mirrorSelection, bool mirrorAlpha) {
  if (pDib == nullptr) return false;
  CPicture tmp(*this, false, true, true);
  if (!tmp.IsValid()) return false;
  const long w = head.biWidth, h = head.biHeight;
  for (long y = 0; y < h; y++) {
    const BYTE* s = GetBits(y);
    BYTE* d = tmp.GetBits(y);
    // Whole-byte pixels are moved directly, one byte at 8 bits and three at 24; other depths go
    // through the index accessors, because several pixels can share a byte.
    switch (head.biBitCount) {
      case 8:
        for (long x = 0; x < w; x++) d[x] = s[w - 1 - x];
        break;
      case 24:
        for (long x = 0; x < w; x++) memcpy(d + 3 * x, s + 3 * (w - 1 - x), 3);
        break;
      default:
        for (long x = 0; x < w; x++) tmp.BlindSetPixelIndex(x, y, BlindGetPixelIndex(w - 1 - x, y));
        break;
    }
  }
  if (mirrorSelection) tmp.SelectionMirror();
  if (mirrorAlpha) tmp.AlphaMirror();
  return Transfer(tmp, true);
}

bool CPicture::RotateLeft(CPicture* dst) { return Rotate(dst, true); }

bool CPicture::RotateRight(CPicture* dst) { return Rotate(dst, false); }

// Quarter turn: left is counter-clockwise. With rows counted from the bottom,
// left maps destination (x', y') to source (y', h - 1 - x'), right to (w - 1 - y', x').
bool CPicture::Rotate(CPicture* dst, bool left) {
  if (pDib == nullptr) return false;
  const long sw = head.biWidth, sh = head.biHeight;
  CPicture tmp;
  tmp.CopyInfo(*this);
  if (tmp.Create(sh, sw, head.biBitCount, GetType()) == nullptr) {
    SetLastError(tmp.GetLastError());
    return false;
  }
  // Below 24 bits the loop copies palette indexes, which keep their colours only under the same
  // palette.
  tmp.SetPalette(GetPalette(), GetNumColors());
  if (AlphaIsValid()) tmp.AlphaCreate();
  if (SelectionIsValid()) tmp.SelectionCreate();
  const long dw = sh, dh = sw;

  auto source = [&](long x, long y, long& sx, long& sy) {
    // For a source 3 wide and 2 high turned left, destination (0, 0) reads source (0, 1): the top
    // left pixel lands at the bottom left. Turned right, it reads (2, 0), the bottom right one.
    if (left) {
      sx = y;
      sy = sh - 1 - x;
    } else {
      sx = sw - 1 - y;
      sy = x;
    }
  };

  // A destination row is a source column, so working in 64 by 64 blocks keeps the source rows in
  // use few enough to stay in the cache.
  constexpr long kBlock = 64;
  for (long by = 0; by < dh; by += kBlock) {
    for (long bx = 0; bx < dw; bx += kBlock) {
      const long ey = std::min(dh, by + kBlock), ex = std::min(dw, bx + kBlock);
      for (long y = by; y < ey; y++) {
        info.progress = static_cast<int>(100 * y / dh);
        for (long x = bx; x < ex; x++) {
          long sx, sy;
          source(x, y, sx, sy);
          if (head.biBitCount == 24) {
            memcpy(tmp.BlindGetPixelPointer(x, y), BlindGetPixelPointer(sx, sy), 3);
          } else {
            tmp.BlindSetPixelIndex(x, y, BlindGetPixelIndex(sx, sy));
          }
          // Both planes are indexed as dense rows of dw entries, without the padding of pixel
          // rows.
          if (pAlpha != nullptr && tmp.pAlpha != nullptr)
            tmp.pAlpha[static_cast<size_t>(y) * dw + x] = BlindAlphaGet(sx, sy);
          if (pSelection != nullptr && tmp.pSelection != nullptr)
            tmp.pSelection[static_cast<size_t>(y) * dw + x] = BlindSelectionGet(sx, sy);
        }
      }
    }
  }
  info.progress = 0;

  // The box includes its left and bottom edges and excludes right and top, so edges map without
  // the - 1 that pixels need. Turned left with a source height of 10, rows 2 to 4 (bottom 2, top
  // 5) become columns 5 to 7 (left 5, right 8).
  if (left) {
    tmp.info.selLeft = dw - info.selTop;
    tmp.info.selTop = info.selRight;
    tmp.info.selRight = dw - info.selBottom;
    tmp.info.selBottom = info.selLeft;
  } else {
    tmp.info.selLeft = info.selBottom;
    tmp.info.selTop = dh - info.selLeft;
    tmp.info.selRight = info.selTop;
    tmp.info.selBottom = dh - info.selRight;
  }
  return (dst != nullptr ? *dst : *this).Transfer(tmp, true);
}

bool CPicture::Negative() {
  if (pDib == nullptr) return false;
  const long w = head.biWidth, h = head.biHeight;
  if (head.biBitCount > 8) {
    if (pSelection != nullptr) {
      const long x0 = std::max<long>(0, info.selLeft), x1 = std::min<long>(w, info.selRight);
      const long y0 = std::max<long>(0, info.selBottom), y1 = std::min<long>(h, info.selTop);
      for (long y = y0; y < y1; y++)
        for (long x = x0; x < x1; x++) {
          if (!BlindSelectionGet(x, y)) continue;
          BYTE* p = BlindGetPixelPointer(x, y);
          p[0] = static_cast<BYTE>(~p[0]);
          p[1] = static_cast<BYTE>(~p[1]);
          p[2] = static_cast<BYTE>(~p[2]);
        }
    } else {
      for (DWORD i = 0; i < head.biSizeImage; i++) info.pixels[i] = static_cast<BYTE>(~info.pixels[i]);
    }
    info.transColor.rgbBlue = static_cast<BYTE>(~info.transColor.rgbBlue);
    info.transColor.rgbGreen = static_cast<BYTE>(~info.transColor.rgbGreen);
    info.transColor.rgbRed = static_cast<BYTE>(~info.transColor.rgbRed);
    return true;
  }
  // A colour palette is inverted in place and the indexes stay; for a grey picture the palette
  // stays and the indexes are inverted below.
  if (!IsGrayScale()) {
    RGBQUAD* pal = GetPalette();
    for (DWORD i = 0; pal != nullptr && i < head.biClrUsed; i++) {
      pal[i].rgbBlue = static_cast<BYTE>(~pal[i].rgbBlue);
      pal[i].rgbGreen = static_cast<BYTE>(~pal[i].rgbGreen);
      pal[i].rgbRed = static_cast<BYTE>(~pal[i].rgbRed);
    }
    info.cacheValid = 0;
    return true;
  }
  if (pSelection == nullptr) {
    // Complementing a byte inverts all the indexes packed in it: at 4 bits 0x3A becomes 0xC5, so 3
    // turns into 12 and 10 into 5.
    for (DWORD i = 0; i < head.biSizeImage; i++) info.pixels[i] = static_cast<BYTE>(~info.pixels[i]);
  } else {
    const BYTE top = static_cast<BYTE>(head.biClrUsed - 1);
    for (long y = 0; y < h; y++)
      for (long x = 0; x < w; x++)
        if (BlindSelectionGet(x, y)) BlindSetPixelIndex(x, y, static_cast<BYTE>(top - BlindGetPixelIndex(x, y)));
  }
  return true;
}
