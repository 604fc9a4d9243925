#include "engine/render/picture_loader.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <new>

#include "engine/core/engine_util.h"
#include "engine/render/row_road.h"
#include "image/picture.h"

namespace {

struct ExtensionType {
  const char* extension;
  DWORD type;
};
constexpr ExtensionType kTypes[] = {
    {".gif", CPICTURE_FORMAT_GIF}, {".bmp", CPICTURE_FORMAT_BMP}, {".png", CPICTURE_FORMAT_PNG},
    {".jpg", CPICTURE_FORMAT_JPG}, {".ico", CPICTURE_FORMAT_ICO}, {".tif", CPICTURE_FORMAT_TIF},
    {".tga", CPICTURE_FORMAT_TGA}, {".mng", CPICTURE_FORMAT_MNG}, {".pcx", CPICTURE_FORMAT_PCX},
    {".wbmp", CPICTURE_FORMAT_WBMP}, {".wmf", CPICTURE_FORMAT_WMF},
};

RGBQUAD QuadOf(UINT color) {
  return RGBQUAD{static_cast<BYTE>(color >> 16), static_cast<BYTE>(color >> 8), static_cast<BYTE>(color), 0};
}
UINT ColorOf(RGBQUAD q) { return q.rgbRed | (q.rgbGreen << 8) | (q.rgbBlue << 16); }

// How the pixels of one decode become the record's.
struct Conversion {
  UINT width = 0, height = 0;
  bool palettised = false;
  bool alpha = false;      // IMAGE_ALPHA: alpha from the library
  bool gifOrPng = false;   // transparency declared by the file
  UINT key = 0;            // colour pictures of other types: the key colour
  long matchedIndex = -1;  // palettised pictures of other types: the key's entry
  size_t transparent = 0;  // pixels counted as transparent
};

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Sixteen pixels a step: 48 bytes spread into 64 by one byte permute. Each
// alpha byte is set before the compare, so a hit clears it again. The last
// pixels go through masks, reading and writing nothing past the row's pixels.
// Returns the transparent pixels.
__attribute__((target("avx512f,avx512bw,avx512vbmi,bmi2")))  //
size_t ExpandRowAvx512(const BYTE* s, BYTE* o, UINT width, uint32_t key) {
  alignas(64) static constexpr BYTE kSpread[64] = {
      0,  1,  2,  0, 3,  4,  5,  0, 6,  7,  8,  0, 9,  10, 11, 0, 12, 13, 14, 0, 15, 16, 17, 0,
      18, 19, 20, 0, 21, 22, 23, 0, 24, 25, 26, 0, 27, 28, 29, 0, 30, 31, 32, 0, 33, 34, 35, 0,
      36, 37, 38, 0, 39, 40, 41, 0, 42, 43, 44, 0, 45, 46, 47, 0};
  const __m512i spread = _mm512_load_si512(kSpread);
  const __m512i opaque = _mm512_set1_epi32(static_cast<int>(0xFF000000u));
  // No key: 0 never equals an opaque pixel.
  const __m512i keys = _mm512_set1_epi32(key > 0xFFFFFF ? 0 : static_cast<int>(key | 0xFF000000u));
  // The masked permute: GCC 12's plain one warns of an undefined operand.
  const __mmask64 all = ~__mmask64{0};
  size_t count = 0;
  UINT x = 0;
  for (; x + 22 <= width; x += 16) {
    const __m512i v = _mm512_loadu_si512(s + x * 3);
    const __m512i p = _mm512_or_si512(_mm512_maskz_permutexvar_epi8(all, spread, v), opaque);
    const __mmask16 hit = _mm512_cmpeq_epi32_mask(p, keys);
    _mm512_storeu_si512(o + x * 4, _mm512_mask_xor_epi32(p, hit, p, opaque));
    count += static_cast<size_t>(__builtin_popcount(hit));
  }
  for (; x < width; x += 16) {
    const UINT n = std::min(width - x, 16u);
    const __mmask64 bytes = _bzhi_u64(~uint64_t{0}, n * 3);
    const __mmask16 pixels = static_cast<__mmask16>(_bzhi_u32(~0u, n));
    const __m512i v = _mm512_maskz_loadu_epi8(bytes, s + x * 3);
    const __m512i p = _mm512_or_si512(_mm512_maskz_permutexvar_epi8(all, spread, v), opaque);
    const __mmask16 hit = _mm512_mask_cmpeq_epi32_mask(pixels, p, keys);
    _mm512_mask_storeu_epi32(o + x * 4, pixels, _mm512_mask_xor_epi32(p, hit, p, opaque));
    count += static_cast<size_t>(__builtin_popcount(hit));
  }
  return count;
}

// Eight pixels a step with one byte shuffle; reads stay within the row's
// pixels. Returns the transparent pixels; *done is where it stopped.
__attribute__((target("avx2"))) size_t ExpandRowAvx2(const BYTE* s, BYTE* o, UINT width, uint32_t key, UINT* done) {
  const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                                          0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m256i keys = _mm256_set1_epi32(static_cast<int>(key));
  const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  __m256i hits = _mm256_setzero_si256();
  size_t count = 0;
  UINT x = 0;
  for (; x + 10 <= width; x += 8) {
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x * 3));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x * 3 + 12));
    const __m256i p = _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1), spread);
    const __m256i hit = _mm256_cmpeq_epi32(p, keys);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + x * 4), _mm256_or_si256(p, _mm256_andnot_si256(hit, opaque)));
    hits = _mm256_sub_epi32(hits, hit);
  }
  alignas(32) uint32_t lanes[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), hits);
  for (uint32_t n : lanes) count += n;
  *done = x;
  return count;
}

// Eight pixels a step: the colour bytes spread as above, each alpha byte
// widened into the top byte of its pixel. Returns where it stopped.
__attribute__((target("avx2"))) UINT MergeRowAvx2(const BYTE* s, const BYTE* a, BYTE* o, UINT width) {
  const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                                          0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  UINT x = 0;
  for (; x + 10 <= width; x += 8) {
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x * 3));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x * 3 + 12));
    const __m256i p = _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1), spread);
    const __m256i alpha = _mm256_slli_epi32(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + x))), 24);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + x * 4), _mm256_or_si256(p, alpha));
  }
  return x;
}

#endif

using engine::RowRoad;

// One row of 24-bit pixels as blue, green, red and alpha 255, or alpha 0
// where the colour is `key` (blue | green << 8 | red << 16; above 0xFFFFFF:
// none). Returns the pixels made transparent.
size_t ExpandRow(const BYTE* s, BYTE* o, UINT width, uint32_t key) {
  size_t count = 0;
  UINT x = 0;
  [[maybe_unused]] const RowRoad road = engine::CurrentRowRoad();
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  if (road >= RowRoad::Avx512Vbmi) return ExpandRowAvx512(s, o, width, key);
  if (road >= RowRoad::Avx2) count = ExpandRowAvx2(s, o, width, key, &x);
#endif
#if defined(__SSE2__)
  // Four pixels a step: 16 bytes are read, of which 12 are used.
  const __m128i m0 = _mm_setr_epi32(0xFFFFFF, 0, 0, 0), m1 = _mm_setr_epi32(0, 0xFFFFFF, 0, 0);
  const __m128i m2 = _mm_setr_epi32(0, 0, 0xFFFFFF, 0), m3 = _mm_setr_epi32(0, 0, 0, 0xFFFFFF);
  const __m128i keys = _mm_set1_epi32(static_cast<int>(key));
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  for (; road >= RowRoad::Sse2 && x + 6 <= width; x += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x * 3));
    const __m128i p = _mm_or_si128(_mm_or_si128(_mm_and_si128(v, m0), _mm_and_si128(_mm_slli_si128(v, 1), m1)),
                                   _mm_or_si128(_mm_and_si128(_mm_slli_si128(v, 2), m2),
                                                _mm_and_si128(_mm_slli_si128(v, 3), m3)));
    const __m128i hit = _mm_cmpeq_epi32(p, keys);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + x * 4), _mm_or_si128(p, _mm_andnot_si128(hit, opaque)));
    static constexpr BYTE kBits[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
    count += kBits[_mm_movemask_ps(_mm_castsi128_ps(hit))];
  }
#endif
  for (; x < width; ++x) {
    const BYTE* p = s + x * 3;
    const uint32_t bgr = p[0] | (p[1] << 8) | (p[2] << 16);
    const bool hit = bgr == key;
    o[x * 4] = p[0], o[x * 4 + 1] = p[1], o[x * 4 + 2] = p[2], o[x * 4 + 3] = hit ? 0 : 255;
    count += hit;
  }
  return count;
}

// One row of 24-bit pixels and its alpha plane's row as blue, green, red, alpha.
void MergeRow(const BYTE* s, const BYTE* a, BYTE* o, UINT width) {
  UINT x = 0;
  [[maybe_unused]] const RowRoad road = engine::CurrentRowRoad();
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  if (road >= RowRoad::Avx2) x = MergeRowAvx2(s, a, o, width);
#endif
#if defined(__SSE2__)
  // Four pixels a step; the colour bytes are gathered as in ExpandRow.
  const __m128i m0 = _mm_setr_epi32(0xFFFFFF, 0, 0, 0), m1 = _mm_setr_epi32(0, 0xFFFFFF, 0, 0);
  const __m128i m2 = _mm_setr_epi32(0, 0, 0xFFFFFF, 0), m3 = _mm_setr_epi32(0, 0, 0, 0xFFFFFF);
  const __m128i zero = _mm_setzero_si128();
  for (; road >= RowRoad::Sse2 && x + 6 <= width; x += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x * 3));
    const __m128i p = _mm_or_si128(_mm_or_si128(_mm_and_si128(v, m0), _mm_and_si128(_mm_slli_si128(v, 1), m1)),
                                   _mm_or_si128(_mm_and_si128(_mm_slli_si128(v, 2), m2),
                                                _mm_and_si128(_mm_slli_si128(v, 3), m3)));
    int four;
    std::memcpy(&four, a + x, 4);
    const __m128i alpha = _mm_unpacklo_epi16(zero, _mm_unpacklo_epi8(zero, _mm_cvtsi32_si128(four)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + x * 4), _mm_or_si128(p, alpha));
  }
#endif
  for (; x < width; ++x) o[x * 4] = s[x * 3], o[x * 4 + 1] = s[x * 3 + 1], o[x * 4 + 2] = s[x * 3 + 2], o[x * 4 + 3] = a[x];
}

// Colour frames: blue, green, red, then alpha.
void FillColour(const CPicture& src, BYTE* out, Conversion& c) {
  bool test = true;
  RGBQUAD trans = QuadOf(c.key);
  if (c.gifOrPng) {
    // Only a colour the file declares is transparent: pure black stays opaque.
    test = src.GetTransIndex() >= 0;
    trans = src.GetTransColor();
  }
  const uint32_t key = test ? (trans.rgbBlue | (trans.rgbGreen << 8) | (trans.rgbRed << 16)) : 0xFFFFFFFFu;
  const bool rows = src.GetWidth() == c.width && src.GetHeight() == c.height && src.GetBpp() == 24 && src.IsValid();
  // The record's last row first, so that the library's rows are read in
  // their stored order.
  for (UINT y = c.height; y-- > 0;) {
    const long from = static_cast<long>(c.height - 1 - y);  // the library counts rows from the bottom
    BYTE* o = out + static_cast<size_t>(y) * c.width * 4;
    const BYTE* s = rows ? src.GetBits(static_cast<DWORD>(from)) : nullptr;
    if (s && !c.alpha) {
      c.transparent += ExpandRow(s, o, c.width, key);
      continue;
    }
    const BYTE* a = rows && c.alpha ? src.AlphaGetPointer(0, from) : nullptr;
    if (s && a) {
      MergeRow(s, a, o, c.width);
      continue;
    }
    for (UINT x = 0; x < c.width; ++x, o += 4) {
      BYTE b, g, r;
      if (s) {
        b = s[x * 3], g = s[x * 3 + 1], r = s[x * 3 + 2];
      } else {
        RGBQUAD q = src.GetPixelColor(x, from, false);
        b = q.rgbBlue, g = q.rgbGreen, r = q.rgbRed;
      }
      o[0] = b, o[1] = g, o[2] = r;
      if (c.alpha) {
        o[3] = s ? (a ? a[x] : 0) : src.AlphaGet(x, from);
      } else {
        const bool t = static_cast<uint32_t>(b | (g << 8) | (r << 16)) == key;
        o[3] = t ? 0 : 255;
        c.transparent += t;
      }
    }
  }
}

// Palettised frames: the index, then alpha with IMAGE_ALPHA.
void FillIndexes(const CPicture& src, BYTE* out, Conversion& c) {
  const long trans = c.gifOrPng || c.matchedIndex < 0 ? src.GetTransIndex() : c.matchedIndex;
  const size_t step = c.alpha ? 2 : 1;
  const bool rows = src.GetWidth() == c.width && src.GetHeight() == c.height && src.GetBpp() == 8 && src.IsValid();
  for (UINT y = 0; y < c.height; ++y) {
    const long from = static_cast<long>(c.height - 1 - y);
    BYTE* o = out + static_cast<size_t>(y) * c.width * step;
    const BYTE* s = rows ? src.GetBits(static_cast<DWORD>(from)) : nullptr;
    if (s && !c.alpha) {
      std::memcpy(o, s, c.width);
      if (trans >= 0 && trans <= 255) c.transparent += static_cast<size_t>(std::count(o, o + c.width, trans));
      continue;
    }
    const BYTE* a = rows && c.alpha ? src.AlphaGetPointer(0, from) : nullptr;
    for (UINT x = 0; x < c.width; ++x, o += step) {
      const BYTE index = s ? s[x] : src.GetPixelIndex(x, from);
      o[0] = index;
      if (c.alpha)
        o[1] = s ? (a ? a[x] : 0) : src.AlphaGet(x, from);
      else if (index == trans)
        ++c.transparent;
    }
  }
}

// Where an uncompressed 24- or 32-bit BMP keeps its rows.
struct PlainBmp {
  UINT width = 0, height = 0, bits = 0;
  bool topDown = false;
  const BYTE* rows = nullptr;  // the first row stored
  size_t stride = 0;
};

uint32_t Le32(const BYTE* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

// Such a file needs no decode canvas: it would cost one more copy of the
// picture, and its blocks, freed beside the record's, are big enough for
// glibc to hand back to the system and fault in again on the next load.
// Only files whose rows the library takes as they stand qualify: a plain info
// header, a data offset, every row present, a record within the limit. Short
// files, other headers and bit fields take the library's road, which fills in
// what a file leaves out.
bool FindPlainBmp(const BYTE* data, size_t size, PlainBmp& bmp) {
  if (!data || size < 54 || data[0] != 'B' || data[1] != 'M') return false;
  const uint32_t offset = Le32(data + 10);
  const int64_t width = static_cast<int32_t>(Le32(data + 18)), height = static_cast<int32_t>(Le32(data + 22));
  const UINT bits = data[28] | (data[29] << 8);
  if (offset == 0 || Le32(data + 14) != 40 || Le32(data + 30) != BI_RGB || (bits != 24 && bits != 32)) return false;
  if (width <= 0 || width > 0xFFFF || height == 0 || height < -0xFFFF || height > 0xFFFF) return false;
  bmp.width = static_cast<UINT>(width);
  bmp.height = static_cast<UINT>(height < 0 ? -height : height);
  bmp.bits = bits;
  bmp.topDown = height < 0;
  bmp.stride = (static_cast<size_t>(bmp.width) * bits / 8 + 3) & ~size_t{3};
  if (offset > size || (size - offset) / bmp.stride < bmp.height) return false;
  bmp.rows = data + offset;
  return uint64_t{bmp.width} * bmp.height * 4 <= CPictureMemoryLimit();
}

// Whether a row of 32-bit pixels has an alpha byte other than zero.
bool RowHasAlpha(const BYTE* row, UINT width) {
  const size_t n = size_t{width} * 4;
  uint64_t all = 0;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t v;
    std::memcpy(&v, row + i, 8);
    all |= v;
  }
  if (i < n) {
    uint32_t v;
    std::memcpy(&v, row + i, 4);
    all |= v;
  }
  return (all & 0xFF000000FF000000u) != 0;
}

// The record the library's decode would give, made from the file's rows.
void FillPlainBmp(const PlainBmp& bmp, ImageInfo& out) {
  const RGBQUAD q = QuadOf(out.colorKey);
  const uint32_t key = q.rgbBlue | (q.rgbGreen << 8) | (q.rgbRed << 16);
  const size_t rowBytes = size_t{bmp.width} * 4;
  size_t transparent = 0;
  bool alpha = false;  // looked for only until found
  // The file's rows in their stored order: reading them backwards costs
  // more than writing the record's rows backwards.
  for (UINT r = 0; r < bmp.height; ++r) {
    const BYTE* s = bmp.rows + bmp.stride * r;
    BYTE* o = out.pixels + rowBytes * (bmp.topDown ? r : bmp.height - 1 - r);
    if (bmp.bits == 24) {
      transparent += ExpandRow(s, o, bmp.width, key);
    } else {
      std::memcpy(o, s, rowBytes);
      alpha = alpha || RowHasAlpha(o, bmp.width);
    }
  }
  // A 32-bit file whose alpha is zero throughout holds none: it is opaque.
  if (bmp.bits == 32 && !alpha)
    for (size_t i = 3; i < out.dataSize; i += 4) out.pixels[i] = 255;
  if (bmp.bits == 24 && transparent == 0) out.flags &= ~IMAGE_KEYED;
}

}  // namespace

DWORD PictureLoader::TypeForExtension(const char* extension) {
  if (!extension) return 0;
  for (const ExtensionType& t : kTypes)
    if (std::strcmp(extension, t.extension) == 0) return t.type;
  return 0;
}

// A first look at the size and the frame count: a picture whose record could
// not hold even one byte a pixel (the limit below) is refused before a decode
// takes its canvas, as an animation's all-frames decode would be.
bool PictureLoader::RecordCanHold(const BYTE* data, size_t size, DWORD type) {
  CPicture look;
  look.SetEscape(-1);
  look.Decode(data, static_cast<DWORD>(size), type);
  const uint64_t frames = look.GetNumFrames() > 1 ? static_cast<uint64_t>(look.GetNumFrames()) : 1;
  return uint64_t{look.GetWidth()} * look.GetHeight() * frames <= CPictureMemoryLimit();
}

int PictureLoader::LoadFile(const char* path, const char* extension, ImageInfo& info) {
  if (!path || !*path) return 0;
  DWORD size = 0;
  std::unique_ptr<char[]> bytes = ReadWholeFile(path, &size);
  if (!bytes) return 0;
  return LoadMemory(reinterpret_cast<const BYTE*>(bytes.get()), size, extension, info);
}

int PictureLoader::LoadMemory(const BYTE* data, size_t size, const char* extension, ImageInfo& info) {
  const DWORD type = TypeForExtension(extension);
  if (!type || size > 0xFFFFFFFFu) return 0;
  if (PlainBmp bmp; type == CPICTURE_FORMAT_BMP && FindPlainBmp(data, size, bmp)) {
    ImageInfo out;
    out.resourceId = info.resourceId;
    out.colorKey = info.colorKey;
    out.flags = IMAGE_KEYED | (bmp.bits == 32 ? IMAGE_ALPHA : 0);
    out.width = static_cast<WORD>(bmp.width);
    out.height = static_cast<WORD>(bmp.height);
    out.frameCount = 1;
    out.dataSize = bmp.width * bmp.height * 4;
    out.pixels = new (std::nothrow) BYTE[out.dataSize];
    if (!out.pixels) return 0;
    FillPlainBmp(bmp, out);
    info = std::move(out);
    return 1;
  }
  if (!RecordCanHold(data, size, type)) return 0;
  CPicture pic(data, static_cast<DWORD>(size), type);
  const long numFrames = pic.GetNumFrames();
  if (pic.GetWidth() > 0xFFFF || pic.GetHeight() > 0xFFFF || numFrames < 0 || numFrames > 0xFFFF) return 0;

  ImageInfo out;
  out.resourceId = info.resourceId;
  out.colorKey = info.colorKey;
  out.flags = IMAGE_KEYED | (pic.AlphaIsValid() ? IMAGE_ALPHA : 0) | (numFrames ? IMAGE_DELAYS : 0);
  out.width = static_cast<WORD>(pic.GetWidth());
  out.height = static_cast<WORD>(pic.GetHeight());
  out.frameCount = static_cast<WORD>(numFrames ? numFrames : 1);

  Conversion c;
  c.width = out.width;
  c.height = out.height;
  c.alpha = out.flags & IMAGE_ALPHA;
  c.gifOrPng = type == CPICTURE_FORMAT_GIF || type == CPICTURE_FORMAT_PNG;
  const DWORD entries = pic.GetPaletteSize() / 4;
  c.palettised = entries >= 1 && entries <= 256;
  if (!c.palettised) {
    if (c.gifOrPng) {
      if (pic.GetTransIndex() >= 0) out.colorKey = ColorOf(pic.GetTransColor());
    } else {
      pic.SetTransColor(QuadOf(out.colorKey));
      c.key = out.colorKey;
    }
  } else {
    out.flags |= IMAGE_OWN_PALETTE;
    out.paletteCount = static_cast<WORD>(entries);
    out.palette = new (std::nothrow) BYTE[256 * 3]();
    if (!out.palette) return 0;
    for (DWORD i = 0; i < entries; ++i) {
      RGBQUAD q = pic.GetPaletteColor(static_cast<long>(i));
      out.palette[i * 3] = q.rgbRed, out.palette[i * 3 + 1] = q.rgbGreen, out.palette[i * 3 + 2] = q.rgbBlue;
    }
    if (c.gifOrPng) {
      out.colorKey = static_cast<UINT>(pic.GetTransIndex());
    } else {
      const BYTE i = pic.GetNearestIndex(QuadOf(out.colorKey));
      if (ColorOf(pic.GetPaletteColor(i)) == out.colorKey) {
        pic.SetTransIndex(i);
        out.colorKey = i;
        c.matchedIndex = i;
      } else {
        out.colorKey &= ~1u;  // matches no index
      }
    }
  }

  const size_t frameBytes = static_cast<size_t>(c.width) * c.height * ImageBytesPerPixel(out.flags);
  const size_t total = frameBytes * out.frameCount;
  // The record obeys the library's limit too (a 1-bit picture grows eightfold).
  if (total > 0xFFFFFFFFu || total > CPictureMemoryLimit()) return 0;
  if (total) {
    out.pixels = new (std::nothrow) BYTE[total];
    if (!out.pixels) return 0;
  }
  out.dataSize = static_cast<UINT>(total);
  if (out.flags & IMAGE_DELAYS) {
    out.delays = new (std::nothrow) UINT[out.frameCount];
    if (!out.delays) return 0;
    for (WORD f = 0; f < out.frameCount; ++f) out.delays[f] = 100;
  }
  if (out.frameCount > 1) {
    pic.SetRetrieveAllFrames(true);
    pic.SetFrame(out.frameCount - 1);
    pic.Decode(data, static_cast<DWORD>(size), type);
  }

  auto fill = [&](const CPicture& src, WORD f) {
    if (f > 0 && out.delays) out.delays[f] = src.GetFrameDelay() * 10;
    BYTE* frame = out.pixels + frameBytes * f;
    c.palettised ? FillIndexes(src, frame, c) : FillColour(src, frame, c);
  };
  WORD filled = 0;
  if (out.frameCount == 1) {
    fill(pic, filled++);
  } else {
    // Every frame, the first too, comes from the frame array (the image itself
    // holds the last one decoded); the array may end before the count does.
    for (const CPicture* src; filled < out.frameCount && (src = pic.GetFrame(filled)); ++filled) fill(*src, filled);
    if (filled == 0) fill(pic, filled++);
  }
  if (filled < out.frameCount) {
    out.frameCount = filled;
    out.dataSize = static_cast<UINT>(frameBytes * filled);
  }
  if (!(out.flags & IMAGE_ALPHA) && c.transparent == 0) out.flags &= ~IMAGE_KEYED;
  info = std::move(out);
  return 1;
}
