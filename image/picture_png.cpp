#include "image/picture_png.h"

#include <png.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "net/vek_log.h"

namespace {

std::atomic<CPicturePNG::WarningSink> g_warningSink{nullptr};

}  // namespace

// Everything one decode holds. It lives in Decode's frame, outside the frame
// that calls setjmp, so nothing in it is lost when libpng jumps back.
struct CPicturePNG::Reader {
  png_structp png = nullptr;
  png_infop pinfo = nullptr;
  BYTE* row = nullptr;  // (row bytes + 8) bytes
  char* error = nullptr;  // the image's last error text
  jmp_buf jump;
  int bitDepth = 0, colorType = 0, channels = 0, pixelDepth = 0;
  bool interlaced = false;
  size_t rowBytes = 0;
};

namespace {

// libpng must not get control back from an error: leave by the decoder's jump.
[[noreturn]] void ErrorCallback(png_structp png, png_const_charp message) {
  auto* r = static_cast<CPicturePNG::Reader*>(png_get_error_ptr(png));
  if (message != nullptr) {
    strncpy(r->error, message, 255);
    r->error[255] = '\0';
  }
  longjmp(r->jump, 1);
}

void WarningCallback(png_structp, png_const_charp message) {
  if (message == nullptr) return;
  CPicturePNG::WarningSink sink = g_warningSink.load();
  if (sink != nullptr) {
    sink(message);
  } else {
    VekLogPrintf("%s", message);
  }
}

void ReadCallback(png_structp png, png_bytep data, size_t length) {
  auto* stream = static_cast<CPicFile*>(png_get_io_ptr(png));
  if (stream == nullptr || stream->Read(data, 1, length) != length) png_error(png, "Read Error");
}

// The common case on its own: four pixels at a time as 32-bit words
// (little-endian), three words of colour and one of alpha.
void SplitRgba8(const BYTE* src, BYTE* bgr, BYTE* alpha, long w) {
  long x = 0;
  for (; x + 4 <= w; x += 4) {
    uint32_t p[4], out[4];
    memcpy(p, src + 4 * x, 16);
    out[0] = (p[0] & 0xFFFFFF) | (p[1] << 24);
    out[1] = ((p[1] >> 8) & 0xFFFF) | (p[2] << 16);
    out[2] = ((p[2] >> 16) & 0xFF) | (p[3] << 8);
    out[3] = (p[0] >> 24) | ((p[1] >> 24) << 8) | ((p[2] >> 24) << 16) | (p[3] & 0xFF000000u);
    memcpy(bgr + 3 * x, out, 12);
    memcpy(alpha + x, out + 3, 4);
  }
  for (; x < w; x++) {
    bgr[3 * x] = src[4 * x];
    bgr[3 * x + 1] = src[4 * x + 1];
    bgr[3 * x + 2] = src[4 * x + 2];
    alpha[x] = src[4 * x + 3];
  }
}

// Pixels per unit to dots per inch, kept inside int before any conversion.
long DotsPerInch(png_uint_32 perUnit, int unit) {
  double v = unit == PNG_RESOLUTION_METER ? std::floor(perUnit * 0.0254 + 0.5) : static_cast<double>(perUnit);
  return static_cast<long>(std::clamp(v, 0.0, 2147483647.0));
}

// libpng buffers a text chunk whole at the length the file declares, with no
// bound of its own in the builds we run on: a short file claiming a gigabyte
// would get it. Its real needs (rows, inflate state) stay far below this.
constexpr png_alloc_size_t kLibpngAllocationMax = 64u << 20;

png_voidp BoundedMalloc(png_structp, png_alloc_size_t size) {
  return size > kLibpngAllocationMax ? nullptr : malloc(size);
}
void BoundedFree(png_structp, png_voidp p) { free(p); }

}  // namespace

void CPicturePNG::SetWarningSink(WarningSink sink) { g_warningSink.store(sink); }

bool CPicturePNG::Decode(CPicFile* stream) {
  if (stream == nullptr) return false;
  Reader r;
  r.error = info.lastError;
  r.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &r, ErrorCallback, WarningCallback, nullptr, BoundedMalloc,
                                   BoundedFree);
  if (r.png == nullptr) {
    SetLastError("Failed to create PNG structure");
    return false;
  }
  r.pinfo = png_create_info_struct(r.png);
  if (r.pinfo == nullptr) {
    png_destroy_read_struct(&r.png, nullptr, nullptr);
    SetLastError("Failed to initialize PNG info structure");
    return false;
  }
  png_set_read_fn(r.png, stream, ReadCallback);
  const bool ok = ReadGuarded(r);
  free(r.row);
  png_destroy_read_struct(&r.png, &r.pinfo, nullptr);
  return ok;
}

// Nothing below this frame holds an object with a destructor while libpng runs.
bool CPicturePNG::ReadGuarded(Reader& r) {
  if (setjmp(r.jump)) return false;
  return ReadImage(r);
}

bool CPicturePNG::ReadImage(Reader& r) {
  png_read_info(r.png, r.pinfo);
  const png_uint_32 width = png_get_image_width(r.png, r.pinfo);
  const png_uint_32 height = png_get_image_height(r.png, r.pinfo);
  if (info.escape == -1) {
    head.biWidth = static_cast<LONG>(width);
    head.biHeight = static_cast<LONG>(height);
    info.type = CPICTURE_FORMAT_PNG;
    info.dimensionsRead = 1;
    return true;
  }
  r.colorType = png_get_color_type(r.png, r.pinfo);
  r.bitDepth = png_get_bit_depth(r.png, r.pinfo);
  r.interlaced = png_get_interlace_type(r.png, r.pinfo) != PNG_INTERLACE_NONE;
  switch (r.colorType) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_PALETTE: r.channels = 1; break;
    case PNG_COLOR_TYPE_GRAY_ALPHA: r.channels = 2; break;
    case PNG_COLOR_TYPE_RGB: r.channels = 3; break;
    case PNG_COLOR_TYPE_RGB_ALPHA: r.channels = 4; break;
    default:
      SetLastError("unknown PNG color type");
      return false;
  }
  r.pixelDepth = r.channels * r.bitDepth;
  DWORD bpp = static_cast<DWORD>(r.pixelDepth);
  if (r.channels == 1 && bpp > 8) bpp = 8;
  if (r.channels == 2) bpp = 8;
  if (r.channels >= 3) bpp = 24;
  if (Create(width, height, bpp, CPICTURE_FORMAT_PNG) == nullptr) return false;

  png_uint_32 xRes = 0, yRes = 0;
  int unit = PNG_RESOLUTION_UNKNOWN;
  png_get_pHYs(r.png, r.pinfo, &xRes, &yRes, &unit);
  if (unit == PNG_RESOLUTION_UNKNOWN || unit == PNG_RESOLUTION_METER) {
    SetXDPI(DotsPerInch(xRes, unit));
    SetYDPI(DotsPerInch(yRes, unit));
  }
  SetPaletteAndTransparency(r);

  if (r.channels == 2 || r.channels == 4) {
    if (!AlphaCreate()) {
      SetLastError("CPicture::Create can't allocate memory");
      return false;
    }
  }
  if (r.colorType & PNG_COLOR_MASK_COLOR) png_set_bgr(r.png);
  if (info.escape) return false;

  r.rowBytes = png_get_rowbytes(r.png, r.pinfo);
  r.row = static_cast<BYTE*>(malloc(r.rowBytes + 8));
  if (r.row == nullptr) {
    SetLastError("CPicture::Create can't allocate memory");
    return false;
  }
  if (!ReadRows(r)) return false;
  png_read_end(r.png, nullptr);
  return true;
}

void CPicturePNG::SetPaletteAndTransparency(Reader& r) {
  png_colorp plte = nullptr;
  int plteSize = 0;
  if (png_get_PLTE(r.png, r.pinfo, &plte, &plteSize) && plte != nullptr) {
    PicRGB rgb[256];
    const int n = std::clamp(plteSize, 0, 256);
    for (int i = 0; i < n; i++) rgb[i] = PicRGB{plte[i].red, plte[i].green, plte[i].blue};
    SetPalette(rgb, static_cast<DWORD>(n));
    SetClrImportant(static_cast<DWORD>(n));
  } else if (r.bitDepth == 2) {
    for (BYTE i = 0; i < 4; i++) SetPaletteColor(i, i * 85, i * 85, i * 85);
  } else {
    SetGrayPalette();
  }

  png_bytep transAlpha = nullptr;
  int numTrans = 0;
  png_color_16p transValues = nullptr;
  const bool hasTrns = png_get_tRNS(r.png, r.pinfo, &transAlpha, &numTrans, &transValues) != 0;
  if (!hasTrns) return;
  // 16-bit samples keep their high byte, as the pixels do.
  const int shift = std::max(0, r.bitDepth / 8 - 1) * 8;
  if (numTrans == 1 && transValues != nullptr) {
    // A palette's single entry is entry 0's; grey names the level itself.
    SetTransIndex(r.colorType == PNG_COLOR_TYPE_PALETTE ? transValues->index : (transValues->gray >> shift));
  } else if (numTrans > 1 && plte != nullptr && transAlpha != nullptr) {
    RGBQUAD* pal = GetPalette();
    const int n = static_cast<int>(GetNumColors());
    const int withAlpha = std::min({plteSize, numTrans, n});
    for (int i = 0; pal != nullptr && i < n; i++) pal[i].rgbReserved = i < withAlpha ? transAlpha[i] : 255;
    info.paletteAlpha = 1;
  }
  if (r.channels == 3 && transValues != nullptr) {
    RGBQUAD c = {static_cast<BYTE>(transValues->blue >> shift), static_cast<BYTE>(transValues->green >> shift),
                 static_cast<BYTE>(transValues->red >> shift), 0};
    SetTransColor(c);
    info.transIndex = 0;
  }
}

bool CPicturePNG::ReadRows(Reader& r) {
  const long w = static_cast<long>(GetWidth()), h = static_cast<long>(GetHeight());
  const int passes = png_set_interlace_handling(r.png);
  SetCodecOption(passes > 1 ? 1 : 0, CPICTURE_FORMAT_PNG);
  const size_t step = static_cast<size_t>(r.bitDepth / 8);  // bytes per sample, 0 below 8 bits
  const size_t pstep = static_cast<size_t>(r.pixelDepth / 8);
  const size_t samples = static_cast<size_t>(w) * r.channels;
  // What of the file's row ends up in the image's row.
  const size_t useful = step > 1 ? samples : r.rowBytes;
  const size_t copy = std::min<size_t>(useful, GetEffWidth());
  BYTE* row = r.row;
  const bool alpha = AlphaIsValid();

  for (int pass = 0; pass < passes; pass++) {
    // Later passes fill in between earlier ones: libpng needs those pixels back in its row.
    const bool rebuild = r.interlaced && pass > 0;
    for (long y = 0; y < h; y++) {
      if (info.escape) return false;
      const long iy = h - 1 - y;
      BYTE* dst = GetBits(static_cast<DWORD>(iy));
      if (alpha) {
        BYTE* a = AlphaGetPointer(0, iy);
        if (r.channels == 2) {
          if (rebuild)
            for (long x = 0; x < w; x++) {
              row[x * pstep] = dst[x];
              row[x * pstep + step] = a[x];
            }
          png_read_row(r.png, row, nullptr);
          for (long x = 0; x < w; x++) {
            dst[x] = row[x * pstep];
            a[x] = row[x * pstep + step];
          }
        } else {
          if (rebuild)
            for (long x = 0; x < w; x++) {
              BYTE* p = row + x * pstep;
              p[0] = dst[3 * x];
              p[step] = dst[3 * x + 1];
              p[2 * step] = dst[3 * x + 2];
              p[3 * step] = a[x];
            }
          png_read_row(r.png, row, nullptr);
          if (step == 1) SplitRgba8(row, dst, a, w);
          else
            for (long x = 0; x < w; x++) {
              const BYTE* p = row + x * pstep;
              dst[3 * x] = p[0];
              dst[3 * x + 1] = p[step];
              dst[3 * x + 2] = p[2 * step];
              a[x] = p[3 * step];
            }
        }
        continue;
      }
      if (rebuild) {
        memcpy(row, dst, copy);
        if (step > 1)
          for (size_t i = samples; i-- > 0;) row[i * step] = row[i];
      }
      png_read_row(r.png, row, nullptr);
      if (step > 1)
        for (size_t i = 0; i < samples; i++) row[i] = row[i * step];
      memcpy(dst, row, copy);
      if (pass == passes - 1 && r.bitDepth == 2) ExpandTwoBitRow(dst);
    }
  }
  return true;
}

void CPicturePNG::ExpandTwoBitRow(BYTE* row) const {
  // Backwards: byte x / 2 is never before byte x / 4, so no pixel is overwritten before it is read.
  for (long x = static_cast<long>(GetWidth()) - 1; x >= 0; x--) {
    const BYTE v = static_cast<BYTE>((row[x >> 2] >> (6 - 2 * (x & 3))) & 3);
    BYTE& b = row[x >> 1];
    b = (x & 1) ? static_cast<BYTE>((b & 0xF0) | v) : static_cast<BYTE>((b & 0x0F) | (v << 4));
  }
}
