// The client's main frame layout, shared by the frame demo and the frame
// tests: a 1 x 2 splitter whose right column is a 4 x 1 one (operate bar,
// advert, player list, chat), with thin flat bars, and panes that reach
// 1 pixel beyond their cells.
#pragma once

#include "platform/mfc/afxwin.h"

namespace client_layout {

// Thin flat bars and 1-pixel borders, as the client's splitters have.
class LayoutSplitter : public CSplitterWnd {
 public:
  LayoutSplitter();
};

// For a pane's OnWindowPosChanging: its window covers its cell's borders.
void ReachBeyondCell(WINDOWPOS* wp);

struct PaneSizes {
  int table, operate, advert, players;
};

// What goes into the cells; the chat pane takes what is left of the column.
struct Panes {
  CRuntimeClass* table;
  CRuntimeClass* operate;
  CRuntimeClass* advert;
  CRuntimeClass* players;
  CRuntimeClass* chat;
  CRuntimeClass* chatFallback;  // tried when the chat pane cannot be made; may be null
  PaneSizes sizes;
};

// A frame without the document in its title and without a menu bar,
// although its template loads one.
class LayoutFrame : public CFrameWnd {
  DECLARE_DYNAMIC(LayoutFrame)

 protected:
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  void ActivateFrame(int nCmdShow) override;
  // Makes main (1 x 2) in this frame, right (4 x 1) in main's right cell, and the panes.
  BOOL CreatePanes(CSplitterWnd& main, CSplitterWnd& right, const Panes& panes, CCreateContext* ctx);
};

}  // namespace client_layout
