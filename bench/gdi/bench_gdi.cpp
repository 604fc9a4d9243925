// BitBlt SRCCOPY of a 1024 x 768 frame beside memcpy of the same bytes, and
// stretches of that frame to 1280 x 1024.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/gdi/draw_target.h"
#include "platform/gdi/gdi.h"

namespace {

constexpr int kW = 1024, kH = 768;

struct Frame {
  HDC dc;
  HBITMAP bm;
  HGDIOBJ old;
  Frame(int w, int h) {
    dc = CreateCompatibleDC(nullptr);
    HDC screen = CreateCompatibleDC(nullptr);
    HGDIOBJ def = SelectObject(screen, CreateBitmap(1, 1, 1, 32, nullptr));
    bm = CreateCompatibleBitmap(screen, w, h);  // 32 bits, as from a window DC
    DeleteObject(SelectObject(screen, def));
    DeleteDC(screen);
    old = SelectObject(dc, bm);
    for (int y = 0; y < h; y += 16)
      for (int x = 0; x < w; x += 16) SetPixel(dc, x, y, RGB(x & 255, y & 255, (x ^ y) & 255));
  }
  ~Frame() {
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
  }
};

void BM_Memcpy(benchmark::State& state) {
  std::vector<uint32_t> a(static_cast<size_t>(kW) * kH, 0x123456), b(a.size());
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size() * 4);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(a.size()) * 4);
}
BENCHMARK(BM_Memcpy);

void BM_BitBltMemoryToMemory(benchmark::State& state) {
  Frame src(kW, kH), dst(kW, kH);
  for (auto _ : state) BitBlt(dst.dc, 0, 0, kW, kH, src.dc, 0, 0, SRCCOPY);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kW) * kH * 4);
}
BENCHMARK(BM_BitBltMemoryToMemory);

// The engine's present: the finished frame onto the window's paint DC.
void BM_BitBltMemoryToWindow(benchmark::State& state) {
  Frame src(kW, kH);
  platform::DrawTarget t;
  t.surface = std::make_shared<platform::Surface>();
  t.surface->Resize(kW, kH);
  t.clip = platform::Region(RECT{0, 0, kW, kH});
  HDC dc = platform::CreateDcForTarget(t);
  for (auto _ : state) BitBlt(dc, 0, 0, kW, kH, src.dc, 0, 0, SRCCOPY);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kW) * kH * 4);
  platform::ReleaseTargetDc(dc);
}
BENCHMARK(BM_BitBltMemoryToWindow);

void BM_StretchTo1280x1024(benchmark::State& state) {
  Frame src(kW, kH), dst(1280, 1024);
  SetStretchBltMode(dst.dc, static_cast<int>(state.range(0)));
  for (auto _ : state) StretchBlt(dst.dc, 0, 0, 1280, 1024, src.dc, 0, 0, kW, kH, SRCCOPY);
  state.SetLabel(state.range(0) == HALFTONE ? "HALFTONE" : "nearest");
}
BENCHMARK(BM_StretchTo1280x1024)->Arg(COLORONCOLOR)->Arg(HALFTONE)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
