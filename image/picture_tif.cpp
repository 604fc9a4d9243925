/*
 * Decodes TIFF pages through libtiff, with a CPicFile as its client data and callbacks for
 * reading, seeking and mapping. Decode opens the stream, and DecodeOpened selects the page in
 * info.frame, creates the image and picks a route: ReadRgbStrips for plain 8-bit RGB, ReadRgba for
 * other RGB-like pictures, and its own strip and tile loop for grey, palette and remaining kinds.
 * When all frames are wanted, LoadAllPages runs DecodeOpened again for the other pages on the same
 * handle, so the handle is closed only afterwards. File rows run from the top while image rows are
 * numbered from the bottom, hence the reversed row arithmetic in each route.
 */
#include "image/picture_tif.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "net/vek_log.h"

namespace {

// Pages kept together by retrieve-all-frames stay within a few pictures.
constexpr uint64_t kMaxKeptBytes = 4 * CPICTURE_MAX_MEMORY;
// The RGBA reader works in bands of about this many rows.
constexpr uint32_t kBandRows = 16;
// Bit movers read a 32-bit word at a sample's first byte: room past a row.
constexpr size_t kPad = 8;

// ---- libtiff over CPicFile ----

CPicFile* StreamOf(thandle_t h) { return static_cast<CPicFile*>(h); }

// A short count is passed on as it is, and libtiff treats it as a read error where it needed more.
tmsize_t ReadProc(thandle_t h, void* buffer, tmsize_t size) {
  if (size <= 0) return 0;
  return static_cast<tmsize_t>(StreamOf(h)->Read(buffer, 1, static_cast<size_t>(size)));
}

tmsize_t WriteProc(thandle_t h, void* buffer, tmsize_t size) {
  if (size <= 0) return 0;
  return static_cast<tmsize_t>(StreamOf(h)->Write(buffer, 1, static_cast<size_t>(size)));
}

toff_t SeekProc(thandle_t h, toff_t offset, int whence) {
  const toff_t fail = static_cast<toff_t>(-1);
  // Larger offsets would turn negative in the signed cast below.
  if (offset == fail || offset > static_cast<toff_t>(INT64_MAX)) return fail;
  if (!StreamOf(h)->Seek(static_cast<int64_t>(offset), whence)) return fail;
  // An absolute seek already knows where it ends; for the other modes the stream is asked.
  if (whence == SEEK_SET) return offset;
  const int64_t position = StreamOf(h)->Tell();
  return position < 0 ? fail : static_cast<toff_t>(position);
}

toff_t SizeProc(thandle_t h) {
  const int64_t size = StreamOf(h)->Size();
  return size < 0 ? 0 : static_cast<toff_t>(size);
}

// TIFFClose ends up here and leaves the stream open, since it belongs to the caller.
int CloseProc(thandle_t) { return 0; }

// A memory stream is handed to libtiff as mapped: no copies, and libtiff
// 4.5's unmapped path refuses uncompressed tiles in its RGBA reader.
int MapProc(thandle_t h, void** base, toff_t* size) {
  // Returning 0 for any other stream, or an empty one, makes libtiff fall back on ReadProc and
  // SeekProc.
  auto* memory = dynamic_cast<CPicMemFile*>(StreamOf(h));
  if (memory == nullptr || memory->GetBuffer() == nullptr || memory->Size() <= 0) return 0;
  *base = memory->GetBuffer();
  *size = static_cast<toff_t>(memory->Size());
  return 1;
}
// The mapping is the memory stream's own buffer, so there is nothing to release, but the stream
// must outlive the TIFF handle.
void UnmapProc(thandle_t, void*, toff_t) {}

int LogHandler(TIFF*, void*, const char* module, const char* format, va_list args) {
  char text[512];
  vsnprintf(text, sizeof(text), format, args);
  VekLogPrintf("libtiff %s: %s", module != nullptr ? module : "", text);
  return 1;  // handled: libtiff's process-wide handlers stay silent
}

// A float from the file as an int, whatever it holds.
int ClampToInt(double v) {
  // Only NaN differs from itself. Converting NaN or an out-of-range value to int is undefined, so
  // those cases are settled before the cast.
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int>(v);
}

// Touches four bytes even when the sample ends in the first, so the source needs room after its
// last sample; kPad gives the strip buffer that room.
uint32_t Be32(const BYTE* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Memory from _TIFFmalloc has to go back through _TIFFfree.
struct FreeDeleter {
  void operator()(void* p) const { _TIFFfree(p); }
};

// Gives null instead of throwing when memory runs out, so each caller has to test the result. The
// zeros also define whatever a partly decoded strip or tile leaves unwritten.
std::unique_ptr<BYTE[]> Zeroed(uint64_t n) {
  return std::unique_ptr<BYTE[]>(new (std::nothrow) BYTE[n]());
}

// The sRGB colour of a CIELAB pixel (8-bit L, signed 8-bit a and b).
void LabToBgr(BYTE l, BYTE a8, BYTE b8, BYTE* bgr) {
  // L is scaled from 0..255 to 0..100 and then taken as (L + 16) / 116; a is divided by 500 and b
  // by 200. The cubes are multiplied by the D65 white point. For l = 255 and a = b = 0, p is 1,
  // and all three channels come out at about 1, which is white.
  const double a = static_cast<signed char>(a8), bb = static_cast<signed char>(b8);
  const double p = (l * 0.3921568627450981 + 16) * 0.008620689655172414;
  const double fx = p + a * 0.002, fz = p - bb * 0.005;
  const double x = fx * fx * fx * 0.95047, y = p * p * p, z = fz * fz * fz * 1.0883;
  const double rgb[3] = {3.240479 * x - 1.53715 * y - 0.498535 * z, -0.969256 * x + 1.875992 * y + 0.041556 * z,
                         0.055648 * x - 0.204043 * y + 1.057311 * z};
  for (int c = 0; c < 3; c++) {
    double v = rgb[c];
    // Negative values, which colours outside sRGB produce, take the linear branch, so pow never
    // sees them; the clamp below turns them into 0.
    v = v > 0.00304 ? 1.055 * std::pow(v, 0.41667) - 0.055 : 12.92 * v;
    const int byte = ClampToInt(v * 255);
    bgr[2 - c] = static_cast<BYTE>(std::clamp(byte, 0, 255));
  }
}

// One raster row (red in the low byte) into blue-green-red; the rows never
// overlap, which lets the compiler vectorise.
void RgbaToBgr(BYTE* __restrict__ dst, const uint32_t* __restrict__ src, uint32_t width) {
  // Swaps red and blue and drops alpha. The cleared top byte matters, because the packing below
  // ORs neighbouring pixels together.
  auto bgr = [](uint32_t v) { return ((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16); };
  size_t x = 0;
  // Four pixels make three whole words.
  for (; x + 4 <= width; x += 4, dst += 12) {
    const uint32_t p0 = bgr(src[x]), p1 = bgr(src[x + 1]), p2 = bgr(src[x + 2]), p3 = bgr(src[x + 3]);
    // The low word holds p0, p1 and the first two bytes of p2, whose last byte is shifted out and
    // goes into high instead. Together they write exactly 12 bytes, so nothing past the row is
    // touched. The layout relies on little-endian order.
    const uint64_t low = p0 | (uint64_t{p1} << 24) | (uint64_t{p2} << 48);
    const uint32_t high = (p2 >> 16) | (p3 << 8);
    memcpy(dst, &low, sizeof(low));
    memcpy(dst + sizeof(low), &high, sizeof(high));
  }
  for (; x < width; x++, dst += 3) {
    const uint32_t v = src[x];
    dst[0] = static_cast<BYTE>(v >> 16);
    dst[1] = static_cast<BYTE>(v >> 8);
    dst[2] = static_cast<BYTE>(v);
  }
}

// One row of red-green-blue samples into blue-green-red.
void RgbToBgr(BYTE* __restrict__ dst, const BYTE* __restrict__ src, uint32_t width) {
  for (size_t x = 0; x < width; x++, src += 3, dst += 3) {
    dst[0] = src[2];
    dst[1] = src[1];
    dst[2] = src[0];
  }
}

}  // namespace

TIFF* MjTIFFFdOpenEx(CPicFile* stream, const char* name, const char* mode) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (options == nullptr) return nullptr;
  // Caps any single allocation libtiff makes, so sizes declared in a file cannot demand more than
  // one picture may use.
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(CPICTURE_MAX_MEMORY));
  TIFFOpenOptionsSetErrorHandlerExtR(options, LogHandler, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, LogHandler, nullptr);
  // The stream travels as libtiff's client data; the descriptor stays unused.
  TIFF* tif = TIFFClientOpenExt(name, mode, stream, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, MapProc,
                                UnmapProc, options);
  // The options are needed only while opening, and are released whether or not that succeeded.
  TIFFOpenOptionsFree(options);
  return tif;
}

TIFF* MjTIFFOpenEx(CPicFile* stream, const char* mode) { return MjTIFFFdOpenEx(stream, "TIFF IMAGE", mode); }

CPictureTIF::~CPictureTIF() {
  // Decode keeps its handle in a local variable and closes it itself, so this concerns only a
  // handle stored in the member.
  if (m_tif != nullptr) TIFFClose(m_tif);
}

// ---- bit movers ----

void CPictureTIF::TileToStrip(BYTE* out, const BYTE* in, uint32_t rows, uint32_t cols, int64_t outSkew,
                              int64_t inSkew) {
  // The skews are what is left of each line after the copied bytes: they step over neighbouring
  // tiles in the output and over unused tile bytes in the input.
  for (uint32_t r = 0; r < rows; r++) {
    memcpy(out, in, cols);
    out += cols + outSkew;
    in += cols + inSkew;
  }
}

// Writes one byte per sample. Samples of up to 8 bits keep their value, so they can serve as
// palette indexes; wider ones are cut down to their top 8 bits.
void CPictureTIF::MoveBits(BYTE* dst, const BYTE* src, uint32_t count, uint32_t bits) {
  if (bits == 0) return;
  if (bits <= 8) {
    const unsigned mask = (1u << bits) - 1;
    uint64_t bit = 0;
    for (uint32_t i = 0; i < count; i++, bit += bits) {
      const uint64_t at = bit >> 3;
      const unsigned offset = bit & 7;
      // A sample that straddles two bytes takes its low bits from the second.
      const unsigned w = (unsigned{src[at]} << 8) | (offset + bits > 8 ? src[at + 1] : 0u);
      // For 6-bit samples the second starts at bit 6 and straddles two bytes: w holds both, and a
      // shift of 16 - 6 - 6 = 4 brings the sample to the bottom.
      dst[i] = static_cast<BYTE>((w >> (16 - offset - bits)) & mask);
    }
    return;
  }
  if (bits == 16) {
    // libtiff hands 16-bit samples over in host (little-endian) order.
    for (uint32_t i = 0; i < count; i++) dst[i] = src[2 * i + 1];
    return;
  }
  if (bits >= 32) {
    // In little-endian order the fourth byte of a 32-bit sample is its most significant one.
    const uint32_t step = bits / 8;
    for (uint32_t i = 0; i < count; i++) dst[i] = src[static_cast<uint64_t>(i) * step + 3];
    return;
  }
  // Other widths stay packed most significant bit first: the top 8 bits.
  uint64_t bit = 0;
  // The second 12-bit sample starts at bit 12, that is byte 1 with offset 4. Shifting the 32-bit
  // window by 24 - 4 = 20 leaves its top 8 bits lowest, and the cast drops the bits of the sample
  // before it.
  for (uint32_t i = 0; i < count; i++, bit += bits)
    dst[i] = static_cast<BYTE>(Be32(src + (bit >> 3)) >> (24 - (bit & 7)));
}

void CPictureTIF::MoveBitsPal(BYTE* dst, const BYTE* src, uint32_t count, uint32_t bits,
                              const RGBQUAD* palette) {
  // 24 bits is the limit because a sample can start 7 bits into a byte, and 24 + 7 still fits the
  // 32-bit window. The palette must hold 2 to the power of bits entries, as the masked index can
  // take each of those values.
  if (bits == 0 || bits > 24) return;
  const uint32_t mask = (1u << bits) - 1;
  uint64_t bit = 0;
  for (uint32_t i = 0; i < count; i++, bit += bits) {
    uint32_t index = (Be32(src + (bit >> 3)) >> (32 - (bit & 7) - bits)) & mask;
    // 16-bit samples come in host order, read here as big-endian: swap back.
    if (bits == 16) index = ((index & 0xFF) << 8) | (index >> 8);
    const RGBQUAD& c = palette[index];
    dst[3 * i] = c.rgbBlue;
    dst[3 * i + 1] = c.rgbGreen;
    dst[3 * i + 2] = c.rgbRed;
  }
}

// ---- decoding ----

bool CPictureTIF::Decode(CPicFile* stream) {
  if (stream == nullptr) return false;
  TIFF* tif = MjTIFFOpenEx(stream, "rb");
  if (tif == nullptr) {
    SetLastError("Error encountered while opening TIFF file");
    return false;
  }
  // The handle stays open after this, because the other pages are read through it.
  const bool ok = DecodeOpened(tif);
  // The loader copies every frame the picture reports: hold them all.
  if (ok && info.retrieveAllFrames && info.escape == 0 && info.numFrames > 1 && IsValid()) LoadAllPages(tif);
  TIFFClose(tif);
  return ok;
}

// Fills ppFrames from page 0 upward and stops at the first page that cannot be decoded, copied or
// kept. The frames held are therefore contiguous, and numFrames is cut down to them.
void CPictureTIF::LoadAllPages(TIFF* tif) {
  const int count = info.numFrames;
  DestroyFrames();
  // The trailing parentheses null the slots, so those behind an early stop stay null. If the array
  // cannot be allocated, the loop does not run and one frame is reported.
  ppFrames = new (std::nothrow) CPicture*[static_cast<size_t>(count)]();
  nFrameSlots = ppFrames != nullptr ? count : 0;
  int held = 0;
  uint64_t kept = 0;
  for (int i = 0; i < nFrameSlots; i++) {
    CPicture* frame = nullptr;
    // This page is already decoded in the object itself, so a copy replaces a second decode.
    if (i == info.frame) {
      frame = new (std::nothrow) CPicture(*this);
    } else {
      // A temporary decoder with the same settings but its own page number. It must not ask for
      // all frames or count pages again, and the copied error text is cleared so that it starts
      // clean.
      CPictureTIF page;
      page.CopyInfo(*this);
      page.info.frame = i;
      page.info.retrieveAllFrames = 0;
      page.info.lastError[0] = '\0';
      page.m_countPages = false;
      if (!page.DecodeOpened(tif) || !page.IsValid()) break;
      frame = new (std::nothrow) CPicture();
      if (frame != nullptr) frame->Transfer(page, false);
    }
    if (frame == nullptr || !frame->IsValid()) {
      delete frame;
      break;
    }
    frame->SetRetrieveAllFrames(false);
    kept += frame->GetSize();
    // The frame that crosses the limit is dropped too, so what is kept never exceeds
    // kMaxKeptBytes.
    if (kept > kMaxKeptBytes) {
      delete frame;
      break;
    }
    ppFrames[i] = frame;
    held = i + 1;
  }
  // If page 6 of ten fails, counting from 0, six frames are held and reported.
  info.numFrames = held > 0 ? held : 1;
}

// Decodes the page info.frame from an open handle without closing it, so it can run several times
// on one file. It works in a fixed order: read the tags, refuse unsupported layouts, create the
// image, then read pixels. Most refusals therefore cost no pixel memory.
bool CPictureTIF::DecodeOpened(TIFF* tif) {
  auto fail = [this](const char* text) {
    if (text != nullptr && text[0] != '\0') SetLastError(text);
    return false;
  };
  // Counting walks every directory: once per file is enough.
  if (m_countPages) {
    const tdir_t pages = TIFFNumberOfDirectories(tif);
    // The page count is clamped to what the int field can hold.
    info.numFrames = pages > static_cast<tdir_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(pages);
  }
  if (info.frame < 0 || !TIFFSetDirectory(tif, static_cast<tdir_t>(info.frame)))
    return fail("Error: page not present in TIFF file");

  // TIFFGetField leaves its variable alone when a tag is absent, so these initial values serve as
  // the defaults.
  uint32_t width = 0, height = 0, rowsPerStrip = 0xFFFFFFFF;
  uint16_t samples = 1, bits = 1, photometric = 0, orientation = 1, compression = 1;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
  TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  TIFFGetField(tif, TIFFTAG_ORIENTATION, &orientation);

  // A request for the size alone ends here, before an image exists. It returns true although it
  // also sets the last-error text, so that text does not signal failure.
  if (info.escape == -1) {
    head.biWidth = static_cast<LONG>(std::min<uint32_t>(width, INT32_MAX));
    head.biHeight = static_cast<LONG>(std::min<uint32_t>(height, INT32_MAX));
    info.type = CPICTURE_FORMAT_TIF;
    info.dimensionsRead = width != 0 && height != 0;
    SetLastError("output dimensions returned");
    return true;
  }

  uint16_t unit = RESUNIT_INCH;
  TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
  float value = 0;
  // Dots per centimetre are converted and rounded: 118.11 * 2.54 + 0.5 is about 300.5, giving 300.
  // Values per inch are merely truncated.
  auto dpi = [unit](float v) { return ClampToInt(unit == RESUNIT_CENTIMETER ? v * 2.54f + 0.5f : v); };
  if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &value)) SetXDPI(dpi(value));
  if (TIFFGetField(tif, TIFFTAG_YRESOLUTION, &value)) SetYDPI(dpi(value));
  // The page's position on the paper: the information block's x and y offset.
  if (TIFFGetField(tif, TIFFTAG_XPOSITION, &value)) info.reserved2 = ClampToInt(value);
  if (TIFFGetField(tif, TIFFTAG_YPOSITION, &value)) info.reserved3 = ClampToInt(value);

  info.transIndex = -1;
  // Tiled pictures have no strips for libtiff to learn about.
  if (rowsPerStrip > height && height > 0) {
    // A missing tag leaves 0xFFFFFFFF here; for a picture of 600 rows that becomes a single strip
    // of 600.
    rowsPerStrip = height;
    if (!TIFFIsTiled(tif)) TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
  }

  // These kinds leave through ReadRgbStrips or ReadRgba further down, always as 24-bit pixels.
  // Everything else is unpacked in this method.
  const bool rgbLike = photometric == PHOTOMETRIC_RGB || photometric == PHOTOMETRIC_YCBCR ||
                       photometric == PHOTOMETRIC_SEPARATED || photometric == PHOTOMETRIC_LOGL ||
                       photometric == PHOTOMETRIC_LOGLUV;
  // Grey and palette pictures keep 1 or 4 bits, and other depths, such as 2 or 16, are stored as
  // 8. The last case is provisional: with three or more samples the image is created again at 24
  // bits.
  DWORD bpp;
  if (rgbLike) bpp = 24;
  else if (photometric <= PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_PALETTE)
    bpp = bits == 1 ? 1 : bits == 4 ? 4 : 8;
  else bpp = bits == 4 ? 4 : 8;
  // An image palette is addressed by at most 8 bits, so wider indexes are resolved to colours
  // while reading.
  const bool bigPalette = bits > 8 && photometric == PHOTOMETRIC_PALETTE;
  if (bigPalette) bpp = 24;

  // What the strip reader cannot take is refused before anything is allocated.
  const bool tiled = TIFFIsTiled(tif) != 0;
  uint32_t tileWidth = 0, tileLength = 0;
  uint16_t *mapRed = nullptr, *mapGreen = nullptr, *mapBlue = nullptr;
  if (!rgbLike) {
    // A zero here would give empty lines or a strip loop that never advances.
    if (bits == 0 || samples == 0 || rowsPerStrip == 0) return fail("Corrupted TIFF file!");
    // Several samples per pixel are read a byte each.
    if (samples > 1 && (bigPalette || (bits != 8 && bits != 16))) return fail("Corrupted TIFF file!");
    // Both sizes are loop steps later on, so zero has to be refused here.
    if (tiled) {
      TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
      TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileLength);
      if (tileWidth == 0 || tileLength == 0) return fail("Corrupted tiled TIFF file!");
    }
    if (photometric == PHOTOMETRIC_PALETTE && !TIFFGetField(tif, TIFFTAG_COLORMAP, &mapRed, &mapGreen, &mapBlue))
      return fail("Corrupted TIFF file!");
    // MoveBitsPal handles indexes of up to 24 bits; at that width the table already has 16,777,216
    // entries of four bytes, or 64 MB.
    if (bigPalette && bits > 24) return fail("Too big palette to handle");
  }

  if (info.escape != 0) return fail("Cancelled");
  // The RGBA reader writes every pixel or the decode fails.
  if (CreateDib(width, height, bpp, CPICTURE_FORMAT_TIF, !rgbLike) == nullptr || GetBits(0) == nullptr)
    return fail("CPictureTIF can't create image");
  if (samples == 4 || (samples == 2 && bits == 8)) AlphaCreate();
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  SetCodecOption(compression, CPICTURE_FORMAT_TIF);

  // Both branches return, so the orientation switch at the end of this method applies only to
  // pictures unpacked below.
  if (rgbLike) {
    uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    // Plain 8-bit RGB rows come out of the RGBA reader unchanged: take them
    // from the strips directly.
    if (photometric == PHOTOMETRIC_RGB && samples == 3 && bits == 8 && planar == PLANARCONFIG_CONTIG &&
        !tiled && orientation == ORIENTATION_TOPLEFT && rowsPerStrip > 0)
      return ReadRgbStrips(tif, rowsPerStrip);
    return ReadRgba(tif, samples);
  }

  // ---- palette ----
  const uint64_t entries = bigPalette ? uint64_t{1} << bits : 256;
  // Zeroed, so any entry not set below is black; the 1-bit case relies on this and writes only its
  // white entry.
  std::unique_ptr<RGBQUAD[]> palette(new (std::nothrow) RGBQUAD[entries]());
  if (!palette) return fail("Unable to allocate TIFF palette");
  // Grey deeper than 8 bits is reduced to bytes, so 256 levels are enough.
  const unsigned palBits = std::min<unsigned>(bits, 8);
  const uint64_t palCount = bigPalette ? entries : uint64_t{1} << palBits;
  if (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK) {
    const bool whiteIsZero = photometric == PHOTOMETRIC_MINISWHITE;
    if (bits == 1) {
      palette[whiteIsZero ? 0 : 1] = RGBQUAD{255, 255, 255, 0};
    } else {
      // Spreads the levels over 0..255: 4 bits give a step of 255 / 15 = 17, so index 1 becomes
      // 17, or 238 when white is zero.
      const unsigned step = 255 / ((1u << palBits) - 1);
      for (unsigned i = 0; i < (1u << palBits); i++) {
        const BYTE v = static_cast<BYTE>(whiteIsZero ? 255 - i * step : i * step);
        palette[i] = RGBQUAD{v, v, v, 0};
      }
    }
  } else if (photometric == PHOTOMETRIC_PALETTE) {
    bool wide = bigPalette;
    // Colour maps should hold 16-bit values, but some hold 8-bit ones. If no entry reaches 256
    // they are taken as they are; otherwise they are scaled, so 32896 becomes 128.
    for (uint64_t i = 0; i < palCount && !wide; i++) wide = mapRed[i] >= 256 || mapGreen[i] >= 256 || mapBlue[i] >= 256;
    auto scale = [wide](uint16_t c) { return static_cast<BYTE>(wide ? c * 255u / 65535u : c & 0xFF); };
    for (uint64_t i = palCount; i-- > 0;)
      palette[i] = RGBQUAD{scale(mapBlue[i]), scale(mapGreen[i]), scale(mapRed[i]), 0};
  }
  if (!bigPalette) {
    // From here the image has its own palette. Only a big palette keeps the table, for
    // MoveBitsPal.
    SetPalette(palette.get(), static_cast<DWORD>(palCount));
    palette.reset();
  }

  // ---- strips ----
  const uint64_t lineBytes = (uint64_t{samples} * bits * width + 7) / 8;
  uint64_t tileRowBytes = 0, tileBytes = 0;
  if (tiled) {
    // A row of tiles is assembled into one strip buffer, so the unpacking below need not know
    // about tiles.
    rowsPerStrip = tileLength;
    tileRowBytes = TIFFTileRowSize64(tif);
    tileBytes = TIFFTileSize64(tif);
  }
  const uint64_t stripRows = std::min(rowsPerStrip, height);
  // Covers both libtiff's strip size and the lines computed here, since the loops below address
  // the buffer by lineBytes even where the two differ.
  const uint64_t stripBytes = std::max<uint64_t>(tiled ? 0 : TIFFStripSize64(tif), stripRows * lineBytes);
  if (stripBytes > CPICTURE_MAX_MEMORY || tileBytes > CPICTURE_MAX_MEMORY || (tiled && tileBytes == 0))
    return fail("CPictureTIF can't allocate memory");
  // row8 holds a line of 16-bit samples reduced to a byte each. Big palettes are left out because
  // they need the whole index.
  const bool wide16 = bits == 16 && !bigPalette;
  // Stripped 16-bit grey is scaled per row first, then to one shift for all.
  const bool rowShifts = wide16 && !tiled && samples == 1;
  std::unique_ptr<BYTE[]> strip = Zeroed(stripBytes + kPad);
  std::unique_ptr<BYTE[]> tile = tiled ? Zeroed(tileBytes + kPad) : nullptr;
  std::unique_ptr<BYTE[]> row8 = wide16 ? Zeroed(uint64_t{samples} * width + kPad) : nullptr;
  std::unique_ptr<BYTE[]> shifts = rowShifts ? Zeroed(height) : nullptr;
  if (!strip || (tiled && !tile) || (wide16 && !row8) || (rowShifts && !shifts))
    return fail("CPictureTIF can't allocate memory");
  // 8 is the largest shift, so rows never reached because a strip failed cannot lower the common
  // minimum taken at the end.
  if (rowShifts) memset(shifts.get(), 8, height);

  // LabToBgr writes three bytes per pixel, so the image created above is replaced by a 24-bit one
  // and its alpha plane is requested again.
  if (samples >= 3 && GetBpp() != 24) {
    if (Create(width, height, 24, CPICTURE_FORMAT_TIF) == nullptr) return fail("CPictureTIF can't create image");
    if (samples == 4) AlphaCreate();
  }
  if (samples == 2) AlphaCreate();
  const uint64_t sampleCount = uint64_t{samples} * width;
  for (uint64_t ys = 0; ys < height; ys += rowsPerStrip) {
    if (info.escape != 0) return fail("Cancelled");
    // The last strip may be shorter: 100 rows in strips of 32 give 32, 32, 32 and 4.
    const uint32_t rows = static_cast<uint32_t>(std::min<uint64_t>(rowsPerStrip, height - ys));
    if (!tiled) {
      const tmsize_t want = static_cast<tmsize_t>(rows * lineBytes);
      // A strip that does not decode ends the picture with what was read.
      if (TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, static_cast<uint32_t>(ys), 0), strip.get(), want) == -1)
        break;
    } else {
      uint64_t position = 0;
      // col counts pixels for libtiff while position counts bytes within the assembled line.
      for (uint64_t col = 0; col < width && position < lineBytes; col += tileWidth, position += tileRowBytes) {
        if (TIFFReadTile(tif, tile.get(), static_cast<uint32_t>(col), static_cast<uint32_t>(ys), 0, 0) < 0)
          return fail("Corrupted tiled TIFF file!");
        // The last tile column copies only the bytes inside the picture.
        const uint64_t n = std::min(tileRowBytes, lineBytes - position);
        // With lines of 1000 bytes and tile rows of 256, the fourth tile starts at byte 768 and
        // copies 232 bytes. The output then skips 768 bytes and the input 24.
        TileToStrip(strip.get() + position, tile.get(), rows, static_cast<uint32_t>(n),
                    static_cast<int64_t>(lineBytes - n), static_cast<int64_t>(tileRowBytes - n));
      }
    }
    for (uint32_t y = 0; y < rows; y++) {
      // Walks the strip from its last line upward so that image rows ascend. In a picture of 100
      // rows, the last strip with ys 96 and 4 rows puts its bottom line in image row 0.
      const BYTE* src = strip.get() + (rows - y - 1) * lineBytes;
      const uint64_t imageRow = height - ys - rows + y;
      BYTE* dst = GetBits(static_cast<DWORD>(imageRow));
      const BYTE* s = src;
      uint64_t sLen = lineBytes;
      if (wide16) {
        BYTE* out = row8.get();
        if (rowShifts) {
          BYTE top = 0;
          // The largest high byte in the row decides how far its values can be shifted up without
          // overflowing 8 bits.
          for (uint64_t i = 0; i < sampleCount; i++) top = std::max(top, src[2 * i + 1]);
          int shift = 8;
          // Counts the leading zero bits of the byte. For top = 0x0F the shift is 28 - 24 = 4, and
          // a sample 0x0FFF becomes 0x0FFF >> 4 = 0xFF. Zero is tested first because the builtin
          // is undefined for it; the shift then stays 8 and the low byte is kept whole.
          if (top != 0) shift = __builtin_clz(top) - 24;
          shifts[imageRow] = static_cast<BYTE>(shift);
          for (uint64_t i = 0; i < sampleCount; i++)
            out[i] = static_cast<BYTE>((src[2 * i] | (src[2 * i + 1] << 8)) >> (8 - shift));
        } else {
          // Without row scaling only the high byte of each sample is kept.
          for (uint64_t i = 0; i < sampleCount; i++) out[i] = src[2 * i + 1];
        }
        s = out;
        sLen = sampleCount;
      }
      if (samples == 1) {
        // Reads src rather than s, as the index must keep its full width. Rows whose packing
        // already matches the image are copied, limited to the shorter of the two rows; other
        // depths are unpacked to a byte each.
        if (bigPalette) MoveBitsPal(dst, src, width, bits, palette.get());
        else if (bits == GetBpp() || bits == 16) memcpy(dst, s, std::min<uint64_t>(GetEffWidth(), sLen));
        else MoveBits(dst, s, width, bits);
      } else if (samples == 2) {
        for (uint32_t x = 0; x < width; x++) {
          dst[x] = s[2 * x];
          AlphaSet(x, static_cast<long>(imageRow), s[2 * x + 1]);
        }
      } else {
        for (uint32_t x = 0; x < width; x++) {
          // s holds one byte per sample here, either straight from an 8-bit file or from row8.
          // Samples beyond the fourth are skipped.
          const BYTE* p = s + uint64_t{x} * samples;
          LabToBgr(p[0], p[1], p[2], dst + 3 * uint64_t{x});
          if (samples == 4) AlphaSet(x, static_cast<long>(imageRow), p[3]);
        }
      }
    }
  }

  if (rowShifts) {
    // Each row was brightened by its own shift, so rows are not yet comparable. The smallest shift
    // is the most the brightest row allowed, and it becomes the scale for the whole picture.
    const BYTE least = *std::min_element(shifts.get(), shifts.get() + height);
    for (uint32_t y = 0; y < height; y++) {
      if (shifts[y] <= least) continue;
      BYTE* row = GetBits(y);
      // A row shifted by 5 in a picture whose minimum is 2 goes back down by 3 bits.
      for (uint32_t x = 0; x < width; x++) row[x] = static_cast<BYTE>(row[x] >> (shifts[y] - least));
    }
  }

  switch (orientation) {
    case ORIENTATION_TOPRIGHT: Mirror(false, true); break;
    case ORIENTATION_BOTRIGHT: Flip(false, true); Mirror(false, true); break;
    case ORIENTATION_BOTLEFT: Flip(false, true); break;
    // A clockwise turn followed by a left-right mirror swaps rows and columns: the pixel at row r,
    // column c ends up at row c, column r.
    case ORIENTATION_LEFTTOP: RotateRight(nullptr); Mirror(false, true); break;
    // Stored rows are visual columns from the right (6) or from the left (8):
    // a quarter turn clockwise, or counter-clockwise, puts them upright.
    case ORIENTATION_RIGHTTOP: RotateRight(nullptr); break;
    case ORIENTATION_RIGHTBOT: RotateLeft(nullptr); Mirror(false, true); break;
    case ORIENTATION_LEFTBOT: RotateLeft(nullptr); break;
    default: break;
  }
  return true;
}

// Expects what DecodeOpened has checked: contiguous 8-bit RGB in strips, top-left orientation and
// a nonzero rowsPerStrip, which is also the loop step. The image must already exist at 24 bits.
bool CPictureTIF::ReadRgbStrips(TIFF* tif, uint32_t rowsPerStrip) {
  const uint32_t width = GetWidth(), height = GetHeight();
  const uint64_t line = uint64_t{width} * 3;
  const uint64_t stripBytes = std::max<uint64_t>(TIFFStripSize64(tif), line * rowsPerStrip);
  if (stripBytes > CPICTURE_MAX_MEMORY) {
    SetLastError("CPictureTIF can't allocate memory");
    return false;
  }
  // Left uninitialised on purpose: a strip that comes back short fails the decode, so no unread
  // byte reaches the image.
  std::unique_ptr<BYTE[]> strip(new (std::nothrow) BYTE[stripBytes]);
  if (!strip) {
    SetLastError("CPictureTIF can't allocate memory");
    return false;
  }
  for (uint64_t ys = 0; ys < height; ys += rowsPerStrip) {
    if (info.escape != 0) {
      SetLastError("Cancelled");
      return false;
    }
    const uint32_t rows = static_cast<uint32_t>(std::min<uint64_t>(rowsPerStrip, height - ys));
    // Asks only for the rows inside the picture, which makes a short final strip complete rather
    // than an error.
    const tmsize_t want = static_cast<tmsize_t>(rows * line);
    // As the RGBA reader stopping at the first error.
    if (TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, static_cast<uint32_t>(ys), 0), strip.get(), want) < want) {
      SetLastError("Corrupted TIFF file!");
      return false;
    }
    for (uint32_t r = 0; r < rows; r++) RgbToBgr(GetBits(static_cast<DWORD>(height - 1 - ys - r)), strip.get() + r * line, width);
  }
  return true;
}

// RGB, YCbCr, CMYK and LogLuv through libtiff's RGBA reader, a band of rows at a time.
bool CPictureTIF::ReadRgba(TIFF* tif, uint16_t samples) {
  // libtiff expects room for 1024 characters in this buffer.
  char message[1024] = "";
  TIFFRGBAImage img;
  // The argument 1 makes libtiff stop at the first read error instead of carrying on with damaged
  // data. Once Begin has succeeded, each way out of this method has to call TIFFRGBAImageEnd.
  if (!TIFFRGBAImageOK(tif, message) || !TIFFRGBAImageBegin(&img, tif, 1, message)) {
    VekLogPrintf("libtiff: %s", message);
    SetLastError("Corrupted TIFF file!");
    return false;
  }
  const uint32_t width = GetWidth(), height = GetHeight();
  // libtiff fills a band bottom row first only for pictures stored top row
  // first; others are read whole, as the plain reader does.
  const bool topFirst = img.orientation == ORIENTATION_TOPLEFT || img.orientation == ORIENTATION_TOPRIGHT ||
                        img.orientation == ORIENTATION_LEFTTOP || img.orientation == ORIENTATION_RIGHTTOP;
  // The height of a tile or strip, the smallest piece libtiff can decode by itself.
  uint32_t unit = 0;
  if (TIFFIsTiled(tif)) TIFFGetField(tif, TIFFTAG_TILELENGTH, &unit);
  else TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &unit);
  uint32_t band = height;
  // Rounds the band up to whole strips or tiles, so none is decoded again for the next band.
  // Strips of 6 rows give bands of 18, and strips of 64 give 64.
  if (topFirst && unit > 0 && unit < height) band = std::min<uint64_t>(height, (uint64_t{kBandRows} + unit - 1) / unit * unit);

  std::unique_ptr<uint32_t, FreeDeleter> raster(
      static_cast<uint32_t*>(_TIFFmalloc(static_cast<tmsize_t>(uint64_t{width} * band * sizeof(uint32_t)))));
  if (!raster) {
    TIFFRGBAImageEnd(&img);
    SetLastError("No space for raster buffer");
    return false;
  }
  // Creating the alpha plane may have failed earlier; the colours are then still read, without
  // alpha.
  const bool alpha = samples == 4 && AlphaIsValid();
  for (uint32_t row0 = 0; row0 < height; row0 += band) {
    const uint32_t rows = std::min(band, height - row0);
    if (info.escape != 0) {
      TIFFRGBAImageEnd(&img);
      SetLastError("Cancelled");
      return false;
    }
    // Tells libtiff how many rows from the top to skip, so the same img serves each band in turn.
    img.row_offset = static_cast<int>(row0);
    img.col_offset = 0;
    if (!TIFFRGBAImageGet(&img, raster.get(), width, rows)) {
      TIFFRGBAImageEnd(&img);
      SetLastError("Corrupted TIFF file!");
      return false;
    }
    // The band comes bottom row first, the image's own row order.
    for (uint32_t r = 0; r < rows; r++) {
      // For 100 rows, a last band starting at row 96 with 4 rows fills image rows 0 to 3.
      const uint32_t imageRow = height - row0 - rows + r;
      const uint32_t* src = raster.get() + uint64_t{r} * width;
      RgbaToBgr(GetBits(imageRow), src, width);
      if (alpha) {
        BYTE* a = AlphaGetPointer(0, static_cast<long>(imageRow));
        // RgbaToBgr discards the top byte of each raster word, so alpha is collected from the
        // raster separately.
        for (uint32_t x = 0; x < width; x++) a[x] = static_cast<BYTE>(src[x] >> 24);
      }
    }
  }
  TIFFRGBAImageEnd(&img);
  return true;
}
