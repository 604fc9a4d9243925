// The engine's tagged text: a 20-character GBK label with colour and size
// tags drawn into a canvas, beside the platform's TextOutA of the same line
// into a 32-bit memory DC (same font, warm glyph caches); and MeasureText.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "bench/common/dib.h"
#include "bench/net/ratios.h"
#include "engine/render/text_renderer.h"
#include "platform/gdi/gdi.h"
#include "tests/engine/text_style.h"

namespace {

const char kLine[] = "游戏截图已保存到确定取消玩家准备开始胡牌";
// With its tags taken out this is the same 20 characters as kLine (8 + 4 + 8), so both benchmarks
// draw the same text.
const char kLabel[] = "<color=255>游戏截图已保存到<size=16>确定取消</size><rgb=0,128,255;>玩家准备开始胡牌";
// Holds only if the literal is compiled to two bytes per character. TextOutA is given a length of
// 40 and the rates count 20 glyphs, so a different encoding must stop the build.
static_assert(sizeof kLine - 1 == 40);
constexpr int kCanvasW = 480, kCanvasH = 40;

void Setup(TextRenderer& text) { text.SetStyle(enginetest::SongStyle(RGB(255, 255, 255))); }

void BM_DrawTextLabel(benchmark::State& state) {
  TextRenderer text;
  Setup(text);
  std::vector<DWORD> canvas(kCanvasW * kCanvasH);
  text.DrawText(canvas.data(), kCanvasW, kCanvasH, 0, 0, kLabel);  // warms the glyph cache
  for (auto _ : state) {
    text.DrawText(canvas.data(), kCanvasW, kCanvasH, 0, 0, kLabel);
    benchmark::DoNotOptimize(canvas.data());
  }
  // Counts the 20 visible characters of a pass and not the tag bytes, which matches
  // BM_TextOutLine.
  state.SetItemsProcessed(state.iterations() * 20);
  state.SetLabel("glyphs");
}
BENCHMARK(BM_DrawTextLabel)->Unit(benchmark::kMicrosecond);

void BM_TextOutLine(benchmark::State& state) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bm = benchdib::TopDown32(dc, kCanvasW, kCanvasH);
  HGDIOBJ oldBm = SelectObject(dc, bm);
  // The negative height asks GDI for a character height of 20 pixels, not a cell height.
  HFONT font = CreateFontA(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                           PROOF_QUALITY, VARIABLE_PITCH, "宋体");
  HGDIOBJ oldFont = SelectObject(dc, font);
  // Only glyph pixels are painted; an opaque background would add a fill to each call.
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(255, 0, 0));
  // Draws once untimed, so glyph rasterising stays out of the loop.
  TextOutA(dc, 0, 0, kLine, 40);
  for (auto _ : state) TextOutA(dc, 0, 0, kLine, 40);
  state.SetItemsProcessed(state.iterations() * 20);
  state.SetLabel("glyphs");
  // The old font and bitmap go back first because GDI objects must not be deleted while selected
  // into a DC.
  SelectObject(dc, oldFont);
  DeleteObject(font);
  SelectObject(dc, oldBm);
  DeleteObject(bm);
  DeleteDC(dc);
}
BENCHMARK(BM_TextOutLine)->Unit(benchmark::kMicrosecond);

void BM_MeasureTextLabel(benchmark::State& state) {
  TextRenderer text;
  Setup(text);
  for (auto _ : state) {
    SIZE s = text.MeasureText(0, 0, kLabel);
    benchmark::DoNotOptimize(s);
    // This reset runs inside the timed loop, so its cost is part of the reported figure.
    Setup(text);  // the label leaves its colour in force
  }
}
BENCHMARK(BM_MeasureTextLabel)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchratio::Initialize(argc, argv);
  return benchratio::RunAndPrint([](const benchratio::Figures& t) {
    benchratio::PrintRatiosHeading();
    // Both sides handle 20 glyphs per iteration, so the ratio of whole-line times is also the
    // ratio per glyph.
    benchratio::PrintRatio("per glyph, tagged DrawText / TextOutA of the line", t("BM_DrawTextLabel"),
                           t("BM_TextOutLine"), "<= 2");
    // The row is left out when there is no positive time to print.
    if (t("BM_DrawTextLabel") > 0)
      std::printf("%-58s %6.1f us  (target <= 1000)\n", "one 20-character tagged label", t("BM_DrawTextLabel"));
    if (t("BM_MeasureTextLabel") > 0)
      std::printf("%-58s %6.1f us\n", "MeasureText of the label", t("BM_MeasureTextLabel"));
  });
}
