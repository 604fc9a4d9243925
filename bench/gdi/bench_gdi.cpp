// BitBlt SRCCOPY of a 1024 x 768 frame beside memcpy of the same bytes,
// stretches of that frame to 1280 x 1024 beside pixman's box filter and
// SDL_BlitScaled on the same pixels, and text: GBK lines and the
// engine's one-character calls with warm glyph caches, and fonts made and
// deleted per text tag.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/net/ratios.h"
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

// The engine's present: the finished frame onto the window's paint DC. A
// copy repeated while neither side changed stores nothing, so a pixel set on
// the window before each copy keeps it whole; with `unchanged` (an idle
// frame) the window is left alone.
void BitBltMemoryToWindow(benchmark::State& state, bool unchanged) {
  Frame src(kW, kH);
  platform::DrawTarget t;
  t.surface = std::make_shared<platform::Surface>();
  t.surface->Resize(kW, kH);
  t.clip = platform::Region(RECT{0, 0, kW, kH});
  HDC dc = platform::CreateDcForTarget(t);
  for (auto _ : state) {
    if (!unchanged) SetPixel(dc, 0, 0, RGB(1, 2, 3));
    BitBlt(dc, 0, 0, kW, kH, src.dc, 0, 0, SRCCOPY);
  }
  if (!unchanged) state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kW) * kH * 4);
  platform::ReleaseTargetDc(dc);
}
void BM_BitBltMemoryToWindow(benchmark::State& state) { BitBltMemoryToWindow(state, false); }
void BM_BitBltMemoryToWindowUnchanged(benchmark::State& state) { BitBltMemoryToWindow(state, true); }
BENCHMARK(BM_BitBltMemoryToWindow);
BENCHMARK(BM_BitBltMemoryToWindowUnchanged);

void BM_StretchTo1280x1024(benchmark::State& state) {
  Frame src(kW, kH), dst(1280, 1024);
  SetStretchBltMode(dst.dc, static_cast<int>(state.range(0)));
  for (auto _ : state) StretchBlt(dst.dc, 0, 0, 1280, 1024, src.dc, 0, 0, kW, kH, SRCCOPY);
  state.SetLabel(state.range(0) == HALFTONE ? "HALFTONE" : "nearest");
}
BENCHMARK(BM_StretchTo1280x1024)->Arg(COLORONCOLOR)->Arg(HALFTONE)->Unit(benchmark::kMillisecond);

// The pixels of Frame, as x8r8g8b8 words.
std::vector<uint32_t> FramePixels(int w, int h) {
  std::vector<uint32_t> px(static_cast<size_t>(w) * h, 0);
  for (int y = 0; y < h; y += 16)
    for (int x = 0; x < w; x += 16) px[static_cast<size_t>(y) * w + x] = (x & 255) << 16 | (y & 255) << 8 | ((x ^ y) & 255);
  return px;
}

// pixman's area average: a box reconstruction sampled by a box, 1280/1024 and 1024/768.
void BM_StretchPixmanBox(benchmark::State& state) {
  std::vector<uint32_t> src = FramePixels(kW, kH), dst(1280u * 1024u);
  pixman_image_t* s = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, src.data(), kW * 4);
  pixman_image_t* d = pixman_image_create_bits(PIXMAN_x8r8g8b8, 1280, 1024, dst.data(), 1280 * 4);
  pixman_transform_t t;
  pixman_transform_init_scale(&t, pixman_double_to_fixed(kW / 1280.0), pixman_double_to_fixed(kH / 1024.0));
  pixman_image_set_transform(s, &t);
  int n = 0;
  pixman_fixed_t* params = pixman_filter_create_separable_convolution(
      &n, pixman_double_to_fixed(kW / 1280.0), pixman_double_to_fixed(kH / 1024.0), PIXMAN_KERNEL_BOX,
      PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, 4, 4);
  pixman_image_set_filter(s, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params, n);
  pixman_image_set_repeat(s, PIXMAN_REPEAT_PAD);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, 1280, 1024);
    benchmark::DoNotOptimize(dst.data());
  }
  free(params);
  pixman_image_unref(s);
  pixman_image_unref(d);
}
BENCHMARK(BM_StretchPixmanBox)->Unit(benchmark::kMillisecond);

// SDL's nearest-neighbour stretch between two 32-bit surfaces of the same format.
void BM_StretchSdlBlitScaled(benchmark::State& state) {
  std::vector<uint32_t> src = FramePixels(kW, kH);
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(src.data(), kW, kH, 32, kW * 4, SDL_PIXELFORMAT_RGB888);
  SDL_Surface* d = SDL_CreateRGBSurfaceWithFormat(0, 1280, 1024, 32, SDL_PIXELFORMAT_RGB888);
  SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
  SDL_Rect to{0, 0, 1280, 1024};
  for (auto _ : state) {
    SDL_BlitScaled(s, nullptr, d, &to);
    benchmark::DoNotOptimize(d->pixels);
  }
  SDL_FreeSurface(s);
  SDL_FreeSurface(d);
}
BENCHMARK(BM_StretchSdlBlitScaled)->Unit(benchmark::kMillisecond);

// Twenty double-byte characters.
const char kLine[] = "游戏截图已保存到确定取消玩家准备开始胡牌";
static_assert(sizeof kLine - 1 == 40);

void BM_TextOutGbkLine(benchmark::State& state) {
  Frame dst(kW, kH);
  HFONT font = CreateFontA(-static_cast<int>(state.range(0)), 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0,
                           PROOF_QUALITY, VARIABLE_PITCH, "宋体");
  HGDIOBJ old = SelectObject(dst.dc, font);
  SetBkMode(dst.dc, TRANSPARENT);
  TextOutA(dst.dc, 10, 10, kLine, 40);  // warms the glyph cache
  for (auto _ : state) TextOutA(dst.dc, 10, 10, kLine, 40);
  state.SetItemsProcessed(state.iterations() * 20);
  state.SetLabel("glyphs");
  SelectObject(dst.dc, old);
  DeleteObject(font);
}
BENCHMARK(BM_TextOutGbkLine)->Arg(12)->Arg(16)->Arg(20);

// The engine's text renderer: one double-byte character per call into its
// 300 x 300 scratch.
void BM_TextOutOneCharacter(benchmark::State& state) {
  Frame scratch(300, 300);
  HFONT font = CreateFontA(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, PROOF_QUALITY, VARIABLE_PITCH,
                           "宋体");
  HGDIOBJ old = SelectObject(scratch.dc, font);
  SetBkColor(scratch.dc, 0);
  SetTextColor(scratch.dc, RGB(255, 255, 255));
  TextOutA(scratch.dc, 0, 0, kLine, 40);
  size_t i = 0;
  for (auto _ : state) {
    TextOutA(scratch.dc, 0, 0, kLine + i, 2);
    i = (i + 2) % 40;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("glyphs");
  SelectObject(scratch.dc, old);
  DeleteObject(font);
}
BENCHMARK(BM_TextOutOneCharacter);

void BM_CreateDeleteFont(benchmark::State& state) {
  int i = 0;
  for (auto _ : state) {
    HFONT f = CreateFontA(-(12 + i % 4 * 4), 0, 0, 0, i % 2 ? FW_BOLD : FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0,
                          PROOF_QUALITY, VARIABLE_PITCH, "宋体");
    benchmark::DoNotOptimize(f);
    DeleteObject(f);
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("pairs");
}
BENCHMARK(BM_CreateDeleteFont);

// What a text tag costs the engine: a new font selected, one character
// drawn, the font deleted.
void BM_FontPerTag(benchmark::State& state) {
  Frame scratch(300, 300);
  HGDIOBJ first = GetCurrentObject(scratch.dc, OBJ_FONT);
  int i = 0;
  for (auto _ : state) {
    HFONT f = CreateFontA(-(12 + i % 4 * 4), 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, PROOF_QUALITY,
                          VARIABLE_PITCH, "宋体");
    SelectObject(scratch.dc, f);
    TextOutA(scratch.dc, 0, 0, kLine, 2);
    SelectObject(scratch.dc, first);
    DeleteObject(f);
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("tags");
}
BENCHMARK(BM_FontPerTag);

}  // namespace

int main(int argc, char** argv) {
  benchratio::Initialize(argc, argv);
  return benchratio::RunAndPrint([](const benchratio::Figures& t) {
    using benchratio::PrintRatio;
    benchratio::PrintRatiosHeading();
    PrintRatio("HALFTONE 1024x768 -> 1280x1024 / pixman box filter", t("BM_StretchTo1280x1024/4"),
               t("BM_StretchPixmanBox"), "<= 1.5");
    PrintRatio("nearest 1024x768 -> 1280x1024 / SDL_BlitScaled", t("BM_StretchTo1280x1024/3"),
               t("BM_StretchSdlBlitScaled"), "<= 1.2");
    PrintRatio("BitBlt SRCCOPY 1024x768 / memcpy", t("BM_BitBltMemoryToMemory"), t("BM_Memcpy"), "report");
  });
}
