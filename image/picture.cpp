/*
 * Holds an image in memory as one block, the DIB: a BITMAPINFOHEADER, the palette, then the padded
 * pixel rows. Optional alpha and selection planes lie beside it with one byte per pixel and no
 * padding. CreateDib is where the block is made and checked against the memory limit, and Destroy
 * frees it with the planes and layers, while frames have their own DestroyFrames. An image may
 * also be a ghost that borrows another's pointers, in which case both destroy calls refuse.
 * Methods with Blind in their name skip the checks for a missing DIB and for coordinates, which
 * their callers must have made.
 */
#include "image/picture.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Counted in bits: 2^31 bits are 256 MiB of pixel data before row padding.
constexpr uint64_t kMaxBits = 1ull << 31;

// Shared by all images of the process. Relaxed access is enough because no other data is published
// through this number.
std::atomic<uint64_t> g_memoryLimit{CPICTURE_MAX_MEMORY};

// Rows are padded to a multiple of 4 bytes. Five pixels at 24 bpp are 120 bits: (120 + 31) / 32 =
// 4 words, so 16 bytes, of which 15 carry pixels.
uint64_t RowBytes(uint64_t width, uint64_t bpp) { return ((width * bpp + 31) / 32) * 4; }

// Pixels per metre for a resolution in dots per inch, kept inside LONG.
LONG PelsPerMeter(long dpi) {
  // There are 39.37 inches in a metre, and adding 0.5 before floor rounds to nearest: 96 dpi gives
  // 3779.53, stored as 3780.
  double v = std::floor(static_cast<double>(dpi) * 39.37007874015748 + 0.5);
  if (v > 2147483647.0) v = 2147483647.0;
  return static_cast<LONG>(v);
}

}  // namespace

uint64_t CPictureMemoryLimit() { return g_memoryLimit.load(std::memory_order_relaxed); }

// The limit can be lowered and raised again, but never above CPICTURE_MAX_MEMORY.
void SetCPictureMemoryLimit(uint64_t bytes) {
  g_memoryLimit.store(std::min(bytes, CPICTURE_MAX_MEMORY), std::memory_order_relaxed);
}

// ---- construction ---------------------------------------------------------

CPicture::CPicture(DWORD type) { Startup(type); }

// A constructor cannot return Create's failure: the image is then left without a DIB and the
// reason is in info.lastError.
CPicture::CPicture(DWORD width, DWORD height, DWORD bpp, DWORD type) {
  Startup(type);
  Create(width, height, bpp, type);
}

CPicture::CPicture(const CPicture& src, bool copyPixels, bool copySelection, bool copyAlpha) {
  Startup(src.GetType());
  Copy(src, copyPixels, copySelection, copyAlpha);
}

CPicture::CPicture(const BYTE* buffer, DWORD size, DWORD type) {
  Startup(type);
  Decode(buffer, size, type);
}

// For a ghost both calls return false and free nothing, since the memory belongs to its source.
CPicture::~CPicture() {
  DestroyFrames();
  Destroy();
}

// Overwrites pointers without freeing them, so it is meant for a fresh object only. It must run
// before Create or Copy, whose Destroy would otherwise free garbage. The pointers are cleared
// before SetXDPI and SetYDPI because those write through pDib when it is set.
void CPicture::Startup(DWORD type) {
  pDib = nullptr;
  pSelection = nullptr;
  pAlpha = nullptr;
  ppLayers = nullptr;
  ppFrames = nullptr;
  nFrameSlots = 0;
  memset(&head, 0, sizeof(head));
  memset(&info, 0, sizeof(info));
  info.type = type;
  info.jpegQuality = 90.0f;
  info.alphaMax = 255;
  // Index 0 is a valid palette entry, so "no transparent colour" has to be -1.
  info.transIndex = -1;
  info.enabled = 1;
  SetXDPI(96);
  SetYDPI(96);
  info.littleEndianHost = 1;
}

void CPicture::SetLastError(const char* text) {
  if (text == nullptr) text = "";
  strncpy(info.lastError, text, sizeof(info.lastError) - 1);
  info.lastError[sizeof(info.lastError) - 1] = '\0';
}

// ---- memory ---------------------------------------------------------------

void* CPicture::Create(DWORD width, DWORD height, DWORD bpp, DWORD type) {
  return CreateDib(width, height, bpp, type, true);
}

void* CPicture::CreateDib(DWORD width, DWORD height, DWORD bpp, DWORD type, bool zeroed) {
  // The old image goes first, so it is lost even when the new size is refused below. A ghost
  // cannot be recreated: Destroy returns false for it.
  if (!Destroy()) return nullptr;
  if (width == 0 || height == 0) {
    SetLastError("CPicture::Create : width and height must be greater than zero");
    return nullptr;
  }
  // Depths are rounded up to one the class stores: 2 becomes 4 and 5 becomes 8. Anything above 8
  // becomes 24, so 16-bit and 32-bit sources have to be converted, and alpha is kept in its own
  // plane.
  if (bpp <= 1) bpp = 1;
  else if (bpp <= 4) bpp = 4;
  else if (bpp <= 8) bpp = 8;
  else bpp = 24;

  // Sizes in 64 bits: the padded rows, not just the bits, must stay in the limit.
  const uint64_t w = width, h = height;
  const uint64_t rowBytes = RowBytes(w, bpp);
  // The side and area tests come first, so that the area is bounded before it is multiplied by
  // bpp. The padded size needs its own test: an image 1 pixel wide and 1000 high at 1 bpp has 125
  // bytes of bits but takes 4000 bytes of rows.
  if (w > INT32_MAX || h > INT32_MAX || w * h > CPICTURE_MAX_MEMORY * 8 ||
      ((w * h * bpp) & ~7ull) > kMaxBits || rowBytes * h > CPictureMemoryLimit()) {
    SetLastError("CPICTURE_MAX_MEMORY exceeded");
    return nullptr;
  }

  // The palette gets an entry for each value a pixel of that depth can hold, so no index read from
  // the rows can point past it.
  switch (bpp) {
    case 1: head.biClrUsed = 2; break;
    case 4: head.biClrUsed = 16; break;
    case 8: head.biClrUsed = 256; break;
    default: head.biClrUsed = 0; break;
  }
  // The header has to be filled in before the allocation, because GetSize adds up biSize,
  // biSizeImage and the palette size from it.
  info.rowBytes = static_cast<DWORD>(rowBytes);
  head.biSize = sizeof(BITMAPINFOHEADER);
  head.biWidth = static_cast<LONG>(width);
  head.biHeight = static_cast<LONG>(height);
  head.biPlanes = 1;
  head.biBitCount = static_cast<WORD>(bpp);
  head.biCompression = BI_RGB;
  head.biSizeImage = static_cast<DWORD>(rowBytes * h);
  info.type = type;

  // Zeroed, so that pixels a short file does not deliver are black, not
  // garbage; only a copy that overwrites all of it skips that.
  pDib = static_cast<BYTE*>(zeroed ? calloc(GetSize(), 1) : malloc(GetSize()));
  if (pDib == nullptr) {
    SetLastError("CPicture::Create can't allocate memory");
    info.pixels = nullptr;
    return nullptr;
  }
  // The block carries its own copy of the header. Setters that change head later, such as SetXDPI
  // and SetClrImportant, must update this copy too.
  memcpy(pDib, &head, sizeof(head));
  info.pixels = pDib + sizeof(BITMAPINFOHEADER) + GetPaletteSize();
  return pDib;
}

// Returns false for a ghost, and callers must then leave the pointers alone. The frames are not
// touched, and head keeps the old width and height, so a null pDib is the sign that no image is
// held.
bool CPicture::Destroy() {
  if (info.ghost != nullptr) return false;
  if (ppLayers != nullptr) {
    for (int i = 0; i < info.numLayers; i++) delete ppLayers[i];
    delete[] ppLayers;
    ppLayers = nullptr;
    info.numLayers = 0;
  }
  free(pSelection);
  pSelection = nullptr;
  free(pAlpha);
  pAlpha = nullptr;
  free(pDib);
  pDib = nullptr;
  info.pixels = nullptr;
  return true;
}

bool CPicture::DestroyFrames() {
  if (info.ghost != nullptr) return false;
  if (ppFrames != nullptr) {
    // The loop goes by nFrameSlots, the real length of the array, because info.numFrames is
    // overwritten whenever info is copied. After a Transfer without frames, the source has
    // numFrames 0 but still owns nFrameSlots pointers to delete.
    for (int i = 0; i < nFrameSlots; i++) delete ppFrames[i];
    delete[] ppFrames;
    ppFrames = nullptr;
  }
  nFrameSlots = 0;
  info.numFrames = 0;
  return true;
}

// Makes an independent image, except that copying a ghost gives another ghost, which depends on
// src staying alive. Layers and frames are not copied. A source without a DIB passes on its
// settings only.
void CPicture::Copy(const CPicture& src, bool copyPixels, bool copySelection, bool copyAlpha) {
  if (&src == this) return;
  if (src.info.ghost != nullptr) {
    Ghost(&src);
    return;
  }
  if (!Destroy()) return;
  memcpy(&info, &src.info, sizeof(info));
  // The copied pointer leads into the source's block; CreateDib sets this image's own.
  info.pixels = nullptr;
  info.ghost = nullptr;
  info.numLayers = 0;
  memcpy(&head, &src.head, sizeof(head));
  if (src.pDib == nullptr) return;
  const bool whole = copyPixels;
  if (CreateDib(src.GetWidth(), src.GetHeight(), src.GetBpp(), src.GetType(), !whole) == nullptr) return;
  if (whole) {
    // Both blocks have the same dimensions and depth, hence the same layout, so a single copy
    // brings header, palette and rows. Without copyPixels the result is a blank image with the
    // source's palette.
    memcpy(pDib, src.pDib, GetSize());
  } else if (GetPalette() != nullptr && src.GetPalette() != nullptr) {
    memcpy(GetPalette(), src.GetPalette(), std::min<DWORD>(GetPaletteSize(), src.GetPaletteSize()));
  }
  // The planes have no row padding, so width times height is their full size. If an allocation
  // fails, that plane stays null and the rest of the copy stands.
  const size_t plane = static_cast<size_t>(GetWidth()) * GetHeight();
  if (copySelection && src.pSelection != nullptr) {
    pSelection = static_cast<BYTE*>(malloc(plane));
    if (pSelection != nullptr) memcpy(pSelection, src.pSelection, plane);
  }
  if (copyAlpha && src.pAlpha != nullptr) {
    pAlpha = static_cast<BYTE*>(malloc(plane));
    if (pAlpha != nullptr) memcpy(pAlpha, src.pAlpha, plane);
  }
}

void CPicture::CopyInfo(const CPicture& src) {
  // info also holds the row size and pixel pointer of the current DIB; overwriting them while a
  // DIB exists would break every pixel access.
  if (pDib != nullptr || &src == this) return;
  memcpy(&info, &src.info, sizeof(info));
  // The pointers name the source's memory, never this image's.
  info.pixels = nullptr;
  info.ghost = nullptr;
  info.numLayers = 0;
}

// Moves the memory instead of copying it, so it needs no second block. If from is a ghost, its
// ghost pointer moves along in info and this image becomes the ghost. Afterwards from holds zeroed
// head and info, not the defaults that Startup sets.
bool CPicture::Transfer(CPicture& from, bool transferFrames) {
  if (&from == this) return true;
  // Old frames go first, so that the frame count taken over below survives.
  if (transferFrames && !DestroyFrames()) return false;
  if (!Destroy()) return false;
  memcpy(&head, &from.head, sizeof(head));
  memcpy(&info, &from.info, sizeof(info));
  pDib = from.pDib;
  pSelection = from.pSelection;
  pAlpha = from.pAlpha;
  ppLayers = from.ppLayers;
  memset(&from.head, 0, sizeof(from.head));
  memset(&from.info, 0, sizeof(from.info));
  // Without these resets both images would free the same blocks.
  from.pDib = nullptr;
  from.pSelection = nullptr;
  from.pAlpha = nullptr;
  from.ppLayers = nullptr;
  if (transferFrames) {
    ppFrames = from.ppFrames;
    nFrameSlots = from.nFrameSlots;
    from.ppFrames = nullptr;
    from.nFrameSlots = 0;
  }
  return true;
}

void CPicture::Ghost(const CPicture* src) {
  if (src == nullptr || src == this) return;
  // An image that is already a ghost owns nothing and can simply be pointed elsewhere; otherwise
  // its own memory must be freed before the pointers are overwritten.
  if (info.ghost == nullptr) {
    DestroyFrames();
    Destroy();
  }
  memcpy(&head, &src->head, sizeof(head));
  memcpy(&info, &src->info, sizeof(info));
  pDib = src->pDib;
  pSelection = src->pSelection;
  pAlpha = src->pAlpha;
  ppLayers = src->ppLayers;
  ppFrames = src->ppFrames;
  nFrameSlots = src->nFrameSlots;
  // Must follow the copy of info, which would overwrite it. The pointers above are snapshots, so
  // src has to outlive this image and keep its memory in place meanwhile.
  info.ghost = const_cast<CPicture*>(src);
}

void CPicture::Clear(BYTE value) {
  if (pDib == nullptr) return;
  // memset writes whole bytes, so the value is spread over all pixels in a byte: at 4 bpp, 3
  // becomes 3 * 17 = 0x33, and at 1 bpp any nonzero value becomes 0xFF.
  if (head.biBitCount == 1) value = value ? 0xFF : 0;
  else if (head.biBitCount == 4) value = static_cast<BYTE>((value & 0x0F) * 17);
  memset(info.pixels, value, head.biSizeImage);
}

// ---- geometry -------------------------------------------------------------

DWORD CPicture::GetSize() const { return head.biSize + head.biSizeImage + GetPaletteSize(); }

BYTE* CPicture::GetBits(DWORD row) const {
  if (pDib == nullptr) return nullptr;
  if (row == 0) return info.pixels;
  if (row < GetHeight()) return info.pixels + static_cast<size_t>(row) * info.rowBytes;
  return nullptr;
}

// Tests against head, which outlives the DIB, so true does not mean that there are pixels to read.
// Callers test pDib or the plane as well.
bool CPicture::IsInside(long x, long y) const {
  return x >= 0 && y >= 0 && x < head.biWidth && y < head.biHeight;
}

bool CPicture::SetType(DWORD type) {
  switch (type) {
    case CPICTURE_FORMAT_BMP: case CPICTURE_FORMAT_GIF: case CPICTURE_FORMAT_JPG:
    case CPICTURE_FORMAT_PNG: case CPICTURE_FORMAT_ICO: case CPICTURE_FORMAT_TIF:
    case CPICTURE_FORMAT_TGA: case CPICTURE_FORMAT_WBMP: case CPICTURE_FORMAT_JP2:
    case CPICTURE_FORMAT_JPC:
      info.type = type;
      return true;
    default:
      // An unsupported type is not ignored: it replaces the current one with
      // CPICTURE_FORMAT_UNKNOWN.
      info.type = CPICTURE_FORMAT_UNKNOWN;
      return false;
  }
}

// ---- palette --------------------------------------------------------------

RGBQUAD* CPicture::GetPalette() const {
  // A 24-bit image has biClrUsed 0, so a single null test covers both a missing DIB and a missing
  // palette.
  if (pDib == nullptr || head.biClrUsed == 0) return nullptr;
  return reinterpret_cast<RGBQUAD*>(pDib + sizeof(BITMAPINFOHEADER));
}

// An index outside the palette gives black with a zero rgbReserved.
RGBQUAD CPicture::GetPaletteColor(long index) const {
  RGBQUAD c = {0, 0, 0, 0};
  RGBQUAD* pal = GetPalette();
  if (pal != nullptr && index >= 0 && static_cast<DWORD>(index) < head.biClrUsed) c = pal[index];
  return c;
}

void CPicture::SetPaletteColor(BYTE index, BYTE red, BYTE green, BYTE blue, BYTE alpha) {
  RGBQUAD* pal = GetPalette();
  if (pal == nullptr || index >= head.biClrUsed) return;
  pal[index] = RGBQUAD{blue, green, red, alpha};
  // GetNearestIndex remembers its last answer, which may be wrong once an entry has changed. The
  // other palette setters drop it for the same reason.
  info.cacheValid = 0;
}

void CPicture::SetPalette(DWORD count, const BYTE* reds, const BYTE* greens, const BYTE* blues) {
  RGBQUAD* pal = GetPalette();
  if (pal == nullptr || reds == nullptr) return;
  // Missing channels fall back on the previous one, so reds alone yields a grey palette. Entries
  // beyond count keep their old colours.
  if (greens == nullptr) greens = reds;
  if (blues == nullptr) blues = greens;
  DWORD n = std::min(count, head.biClrUsed);
  for (DWORD i = 0; i < n; i++) pal[i] = RGBQUAD{blues[i], greens[i], reds[i], 0};
  info.cacheValid = 0;
}

void CPicture::SetPalette(const PicRGB* rgb, DWORD count) {
  RGBQUAD* pal = GetPalette();
  if (pal == nullptr || rgb == nullptr) return;
  DWORD n = std::min(count, head.biClrUsed);
  for (DWORD i = 0; i < n; i++) pal[i] = RGBQUAD{rgb[i].b, rgb[i].g, rgb[i].r, 0};
  info.cacheValid = 0;
}

void CPicture::SetPalette(const RGBQUAD* src, DWORD count) {
  RGBQUAD* pal = GetPalette();
  if (pal == nullptr || src == nullptr) return;
  DWORD n = std::min(count, head.biClrUsed);
  // Copies rgbReserved along, while the two overloads above set it to 0.
  memcpy(pal, src, n * sizeof(RGBQUAD));
  info.cacheValid = 0;
}

void CPicture::SetGrayPalette() {
  RGBQUAD* pal = GetPalette();
  if (pal == nullptr || head.biClrUsed < 2) return;
  // Spreads the entries evenly from 0 to 255: 16 colours give a step of 255 / 15 = 17, 256 colours
  // a step of 1 and 2 colours a step of 255.
  DWORD step = 255 / (head.biClrUsed - 1);
  for (DWORD i = 0; i < head.biClrUsed; i++) {
    BYTE v = static_cast<BYTE>(i * step);
    pal[i] = RGBQUAD{v, v, v, 0};
  }
  info.cacheValid = 0;
}

bool CPicture::IsGrayScale() const {
  RGBQUAD* pal = GetPalette();
  if (pal == nullptr) return false;
  for (DWORD i = 0; i < head.biClrUsed; i++) {
    // Asks for more than grey colours: entry i must be the grey level i itself, so that a pixel's
    // index can serve as its brightness. The 16-colour palette of SetGrayPalette fails, as its
    // entry 1 is 17.
    if (pal[i].rgbBlue != i || pal[i].rgbGreen != i || pal[i].rgbRed != i) return false;
  }
  return true;
}

void CPicture::SetClrImportant(DWORD n) {
  // Zero means that all colours count, and a number above 256 is treated the same way. Smaller
  // numbers are capped by depth: 100 becomes 16 at 4 bpp.
  if (n == 0 || n > 256) n = 0;
  switch (head.biBitCount) {
    case 1: head.biClrImportant = std::min<DWORD>(n, 2); break;
    case 4: head.biClrImportant = std::min<DWORD>(n, 16); break;
    case 8: head.biClrImportant = n; break;
    default: return;
  }
  if (pDib != nullptr) reinterpret_cast<BITMAPINFOHEADER*>(pDib)->biClrImportant = head.biClrImportant;
}

BYTE CPicture::GetNearestIndex(RGBQUAD c) {
  RGBQUAD* pal = GetPalette();
  if (pal == nullptr) return 0;
  // Neighbouring pixels often share a colour, so a repeat skips the search. The comparison
  // includes rgbReserved; a different value there only costs a new search.
  if (info.cacheValid && memcmp(&c, &info.lastColor, sizeof(c)) == 0) return info.lastIndex;
  info.lastColor = c;
  info.cacheValid = 1;
  // The important count may date from a larger palette: never search past this one.
  DWORD n = head.biClrImportant ? std::min(head.biClrImportant, head.biClrUsed) : head.biClrUsed;
  if (n < 1) {
    info.lastIndex = 0;
    return 0;
  }
  // Larger than any possible distance, 3 * 255 * 255 = 195075, so the first entry always replaces
  // it. On a tie the lower index wins, because only a smaller distance is taken.
  long best = 200000;
  BYTE j = 0;
  for (DWORD i = 0; i < n; i++) {
    long db = static_cast<long>(pal[i].rgbBlue) - c.rgbBlue;
    long dg = static_cast<long>(pal[i].rgbGreen) - c.rgbGreen;
    long dr = static_cast<long>(pal[i].rgbRed) - c.rgbRed;
    long d = db * db + dg * dg + dr * dr;
    if (d == 0) {
      j = static_cast<BYTE>(i);
      break;
    }
    if (d < best) {
      best = d;
      j = static_cast<BYTE>(i);
    }
  }
  info.lastIndex = j;
  return j;
}

// ---- pixels ---------------------------------------------------------------

BYTE CPicture::BlindGetPixelIndex(long x, long y) const {
  // The leftmost pixel sits in the highest bits. At 4 bpp, x = 5 is the low half of byte 2; at 1
  // bpp, x = 10 is bit 5 of byte 1.
  const BYTE* row = info.pixels + static_cast<size_t>(y) * info.rowBytes;
  switch (head.biBitCount) {
    case 8: return row[x];
    case 4: {
      BYTE b = row[x >> 1];
      return (x & 1) ? (b & 0x0F) : (b >> 4);
    }
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    default: return 0;
  }
}

BYTE CPicture::GetPixelIndex(long x, long y) const {
  if (pDib == nullptr || head.biClrUsed == 0) return 0;
  if (!IsInside(x, y)) {
    // A point outside the image reads as transparent when a transparent index is set.
    if (info.transIndex >= 0) return static_cast<BYTE>(info.transIndex);
    return info.pixels[0];
  }
  return BlindGetPixelIndex(x, y);
}

void CPicture::BlindSetPixelIndex(long x, long y, BYTE index) {
  BYTE* row = info.pixels + static_cast<size_t>(y) * info.rowBytes;
  switch (head.biBitCount) {
    case 8: row[x] = index; break;
    case 4: {
      // Two pixels share this byte, so the other half is kept. Index bits that do not fit the
      // depth are dropped, here as at 1 bpp.
      BYTE& b = row[x >> 1];
      if (x & 1) b = static_cast<BYTE>((b & 0xF0) | (index & 0x0F));
      else b = static_cast<BYTE>((b & 0x0F) | ((index & 0x0F) << 4));
      break;
    }
    case 1: {
      BYTE mask = static_cast<BYTE>(0x80 >> (x & 7));
      BYTE& b = row[x >> 3];
      b = (index & 1) ? (b | mask) : (b & ~mask);
      break;
    }
    default: break;
  }
}

void CPicture::SetPixelIndex(long x, long y, BYTE index) {
  if (pDib == nullptr || head.biClrUsed == 0 || !IsInside(x, y)) return;
  BlindSetPixelIndex(x, y, index);
}

RGBQUAD CPicture::BlindGetPixelColor(long x, long y, bool withAlpha) const {
  RGBQUAD c;
  if (head.biClrUsed) {
    c = GetPaletteColor(BlindGetPixelIndex(x, y));
  } else {
    const BYTE* p = info.pixels + static_cast<size_t>(y) * info.rowBytes + x * 3;
    c = RGBQUAD{p[0], p[1], p[2], 0};
  }
  // The plane's value replaces whatever rgbReserved held, including one taken from a palette
  // entry.
  if (pAlpha != nullptr && withAlpha) c.rgbReserved = BlindAlphaGet(x, y);
  return c;
}

RGBQUAD CPicture::GetPixelColor(long x, long y, bool withAlpha) const {
  RGBQUAD c = info.transColor;
  if (pDib != nullptr && IsInside(x, y)) {
    if (head.biClrUsed) {
      c = GetPaletteColor(BlindGetPixelIndex(x, y));
    } else {
      const BYTE* p = info.pixels + static_cast<size_t>(y) * info.rowBytes + x * 3;
      c.rgbBlue = p[0];
      c.rgbGreen = p[1];
      c.rgbRed = p[2];
    }
    if (pAlpha != nullptr && withAlpha) c.rgbReserved = BlindAlphaGet(x, y);
    return c;
  }
  // Reached for points outside the image or with no DIB. A transparent index above -1 selects the
  // palette colour, or transColor at 24 bpp; without one the corner pixel stands in for the
  // background.
  if (info.transIndex >= 0) {
    if (head.biBitCount < 24) c = GetPaletteColor(info.transIndex);
    return c;
  }
  // Recurses only once: CreateDib refuses empty images, so (0, 0) is inside whenever a DIB exists.
  if (pDib != nullptr) return GetPixelColor(0, 0, true);
  return c;
}

void CPicture::BlindSetPixelColor(long x, long y, RGBQUAD c, bool setAlpha) {
  if (head.biClrUsed) {
    // A paletted image cannot store the exact colour, so reading the pixel back may give a
    // different one.
    BlindSetPixelIndex(x, y, GetNearestIndex(c));
  } else {
    BYTE* p = info.pixels + static_cast<size_t>(y) * info.rowBytes + x * 3;
    p[0] = c.rgbBlue;
    p[1] = c.rgbGreen;
    p[2] = c.rgbRed;
  }
  // An alpha value is stored only if the plane exists; none is created here.
  if (setAlpha && pAlpha != nullptr) pAlpha[static_cast<size_t>(y) * head.biWidth + x] = c.rgbReserved;
}

void CPicture::SetPixelColor(long x, long y, RGBQUAD c, bool setAlpha) {
  if (pDib == nullptr || !IsInside(x, y)) return;
  BlindSetPixelColor(x, y, c, setAlpha);
}

BYTE* CPicture::BlindGetPixelPointer(long x, long y) const {
  // Paletted images get nullptr because the pointer is to three bytes of one pixel.
  if (pDib == nullptr || head.biClrUsed) return nullptr;
  return info.pixels + static_cast<size_t>(y) * info.rowBytes + x * 3;
}

void CPicture::RGBtoBGR(BYTE* buffer, DWORD length) const {
  if (buffer == nullptr || head.biClrUsed) return;
  // Never goes past one row, whatever length says. An incomplete last triple is left as it is:
  // with 8 bytes, two triples are swapped. Swapping twice restores the buffer, so it serves both
  // directions.
  uint64_t n = std::min<uint64_t>({length, info.rowBytes, static_cast<uint64_t>(GetWidth()) * 3});
  for (uint64_t i = 0; i + 2 < n; i += 3) std::swap(buffer[i], buffer[i + 2]);
}

namespace {

// A channel mask read as its lowest bit and its width, scaled to 8 bits.
struct Channel {
  DWORD mask = 0;
  int shift = 0;
  int width = 0;
  explicit Channel(DWORD m) : mask(m) {
    // The bit-count builtins are undefined for 0, so an absent channel keeps width 0 and reads as
    // 0.
    if (m == 0) return;
    // For a green mask of 0x07E0 the lowest set bit is 5, and the rest, 0x3F, is 6 bits wide.
    shift = __builtin_ctz(m);
    width = 32 - __builtin_clz(m >> shift);
  }
  BYTE Get(DWORD v) const {
    if (width == 0) return 0;
    DWORD c = (v & mask) >> shift;
    if (width >= 8) return static_cast<BYTE>(c >> (width - 8));
    // Narrow channels are shifted up with zeros below, so a full 6-bit value of 63 becomes 252,
    // not 255.
    return static_cast<BYTE>(c << (8 - width));
  }
};

}  // namespace

void CPicture::Bitfield2RGBRow(const BYTE* src, long y, DWORD redMask, DWORD greenMask, DWORD blueMask,
                               BYTE bpp) {
  const long w = head.biWidth;
  BYTE* d = info.pixels + static_cast<size_t>(y) * info.rowBytes;
  if (bpp == 16) {
    // Mask bits above 15 can never match a 16-bit pixel and would distort the channel's width.
    const Channel r(redMask & 0xFFFF), g(greenMask & 0xFFFF), b(blueMask & 0xFFFF);
    // Backwards, so that the source may lie at the start of the row itself.
    for (long x = w - 1; x >= 0; x--) {
      // The value is read in full before the three bytes are written. Pixel x writes from 3 * x
      // on, beyond the sources still to be read, which end at 2 * x - 1.
      DWORD v = src[2 * x] | (src[2 * x + 1] << 8);
      BYTE* p = d + 3 * x;
      p[0] = b.Get(v);
      p[1] = g.Get(v);
      p[2] = r.Get(v);
    }
  } else if (bpp == 32 && redMask == 0x00FF0000 && greenMask == 0x0000FF00 && blueMask == 0x000000FF) {
    // The usual byte layout: the first three bytes are blue, green, red.
    for (long x = 0; x < w; x++) d[3 * x] = src[4 * x], d[3 * x + 1] = src[4 * x + 1], d[3 * x + 2] = src[4 * x + 2];
  } else if (bpp == 32) {
    const Channel r(redMask), g(greenMask), b(blueMask);
    // Forward order suits 32-bit sources: pixel x writes up to byte 3 * x + 2, and the next source
    // pixel starts at 4 * x + 4.
    for (long x = 0; x < w; x++) {
      const BYTE* q = src + 4 * x;
      DWORD v = q[0] | (q[1] << 8) | (q[2] << 16) | (static_cast<DWORD>(q[3]) << 24);
      BYTE* p = d + 3 * x;
      p[0] = b.Get(v);
      p[1] = g.Get(v);
      p[2] = r.Get(v);
    }
  }
}

void CPicture::Bitfield2RGB(const BYTE* src, DWORD redMask, DWORD greenMask, DWORD blueMask, BYTE bpp) {
  if (pDib == nullptr || src == nullptr || head.biBitCount != 24) return;
  if (bpp != 16 && bpp != 32) return;
  const long w = head.biWidth, h = head.biHeight;
  // 16-bit source rows are padded to 4 bytes: 3 pixels take 6 bytes but occupy (4 / 2) * 4 = 8.
  const size_t srcRow = bpp == 16 ? static_cast<size_t>((w + 1) / 2) * 4 : static_cast<size_t>(w) * 4;
  // From the last row back, so that 16-bit rows may be read in place.
  for (long y = h - 1; y >= 0; y--) Bitfield2RGBRow(src + static_cast<size_t>(y) * srcRow, y, redMask, greenMask, blueMask, bpp);
}

// ---- alpha ----------------------------------------------------------------

bool CPicture::AlphaCreate() {
  // An existing plane is kept with its values; a new one starts fully opaque at 255, so adding it
  // does not change how the image looks.
  if (pAlpha == nullptr) {
    uint64_t n = static_cast<uint64_t>(GetWidth()) * GetHeight();
    if (n == 0 || n > CPICTURE_MAX_MEMORY) return false;
    pAlpha = static_cast<BYTE*>(malloc(n));
    if (pAlpha != nullptr) memset(pAlpha, 255, n);
  }
  return pAlpha != nullptr;
}

void CPicture::AlphaDelete() {
  free(pAlpha);
  pAlpha = nullptr;
}

void CPicture::AlphaInvert() {
  if (pAlpha == nullptr) return;
  size_t n = static_cast<size_t>(GetWidth()) * GetHeight();
  for (size_t i = 0; i < n; i++) pAlpha[i] = static_cast<BYTE>(255 - pAlpha[i]);
}

void CPicture::AlphaSet(long x, long y, BYTE level) {
  if (pAlpha != nullptr && IsInside(x, y)) pAlpha[static_cast<size_t>(y) * head.biWidth + x] = level;
}

bool CPicture::AlphaSet(const CPicture& grey) {
  // IsGrayScale guarantees that index and grey level are equal, which is why the indexes can be
  // stored as alpha below. The size test keeps the unchecked reads inside grey.
  if (!grey.IsValid() || !grey.IsGrayScale() || grey.GetWidth() != GetWidth() ||
      grey.GetHeight() != GetHeight())
    return false;
  if (!AlphaCreate()) return false;
  const long w = head.biWidth, h = head.biHeight;
  for (long y = 0; y < h; y++)
    for (long x = 0; x < w; x++) pAlpha[static_cast<size_t>(y) * w + x] = grey.BlindGetPixelIndex(x, y);
  return true;
}

BYTE CPicture::AlphaGet(long x, long y) const {
  if (pAlpha != nullptr && IsInside(x, y)) return pAlpha[static_cast<size_t>(y) * head.biWidth + x];
  // Zero is also the answer when there is no plane, so it does not by itself mean a transparent
  // pixel.
  return 0;
}

BYTE CPicture::BlindAlphaGet(long x, long y) const {
  return pAlpha[static_cast<size_t>(y) * head.biWidth + x];
}

BYTE* CPicture::AlphaGetPointer(long x, long y) const {
  if (pAlpha == nullptr || !IsInside(x, y)) return nullptr;
  return pAlpha + static_cast<size_t>(y) * head.biWidth + x;
}

namespace {

// Works on planes of one byte per pixel without padding, not on DIB rows. An odd middle row stays:
// with h = 5, rows 0 and 4 and rows 1 and 3 change places.
void FlipPlane(BYTE* plane, size_t w, size_t h) {
  for (size_t i = 0; i < h / 2; i++) std::swap_ranges(plane + i * w, plane + (i + 1) * w, plane + (h - 1 - i) * w);
}

void MirrorPlane(BYTE* plane, size_t w, size_t h) {
  for (size_t y = 0; y < h; y++) std::reverse(plane + y * w, plane + (y + 1) * w);
}

}  // namespace

// Turns the alpha plane only; the pixels and the selection stay as they are.
bool CPicture::AlphaFlip() {
  if (pAlpha == nullptr) return false;
  FlipPlane(pAlpha, GetWidth(), GetHeight());
  return true;
}

bool CPicture::AlphaMirror() {
  if (pAlpha == nullptr) return false;
  MirrorPlane(pAlpha, GetWidth(), GetHeight());
  return true;
}

// ---- selection ------------------------------------------------------------
// The box holds left <= x < right and bottom <= y < top (rows counted from the
// bottom); an empty box has left > right and bottom > top.

bool CPicture::SelectionCreate() {
  // Also resets the box to empty, so an old box does not survive if the allocation below fails.
  // The new plane is all zero: nothing is selected.
  SelectionDelete();
  uint64_t n = static_cast<uint64_t>(GetWidth()) * GetHeight();
  if (n == 0 || n > CPICTURE_MAX_MEMORY) return false;
  pSelection = static_cast<BYTE*>(calloc(n, 1));
  return pSelection != nullptr;
}

bool CPicture::SelectionDelete() {
  free(pSelection);
  pSelection = nullptr;
  // Starts the box inside out, so that the min and max in SelectionSet take the first selected
  // pixel as it is.
  info.selLeft = head.biWidth;
  info.selTop = 0;
  info.selRight = 0;
  info.selBottom = head.biHeight;
  return true;
}

void CPicture::SelectionSet(long x, long y, BYTE level) {
  if (pSelection == nullptr || !IsInside(x, y)) return;
  pSelection[static_cast<size_t>(y) * head.biWidth + x] = level;
  // The box only grows: clearing a pixel leaves it unchanged, so it bounds the selection but may
  // be larger. Selecting (2, 3) in an empty selection gives left 2, right 3, bottom 3, top 4.
  if (level) {
    info.selLeft = std::min<LONG>(info.selLeft, x);
    info.selRight = std::max<LONG>(info.selRight, x + 1);
    info.selBottom = std::min<LONG>(info.selBottom, y);
    info.selTop = std::max<LONG>(info.selTop, y + 1);
  }
}

BYTE CPicture::BlindSelectionGet(long x, long y) const {
  return pSelection[static_cast<size_t>(y) * head.biWidth + x];
}

bool CPicture::SelectionIsInside(long x, long y) const {
  // With no selection everything counts as selected, even a point outside the image.
  if (pSelection == nullptr) return true;
  return IsInside(x, y) && BlindSelectionGet(x, y) != 0;
}

bool CPicture::SelectionFlip() {
  if (pSelection == nullptr) return false;
  FlipPlane(pSelection, GetWidth(), GetHeight());
  // The old top is saved because it is overwritten before it is used. In a 10-row image, bottom 2
  // and top 5 become bottom 5 and top 8; an empty box stays empty.
  LONG top = info.selTop;
  info.selTop = head.biHeight - info.selBottom;
  info.selBottom = head.biHeight - top;
  return true;
}

bool CPicture::SelectionMirror() {
  if (pSelection == nullptr) return false;
  MirrorPlane(pSelection, GetWidth(), GetHeight());
  LONG right = info.selRight;
  info.selRight = head.biWidth - info.selLeft;
  info.selLeft = head.biWidth - right;
  return true;
}

// For a non-empty selection top is greater than bottom, the reverse of a screen rectangle.
void CPicture::SelectionGetBox(RECT& box) const {
  box.left = info.selLeft;
  box.top = info.selTop;
  box.right = info.selRight;
  box.bottom = info.selBottom;
}

// ---- transparency ---------------------------------------------------------

void CPicture::SetTransIndex(long index) {
  if (index < 0) index = -1;
  else if (static_cast<DWORD>(index) >= head.biClrUsed) index = 0;
  info.transIndex = static_cast<int>(index);
}

RGBQUAD CPicture::GetTransColor() const {
  if (head.biBitCount < 24 && info.transIndex >= 0) return GetPaletteColor(info.transIndex);
  return info.transColor;
}

void CPicture::SetTransColor(RGBQUAD color) {
  color.rgbReserved = 0;
  info.transColor = color;
}

// ---- frames ---------------------------------------------------------------

CPicture* CPicture::GetFrame(long n) const {
  if (ppFrames == nullptr || info.numFrames <= 0) return nullptr;
  // numFrames travels with every copy of info while the array does not, so the real slot count
  // limits it. A negative n asks for the last frame.
  long count = std::min(info.numFrames, nFrameSlots);
  if (count <= 0 || n >= count) return nullptr;
  if (n < 0) return ppFrames[count - 1];
  return ppFrames[n];
}

// ---- other settings -------------------------------------------------------

void CPicture::SetXDPI(long dpi) {
  // A resolution below 1 is taken as unknown and replaced by 96.
  if (dpi < 1) dpi = 96;
  if (dpi > INT32_MAX) dpi = INT32_MAX;
  info.xDpi = static_cast<int>(dpi);
  head.biXPelsPerMeter = PelsPerMeter(dpi);
  if (pDib != nullptr) reinterpret_cast<BITMAPINFOHEADER*>(pDib)->biXPelsPerMeter = head.biXPelsPerMeter;
}

void CPicture::SetYDPI(long dpi) {
  if (dpi < 1) dpi = 96;
  if (dpi > INT32_MAX) dpi = INT32_MAX;
  info.yDpi = static_cast<int>(dpi);
  head.biYPelsPerMeter = PelsPerMeter(dpi);
  if (pDib != nullptr) reinterpret_cast<BITMAPINFOHEADER*>(pDib)->biYPelsPerMeter = head.biYPelsPerMeter;
}

namespace {

// Maps a format to its place in info.codecOptions, between 0 and 10. Types without a place of
// their own share slot 0.
int CodecSlot(DWORD type) {
  if (type <= 7) return static_cast<int>(type);
  switch (type) {
    case CPICTURE_FORMAT_WBMP: return 8;
    case CPICTURE_FORMAT_JP2: return 9;
    case CPICTURE_FORMAT_JPC: return 10;
    default: return 0;
  }
}

}  // namespace

void CPicture::SetCodecOption(DWORD option, DWORD type) {
  // Type 0 stands for the image's current type, so the option follows whatever type is set at the
  // time of the call.
  if (type == 0) type = info.type;
  info.codecOptions[CodecSlot(type)] = option;
}

DWORD CPicture::GetCodecOption(DWORD type) const {
  if (type == 0) type = info.type;
  return info.codecOptions[CodecSlot(type)];
}

// Swaps the two bytes only when littleEndianHost is 0, turning 0x1234 into 0x3412. Startup sets
// the flag to 1, which passes values through unchanged.
WORD CPicture::mj_ntohs(WORD v) const {
  if (info.littleEndianHost) return v;
  return static_cast<WORD>((v >> 8) | (v << 8));
}

DWORD CPicture::mj_ntohl(DWORD v) const {
  if (info.littleEndianHost) return v;
  return __builtin_bswap32(v);
}

// Converts the header in place, each field by its own width. Since a swap undoes itself, the same
// call serves for reading and for writing, but a second call on the same header reverts the first.
void CPicture::bihtoh(BITMAPINFOHEADER* bh) const {
  if (bh == nullptr) return;
  bh->biSize = mj_ntohl(bh->biSize);
  bh->biWidth = static_cast<LONG>(mj_ntohl(static_cast<DWORD>(bh->biWidth)));
  bh->biHeight = static_cast<LONG>(mj_ntohl(static_cast<DWORD>(bh->biHeight)));
  bh->biPlanes = mj_ntohs(bh->biPlanes);
  bh->biBitCount = mj_ntohs(bh->biBitCount);
  bh->biCompression = mj_ntohl(bh->biCompression);
  bh->biSizeImage = mj_ntohl(bh->biSizeImage);
  bh->biXPelsPerMeter = static_cast<LONG>(mj_ntohl(static_cast<DWORD>(bh->biXPelsPerMeter)));
  bh->biYPelsPerMeter = static_cast<LONG>(mj_ntohl(static_cast<DWORD>(bh->biYPelsPerMeter)));
  bh->biClrUsed = mj_ntohl(bh->biClrUsed);
  bh->biClrImportant = mj_ntohl(bh->biClrImportant);
}
