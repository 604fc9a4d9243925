// Several threads drawing through their own DCs into one window surface while
// a presenting thread reads it, as the UI thread, the wait dialog's thread and
// the display thread do.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/platform/gdi/gdi_test_util.h"

namespace {

TEST(GdiThreads, DrawersAndPresenterShareOneSurface) {
  auto surface = std::make_shared<platform::Surface>();
  surface->Resize(64, 32);
  std::atomic<bool> stop{false};
  std::thread presenter([&] {
    while (!stop) {
      // The presenter reads the pixels and resets the dirty rectangle under the surface's lock,
      // because drawers may be writing at the same moment.
      std::lock_guard<std::recursive_mutex> lock(surface->lock);
      // Volatile keeps the compiler from dropping an unused sum, and the reads with it.
      volatile uint32_t sum = 0;
      for (uint32_t p : surface->pixels) sum = sum + p;
      surface->dirty = RECT{0, 0, 0, 0};
    }
  });
  std::vector<std::thread> drawers;
  for (int t = 0; t < 4; ++t) {
    // t is copied because the loop changes it while the thread runs.
    drawers.emplace_back([&, t] {
      const COLORREF colour = RGB(10 + t, 20 + t, 30 + t);
      for (int i = 0; i < 200; ++i) {
        platform::DrawTarget target;
        target.surface = surface;
        target.origin = POINT{t * 16, 0};
        // Each thread owns a strip 16 wide, thread 2 columns 32 to 47, so the final colours do not
        // depend on which thread draws last.
        target.clip = platform::Region(RECT{t * 16, 0, t * 16 + 16, 32});
        HDC dc = platform::CreateDcForTarget(target);
        HDC mem = CreateCompatibleDC(dc);
        HBITMAP bm = CreateCompatibleBitmap(dc, 16, 32);
        HGDIOBJ old = SelectObject(mem, bm);
        HBRUSH brush = CreateSolidBrush(colour);
        RECT r{0, 0, 16, 32};
        FillRect(mem, &r, brush);
        BitBlt(dc, 0, 0, 40, 32, mem, 0, 0, SRCCOPY);  // wider than its clip
        SelectObject(mem, old);
        DeleteObject(brush);
        DeleteObject(bm);
        DeleteDC(mem);
        platform::ReleaseTargetDc(dc);
      }
    });
  }
  for (auto& d : drawers) d.join();
  // Set only after the drawers have ended; once the presenter is joined too, the pixels can be
  // read below without the lock.
  stop = true;
  presenter.join();
  for (int t = 0; t < 4; ++t) {
    // Surface pixels hold red above green above blue, the reverse of COLORREF: thread 1 gives
    // 0x000B151F.
    uint32_t want = (uint32_t(10 + t) << 16) | (uint32_t(20 + t) << 8) | uint32_t(30 + t);
    EXPECT_EQ(surface->pixels[static_cast<size_t>(31 * 64 + t * 16 + 15)], want) << t;
    EXPECT_EQ(surface->pixels[static_cast<size_t>(t * 16)], want) << t;
  }
}

}  // namespace
