/*
 * Sets up a frame whose right column is a splitter nested in the outer splitter. CreatePanes works
 * from the outside in, because each splitter must exist before its cells are filled.
 */
#include "tools/frame_demo/client_layout.h"

namespace client_layout {

LayoutSplitter::LayoutSplitter() {
  m_cxSplitter = m_cySplitter = 5;
  m_cxSplitterGap = m_cySplitterGap = 5;
  m_cxBorderShare = m_cyBorderShare = 0;
  m_cxBorder = m_cyBorder = 1;
}

// Moving by 1 and growing by 2 adds a pixel on each side: x 100 with cx 50 becomes 99 with 52,
// covering 99 to 151.
void ReachBeyondCell(WINDOWPOS* wp) {
  wp->x -= 1;
  wp->y -= 1;
  wp->cx += 2;
  wp->cy += 2;
}

IMPLEMENT_DYNAMIC(LayoutFrame, CFrameWnd)

BOOL LayoutFrame::PreCreateWindow(CREATESTRUCT& cs) {
  if (!CFrameWnd::PreCreateWindow(cs)) return FALSE;
  cs.style &= ~static_cast<LONG>(FWS_ADDTOTITLE);
  return TRUE;
}

void LayoutFrame::ActivateFrame(int nCmdShow) {
  SetMenu(nullptr);
  CFrameWnd::ActivateFrame(nCmdShow);
}

BOOL LayoutFrame::CreatePanes(CSplitterWnd& main, CSplitterWnd& right, const Panes& panes, CCreateContext* ctx) {
  if (!main.CreateStatic(this, 1, 2, WS_CHILD | WS_VISIBLE, AFX_IDW_PANE_FIRST)) return FALSE;
  if (!main.CreateView(0, 0, panes.table, CSize(panes.sizes.table, 0), ctx)) return FALSE;
  // The inner splitter takes the id of main's cell (0, 1); main finds its panes by that id.
  if (!right.CreateStatic(&main, 4, 1, WS_CHILD | WS_VISIBLE, main.IdFromRowCol(0, 1))) return FALSE;
  if (!right.CreateView(0, 0, panes.operate, CSize(0, panes.sizes.operate), ctx)) return FALSE;
  if (!right.CreateView(1, 0, panes.advert, CSize(0, panes.sizes.advert), ctx)) return FALSE;
  if (!right.CreateView(2, 0, panes.players, CSize(0, panes.sizes.players), ctx)) return FALSE;
  if (right.CreateView(3, 0, panes.chat, CSize(0, 0), ctx)) return TRUE;
  return panes.chatFallback && right.CreateView(3, 0, panes.chatFallback, CSize(0, 0), ctx);
}

}  // namespace client_layout
