// A plain copy from a bitmap into a window surface, repeated while neither
// changed, stores nothing; whatever happened in between, the surface ends as
// it does when the source is a DIB section, which is always copied.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "tests/platform/gdi/gdi_test_util.h"

namespace {

using gditest::TargetDc;

// Plays each scenario in two worlds alike but for the source: a compatible bitmap in one, a DIB
// section in the other, whose pixels serve as the reference. A scenario copies once, changes
// something or nothing, clears the dirty box and copies again; the surface's dirty box and
// generation then tell what the second copy stored. Source pixel (0, 0) of a whole copy lands on
// surface pixel (4, 3), so its 32 x 24 pixels cover x 4 to 36 and y 3 to 27.
constexpr int kW = 32, kH = 24;

// The multiplier is odd, so the low 24 bits differ for each of the 768 pixels and a pixel taken
// from the wrong place shows. Another seed shifts every value equally, so two of the seeds used
// here differ at every position.
std::vector<uint32_t> Pattern(uint32_t seed) {
  std::vector<uint32_t> px(static_cast<size_t>(kW) * kH);
  for (size_t i = 0; i < px.size(); ++i) px[i] = (static_cast<uint32_t>(i) * 2654435761u + seed) & 0x00FFFFFF;
  return px;
}

// A window surface with a DC at (4, 3) and a memory DC holding the source.
struct World {
  TargetDc target{48, 36, POINT{4, 3}, RECT{0, 0, 48, 36}, RGB(9, 9, 9)};
  HDC srcDc = CreateCompatibleDC(nullptr);
  HBITMAP src = nullptr;
  HGDIOBJ old = nullptr;
  bool dib;

  // The flag must be set before the body runs, because NewSource reads it to choose the kind of
  // bitmap.
  explicit World(bool dibSource) : dib(dibSource) {
    src = NewSource(1);
    old = SelectObject(srcDc, src);
  }
  ~World() {
    // GDI does not delete a bitmap still selected into a DC, so the original one goes back first.
    SelectObject(srcDc, old);
    DeleteObject(src);
    DeleteDC(srcDc);
  }
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  HBITMAP NewSource(uint32_t seed) {
    // The compatible bitmap is made from the window's DC: a new memory DC holds a monochrome
    // bitmap, and one compatible with that would be monochrome too.
    HBITMAP b = dib ? gditest::TopDown32(srcDc, kW, kH) : CreateCompatibleBitmap(target.dc, kW, kH);
    const std::vector<uint32_t> px = Pattern(seed);
    SetBitmapBits(b, static_cast<DWORD>(px.size() * 4), px.data());
    return b;
  }
  void ReplaceSource(uint32_t seed) {
    HBITMAP b = NewSource(seed);
    // Selecting the new bitmap releases the old one, which can then be deleted; the saved original
    // stays the one to restore.
    SelectObject(srcDc, b);
    DeleteObject(src);
    src = b;
  }
  void Fill(HDC dc, RECT r, COLORREF c) {
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
  }
};

struct Copy {
  int x, y, w, h, sx, sy;
  std::vector<RECT> clip;  // DC coordinates; none: the DC's whole area
};

// Through a DC of its own, as each paint hands out one.
void CopyInto(World& world, const Copy& c) {
  platform::DrawTarget t;
  t.surface = world.target.surface;
  t.origin = POINT{4, 3};
  t.clip = platform::Region(RECT{0, 0, 48, 36});
  if (!c.clip.empty()) {
    t.clip.Clear();
    // The clip moves from DC to surface coordinates: {0, 0, 10, 8} becomes {4, 3, 14, 11}.
    for (const RECT& r : c.clip) t.clip.Union(RECT{r.left + 4, r.top + 3, r.right + 4, r.bottom + 3});
  }
  HDC dc = platform::CreateDcForTarget(t);
  BitBlt(dc, c.x, c.y, c.w, c.h, world.srcDc, c.sx, c.sy, SRCCOPY);
  platform::ReleaseTargetDc(dc);
}

const Copy kWhole{0, 0, kW, kH, 0, 0, {}};

struct Case {
  const char* name;
  Copy first;
  std::function<void(World&)> between;
  Copy second;
  // In surface coordinates, and one box around all stored parts: fills at {5, 5, 9, 7} and {20,
  // 15, 22, 18} give {9, 8, 26, 21}.
  RECT stored;  // the surface's dirty box after the second copy; empty: it stored nothing
};

TEST(GdiBlitRepeat, StoresOnlyWhatChangedSinceTheSameCopy) {
  const Copy twoRects{0, 0, kW, kH, 0, 0, {RECT{0, 0, 10, 8}, RECT{12, 10, 30, 20}}};
  const Copy shifted{0, 0, 20, 10, 5, 4, {}};
  const RECT none{0, 0, 0, 0}, whole{4, 3, 36, 27};
  // The rectangle is captured by value, since the returned function runs long after this call has
  // ended.
  auto fill = [](RECT r) { return [r](World& w) { w.Fill(w.srcDc, r, RGB(1, 2, 3)); }; };
  const Case cases[] = {
      {"the same copy again", kWhole, [](World&) {}, kWhole, none},
      {"the same partial, clipped copy again", twoRects, [](World&) {}, twoRects, none},
      {"the same copy beyond the surface's edge again", Copy{30, 20, kW, kH, 0, 0, {}}, [](World&) {},
       Copy{30, 20, kW, kH, 0, 0, {}}, none},
      {"the source drawn on", kWhole, fill(RECT{5, 5, 9, 7}), kWhole, RECT{9, 8, 13, 10}},
      {"the source drawn on twice", kWhole,
       [](World& w) {
         w.Fill(w.srcDc, RECT{5, 5, 9, 7}, RGB(1, 2, 3));
         w.Fill(w.srcDc, RECT{20, 15, 22, 18}, RGB(3, 2, 1));
       },
       kWhole, RECT{9, 8, 26, 21}},
      {"the source drawn on outside the part copied", Copy{0, 0, 10, 6, 0, 0, {}}, fill(RECT{20, 20, 24, 22}),
       Copy{0, 0, 10, 6, 0, 0, {}}, none},
      {"the source drawn on under a shifted copy", shifted, fill(RECT{6, 5, 8, 6}), shifted, RECT{5, 4, 7, 5}},
      {"the source drawn on across the clip's edges", twoRects, fill(RECT{8, 6, 14, 12}), twoRects,
       RECT{12, 9, 18, 15}},
      {"the source's bits set", kWhole,
       [](World& w) {
         const std::vector<uint32_t> px = Pattern(77);
         SetBitmapBits(w.src, static_cast<DWORD>(px.size() * 4), px.data());
       },
       kWhole, whole},
      {"another bitmap selected", kWhole, [](World& w) { w.ReplaceSource(5); }, kWhole, whole},
      {"the source drawn on, then copied elsewhere", kWhole,
       [](World& w) {
         w.Fill(w.srcDc, RECT{5, 5, 9, 7}, RGB(1, 2, 3));
         TargetDc other(40, 30, POINT{0, 0}, RECT{0, 0, 40, 30});
         BitBlt(other.dc, 0, 0, kW, kH, w.srcDc, 0, 0, SRCCOPY);
         w.Fill(w.srcDc, RECT{20, 15, 22, 18}, RGB(3, 2, 1));
       },
       kWhole, whole},
      {"the window drawn on inside the copy", kWhole,
       [](World& w) { w.Fill(w.target.dc, RECT{2, 2, 6, 4}, RGB(200, 0, 0)); }, kWhole, whole},
      {"the window drawn on beside the copy", kWhole,
       [](World& w) { w.Fill(w.target.dc, RECT{kW, 0, kW + 4, 4}, RGB(200, 0, 0)); }, kWhole, whole},
      {"the window layer's own store", kWhole,
       [](World& w) {
         platform::Surface& s = *w.target.surface;
         std::lock_guard<std::recursive_mutex> lock(s.lock);
         // Writes the pixel at x 6, y 5 directly, under the surface's lock, and then reports that
         // one pixel as dirty.
         s.Row(5)[6] = 0x123456;
         s.MarkDirty(RECT{6, 5, 7, 6});
       },
       kWhole, whole},
      {"the surface resized", kWhole, [](World& w) { w.target.surface->Resize(48, 36, 0x00FF00); }, kWhole, whole},
      {"a wider clip", twoRects, fill(RECT{5, 5, 9, 7}), kWhole, whole},
      {"a narrower clip after the window was drawn on", kWhole,
       [](World& w) { w.Fill(w.target.dc, RECT{0, 0, 48, 36}, RGB(0, 0, 200)); }, twoRects, RECT{4, 3, 34, 23}},
      {"a part of the same copy", kWhole, [](World&) {}, Copy{3, 4, 10, 6, 3, 4, {}}, RECT{7, 7, 17, 13}},
      {"the source shifted by a pixel", kWhole, [](World&) {}, Copy{0, 0, kW, kH, 1, 0, {}}, RECT{4, 3, 35, 27}},
      {"the destination moved by a row", kWhole, [](World&) {}, Copy{0, 1, kW, kH, 0, 0, {}}, RECT{4, 4, 36, 28}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World fast(false), general(true);
    for (World* w : {&fast, &general}) {
      CopyInto(*w, c.first);
      c.between(*w);
      // Clears what the first copy and the change left behind, so that the box read later belongs
      // to the second copy alone.
      w->target.surface->dirty = RECT{0, 0, 0, 0};
    }
    const uint64_t before = fast.target.surface->generation;
    CopyInto(fast, c.second);
    CopyInto(general, c.second);
    EXPECT_EQ(fast.target.surface->pixels, general.target.surface->pixels);
    const RECT dirty = fast.target.surface->dirty;
    EXPECT_TRUE(EqualRect(&dirty, &c.stored)) << dirty.left << "," << dirty.top << "," << dirty.right << ","
                                               << dirty.bottom;
    // Checks both directions: an expected empty box demands an unchanged generation, and any other
    // box demands a new one.
    EXPECT_EQ(IsRectEmpty(&c.stored) != FALSE, fast.target.surface->generation == before);
  }
}

// Copies one after another, each after a store into the source: the surface
// follows the source all along.
TEST(GdiBlitRepeat, FollowsTheSourceOverManyFrames) {
  World fast(false), general(true);
  for (int frame = 0; frame < 12; ++frame) {
    for (World* w : {&fast, &general}) {
      const int x = (frame * 7) % kW, y = (frame * 5) % kH;
      // Every third frame leaves the source alone, so plain repeats are mixed in. In frame 9 the
      // fill starts at x 31 and only its first column lies on the bitmap.
      if (frame % 3 != 2) w->Fill(w->srcDc, RECT{x, y, x + 3, y + 2}, RGB(frame * 20, 0, 255 - frame));
      CopyInto(*w, kWhole);
    }
    ASSERT_EQ(fast.target.surface->pixels, general.target.surface->pixels) << "frame " << frame;
  }
}

// A DIB section's bits are written without a DC: its copies always store.
TEST(GdiBlitRepeat, DibSectionSourcesAlwaysCopy) {
  World w(true);
  CopyInto(w, kWhole);
  BITMAP bm{};
  GetObject(w.src, sizeof bm, &bm);
  // The first pattern pixel is 0x000001, so a skipped second copy would leave that value at
  // surface pixel (4, 3).
  static_cast<uint32_t*>(bm.bmBits)[0] = 0x00ABCDEF;
  CopyInto(w, kWhole);
  EXPECT_EQ(w.target.At(4, 3), RGB(0xAB, 0xCD, 0xEF));
}

}  // namespace
