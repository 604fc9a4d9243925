// BitBlt and StretchBlt: any ternary raster operation between any two DCs,
// clipped to both pixel areas and to the destination's clip region.
//
// Each destination row is built as a span: the source pixels (moved into the
// destination's colour domain, stretched if asked), the pattern (the DC's solid
// brush) and the destination are combined bit by bit. A source that shares
// memory with the destination is copied first, so overlapping blits are safe.
#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/gdi/gdi_internal.h"

namespace platform::gdi {
namespace {

struct Rop {
  uint8_t code;
  bool usesSrc, usesPat, usesDst;
};

Rop Decode(DWORD rop) {
  uint8_t c = static_cast<uint8_t>(rop >> 16);
  return Rop{c, (((c >> 2) ^ c) & 0x33) != 0, (((c >> 4) ^ c) & 0x0F) != 0, (((c >> 1) ^ c) & 0x55) != 0};
}

// d[i] = rop(p, s[i], d[i]) for a whole span.
void Combine(uint8_t code, uint32_t p, const uint32_t* s, uint32_t* d, int n) {
  switch (code) {
    case 0x00: std::fill(d, d + n, 0u); return;
    case 0xFF: std::fill(d, d + n, 0xFFFFFFFFu); return;
    case 0xF0: std::fill(d, d + n, p); return;
    case 0xCC: std::copy(s, s + n, d); return;
    case 0x88: for (int i = 0; i < n; ++i) d[i] &= s[i]; return;
    case 0xEE: for (int i = 0; i < n; ++i) d[i] |= s[i]; return;
    case 0x66: for (int i = 0; i < n; ++i) d[i] ^= s[i]; return;
    case 0x55: for (int i = 0; i < n; ++i) d[i] = ~d[i]; return;
    case 0x5A: for (int i = 0; i < n; ++i) d[i] ^= p; return;
    case 0xB8: for (int i = 0; i < n; ++i) d[i] = (s[i] & d[i]) | (~s[i] & p); return;
    default: break;
  }
  // Bit k of the code is the result for pattern, source, destination bits (k >> 2, k >> 1, k) & 1.
  for (int i = 0; i < n; ++i) {
    uint32_t sv = s ? s[i] : 0, dv = d[i], r = 0;
    for (int k = 0; k < 8; ++k)
      if ((code >> k) & 1) r |= ((k & 4) ? p : ~p) & ((k & 2) ? sv : ~sv) & ((k & 1) ? dv : ~dv);
    d[i] = r;
  }
}

void LoadSpan(const PixelView& v, int x, int y, int n, uint32_t* out) {
  if (v.fmt == Fmt::Rgb24) {
    for (int i = 0; i < n; ++i) out[i] = v.Get(x + i, y);
  } else {
    std::memcpy(out, v.Row32(y) + x, static_cast<size_t>(n) * 4);
  }
}

void StoreSpan(const PixelView& v, int x, int y, int n, const uint32_t* in, bool verbatim) {
  if (v.fmt == Fmt::Rgb24) {
    for (int i = 0; i < n; ++i) v.Set(x + i, y, in[i]);
    return;
  }
  uint32_t* row = v.Row32(y) + x;
  if (verbatim) {
    std::memcpy(row, in, static_cast<size_t>(n) * 4);
  } else {
    // Monochrome words stay 0 or white; colour words get X = 0.
    for (int i = 0; i < n; ++i) row[i] = in[i] & 0x00FFFFFF;
  }
}

// Source index j in [0, ws) shown at destination index i in [0, w): the
// source pixel nearest to the destination pixel's centre, the earlier one on a
// tie (so halving keeps pixels 0, 2, 4, ...).
inline long long MapIndex(long long i, long long w, long long ws, bool flip) {
  long long j = i;
  if (w != ws) {
    // ceil(((i + 1/2) * ws / w - 1/2) - 1/2), in integers.
    long long num = (2 * i + 1) * ws - 2 * w, den = 2 * w;
    j = num >= 0 ? (num + den - 1) / den : -((-num) / den);
    j = std::clamp(j, 0LL, ws - 1);
  }
  return flip ? ws - 1 - j : j;
}

// Area-average weights of one axis: for each destination index, the source
// positions it covers and their shares, in 1/4096 summing to exactly 4096
// (positions outside the source get no share).
constexpr int kShareBits = 12;

struct Weights {
  std::vector<int> first;  // per destination index: start in `pos`/`wt`, plus one end entry
  std::vector<int> pos;    // source view coordinate
  std::vector<uint32_t> wt;
};

Weights AreaWeights(long long from, long long to, long long w, long long ws, bool flip, long long srcOrigin,
                    int srcSize) {
  Weights r;
  std::vector<long long> overlap;
  for (long long i = from; i < to; ++i) {
    r.first.push_back(static_cast<int>(r.pos.size()));
    // Destination pixel i covers [i * ws, (i + 1) * ws) in units of 1/w source pixel.
    long long lo = i * ws, hi = (i + 1) * ws, sum = 0;
    long long jLo = flip ? ws - srcSize + srcOrigin : -srcOrigin;
    long long jHi = flip ? ws - 1 + srcOrigin : srcSize - 1 - srcOrigin;
    overlap.clear();
    for (long long j = std::max(lo / w, jLo); j <= jHi && j * w < hi; ++j) {
      long long ov = std::min(hi, (j + 1) * w) - std::max(lo, j * w);
      long long sx = srcOrigin + (flip ? ws - 1 - j : j);
      if (ov <= 0 || sx < 0 || sx >= srcSize) continue;
      r.pos.push_back(static_cast<int>(sx));
      overlap.push_back(ov);
      sum += ov;
    }
    // Shares by cumulative rounding, so no position takes all the remainder.
    long long cum = 0, given = 0;
    for (size_t k = 0; k < overlap.size(); ++k) {
      cum += overlap[k];
      long long upto = (cum * (1LL << kShareBits) + sum / 2) / sum;
      r.wt.push_back(static_cast<uint32_t>(upto - given));
      given = upto;
    }
  }
  r.first.push_back(static_cast<int>(r.pos.size()));
  return r;
}

// The row loops of the average, also built for AVX2 (a 32-bit multiply per
// lane), chosen when the processor has it. ThreadSanitizer cannot run the
// chooser (an ifunc resolver, called before it starts): one build there.
#ifdef __SANITIZE_THREAD__
#define MJ_ROW_CLONES
#else
#define MJ_ROW_CLONES __attribute__((target_clones("avx2", "default")))
#endif
MJ_ROW_CLONES void AddScaled(uint32_t* __restrict acc,
                                                                 const uint32_t* __restrict h, uint32_t w, int n) {
  for (int k = 0; k < n; ++k) acc[k] += h[k] * w;
}

// One tap of the horizontal sums: per destination column the source pixel
// at pos[i] weighted by wt[i], added to the three channel runs of out.
MJ_ROW_CLONES void AddTap(const uint32_t* __restrict row,
                                                              const int* __restrict pos,
                                                              const uint32_t* __restrict wt, int n,
                                                              uint32_t* __restrict out) {
  for (int i = 0; i < n; ++i) {
    const uint32_t p = row[pos[i]], w = wt[i];
    out[i] += (p & 0xFF) * w;
    out[n + i] += ((p >> 8) & 0xFF) * w;
    out[2 * n + i] += ((p >> 16) & 0xFF) * w;
  }
}

// Channel runs of n sums back into pixels. Each sum is 255 x 4096 x 4096 at
// most: it fits 32 bits.
MJ_ROW_CLONES void PackSums(const uint32_t* __restrict acc, int n,
                                                                uint32_t* __restrict out) {
  constexpr uint32_t kHalf = 1u << (2 * kShareBits - 1);
  const uint32_t *a0 = acc, *a1 = acc + n, *a2 = acc + 2 * n;
  for (int i = 0; i < n; ++i)
    out[i] = ((a0[i] + kHalf) >> (2 * kShareBits)) | (((a1[i] + kHalf) >> (2 * kShareBits)) << 8) |
             (((a2[i] + kHalf) >> (2 * kShareBits)) << 16);
}

// Area averages of destination rows, from horizontally averaged source rows
// that neighbouring destination rows share (kept while memory allows).
class Averager {
 public:
  Averager(const PixelView& sv, const Weights& wx, const Weights& wy, int width)
      : sv_(sv), wx_(wx), wy_(wy), acc_(static_cast<size_t>(width) * 3), scratch_(static_cast<size_t>(width) * 3) {
    size_t taps = 1;
    for (size_t r = 0; r + 1 < wy.first.size(); ++r)
      taps = std::max(taps, static_cast<size_t>(wy.first[r + 1] - wy.first[r]));
    // A row in use is never evicted: one entry more than a row's taps.
    if ((taps + 1) * static_cast<size_t>(width) * 3 <= (size_t{1} << 23)) cache_.resize(taps + 1);
    // Columns padded to the same few taps (the extra ones weigh 0) make the
    // horizontal sums a loop without branches.
    for (size_t c = 0; c + 1 < wx.first.size(); ++c)
      padTaps_ = std::max(padTaps_, static_cast<size_t>(wx.first[c + 1] - wx.first[c]));
    if (padTaps_ > 4 || padTaps_ == 0 || sv.fmt == Fmt::Rgb24) return;
    const size_t cols = wx.first.size() - 1;
    padPos_.assign(cols * padTaps_, 0);
    padWt_.assign(cols * padTaps_, 0);
    for (size_t c = 0; c < cols; ++c)
      for (int b = wx.first[c], t = 0; b < wx.first[c + 1]; ++b, ++t) {
        padPos_[t * cols + c] = wx.pos[b];
        padWt_[t * cols + c] = wx.wt[b];
      }
  }

  // Destination row ry (index into wy), columns [rx, rx + n) (indexes into wx).
  void Row(int ry, int rx, int n, uint32_t* out) {
    ++stamp_;
    std::fill(acc_.begin(), acc_.begin() + 3 * n, 0u);
    for (int a = wy_.first[ry]; a < wy_.first[ry + 1]; ++a) AddScaled(acc_.data(), Sums(wy_.pos[a], rx, n), wy_.wt[a], 3 * n);
    PackSums(acc_.data(), n, out);
  }

 private:
  struct Entry {
    int sy = -1, rx = 0, n = 0;
    unsigned long long stamp = 0;
    std::vector<uint32_t> sums;  // per channel, a run of sums of the destination columns
  };

  const uint32_t* Sums(int sy, int rx, int n) {
    if (cache_.empty()) {
      Fill(sy, rx, n, scratch_.data());
      return scratch_.data();
    }
    Entry* victim = &cache_[0];
    for (Entry& e : cache_) {
      if (e.sy == sy && e.rx == rx && e.n == n) {
        e.stamp = stamp_;
        return e.sums.data();
      }
      if (e.stamp < victim->stamp) victim = &e;
    }
    victim->sy = sy;
    victim->rx = rx;
    victim->n = n;
    victim->stamp = stamp_;
    victim->sums.resize(static_cast<size_t>(n) * 3);
    Fill(sy, rx, n, victim->sums.data());
    return victim->sums.data();
  }

  void Fill(int sy, int rx, int n, uint32_t* out) const {
    if (!padPos_.empty()) {
      const uint32_t* row = sv_.Row32(sy);
      std::fill(out, out + 3 * n, 0u);
      const size_t cols = wx_.first.size() - 1;
      for (size_t t = 0; t < padTaps_; ++t)
        AddTap(row, padPos_.data() + t * cols + rx, padWt_.data() + t * cols + rx, n, out);
      return;
    }
    const uint32_t* row32 = sv_.fmt == Fmt::Rgb24 ? nullptr : sv_.Row32(sy);
    for (int i = 0; i < n; ++i) {
      uint32_t s0 = 0, s1 = 0, s2 = 0;
      for (int b = wx_.first[rx + i]; b < wx_.first[rx + i + 1]; ++b) {
        const uint32_t p = row32 ? row32[wx_.pos[b]] : sv_.Get(wx_.pos[b], sy);
        const uint32_t w = wx_.wt[b];
        s0 += (p & 0xFF) * w;
        s1 += ((p >> 8) & 0xFF) * w;
        s2 += ((p >> 16) & 0xFF) * w;
      }
      out[i] = s0;
      out[n + i] = s1;
      out[2 * n + i] = s2;
    }
  }

  const PixelView& sv_;
  const Weights& wx_;
  const Weights& wy_;
  std::vector<uint32_t> acc_;
  std::vector<uint32_t> scratch_;
  std::vector<Entry> cache_;
  unsigned long long stamp_ = 0;
  size_t padTaps_ = 0;
  std::vector<int> padPos_;
  std::vector<uint32_t> padWt_;
};

struct Axis {
  long long d0 = 0, n = 0;   // destination view start and length
  long long s0 = 0, ns = 0;  // source view start and length
  bool flip = false;
};

// Normalises one axis: negative extents mirror.
Axis MakeAxis(long long d, long long n, long long s, long long ns) {
  Axis a;
  if (n < 0) {
    d += n;
    n = -n;
    a.flip = !a.flip;
  }
  if (ns < 0) {
    s += ns;
    ns = -ns;
    a.flip = !a.flip;
  }
  a.d0 = d;
  a.n = n;
  a.s0 = s;
  a.ns = ns;
  return a;
}

// Destination range [lo, hi) (view coordinates, inside `box`) whose source lies
// inside [0, srcSize).
bool ValidRange(const Axis& a, long long boxLo, long long boxHi, int srcSize, long long* lo, long long* hi) {
  long long a0 = std::max(a.d0, boxLo), a1 = std::min(a.d0 + a.n, boxHi);
  bool any = false;
  for (long long x = a0; x < a1; ++x) {
    long long s = a.s0 + MapIndex(x - a.d0, a.n, a.ns, a.flip);
    if (s < 0 || s >= srcSize) continue;
    if (!any) *lo = x;
    *hi = x + 1;
    any = true;
  }
  return any;
}

// A nearest-neighbour copy between word formats, straight into the
// destination: a row that repeats the source row above it is copied from the
// destination row just written.
void NearestRows(const PixelView& sv, const PixelView& dv, const int* cols, const int* rows, const RECT& r, int y0) {
  const int n = r.right - r.left;
  for (int yy = r.top; yy < r.bottom; ++yy) {
    uint32_t* out = dv.Row32(yy) + r.left;
    const int sy = rows[yy - y0];
    if (yy > r.top && sy == rows[yy - 1 - y0]) {
      std::memcpy(out, dv.Row32(yy - 1) + r.left, static_cast<size_t>(n) * 4);
      continue;
    }
    const uint32_t* in = sv.Row32(sy);
    for (int i = 0; i < n; ++i) out[i] = in[cols[i]];
  }
}

// A private copy of the part of `v` that a blit reads, for blits within one buffer.
struct Copy {
  std::vector<uint32_t> mem;
  PixelView view;
};

void CopyArea(const PixelView& v, const RECT& r, Copy* out) {
  int w = r.right - r.left, h = r.bottom - r.top;
  out->mem.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
  out->view = PixelView{reinterpret_cast<uint8_t*>(out->mem.data()), static_cast<ptrdiff_t>(w) * 4, w, h,
                        v.fmt == Fmt::Mono ? Fmt::Mono : Fmt::X32};
  for (int y = 0; y < h; ++y) LoadSpan(v, r.left, r.top + y, w, out->view.Row32(y));
}

BOOL Blit(HDC hdst, long long x, long long y, long long w, long long h, HDC hsrc, long long xs, long long ys,
          long long ws, long long hs, DWORD rawRop) {
  Rop rop = Decode(rawRop);
  Canvas dst, src;
  {
    auto lock = Lock();
    std::shared_ptr<DcObj> d = FindDc(hdst);
    if (!d || !TakeCanvas(*d, &dst)) return FALSE;
    if (rop.usesSrc) {
      std::shared_ptr<DcObj> s = FindDc(hsrc);
      if (!s || !TakeCanvas(*s, &src)) return FALSE;
    }
  }
  if (!rop.usesSrc) {
    xs = ys = 0;
    ws = w;
    hs = h;
  }
  if (w == 0 || h == 0 || ws == 0 || hs == 0) return TRUE;
  const BrushObj& brush = *dst.attrs.brush;
  if (rop.usesPat && brush.hollow) return TRUE;  // a null brush paints nothing

  CanvasGuard guard(dst, rop.usesSrc ? &src : nullptr);
  const PixelView& dv = dst.view;
  Axis ax = MakeAxis(x + dst.offset.x, w, xs + src.offset.x, ws);
  Axis ay = MakeAxis(y + dst.offset.y, h, ys + src.offset.y, hs);
  RECT clipBox = dst.clip.Box();
  if (dst.clip.Empty()) return TRUE;

  long long x0 = std::max<long long>(ax.d0, clipBox.left), x1 = std::min<long long>(ax.d0 + ax.n, clipBox.right);
  long long y0 = std::max<long long>(ay.d0, clipBox.top), y1 = std::min<long long>(ay.d0 + ay.n, clipBox.bottom);
  if (rop.usesSrc) {
    if (!ValidRange(ax, clipBox.left, clipBox.right, src.view.width, &x0, &x1) ||
        !ValidRange(ay, clipBox.top, clipBox.bottom, src.view.height, &y0, &y1))
      return TRUE;
  }
  if (x0 >= x1 || y0 >= y1) return TRUE;
  const RECT area{static_cast<LONG>(x0), static_cast<LONG>(y0), static_cast<LONG>(x1), static_cast<LONG>(y1)};

  // A window painted every frame from its buffer: when the same plain copy
  // went into a surface untouched since, only what the buffer's stores
  // changed since then differs (often nothing).
  RECT store = area;
  std::optional<SurfaceCopy> record;
  if (rop.code == 0xCC && dst.surface && src.bitmap && !src.bitmap->dib && ax.n == ax.ns && ay.n == ay.ns &&
      !ax.flip && !ay.flip && src.view.fmt == Fmt::X32 && dv.fmt == Fmt::X32) {
    record.emplace();
    record->source = src.bitmap.get();
    record->sourceGeneration = src.bitmap->generation.load(std::memory_order_relaxed);
    record->shift = POINT{static_cast<LONG>(ax.s0 - ax.d0), static_cast<LONG>(ay.s0 - ay.d0)};
    record->area = area;
    const SurfaceCopy& last = dst.surface->lastCopy;
    RECT changed{0, 0, 0, 0};
    if (last.generation == dst.surface->generation && last.source == record->source &&
        last.shift.x == record->shift.x && last.shift.y == record->shift.y && EqualRect(&last.area, &area) &&
        last.clip == dst.clip &&
        (last.sourceGeneration == record->sourceGeneration ||
         src.bitmap->ChangesSince(last.sourceGeneration, &changed))) {
      OffsetRect(&changed, -record->shift.x, -record->shift.y);
      if (!IntersectRect(&store, &store, &changed)) {
        guard.StoredNothing();
        src.bitmap->TrackChangesFrom(record->sourceGeneration);
        dst.surface->lastCopy.sourceGeneration = record->sourceGeneration;
        return TRUE;
      }
    }
    record->clip = dst.clip;
  }

  PixelView sv = src.view;
  Copy copy;
  if (rop.usesSrc && sv.base == dv.base) {
    // Read what the blit needs before writing anything.
    long long sx0 = std::max<long long>(ax.s0, 0), sx1 = std::min<long long>(ax.s0 + ax.ns, sv.width);
    long long sy0 = std::max<long long>(ay.s0, 0), sy1 = std::min<long long>(ay.s0 + ay.ns, sv.height);
    RECT need{static_cast<LONG>(sx0), static_cast<LONG>(sy0), static_cast<LONG>(sx1), static_cast<LONG>(sy1)};
    CopyArea(sv, need, &copy);
    sv = copy.view;
    ax.s0 -= need.left;
    ay.s0 -= need.top;
  }

  const bool stretched = ax.n != ax.ns || ay.n != ay.ns || ax.flip || ay.flip;
  const bool colourPair = sv.fmt != Fmt::Mono && dv.fmt != Fmt::Mono;
  // Shares and sums are sized for extents up to 2^20; larger ones take the nearest pixel.
  constexpr long long kAverageLimit = 1 << 20;
  const bool halftone = rop.usesSrc && stretched && colourPair && dst.attrs.stretchMode == HALFTONE &&
                        std::max({ax.n, ax.ns, ay.n, ay.ns}) <= kAverageLimit;
  const uint32_t pat = Realize(brush.color, dv.fmt);
  const bool verbatim = rop.code == 0xCC && sv.fmt == dv.fmt;
  // Colour <-> monochrome: the source's background colour marks white;
  // white becomes the destination's background colour, black its text colour.
  const bool toMono = rop.usesSrc && sv.fmt != Fmt::Mono && dv.fmt == Fmt::Mono;
  const bool fromMono = rop.usesSrc && sv.fmt == Fmt::Mono && dv.fmt != Fmt::Mono;
  const uint32_t srcBk = ToPixel(src.attrs.bkColor);
  const uint32_t dstBk = ToPixel(dst.attrs.bkColor), dstText = ToPixel(dst.attrs.textColor);

  std::vector<int> cols, rows;
  Weights wx, wy;
  if (rop.usesSrc) {
    if (halftone) {
      wx = AreaWeights(x0 - ax.d0, x1 - ax.d0, ax.n, ax.ns, ax.flip, ax.s0, sv.width);
      wy = AreaWeights(y0 - ay.d0, y1 - ay.d0, ay.n, ay.ns, ay.flip, ay.s0, sv.height);
    } else if (stretched) {
      for (long long i = x0; i < x1; ++i) cols.push_back(static_cast<int>(ax.s0 + MapIndex(i - ax.d0, ax.n, ax.ns, ax.flip)));
      for (long long i = y0; i < y1; ++i) rows.push_back(static_cast<int>(ay.s0 + MapIndex(i - ay.d0, ay.n, ay.ns, ay.flip)));
    }
  }

  std::vector<uint32_t> sbuf(static_cast<size_t>(x1 - x0)), dbuf(static_cast<size_t>(x1 - x0));
  std::optional<Averager> averager;
  if (halftone) averager.emplace(sv, wx, wy, static_cast<int>(x1 - x0));
  for (const RECT& cr : dst.clip.Rects()) {
    RECT r{std::max(cr.left, store.left), std::max(cr.top, store.top), std::min(cr.right, store.right),
           std::min(cr.bottom, store.bottom)};
    if (r.left >= r.right || r.top >= r.bottom) continue;
    const int n = r.right - r.left;
    const bool rowCopy = verbatim && !stretched && !halftone && sv.fmt != Fmt::Rgb24;
    if (rowCopy && n == dv.width && n == sv.width && dv.stride == n * 4 && sv.stride == n * 4) {
      // Whole rows of two packed buffers: one block.
      std::memcpy(dv.Row32(r.top), sv.Row32(static_cast<int>(r.top - ay.d0 + ay.s0)),
                  static_cast<size_t>(n) * 4 * static_cast<size_t>(r.bottom - r.top));
      guard.Touch(r);
      continue;
    }
    if (verbatim && stretched && !halftone && sv.fmt != Fmt::Rgb24) {
      NearestRows(sv, dv, cols.data() + (r.left - x0), rows.data(), r, static_cast<int>(y0));
      guard.Touch(r);
      continue;
    }
    for (int yy = r.top; yy < r.bottom; ++yy) {
      const int ry = yy - static_cast<int>(y0);
      const uint32_t* s = nullptr;
      if (rowCopy) {
        // Plain copy between word formats: straight from row to row.
        std::memcpy(dv.Row32(yy) + r.left, sv.Row32(static_cast<int>(yy - ay.d0 + ay.s0)) + (r.left - ax.d0 + ax.s0),
                    static_cast<size_t>(n) * 4);
        continue;
      }
      if (rop.usesSrc) {
        const int rx = r.left - static_cast<int>(x0);
        if (halftone) {
          averager->Row(ry, rx, n, sbuf.data());
        } else if (stretched && sv.fmt != Fmt::Rgb24) {
          const uint32_t* srow = sv.Row32(rows[ry]);
          const int* c = cols.data() + rx;
          for (int i = 0; i < n; ++i) sbuf[i] = srow[c[i]];
        } else if (stretched) {
          const int sy = rows[ry];
          for (int i = 0; i < n; ++i) sbuf[i] = sv.Get(cols[rx + i], sy);
        } else {
          LoadSpan(sv, static_cast<int>(r.left - ax.d0 + ax.s0), static_cast<int>(yy - ay.d0 + ay.s0), n, sbuf.data());
        }
        if (toMono) {
          for (int i = 0; i < n; ++i) sbuf[i] = (sbuf[i] & 0x00FFFFFF) == srcBk ? kMonoWhite : 0;
        } else if (fromMono) {
          for (int i = 0; i < n; ++i) sbuf[i] = sbuf[i] ? dstBk : dstText;
        }
        s = sbuf.data();
      }
      if (verbatim) {
        StoreSpan(dv, r.left, yy, n, s, true);
        continue;
      }
      if (rop.usesDst) LoadSpan(dv, r.left, yy, n, dbuf.data());
      Combine(rop.code, pat, s, dbuf.data(), n);
      StoreSpan(dv, r.left, yy, n, dbuf.data(), rop.code == 0xCC);
    }
    guard.Touch(r);
  }
  if (record) {
    src.bitmap->TrackChangesFrom(record->sourceGeneration);
    guard.RecordCopy(std::move(*record));
  }
  return TRUE;
}

}  // namespace
}  // namespace platform::gdi

BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, DWORD rop) {
  return platform::gdi::Blit(dst, x, y, width, height, src, xSrc, ySrc, width, height, rop);
}

BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, int srcWidth,
                int srcHeight, DWORD rop) {
  return platform::gdi::Blit(dst, x, y, width, height, src, xSrc, ySrc, srcWidth, srcHeight, rop);
}
