/*
 * Connects a window to an engine through m_host: WM_VIEW_INIT starts the host, input, timer, paint
 * and size messages are passed to it, and the window's destruction shuts it down. The mahjong pane
 * derives from this host pane but chains its message map directly to the table base, so a host
 * entry it doesn't repeat has no effect there. Its own methods mostly pass calls on to the game
 * and players that mj_table_pane supplies, either of which may be absent.
 */
#include "client/panes/engine_table_view.h"

#include "client/app/game_app_base.h"
#include "client/panes/mj_table_pane.h"
#include "client/seats/table_players.h"

// ---------------------------------------------------------------------------
// The engine host

IMPLEMENT_DYNCREATE(CZRGameTableView, CGameTableView)

BEGIN_MESSAGE_MAP(CZRGameTableView, CGameTableView)
  ON_MESSAGE(WM_VIEW_INIT, OnViewInit)
  ON_WM_TIMER()
  ON_WM_SETCURSOR()
  ON_WM_MOUSEMOVE()
  ON_WM_MOUSEWHEEL()
  ON_WM_KEYDOWN()
  ON_WM_KEYUP()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_RBUTTONDOWN()
  ON_WM_RBUTTONUP()
  ON_WM_MBUTTONDOWN()
  ON_WM_MBUTTONUP()
  ON_WM_DESTROY()
  ON_WM_SIZE()
END_MESSAGE_MAP()

using Button = EngineHostDriver::Button;

CZRGameTableView::CZRGameTableView() : CGameTableView(kTemplate) {}

// A pane whose window was never created gets no OnDestroy, so the host is detached here as well.
// After an ordinary close this is the second call, which Detach must tolerate.
CZRGameTableView::~CZRGameTableView() { m_host.Detach(); }

BOOL CZRGameTableView::AttachEngine(EngineSystem* engine) { return m_host.Attach(engine, this); }

// The engine is halted first, then the game, then the notices. The app and the frame may each be
// missing, and the steps that need them are then skipped.
void CZRGameTableView::HaltForFatalExit() {
  m_host.Halt(m_hWnd);
  if (CGameApp* app = mj_table_pane::App()) app->HaltGame();
  // The exit behind the box would leave a notice download running through
  // the process's static destruction.
  if (auto* frame = dynamic_cast<MainFrameLink*>(AfxGetMainWnd())) frame->StopNotices();
}

// The leading :: picks the free function; without it the method would call itself without end.
void CZRGameTableView::AppendChatText(const char* text) { ::AppendChatText(text); }

HWND CZRGameTableView::GetMainWindow() {
  // Outside the client (tests, demos) the pane's own top window stands in.
  if (CWnd* main = AfxGetMainWnd()) return main->GetSafeHwnd();
  CWnd* top = GetTopLevelParent();
  return top ? top->GetSafeHwnd() : m_hWnd;
}

// A timer callback receives only a window handle, so the pane is looked up from it. The permanent
// map creates no temporary object, and a handle that is unknown or belongs to another kind of
// window gives null, so the tick is dropped.
void CALLBACK CZRGameTableView::TimerProc(HWND hwnd, UINT, UINT_PTR, DWORD) {
  if (auto* pane = dynamic_cast<CZRGameTableView*>(CWnd::FromHandlePermanent(hwnd))) pane->Tick();
}

BOOL CZRGameTableView::PreTranslateMessage(MSG* pMsg) {
  if (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST) {
    // Keys skip the form's dialog navigation. A key for a child is handed to
    // the pane as well; one for the pane reaches it once, by its dispatch.
    if (pMsg->hwnd != m_hWnd) SendMessage(pMsg->message, pMsg->wParam, pMsg->lParam);
    // FALSE lets the message loop go on to translate and dispatch the key, so a focused child
    // still receives it after the pane has seen its copy.
    return FALSE;
  }
  return CFormView::PreTranslateMessage(pMsg);
}

void CZRGameTableView::OnDraw(CDC* pDC) { m_host.Paint(pDC->GetSafeHdc()); }

LRESULT CZRGameTableView::OnViewInit(WPARAM, LPARAM) {
  return m_host.Start(m_hWnd, m_nViewWidth, m_nViewHeight, &CZRGameTableView::TimerProc) ? 1 : 0;
}

// Only timers set without a callback arrive here; the dispatcher calls TimerProc directly for
// those that have one.
void CZRGameTableView::OnTimer(UINT_PTR id) { m_host.OnTimer(m_hWnd, id); }

BOOL CZRGameTableView::OnSetCursor(CWnd*, UINT, UINT) {
  // Default handling is not called, so it cannot put the class cursor back over the host's. FALSE
  // also lets a child window that asks its parent first go on to set its own cursor.
  m_host.ApplyCursor();
  return FALSE;
}

void CZRGameTableView::OnMouseMove(UINT nFlags, CPoint point) { m_host.MouseMove(nFlags, point.x, point.y); }

BOOL CZRGameTableView::OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) {
  ScreenToClient(&pt);  // the wheel's point is on the screen
  m_host.Wheel(nFlags, zDelta, pt.x, pt.y);
  return TRUE;
}

void CZRGameTableView::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
  m_host.Key(true, nChar, nRepCnt, nFlags);
  // The host sees the key first, then the same message continues to the default window procedure.
  Default();
}

void CZRGameTableView::OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags) {
  m_host.Key(false, nChar, nRepCnt, nFlags);
  Default();
}

// Windows replaces the second press of a double-click with this message. Passing it as another
// press keeps downs and ups paired: down, up, down, up.
void CZRGameTableView::OnLButtonDblClk(UINT nFlags, CPoint point) {
  m_host.ButtonEvent(Button::LeftDown, nFlags, point.x, point.y);
}

void CZRGameTableView::OnLButtonDown(UINT nFlags, CPoint point) {
  m_host.ButtonEvent(Button::LeftDown, nFlags, point.x, point.y);
}

void CZRGameTableView::OnLButtonUp(UINT nFlags, CPoint point) {
  m_host.ButtonEvent(Button::LeftUp, nFlags, point.x, point.y);
}

void CZRGameTableView::OnRButtonDown(UINT nFlags, CPoint point) {
  m_host.ButtonEvent(Button::RightDown, nFlags, point.x, point.y);
}

void CZRGameTableView::OnRButtonUp(UINT nFlags, CPoint point) {
  m_host.ButtonEvent(Button::RightUp, nFlags, point.x, point.y);
}

void CZRGameTableView::OnMButtonDown(UINT nFlags, CPoint point) {
  m_host.ButtonEvent(Button::MiddleDown, nFlags, point.x, point.y);
}

void CZRGameTableView::OnMButtonUp(UINT nFlags, CPoint point) {
  m_host.ButtonEvent(Button::MiddleUp, nFlags, point.x, point.y);
}

void CZRGameTableView::OnDestroy() {
  // Shutdown comes before Detach, so the host stops while it is still attached and the pane's
  // window still exists.
  m_host.Shutdown();
  m_host.Detach();
  CView::OnDestroy();
}

void CZRGameTableView::OnSize(UINT nType, int cx, int cy) {
  CGameTableView::OnSize(nType, cx, cy);
  // WM_SIZE also comes during window creation, before WM_VIEW_INIT has started the host, so Resize
  // has to accept a call that early.
  m_host.Resize(m_hWnd, cx, cy);
}

// ---------------------------------------------------------------------------
// The live mahjong pane

IMPLEMENT_DYNCREATE(CMJGameTableView2, CZRGameTableView)

// Named after the table base's map: the engine host's wheel, middle-button and
// double-click entries do not apply here.
BEGIN_MESSAGE_MAP(CMJGameTableView2, CGameTableView)
  ON_MESSAGE(WM_VIEW_INIT, OnViewInit)
  ON_WM_TIMER()
  ON_WM_SETCURSOR()
  ON_WM_MOUSEMOVE()
  ON_WM_KEYDOWN()
  ON_WM_KEYUP()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_DESTROY()
  ON_WM_SIZE()
  ON_WM_RBUTTONDOWN()
  ON_WM_RBUTTONUP()
END_MESSAGE_MAP()

CMJGameTableView2::~CMJGameTableView2() {
  // These GDI objects belong to the pane. Deleting one that was never created does nothing, so no
  // check is needed.
  m_bitmap.DeleteObject();
  m_fontLabel.DeleteObject();
  m_fontLarge.DeleteObject();
}

void CMJGameTableView2::StartClock() { SetClockTimer(mj_table_pane::kClockTimer); }

// Does nothing while m_nClockID is 0; otherwise the timer is set again under the id already held.
void CMJGameTableView2::RestartClock() {
  // The next tick comes a full second after the call.
  if (m_nClockID != 0) SetClockTimer(m_nClockID);
}

void CMJGameTableView2::OnHandFinished() {
  if (TableGame* game = GetGame()) game->ResetAfterHandFinished();
}

// The game is asked for afresh on each call rather than kept, so callers must check for null each
// time.
TableGame* CMJGameTableView2::GetGame() { return mj_table_pane::Game(); }

CMJAppTablePlayers* CMJGameTableView2::GetTablePlayers() { return mj_table_pane::TablePlayers(); }

void CMJGameTableView2::LayoutControls(int, int) {
  if (TableGame* game = GetGame()) game->UpdatePlayerLabels();
}

void CMJGameTableView2::EnableClaimButton(CImageButton* button, BOOL enable) {
  mj_table_pane::EnableClaimButton(button, enable);
}

void CMJGameTableView2::OnViewDestroyed() {
  if (TableGame* game = GetGame()) game->OnViewDestroyed();
}

void CMJGameTableView2::CreateFonts() { mj_table_pane::CreateFonts(m_fontLabel, m_fontLarge); }

void CMJGameTableView2::LoadSkinBitmaps() {
  // Game and players are checked separately, so the banker mark is still reloaded when there is no
  // game.
  if (TableGame* game = GetGame()) game->OnSkinChanged();
  if (CMJAppTablePlayers* players = GetTablePlayers()) players->LoadBankerMark();
}
