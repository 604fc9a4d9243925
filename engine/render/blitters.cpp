#include "engine/render/blitters.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "engine/core/engine_log.h"
#include "engine/core/engine_util.h"
#include "engine/render/kind_data.h"
#include "engine/render/row_road.h"

namespace {

// The part of a picture a loop reads, already at the entity's size. Pixel
// (x, y) of the part lies at (this.x + x, this.y + y) of `pixels`; a part
// scaled for the visible area only starts before its block (x, y < 0).
struct Source {
  const BYTE* pixels;
  INT stride;  // pixels per row
  INT bpp;     // 1, 2 or 4
  INT x, y, w, h;
  const BYTE* palette;  // red, green, blue
  UINT key;
  const BYTE* At(INT px, INT py) const {
    return pixels + static_cast<size_t>(static_cast<int64_t>(y + py) * stride + x + px) * bpp;
  }
};

enum class Rule { kAlpha, kKeyed, kOpaque };

struct Pixel {
  INT b, g, r, a;
  bool skip;
};

// Colour and alpha of source pixel (x, y) of the part; keyed pixels skip.
inline Pixel Fetch(const Source& s, INT x, INT y, bool tintedPal8) {
  const BYTE* p = s.At(x, y);
  if (s.bpp == 4) return {p[0], p[1], p[2], p[3], p[3] == 0};
  const BYTE* e = s.palette + p[0] * 3;
  INT a = s.bpp == 2 ? p[1] : 255;
  bool keyed = p[0] == s.key;
  return {e[2], e[1], e[0], a, keyed || (a == 0 && !tintedPal8)};
}

struct PixelRule {
  Rule rule;
  double alpha;
  INT ga;  // integer part of alpha x 255
  UINT tint;
  bool overlay;
  bool pal8;
};

inline INT Mix(INT c, INT other, INT k) { return (c * k + other * (255 - k)) >> 8; }

inline void Put(const PixelRule& pr, BYTE* d, const Pixel& px) {
  if (px.skip) return;
  if (pr.rule == Rule::kOpaque) {
    d[0] = static_cast<BYTE>(px.b), d[1] = static_cast<BYTE>(px.g), d[2] = static_cast<BYTE>(px.r),
    d[3] = static_cast<BYTE>(px.a);
    return;
  }
  const bool tinted = pr.tint != kNoTint;
  const INT tr = pr.tint & 0xFF, tg = (pr.tint >> 8) & 0xFF, tb = (pr.tint >> 16) & 0xFF;
  if (pr.rule == Rule::kKeyed) {
    if (pr.alpha <= 0) return;
    if (pr.alpha >= 1) {
      d[0] = static_cast<BYTE>(px.b), d[1] = static_cast<BYTE>(px.g), d[2] = static_cast<BYTE>(px.r);
      d[3] = static_cast<BYTE>(pr.pal8 ? 255 : px.a);
      return;
    }
    const INT k = pr.ga;
    d[0] = static_cast<BYTE>(Mix(px.b, tinted ? tb : d[0], k));
    d[1] = static_cast<BYTE>(Mix(px.g, tinted ? tg : d[1], k));
    d[2] = static_cast<BYTE>(Mix(px.r, tinted ? tr : d[2], k));
    d[3] = 255;
    return;
  }
  if (pr.overlay && d[3] != 255) return;
  const INT k = pr.alpha >= 1 ? px.a : (px.a * pr.ga) >> 8;
  if (tinted) {
    d[0] = static_cast<BYTE>(Mix(px.b, tb, k)), d[1] = static_cast<BYTE>(Mix(px.g, tg, k));
    d[2] = static_cast<BYTE>(Mix(px.r, tr, k));
    if (!pr.overlay) d[3] = 255;
  } else if (d[3] != 0) {
    d[0] = static_cast<BYTE>(Mix(px.b, d[0], k)), d[1] = static_cast<BYTE>(Mix(px.g, d[1], k));
    d[2] = static_cast<BYTE>(Mix(px.r, d[2], k));
    if (!pr.overlay) d[3] = static_cast<BYTE>(std::max<INT>(d[3], k));
  } else {
    d[0] = static_cast<BYTE>(px.b), d[1] = static_cast<BYTE>(px.g), d[2] = static_cast<BYTE>(px.r);
    d[3] = static_cast<BYTE>(k);
  }
}

// The per-pixel alpha rule on packed pixels: red and blue share one multiply.
inline uint32_t BlendOver(uint32_t sp, uint32_t dp) {
  const uint32_t k = sp >> 24, da = dp >> 24;
  const uint32_t rb = (((sp & 0xFF00FF) * k + (dp & 0xFF00FF) * (255 - k)) >> 8) & 0xFF00FF;
  const uint32_t g = (((sp & 0xFF00) * k + (dp & 0xFF00) * (255 - k)) >> 8) & 0xFF00;
  const uint32_t blended = (da > k ? da : k) << 24 | rb | g;
  // Without branches, so the loop vectorises: alpha 0 keeps the destination,
  // an undrawn destination takes the source.
  const uint32_t keep = 0u - static_cast<uint32_t>(k == 0), copy = 0u - static_cast<uint32_t>(da == 0);
  const uint32_t drawn = (sp & copy) | (blended & ~copy);
  return (dp & keep) | (drawn & ~keep);
}

// The rule in 16-bit lanes: (s k + d (255 - k)) >> 8 is computed as
// ((d << 8) - d + (s - d) k) >> 8, exact modulo 2^16 because the true sum
// stays below 65536, so one multiply serves where two would. Alpha lanes take
// max(d, k). A group of pixels all clear is skipped; all opaque over drawn
// pixels is (c x 255) >> 8 = c - 1, never below 0.
#if defined(__x86_64__) || defined(__i386__)
// Four pixels widened to 16-bit lanes, source and destination.
__attribute__((target("avx2"))) inline __m256i BlendLanes(__m256i sp, __m256i dp, __m256i alphaLanes) {
  const __m256i k = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(sp, 0xFF), 0xFF);
  const __m256i sum =
      _mm256_add_epi16(_mm256_sub_epi16(_mm256_slli_epi16(dp, 8), dp), _mm256_mullo_epi16(_mm256_sub_epi16(sp, dp), k));
  return _mm256_blendv_epi8(_mm256_srli_epi16(sum, 8), _mm256_max_epi16(dp, k), alphaLanes);
}

__attribute__((target("avx2"))) INT BlendRowAvx2(const uint32_t* from, uint32_t* to, INT count) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i alphaLanes = _mm256_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0);
  const __m256i opaque = _mm256_set1_epi32(255), one = _mm256_set1_epi32(0x00010101);
  INT n = 0;
  for (; n + 8 <= count; n += 8) {
    const __m256i sp = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + n));
    const __m256i srcAlpha = _mm256_srli_epi32(sp, 24);
    const __m256i keep = _mm256_cmpeq_epi32(srcAlpha, zero);
    if (_mm256_movemask_epi8(keep) == -1) continue;  // nothing to draw
    const __m256i dp = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(to + n));
    const __m256i copy = _mm256_cmpeq_epi32(_mm256_srli_epi32(dp, 24), zero);
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(srcAlpha, opaque)) == -1 && _mm256_movemask_epi8(copy) == 0) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + n), _mm256_subs_epu8(sp, one));
      continue;
    }
    const __m256i lo = BlendLanes(_mm256_unpacklo_epi8(sp, zero), _mm256_unpacklo_epi8(dp, zero), alphaLanes);
    const __m256i hi = BlendLanes(_mm256_unpackhi_epi8(sp, zero), _mm256_unpackhi_epi8(dp, zero), alphaLanes);
    const __m256i drawn = _mm256_blendv_epi8(_mm256_packus_epi16(lo, hi), sp, copy);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + n), _mm256_blendv_epi8(drawn, dp, keep));
  }
  return n;
}
#endif

// BlendOver over a row: eight pixels at a time where AVX2 is there, then four
// with SSE2, then one by one; every path gives the same bytes.
void BlendRow(const uint32_t* from, uint32_t* to, INT count) {
  INT n = 0;
  [[maybe_unused]] const engine::RowRoad road = engine::CurrentRowRoad();
#if defined(__x86_64__) || defined(__i386__)
  if (road >= engine::RowRoad::Avx2) n = BlendRowAvx2(from, to, count);
#endif
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i alphaLanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
  const __m128i opaque = _mm_set1_epi32(255), one = _mm_set1_epi32(0x00010101);
  auto half = [&](__m128i sp, __m128i dp) {
    const __m128i k = _mm_shufflehi_epi16(_mm_shufflelo_epi16(sp, 0xFF), 0xFF);
    const __m128i sum =
        _mm_add_epi16(_mm_sub_epi16(_mm_slli_epi16(dp, 8), dp), _mm_mullo_epi16(_mm_sub_epi16(sp, dp), k));
    const __m128i mix = _mm_srli_epi16(sum, 8);
    const __m128i alpha = _mm_max_epi16(dp, k);
    return _mm_or_si128(_mm_andnot_si128(alphaLanes, mix), _mm_and_si128(alphaLanes, alpha));
  };
  for (; road >= engine::RowRoad::Sse2 && n + 4 <= count; n += 4) {
    const __m128i sp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + n));
    const __m128i srcAlpha = _mm_srli_epi32(sp, 24);
    const int none = _mm_movemask_epi8(_mm_cmpeq_epi32(srcAlpha, zero));
    if (none == 0xFFFF) continue;  // nothing to draw
    const __m128i dp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to + n));
    const int solid = _mm_movemask_epi8(_mm_cmpeq_epi32(srcAlpha, opaque));
    const int undrawn = _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(dp, 24), zero));
    if (solid == 0xFFFF && undrawn == 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + n), _mm_subs_epu8(sp, one));
      continue;
    }
    const __m128i lo = half(_mm_unpacklo_epi8(sp, zero), _mm_unpacklo_epi8(dp, zero));
    const __m128i hi = half(_mm_unpackhi_epi8(sp, zero), _mm_unpackhi_epi8(dp, zero));
    const __m128i blended = _mm_packus_epi16(lo, hi);
    const __m128i keep = _mm_cmpeq_epi32(_mm_srli_epi32(sp, 24), zero);
    const __m128i copy = _mm_cmpeq_epi32(_mm_srli_epi32(dp, 24), zero);
    const __m128i drawn = _mm_or_si128(_mm_and_si128(copy, sp), _mm_andnot_si128(copy, blended));
    const __m128i out = _mm_or_si128(_mm_and_si128(keep, dp), _mm_andnot_si128(keep, drawn));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + n), out);
  }
#endif
  for (; n < count; ++n) to[n] = BlendOver(from[n], to[n]);
}

// The part drawn unturned with its top left corner at (left, top); the caller
// has cut it to the clip rectangle.
void BlitStraight(PixelBuffer& t, const Source& s, INT left, INT top, const PixelRule& pr) {
  const INT right = left + s.w, bottom = top + s.h;
  if (s.w <= 0 || s.h <= 0) return;
  const bool tintedPal8 = pr.pal8 && pr.tint != kNoTint;
  if (pr.rule == Rule::kOpaque && s.bpp == 4) {
    for (INT y = top; y < bottom; ++y)
      std::memcpy(PixelAt(t, left, y), s.At(0, y - top), static_cast<size_t>(right - left) * 4);
    return;
  }
  if (s.bpp == 4 && pr.rule == Rule::kKeyed && pr.alpha >= 1) {  // the common sprite case, kept tight
    for (INT y = top; y < bottom; ++y) {
      const uint32_t* from = reinterpret_cast<const uint32_t*>(s.At(0, y - top));
      uint32_t* to = reinterpret_cast<uint32_t*>(PixelAt(t, left, y));
      // Branch-free so the loop vectorises.
      for (INT n = 0; n < right - left; ++n) {
        const uint32_t sp = from[n], mask = 0u - static_cast<uint32_t>((sp >> 24) != 0);
        to[n] = (sp & mask) | (to[n] & ~mask);
      }
    }
    return;
  }
  if (s.bpp == 4 && pr.rule == Rule::kAlpha && pr.alpha >= 1 && pr.tint == kNoTint && !pr.overlay) {
    for (INT y = top; y < bottom; ++y) {
      const uint32_t* from = reinterpret_cast<const uint32_t*>(s.At(0, y - top));
      uint32_t* to = reinterpret_cast<uint32_t*>(PixelAt(t, left, y));
      BlendRow(from, to, right - left);
    }
    return;
  }
  for (INT y = top; y < bottom; ++y) {
    BYTE* d = PixelAt(t, left, y);
    for (INT x = left; x < right; ++x, d += 4) Put(pr, d, Fetch(s, x - left, y - top, tintedPal8));
  }
}

// How a turned part maps the destination back: the square of side 2r whose
// top left corner is (ox, oy), cut to `area` (already inside the target).
struct Turn {
  int64_t ox, oy;
  INT r;
  RECT area;
};

// Where a destination pixel of the turned square finds its source pixel:
// dx, dy from the square's centre; 10-bit (nearest) or 16-bit (smooth) fixed
// point. One formula for the draw and for the bounds of what it reads.
struct TurnMap {
  int64_t C, S;
  bool smooth;
  INT w, h;
  TurnMap(double angle, INT width, INT height, bool bilinear) : smooth(bilinear), w(width), h(height) {
    const double radians = angle * kDegreesToRadians;
    const double unit = smooth ? 65536 : 1024;
    C = static_cast<int64_t>(std::cos(radians) * unit), S = static_cast<int64_t>(std::sin(radians) * unit);
  }
  // Smooth: the position with its 16-bit fraction.
  int64_t FixedX(int64_t dx, int64_t dy) const { return dx * C - dy * S + (int64_t{w} + 1) * 32768; }
  int64_t FixedY(int64_t dx, int64_t dy) const { return (int64_t{h} + 1) * 32768 - (-dy * C - dx * S); }
  // The source pixel (nearest: arithmetic shifts of u = dx C - dy S and v = -dy C - dx S).
  int64_t X(int64_t dx, int64_t dy) const {
    return smooth ? FixedX(dx, dy) >> 16 : ((dx * C - dy * S) >> 10) + (int64_t{w} + 1) / 2;
  }
  int64_t Y(int64_t dx, int64_t dy) const {
    return smooth ? FixedY(dx, dy) >> 16 : (int64_t{h} + 1) / 2 - ((-dy * C - dx * S) >> 10);
  }
};

void BlitRotated(PixelBuffer& t, const Source& s, const TurnMap& m, const Turn& turn, const PixelRule& pr) {
  const bool tintedPal8 = pr.pal8 && pr.tint != kNoTint;
  const bool packed = s.bpp == 4 && pr.rule == Rule::kAlpha && pr.alpha >= 1 && pr.tint == kNoTint && !pr.overlay;
  const RECT& a = turn.area;
  const int64_t cx = (int64_t{s.w} + 1) / 2, cy = (int64_t{s.h} + 1) / 2;
  for (INT yy = a.top; yy < a.bottom; ++yy) {
    const int64_t dy = yy - turn.oy - turn.r, dx0 = a.left - turn.ox - turn.r;
    // Stepped along the row: u = dx C - dy S, v = -dy C - dx S.
    int64_t u = dx0 * m.C - dy * m.S, v = -dy * m.C - dx0 * m.S;
    uint32_t* row = reinterpret_cast<uint32_t*>(PixelAt(t, 0, yy));
    for (INT xx = a.left; xx < a.right; ++xx, u += m.C, v -= m.S) {
      const int64_t x = (u >> 10) + cx, y = cy - (v >> 10);
      if (x < 0 || y < 0 || x >= s.w || y >= s.h) continue;
      if (packed) {
        uint32_t from;
        std::memcpy(&from, s.At(static_cast<INT>(x), static_cast<INT>(y)), 4);
        row[xx] = BlendOver(from, row[xx]);
      } else {
        Put(pr, PixelAt(t, xx, yy), Fetch(s, static_cast<INT>(x), static_cast<INT>(y), tintedPal8));
      }
    }
  }
}

void BlitRotatedSmooth(PixelBuffer& t, const Source& s, const TurnMap& m, const Turn& turn, double alpha) {
  const INT ga = static_cast<INT>(alpha * 255);
  const RECT& a = turn.area;
  auto colour = [&](INT x, INT y, INT out[4]) {
    Pixel p = Fetch(s, x, y, false);
    out[0] = p.b, out[1] = p.g, out[2] = p.r, out[3] = p.skip ? 0 : p.a;
  };
  for (INT yy = a.top; yy < a.bottom; ++yy) {
    const int64_t dy = yy - turn.oy - turn.r;
    for (INT xx = a.left; xx < a.right; ++xx) {
      const int64_t dx = xx - turn.ox - turn.r;
      const int64_t fx = m.FixedX(dx, dy), fy = m.FixedY(dx, dy);
      if (fx < 0 || fy < 0 || (fx >> 16) >= s.w || (fy >> 16) >= s.h) continue;
      const INT x = static_cast<INT>(fx >> 16), y = static_cast<INT>(fy >> 16);
      INT c[4];
      if (x + 1 < s.w && y + 1 < s.h) {
        const INT wx = static_cast<INT>((fx >> 8) & 255), wy = static_cast<INT>((fy >> 8) & 255);
        INT p00[4], p10[4], p01[4], p11[4];
        colour(x, y, p00), colour(x + 1, y, p10), colour(x, y + 1, p01), colour(x + 1, y + 1, p11);
        for (int i = 0; i < 4; ++i) {
          INT top2 = (p00[i] * (256 - wx) + p10[i] * wx) >> 8, bottom2 = (p01[i] * (256 - wx) + p11[i] * wx) >> 8;
          c[i] = (top2 * (256 - wy) + bottom2 * wy) >> 8;
        }
      } else {
        colour(x, y, c);
      }
      const BYTE source[4] = {static_cast<BYTE>(c[0]), static_cast<BYTE>(c[1]), static_cast<BYTE>(c[2]),
                              static_cast<BYTE>(c[3])};
      BlendPixel(PixelAt(t, xx, yy), source, (c[3] * ga) >> 8);
    }
  }
}

// Columns [fromX, fromX + cols) and rows [fromY, fromY + rows) of the part
// (x, y, width, height) of a picture scaled to newWidth x newHeight, nearest
// neighbour in 10-bit steps: column j takes min((j sx) >> 10, width - 1) of
// the part. Only the pixels asked for are made.
std::vector<BYTE> ScaleWindow(const BYTE* pixels, INT bpp, INT pictureWidth, INT x, INT y, INT width, INT height,
                              INT newWidth, INT newHeight, INT fromX, INT fromY, INT cols, INT rows) {
  const int64_t sx = (int64_t{width} << 10) / newWidth, sy = (int64_t{height} << 10) / newHeight;
  std::vector<BYTE> out(static_cast<size_t>(cols) * rows * bpp);
  std::vector<size_t> columnAt(static_cast<size_t>(cols));
  for (INT j = 0; j < cols; ++j)
    columnAt[j] = static_cast<size_t>(x + std::min<int64_t>(((fromX + int64_t{j}) * sx) >> 10, width - 1)) * bpp;
  BYTE* to = out.data();
  for (INT i = 0; i < rows; ++i) {
    const int64_t row = y + std::min<int64_t>(((fromY + int64_t{i}) * sy) >> 10, height - 1);
    const BYTE* from = pixels + static_cast<size_t>(row) * pictureWidth * bpp;
    if (bpp == 4) {
      for (INT j = 0; j < cols; ++j, to += 4) std::memcpy(to, from + columnAt[j], 4);
    } else {
      for (INT j = 0; j < cols; ++j, to += bpp) std::memcpy(to, from + columnAt[j], bpp);
    }
  }
  return out;
}

std::vector<BYTE> ScalePart(const BYTE* pixels, INT bpp, INT pictureWidth, INT rows, INT x, INT y, INT width,
                            INT height, INT newWidth, INT newHeight) {
  if (newWidth <= 0 || newHeight <= 0 || width <= 0 || height <= 0 || x < 0 || y < 0 || x + width > pictureWidth ||
      y + height > rows)
    return {};
  return ScaleWindow(pixels, bpp, pictureWidth, x, y, width, height, newWidth, newHeight, 0, 0, newWidth, newHeight);
}

// The rectangle [left, right) x [top, bottom) cut to the clip; empty when nothing is left.
RECT CutTo(const RECT& clip, int64_t left, int64_t top, int64_t right, int64_t bottom) {
  return RECT{static_cast<LONG>(std::max<int64_t>(left, clip.left)), static_cast<LONG>(std::max<int64_t>(top, clip.top)),
              static_cast<LONG>(std::min<int64_t>(right, clip.right)),
              static_cast<LONG>(std::min<int64_t>(bottom, clip.bottom))};
}
bool IsEmpty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

}  // namespace

RECT ClipBlitRect(const PixelBuffer& target, const EntityGeometry& g) {
  const INT mx = g.x - g.screenX, my = g.y - g.screenY;
  RECT r{std::max<LONG>(g.clip.left + mx, 0), std::max<LONG>(g.clip.top + my, 0),
         std::min<LONG>(g.clip.right + mx, target.width), std::min<LONG>(g.clip.bottom + my, target.height)};
  return r;
}

std::vector<BYTE> ScalePal8Part(const BYTE* pixels, INT pictureWidth, INT rows, INT x, INT y, INT width, INT height,
                                INT newWidth, INT newHeight, UINT pictureFlags) {
  return ScalePart(pixels, (pictureFlags & IMAGE_ALPHA) ? 2 : 1, pictureWidth, rows, x, y, width, height, newWidth,
                   newHeight);
}

std::vector<BYTE> ScaleImage32(const BYTE* pixels, INT pictureWidth, INT rows, INT x, INT y, INT width, INT height,
                               INT newWidth, INT newHeight) {
  return ScalePart(pixels, 4, pictureWidth, rows, x, y, width, height, newWidth, newHeight);
}

void BlendPixel(BYTE* d, const BYTE* s, INT a) {
  if (d[3] != 0) {
    for (int i = 0; i < 3; ++i) d[i] = static_cast<BYTE>((d[i] * (255 - a) + s[i] * a) >> 8);
    d[3] = static_cast<BYTE>(std::max(a, 255 - a));
  } else {
    d[0] = s[0], d[1] = s[1], d[2] = s[2];
    d[3] = static_cast<BYTE>(a);
  }
}

void BlitImage(PixelBuffer& target, EntityGeometry& g, const ImageInfo& image, INT sx, INT sy, INT sw, INT sh,
               double alpha, UINT tint) {
  if (!image.pixels || !target.pixels) return;
  const bool scaled = g.width != sw || g.height != sh;
  const INT rows = image.frameCount > 1 ? image.height * image.frameCount : image.height;
  sh = std::min(sh, rows - sy);
  sw = std::min(sw, static_cast<INT>(image.width) - sx);
  if (sh < 0 || sw < 0 || sx < 0 || sy < 0) return;
  const bool palettised = ImageIsPalettised(image.flags);
  const INT bpp = static_cast<INT>(ImageBytesPerPixel(image.flags));
  if (static_cast<size_t>(rows) * image.width * bpp > image.dataSize) return;
  if (palettised && !image.palette) {
    WriteLog("256color pic without rgbquad!");
    return;
  }
  const bool perPixelAlpha = (image.flags & IMAGE_ALPHA) != 0;
  // Palette pictures with alpha draw only a part of the entity's size: one
  // the picture's edge cut short is left out.
  if (palettised && perPixelAlpha && !scaled && (sw != g.width || sh != g.height)) return;
  if (sw == 0 || sh == 0 || (scaled && (g.width <= 0 || g.height <= 0))) return;
  const bool rotated = g.angle != 0.0;
  const bool rotatedKeyed = static_cast<INT>(g.angle) != 0;
  if (g.halfDiagonal < 1 && rotated) g.halfDiagonal = HalfDiagonal(g.width, g.height);
  const RECT clip = (g.drawFlags & DRAW_CLIP) ? ClipBlitRect(target, g) : RECT{0, 0, target.width, target.height};

  PixelRule pr{Rule::kAlpha, alpha, static_cast<INT>(alpha * 255), tint, (g.drawFlags & DRAW_OVERLAY) != 0, palettised};
  bool turn;
  if (perPixelAlpha) {
    turn = rotated;
  } else {
    turn = rotatedKeyed;
    pr.rule = (palettised || (image.flags & IMAGE_KEYED) || alpha < 1) ? Rule::kKeyed : Rule::kOpaque;
    pr.overlay = false;
  }
  if (turn) pr.overlay = false;  // the overlay members draw unturned only

  // The part as drawn: the picture's own pixels, or the picture scaled to the
  // entity's size, of which only what is visible is ever made.
  const INT w = scaled ? g.width : sw, h = scaled ? g.height : sh;
  Source s{image.pixels, image.width, bpp, sx, sy, w, h, image.palette, image.colorKey};
  std::vector<BYTE> block;
  auto scaleWindow = [&](INT fromX, INT fromY, INT cols, INT rows2) {
    block = ScaleWindow(image.pixels, bpp, image.width, sx, sy, sw, sh, g.width, g.height, fromX, fromY, cols, rows2);
    s.pixels = block.data(), s.stride = cols, s.x = -fromX, s.y = -fromY;
  };

  if (!turn) {
    const int64_t ox = g.screenX - (int64_t{g.width} + 1) / 2, oy = g.screenY - (int64_t{g.height} + 1) / 2;
    const RECT area = CutTo(clip, ox, oy, ox + w, oy + h);
    if (IsEmpty(area)) return;
    const INT fromX = static_cast<INT>(area.left - ox), fromY = static_cast<INT>(area.top - oy);
    if (scaled) scaleWindow(fromX, fromY, area.right - area.left, area.bottom - area.top);
    // The source starts at the visible corner.
    s.x += fromX, s.y += fromY;
    s.w = area.right - area.left, s.h = area.bottom - area.top;
    BlitStraight(target, s, area.left, area.top, pr);
    return;
  }
  const bool smooth = (g.drawFlags & DRAW_SMOOTH) != 0;
  Turn t{g.screenX - int64_t{g.halfDiagonal}, g.screenY - int64_t{g.halfDiagonal}, HalfDiagonal(w, h), {}};
  t.area = CutTo(clip, t.ox, t.oy, t.ox + 2 * int64_t{t.r}, t.oy + 2 * int64_t{t.r});
  if (IsEmpty(t.area)) return;
  const TurnMap m(g.angle, w, h, smooth);
  if (scaled) {
    // What the visible corners map to bounds what any visible pixel reads
    // (the mapping is linear); the smooth mix reads one pixel further.
    int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
    for (LONG yy : {t.area.top, t.area.bottom - 1})
      for (LONG xx : {t.area.left, t.area.right - 1}) {
        const int64_t dx = xx - t.ox - t.r, dy = yy - t.oy - t.r;
        const int64_t x = m.X(dx, dy), y = m.Y(dx, dy);
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
    const int64_t extra = smooth ? 1 : 0;
    x0 = std::max<int64_t>(x0, 0), y0 = std::max<int64_t>(y0, 0);
    x1 = std::min<int64_t>(x1 + extra, w - 1), y1 = std::min<int64_t>(y1 + extra, h - 1);
    if (x0 > x1 || y0 > y1) return;
    scaleWindow(static_cast<INT>(x0), static_cast<INT>(y0), static_cast<INT>(x1 - x0 + 1),
                static_cast<INT>(y1 - y0 + 1));
  }
  if (smooth)
    BlitRotatedSmooth(target, s, m, t, alpha);
  else
    BlitRotated(target, s, m, t, pr);
}

void PlotPoints(PixelBuffer& target, POINT view, const RECT& clip, const PointBlock& block, double alpha) {
  if (!target.pixels || !block.points || block.count <= 0) return;
  const INT g = static_cast<INT>(alpha * 255);
  const RECT box{std::max<LONG>(clip.left, 0), std::max<LONG>(clip.top, 0), std::min<LONG>(clip.right, target.width),
                 std::min<LONG>(clip.bottom, target.height)};
  for (INT i = 0; i < block.count; ++i) {
    const PlotPoint& p = block.points[i];
    const INT x = p.x - view.x, y = p.y - view.y;
    if (x < box.left || x >= box.right || y < box.top || y >= box.bottom) continue;
    BYTE* d = PixelAt(target, x, y);
    INT a = static_cast<INT>(p.argb >> 24);
    if (g < 255) a = (a * g) >> 8;
    const INT c[3] = {static_cast<INT>(p.argb & 0xFF), static_cast<INT>((p.argb >> 8) & 0xFF),
                      static_cast<INT>((p.argb >> 16) & 0xFF)};
    for (int k = 0; k < 3; ++k) d[k] = static_cast<BYTE>(a >= 255 ? c[k] : Mix(c[k], d[k], a));
    d[3] = 255;
  }
}
