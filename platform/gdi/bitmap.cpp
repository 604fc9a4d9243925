// Bitmaps and DIB sections: creation, whole-bitmap writes and DIB reads.
#include <algorithm>
#include <cstring>
#include <new>

#include "platform/gdi/gdi_internal.h"

namespace platform::gdi {
namespace {

// The side limit alone would admit 32767 x 32767, about 2^30 pixels, so the area has a cap of its
// own.
constexpr int kMaxSide = 32767;
constexpr long long kMaxPixels = 1LL << 26;  // 256 MB at 32 bits

}  // namespace

// Builds a zeroed bitmap that has no handle yet; AddBitmap gives it one. Sizes outside the limits
// and a failed pixel allocation give null.
std::shared_ptr<BitmapObj> NewBitmap(int width, int height, Fmt fmt, bool bottomUp) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return nullptr;
  if (static_cast<long long>(width) * height > kMaxPixels) return nullptr;
  // 24-bit rows are rounded up to 4 bytes, so 5 pixels take 16 bytes instead of 15. The other
  // formats, monochrome included, use one 32-bit word per pixel.
  ptrdiff_t stride = fmt == Fmt::Rgb24 ? (static_cast<ptrdiff_t>(width) * 3 + 3) & ~static_cast<ptrdiff_t>(3)
                                       : static_cast<ptrdiff_t>(width) * 4;
  auto bm = std::make_shared<BitmapObj>();
  try {
    bm->store.assign(static_cast<size_t>(stride / 4) * static_cast<size_t>(height), 0);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  uint8_t* data = reinterpret_cast<uint8_t*>(bm->store.data());
  bm->view = PixelView{data, stride, width, height, fmt};
  // Row 0 of the view is the top of the picture in either order. For 4 bottom-up rows of 16 bytes,
  // base is data + 48 and the stride -16, while the store still begins with the bottom row.
  if (bottomUp) {
    bm->view.base = data + stride * (height - 1);
    bm->view.stride = -stride;
  }
  return bm;
}

namespace {

// Passes null through, so callers can hand over NewBitmap's result unchecked. CreateBitmap fills
// the pixels first, so no other thread can find a half-written bitmap by its handle.
HBITMAP AddBitmap(std::shared_ptr<BitmapObj> bm) {
  if (!bm) return nullptr;
  auto lock = Lock();
  return reinterpret_cast<HBITMAP>(Add(std::move(bm)));
}

// Bytes of one row as SetBitmapBits takes it: 32-bit rows of width x 4,
// other formats padded to 16 bits.
size_t DdbRowBytes(const PixelView& v) {
  // A monochrome row of 17 pixels takes 4 bytes, and a 24-bit row of 5 pixels takes 16.
  switch (v.fmt) {
    case Fmt::Mono: return static_cast<size_t>((v.width + 15) / 16 * 2);
    case Fmt::Rgb24: return static_cast<size_t>((v.width * 3 + 1) & ~1);
    case Fmt::X32: break;
  }
  return static_cast<size_t>(v.width) * 4;
}

// One top-down row of packed bits into the view.
void PutDdbRow(const PixelView& v, int y, const uint8_t* src, size_t bytes) {
  // `bytes` may be less than a full row, as at the end of a SetBitmapBits call, and the pixels
  // beyond it keep their values. It may also include padding, which the width limits keep out of
  // the view.
  switch (v.fmt) {
    case Fmt::X32:
      std::memcpy(v.Row(y), src, std::min(bytes, static_cast<size_t>(v.width) * 4));
      break;
    case Fmt::Rgb24:
      std::memcpy(v.Row(y), src, std::min(bytes, static_cast<size_t>(v.width) * 3));
      break;
    case Fmt::Mono:
      // The highest bit is the leftmost pixel: a byte of 0xA0 makes pixels 0 and 2 white. Each bit
      // expands to a whole word.
      for (int x = 0; x < v.width && static_cast<size_t>(x / 8) < bytes; ++x)
        v.Row32(y)[x] = (src[x / 8] & (0x80 >> (x % 8))) ? kMonoWhite : 0;
      break;
  }
}

}  // namespace
}  // namespace platform::gdi

using namespace platform::gdi;

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
  Fmt fmt = Fmt::X32;
  {
    auto lock = Lock();
    std::shared_ptr<DcObj> dc = FindDc(hdc);
    if (!dc) return nullptr;
    // Only a selected monochrome bitmap changes the format; a memory DC holding a 24-bit one still
    // yields 32 bits.
    if (dc->memory && dc->st.bitmap->view.fmt == Fmt::Mono) fmt = Fmt::Mono;
  }
  // A zero side yields a 1 x 1 monochrome bitmap instead of a failure. Negative sides reach
  // NewBitmap and give null.
  if (width == 0 || height == 0) return AddBitmap(NewBitmap(1, 1, Fmt::Mono, false));
  return AddBitmap(NewBitmap(width, height, fmt, false));
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  if (planes != 1 || (bitsPerPixel != 1 && bitsPerPixel != 32)) return nullptr;
  if (width == 0 || height == 0) return AddBitmap(NewBitmap(1, 1, Fmt::Mono, false));
  auto bm = NewBitmap(width, height, bitsPerPixel == 1 ? Fmt::Mono : Fmt::X32, false);
  if (!bm) return nullptr;
  if (bits) {
    const auto* src = static_cast<const uint8_t*>(bits);
    // No buffer length is passed, so `bits` must hold `height` rows of this size: 8 bytes for a 17
    // x 2 monochrome bitmap.
    size_t row = DdbRowBytes(bm->view);
    for (int y = 0; y < height; ++y) PutDdbRow(bm->view, y, src + row * static_cast<size_t>(y), row);
  }
  return AddBitmap(std::move(bm));
}

HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset) {
  (void)usage;
  (void)offset;
  // Cleared before any check, so a failed call leaves the caller with null and not a stale
  // pointer.
  if (bits) *bits = nullptr;
  if (!info || section) return nullptr;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biPlanes != 1 || h.biCompression != BI_RGB) return nullptr;
  if (h.biBitCount != 32 && h.biBitCount != 24) return nullptr;
  // INT32_MIN has no positive counterpart, so the negation below would overflow.
  if (h.biHeight == 0 || h.biHeight == INT32_MIN) return nullptr;
  if (hdc) {
    auto lock = Lock();
    if (!FindDc(hdc)) return nullptr;
  }
  int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  auto bm = NewBitmap(h.biWidth, height, h.biBitCount == 32 ? Fmt::X32 : Fmt::Rgb24, h.biHeight > 0);
  if (!bm) return nullptr;
  // The program can write these pixels through the returned pointer without a new generation being
  // taken, so Blit leaves such sources out of its repeated-copy shortcut.
  bm->dib = true;
  // Fetched before the move below empties bm. The store belongs to the bitmap object, so the
  // pointer is good only as long as that object lives.
  void* mem = bm->store.data();  // the lowest row in memory, whatever the order
  HBITMAP handle = AddBitmap(std::move(bm));
  if (handle && bits) *bits = mem;
  return handle;
}

LONG SetBitmapBits(HBITMAP bitmap, DWORD bytes, const void* bits) {
  std::shared_ptr<BitmapObj> bm;
  {
    auto lock = Lock();
    bm = FindAs<BitmapObj>(bitmap, OBJ_BITMAP);
  }
  if (!bm || !bits || bm->stock) return 0;
  // Blit narrows or skips a repeated copy according to the source's generation. Without a new one
  // here, a window could keep showing the old pixels.
  bm->generation.store(platform::NextPixelGeneration(), std::memory_order_relaxed);
  bm->NoteStore(nullptr);
  const PixelView& v = bm->view;
  size_t row = DdbRowBytes(v);
  size_t total = std::min(static_cast<size_t>(bytes), row * static_cast<size_t>(v.height));
  const auto* src = static_cast<const uint8_t*>(bits);
  // The last row may be partial: 50 bytes for a 10-pixel-wide 32-bit bitmap are one row of 40 and
  // then 10 bytes.
  for (size_t done = 0, y = 0; done < total; done += row, ++y)
    PutDdbRow(v, static_cast<int>(y), src + done, std::min(row, total - done));
  return static_cast<LONG>(total);
}

// Works in three ways. Null bits with a zero bit count fill in the header from the bitmap; null
// bits with a format only compute biSizeImage; otherwise scan lines are converted and their number
// returned.
int GetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO info, UINT usage) {
  (void)usage;
  std::shared_ptr<BitmapObj> bm;
  {
    auto lock = Lock();
    if (!FindDc(hdc)) return 0;
    bm = FindAs<BitmapObj>(bitmap, OBJ_BITMAP);
  }
  if (!bm || !info || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) return 0;
  const PixelView& v = bm->view;
  BITMAPINFOHEADER& h = info->bmiHeader;
  if (!bits && h.biBitCount == 0) {
    // Describe the bitmap.
    h.biWidth = v.width;
    h.biHeight = v.height;
    h.biPlanes = 1;
    h.biBitCount = v.fmt == Fmt::Mono ? 1 : v.fmt == Fmt::X32 ? 32 : 24;
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<DWORD>(((v.width * h.biBitCount + 31) / 32) * 4 * v.height);
    return v.height;
  }
  if ((h.biBitCount != 32 && h.biBitCount != 24) || h.biCompression != BI_RGB) return 0;
  if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN || h.biWidth > 32767) return 0;
  size_t bpp = h.biBitCount / 8;
  size_t stride = (static_cast<size_t>(h.biWidth) * bpp + 3) & ~static_cast<size_t>(3);
  int dibHeight = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  h.biSizeImage = static_cast<DWORD>(stride * static_cast<size_t>(dibHeight));
  if (!bits) return dibHeight;
  bool bottomUp = h.biHeight > 0;
  int rows = std::min(dibHeight, v.height);
  int width = std::min(static_cast<int>(h.biWidth), v.width);
  auto* out = static_cast<uint8_t*>(bits);
  int copied = 0;
  // Counted in 64 bits because start + lines could wrap as a UINT. Lines past the shorter of the
  // two heights are neither written nor counted.
  for (long long s = start; s < static_cast<long long>(start) + lines && s < rows; ++s) {
    // Scan line 0 is the bottom row of the bitmap for a bottom-up DIB.
    int y = bottomUp ? v.height - 1 - static_cast<int>(s) : static_cast<int>(s);
    // The first requested line goes to the start of the buffer: with start 10 on a 100-row bitmap
    // read bottom-up, that is row 89.
    uint8_t* dst = out + stride * static_cast<size_t>(s - start);
    // Clears the padding, any columns beyond the bitmap's width and, in the per-pixel path, the
    // fourth byte of 32-bit pixels.
    std::memset(dst, 0, stride);
    if (bpp == 4 && v.fmt == Fmt::X32) {  // words as they are, without their top byte
      std::memcpy(dst, v.Row32(y), static_cast<size_t>(width) * 4);
      for (int x = 0; x < width; ++x) dst[x * 4 + 3] = 0;
      ++copied;
      continue;
    }
    for (int x = 0; x < width; ++x) {
      uint32_t p = v.Get(x, y) & 0x00FFFFFF;
      dst[x * bpp] = static_cast<uint8_t>(p);
      dst[x * bpp + 1] = static_cast<uint8_t>(p >> 8);
      dst[x * bpp + 2] = static_cast<uint8_t>(p >> 16);
    }
    ++copied;
  }
  return copied;
}
