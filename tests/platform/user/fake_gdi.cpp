// Device contexts for the window tests until the gdi layer provides them: a
// DC remembers its target and fills solid rectangles into it, clipped.
#include "tests/platform/user/fake_gdi.h"

#include <mutex>
#include <set>

namespace {

// An HDC handed out here is the address of one of these, and it stays valid until ReleaseTargetDc
// deletes it.
struct FakeDc {
  platform::DrawTarget target;
};

std::mutex gMu;
std::set<FakeDc*> gLive;
platform::DrawTarget gLast;
int gCreated = 0;

}  // namespace

namespace platform {

HDC CreateDcForTarget(const DrawTarget& target) {
  std::lock_guard<std::mutex> lock(gMu);
  auto* dc = new FakeDc{target};
  gLive.insert(dc);
  gLast = target;
  ++gCreated;
  return reinterpret_cast<HDC>(dc);
}

BOOL ReleaseTargetDc(HDC dc) {
  std::lock_guard<std::mutex> lock(gMu);
  auto* d = reinterpret_cast<FakeDc*>(dc);
  // Erasing by address checks the handle before it is used: a null, unknown or already released
  // one is not in gLive and yields FALSE, with nothing read through it.
  if (!gLive.erase(d)) return FALSE;
  delete d;
  return TRUE;
}

}  // namespace platform

HBRUSH GetSysColorBrush(int index) { return fake_gdi::Brush(index == 5 ? 0xFFFFFF : 0xD8E9EC); }

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  std::lock_guard<std::mutex> lock(gMu);
  auto* d = reinterpret_cast<FakeDc*>(dc);
  if (!gLive.count(d) || !rect) return 0;
  COLORREF c = static_cast<COLORREF>(reinterpret_cast<uintptr_t>(brush) & 0xFFFFFF);
  // COLORREF keeps red in its low byte while the surface takes it in bits 16 to 23, so red and
  // blue trade places: 0xD8E9EC is written as 0xECE9D8.
  uint32_t pixel = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
  platform::Surface& s = *d->target.surface;
  std::lock_guard<std::recursive_mutex> sl(s.lock);
  RECT r = *rect;
  OffsetRect(&r, d->target.origin.x, d->target.origin.y);
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      if (x >= 0 && y >= 0 && x < s.width && y < s.height && d->target.clip.Contains(x, y)) s.Row(y)[x] = pixel;
  s.MarkDirty(r);
  return 1;
}

namespace fake_gdi {

// Bit 24 marks the handle so that black, colour 0, does not become a null brush; FillRect masks it
// off again.
HBRUSH Brush(COLORREF c) { return reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(0x1000000 | c)); }

platform::DrawTarget LastTarget() {
  std::lock_guard<std::mutex> lock(gMu);
  return gLast;
}

int LiveDcs() {
  std::lock_guard<std::mutex> lock(gMu);
  return static_cast<int>(gLive.size());
}

}  // namespace fake_gdi
