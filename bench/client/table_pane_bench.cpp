// From the engine's finished frame to pixels on the table pane's surface (the
// invalidated screen rectangle painted: the pane's paint handler presents the
// frame) against one BitBlt of the same 640 x 480 area into the same window.
// The frame path may cost at most 1.5 times the plain copy. A copy repeated
// while neither the frame nor the window changed stores nothing, so both
// sides set a pixel of the window beside the pane first; the unchanged frame
// (an idle table) is timed on its own.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench/net/ratios.h"
#include "client/panes/engine_table_view.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;

struct Scene {
  CWnd top;
  CMJGameTableView2* pane = nullptr;
  EngineSystem engine;
  Scene() {
    top.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP | WS_VISIBLE, 0, 0, kWidth + 20, kHeight + 20, nullptr,
                 nullptr);
    pane = new CMJGameTableView2;
    // The cell is one pixel smaller on each side than the pane's window.
    pane->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(1, 1, kWidth - 1, kHeight - 1), &top,
                 AFX_IDW_PANE_FIRST, nullptr);
    pane->AttachEngine(&engine);
    pane->SendMessage(0x8164);  // WM_VIEW_INIT
    engine.RenderFrame();
    engine.EndFrame();
  }
  ~Scene() { top.DestroyWindow(); }
  // A store on the window's surface beside the pane.
  void TouchWindow() {
    HDC dc = ::GetDC(top.m_hWnd);
    ::SetPixel(dc, 0, 0, RGB(1, 2, 3));
    ::ReleaseDC(top.m_hWnd, dc);
  }
};

void FrameToPane(benchmark::State& state, bool unchanged) {
  Scene s;
  const RECT screen = s.engine.GetScreenRect();
  if (screen.right != kWidth || screen.bottom != kHeight) state.SkipWithError("the engine's screen is not 640 x 480");
  for (auto _ : state) {
    if (!unchanged) s.TouchWindow();
    ::InvalidateRect(s.pane->m_hWnd, &screen, FALSE);
    ::UpdateWindow(s.pane->m_hWnd);
  }
}
void BM_FrameToPane(benchmark::State& state) { FrameToPane(state, false); }
void BM_FrameToPaneUnchanged(benchmark::State& state) { FrameToPane(state, true); }

void BM_BitBlt(benchmark::State& state) {
  Scene s;
  HDC window = ::GetDC(s.pane->m_hWnd);
  HDC mem = ::CreateCompatibleDC(window);
  HBITMAP bitmap = ::CreateCompatibleBitmap(window, kWidth, kHeight);
  HGDIOBJ old = ::SelectObject(mem, bitmap);
  for (auto _ : state) {
    s.TouchWindow();
    ::BitBlt(window, 0, 0, kWidth, kHeight, mem, 0, 0, SRCCOPY);
  }
  ::SelectObject(mem, old);
  ::DeleteObject(bitmap);
  ::DeleteDC(mem);
  ::ReleaseDC(s.pane->m_hWnd, window);
}

BENCHMARK(BM_FrameToPane)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_FrameToPaneUnchanged)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BitBlt)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchratio::Initialize(argc, argv);
  return benchratio::RunAndPrint([](const benchratio::Figures& t) {
    benchratio::PrintLoneRatio("engine frame to the pane's surface / one BitBlt of the same area",
                               t("BM_FrameToPane/real_time"), t("BM_BitBlt/real_time"), "<= 1.5");
  });
}
