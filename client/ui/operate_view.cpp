/*
 * Places four child buttons in a pane and paints what lies behind them. LoadSkin supplies the
 * background and the button size, OnSize passes the client size to LayoutButtons, and ButtonRects
 * turns both into rectangles without touching a window. LoadSkin itself moves and repaints
 * nothing, so new skin values show at the next layout and paint.
 */
#include "client/ui/operate_view.h"

#include "client/app/client_utils.h"
#include "client/app/game_app.h"
#include "client/seats/game_info.h"
#include "client/skin/skin_config.h"
#include "platform/skin/skin.h"

IMPLEMENT_DYNCREATE(CMJOperateView, CGameFormView)

BEGIN_MESSAGE_MAP(CMJOperateView, CGameFormView)
  ON_WM_ERASEBKGND()
  ON_WM_SIZE()
  ON_MESSAGE(WM_VIEW_INIT, OnViewInit)
  ON_BN_CLICKED(1001, OnRules)
  ON_BN_CLICKED(1002, OnSettings)
  ON_BN_CLICKED(1003, OnSpare)
  ON_BN_CLICKED(1004, OnLeave)
END_MESSAGE_MAP()

namespace {

// Null when the running application object is of another class, so callers test the result.
CGameApp* App() { return dynamic_cast<CGameApp*>(AfxGetApp()); }

}  // namespace

CMJOperateView::CMJOperateView() : CGameFormView(kTemplate) {}

void CMJOperateView::DoDataExchange(CDataExchange* pDX) {
  for (int i = 0; i < kButtons; ++i) DDX_Control(pDX, kFirstButton + i, m_buttons[i]);
}

void CMJOperateView::ButtonRects(int cx, int cy, int w, int h, bool column, CRect out[kButtons]) {
  if (column) {
    // Settings, leave, rules, spare from the top.
    const int row[kButtons] = {2, 0, 3, 1};
    // With h = 36, button 1001 has row 2 and spans y 72 to 108; cx and cy play no part.
    for (int i = 0; i < kButtons; ++i) out[i] = CRect(0, row[i] * h, w, row[i] * h + h);
    return;
  }
  // Narrower than four buttons the gap goes negative and they overlap.
  const int gap = (cx - 4 * w) / 5;
  const int y = (cy - h) / 2;
  for (int i = 0; i < kButtons; ++i) {
    // For cx = 300 and w = 50 the gap is (300 - 200) / 5 = 20, so the buttons start at 20, 90, 160
    // and 230.
    const int x = gap + i * (w + gap);
    out[i] = CRect(x, y, x + w, y + h);
  }
}

void CMJOperateView::LoadSkin() {
  m_hBackground = qxSkinGetBitmapRes("OperateBK");
  if (CGameApp* app = App())
    if (CSkinConfig* skin = app->GetSkinConfig()) {
      m_nButtonWidth = skin->GetButtonWidth();
      m_nButtonHeight = skin->GetButtonHeight();
    }
}

bool CMJOperateView::UseColumn() {
  CGameApp* app = App();
  if (!app || !app->IsSmallScreen()) return false;
  CMJAppGameInfo* info = app->GetGameInfo();
  return info && info->m_nSeatMode == 2;
}

void CMJOperateView::LayoutButtons(int cx, int cy) {
  CRect rects[kButtons];
  ButtonRects(cx, cy, m_nButtonWidth, m_nButtonHeight, UseColumn(), rects);
  for (int i = 0; i < kButtons; ++i)
    if (m_buttons[i].m_hWnd) m_buttons[i].MoveWindow(&rects[i]);
}

COLORREF CMJOperateView::GetFallbackColor() {
  auto* frame = dynamic_cast<MainFrameLink*>(AfxGetMainWnd());
  TablePaneLink* table = frame ? frame->GetTablePane() : nullptr;
  auto* pane = table ? dynamic_cast<CGameTableView*>(table->GetPaneWindow()) : nullptr;
  return pane ? pane->GetBackgroundColor() : 0;
}

BOOL CMJOperateView::OnEraseBkgnd(CDC* pDC) {
  CRect client;
  GetClientRect(&client);
  // The table pane is looked up only when there is no bitmap.
  TileBitmap(pDC, &client, m_hBackground, m_hBackground ? 0 : GetFallbackColor());
  return TRUE;
}

void CMJOperateView::OnSize(UINT nType, int cx, int cy) {
  CGameFormView::OnSize(nType, cx, cy);
  CRect area(0, 0, cx, cy);
  InvalidateRect(&area, TRUE);
  // A size can arrive before DoDataExchange has attached the buttons, and a minimized window
  // reports cx 0; both skip the layout.
  if (cx != 0 && m_buttons[0].m_hWnd) LayoutButtons(cx, cy);
}

void CMJOperateView::OnRules() {
  CWaitCursor wait;
  if (CGameApp* app = App()) app->OpenURL(app->GetRulesURL());
}

void CMJOperateView::OnSettings() {
  if (CGameApp* app = App()) app->ShowSettingsDialog();
}

void CMJOperateView::OnLeave() {
  if (CWnd* main = AfxGetMainWnd()) main->SendMessage(WM_CLOSE);
}
