/*
 * Keeps the table picture in a memory DC: a paint draws the background, the players' plates and
 * the table game into it, then copies the result to the window. Mouse input and button commands go
 * to the table game, which is looked up again for each message and skipped when there is none.
 * Resizing and the end of a hand set m_bRebuild, and the next OnDraw then makes a new memory
 * bitmap before drawing. The round's state and the watching mode decide which of the start and
 * look buttons appear.
 */
#include "client/panes/gdi_table_view.h"

#include "client/connection/mj_game_connection.h"
#include "client/panes/mj_table_pane.h"
#include "client/seats/game_info.h"
#include "client/seats/table_players.h"
#include "client/skin/skin_config.h"
#include "client/skin/skin_library.h"
#include "engine/core/engine_system.h"

IMPLEMENT_DYNCREATE(CMJGameTableView, CGameTableView)

BEGIN_MESSAGE_MAP(CMJGameTableView, CGameTableView)
  ON_MESSAGE(WM_VIEW_INIT, OnViewInit)
  ON_WM_TIMER()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONDOWN()
  ON_WM_RBUTTONDOWN()
  ON_WM_RBUTTONUP()
  ON_WM_DESTROY()
  ON_WM_SIZE()
  ON_WM_CTLCOLOR()
  ON_COMMAND(kStart, OnCmdStart)
  ON_COMMAND(kPeng, OnCmdPeng)
  ON_COMMAND(kKong, OnCmdKong)
  ON_COMMAND(kChi, OnCmdChi)
  ON_COMMAND(kHu, OnCmdHu)
  ON_COMMAND(kPass, OnCmdPass)
  ON_COMMAND_RANGE(kFirstExtra, kFirstExtra + kExtras - 1, OnCmdExtra)
  ON_COMMAND(kLook, OnLookRequest)
END_MESSAGE_MAP()

namespace {

constexpr COLORREF kDefaultTableColor = 0x004000;
// Reaches the chat as a decimal number: 0x2C5858 is written as 2906200 in the line's colour tag.
constexpr COLORREF kLookLineColor = 0x2C5858;
constexpr UINT kLookSound = 29010;

}  // namespace

CMJGameTableView::CMJGameTableView() : CGameTableView(kTemplate) {}

CMJGameTableView::~CMJGameTableView() {
  // GDI does not delete a bitmap that is still selected into a DC, so the DC gets its first bitmap
  // back before the members are destroyed.
  if (m_dcMem.GetSafeHdc() && m_hOldMemBitmap) m_dcMem.SelectObject(m_hOldMemBitmap);
  m_bitmap.DeleteObject();
  m_fontLabel.DeleteObject();
  m_fontLarge.DeleteObject();
}

void CMJGameTableView::DoDataExchange(CDataExchange* pDX) {
  DDX_Control(pDX, kPeng, m_btnPeng);
  DDX_Control(pDX, kHu, m_btnHu);
  DDX_Control(pDX, kKong, m_btnKong);
  DDX_Control(pDX, kPass, m_btnPass);
  DDX_Control(pDX, kChi, m_btnChi);
  DDX_Control(pDX, kLook, m_btnLook);
  DDX_Control(pDX, kStart, m_btnStart);
  TableGame* game = GetGame();
  // An extra button is bound only when the table game reports it, so the dialog item need not
  // exist otherwise. The m_hWnd test skips buttons bound by an earlier exchange.
  for (int i = 0; i < kExtras; ++i)
    if (game && game->HasExtraButton(i) && m_extra[i].m_hWnd == nullptr) DDX_Control(pDX, kFirstExtra + i, m_extra[i]);
}

void CMJGameTableView::OnInitialUpdate() {
  CGameTableView::OnInitialUpdate();
  CreateFonts();
  // SetFont passes on only the font's handle, so m_fontLabel must exist before this loop and live
  // as long as the buttons use it. Buttons without a window are skipped.
  CWnd* buttons[] = {&m_btnPeng, &m_btnHu, &m_btnKong, &m_btnPass, &m_btnChi, &m_btnLook, &m_btnStart};
  for (CWnd* b : buttons)
    if (b->m_hWnd) b->SetFont(&m_fontLabel);
  for (CImageButton& extra : m_extra)
    if (extra.m_hWnd) {
      extra.SetFont(&m_fontLabel);
      SkinTableButton(extra.m_hWnd);
    }
  for (CImageButton* claim : {&m_btnPass, &m_btnHu, &m_btnKong, &m_btnPeng, &m_btnChi})
    if (claim->m_hWnd) SkinTableButton(claim->m_hWnd);
  if (TableGame* game = GetGame()) {
    // The scene parts are made before the reset, so the reset finds them in place.
    game->CreateSceneParts();
    game->ResetTable();
  }
}

// ---- the table-pane slots and the mahjong operations

void CMJGameTableView::StartClock() { SetClockTimer(mj_table_pane::kClockTimer); }

void CMJGameTableView::RestartClock() {
  // A zero id means that no clock was set, and then nothing is started. Otherwise the same id is
  // used again, whichever clock it belongs to.
  if (m_nClockID != 0) SetClockTimer(m_nClockID);
}

TableGame* CMJGameTableView::GetGame() { return mj_table_pane::Game(); }

CMJAppTablePlayers* CMJGameTableView::GetTablePlayers() { return mj_table_pane::TablePlayers(); }

void CMJGameTableView::OnHandFinished() {
  CGameApp* app = mj_table_pane::App();
  // Nothing is reset while the application has a table timer set, or when the application or its
  // main window is gone.
  if (app == nullptr || AfxGetMainWnd() == nullptr || app->GetTableTimerID() != 0) return;
  if (CMJAppGameInfo* info = mj_table_pane::GameInfo()) info->SetState(0);
  m_bRebuild = TRUE;
  TableGame* game = GetGame();
  if (game) game->ResetTable();
  if (CMJAppTablePlayers* players = GetTablePlayers()) {
    players->SetAllBanker(FALSE);
    players->SetAllReady(FALSE);
  }
  Refresh();
  // A watcher gets the cleared table but not the start controls, which are for seated players.
  if (app->IsLookOn()) return;
  if (m_btnStart.m_hWnd) m_btnStart.ShowWindow(SW_SHOW);
  if (game) game->ShowStartControls(0);
}

// Draws in the same back-to-front order as OnDraw but copies nothing to the window. It does not
// create the memory DC, so an earlier OnDraw must have made it.
void CMJGameTableView::RedrawToBuffer() {
  CRect client;
  GetClientRect(&client);
  DrawBackground(&m_dcMem, &client);
  if (CMJAppTablePlayers* players = GetTablePlayers()) players->DrawAllPlates(&m_dcMem);
  if (TableGame* game = GetGame()) game->PaintTable(&m_dcMem);
  m_bBufferReady = TRUE;
}

void CMJGameTableView::LayoutControls(int cx, int cy) {
  CMJAppGameInfo* info = mj_table_pane::GameInfo();
  // With a gap of 24 and a view of 1000 x 700, the look button lies at (0, 676) and the start
  // button at (460, 540). The start button is 80 wide, so subtracting 40 centres it.
  const int gap = info ? info->GetPanelGap() : 24;
  if (m_btnLook.m_hWnd) m_btnLook.MoveWindow(0, cy - gap, 70, gap);
  if (m_btnStart.m_hWnd) m_btnStart.MoveWindow(cx / 2 - 40, cy - 160, 80, 30);
  if (TableGame* game = GetGame()) game->UpdatePlayerLabels();
}

void CMJGameTableView::EnableClaimButton(CImageButton* button, BOOL enable) {
  mj_table_pane::EnableClaimButton(button, enable);
}

void CMJGameTableView::OnViewDestroyed() {
  if (TableGame* game = GetGame()) game->OnViewDestroyed();
}

void CMJGameTableView::CreateFonts() { mj_table_pane::CreateFonts(m_fontLabel, m_fontLarge); }

void CMJGameTableView::LoadSkinBitmaps() {
  CGameApp* app = mj_table_pane::App();
  CSkinConfig* skin = app ? app->GetSkinConfig() : nullptr;
  // The default colour serves twice: when there is no skin configuration, and as the fallback
  // given to GetColor.
  SetBackgroundColor(skin ? skin->GetColor("CommColors", "TableColor", kDefaultTableColor) : kDefaultTableColor);
  // The cloth stays the skin library's: the pane only borrows it.
  SetBackgroundBitmap(SkinGetBitmap("TableCloth"), FALSE);
  RebuildBackBuffer();
  if (TableGame* game = GetGame()) game->OnSkinChanged();
  if (CMJAppTablePlayers* players = GetTablePlayers()) players->LoadBankerMark();
}

// ---- painting

void CMJGameTableView::RebuildOffscreen(CDC* pDC) {
  // The old bitmap must leave the DC before it can be deleted, and the DC must be released before
  // m_dcMem can take a new one.
  if (m_dcMem.GetSafeHdc()) {
    if (m_hOldMemBitmap) m_dcMem.SelectObject(m_hOldMemBitmap);
    m_dcMem.DeleteDC();
  }
  m_bmpMem.DeleteObject();
  m_dcMem.CreateCompatibleDC(pDC);
  // Made compatible with the window's DC, because a new memory DC holds a monochrome bitmap and
  // would give a monochrome copy.
  m_bmpMem.CreateCompatibleBitmap(pDC, m_nViewWidth, m_nViewHeight);
  // The DC's first bitmap is kept so that the next rebuild and the destructor can select it back.
  m_hOldMemBitmap = m_dcMem.SelectObject(static_cast<HGDIOBJ>(m_bmpMem.GetSafeHandle()));
  m_bRebuild = FALSE;
}

void CMJGameTableView::OnDraw(CDC* pDC) {
  if (m_bRebuild || m_dcMem.GetSafeHdc() == nullptr) RebuildOffscreen(pDC);
  TableGame* game = GetGame();
  // The game's clip rectangle is filled before PaintTable, so the game can tell which area this
  // paint needs.
  if (game) pDC->GetClipBox(game->GetClipRect());
  CRect client;
  GetClientRect(&client);
  DrawBackground(&m_dcMem, &client);
  if (CMJAppTablePlayers* players = GetTablePlayers()) players->DrawAllPlates(&m_dcMem);
  if (game) game->PaintTable(&m_dcMem);
  pDC->BitBlt(0, 0, m_nViewWidth, m_nViewHeight, &m_dcMem, 0, 0, SRCCOPY);
  // A rebuild replaces the DC, so its current handle is passed on after each draw.
  SkinSetBackgroundDC(m_hWnd, m_dcMem.GetSafeHdc());
}

// ---- messages

LRESULT CMJGameTableView::OnViewInit(WPARAM, LPARAM) {
  // The players are loaded before a running round is restored. Someone who plays or watches in a
  // running round gets the table restored. The start button is shown only to someone who does
  // neither, the look button only to a watcher.
  CGameApp* app = mj_table_pane::App();
  CMJAppTablePlayers* players = GetTablePlayers();
  if (players) players->LoadPlayers();
  CMJAppGameInfo* info = mj_table_pane::GameInfo();
  if (app && (app->IsPlaying() || app->IsLookOn()) && info && info->IsRoundRunning()) {
    if (TableGame* game = GetGame()) game->RestoreTable();
    if (players) players->RefreshPlates();
  }
  if (app && !app->IsLookOn() && !app->IsPlaying() && m_btnStart.m_hWnd) m_btnStart.ShowWindow(SW_SHOW);
  if (app && app->IsLookOn() && m_btnLook.m_hWnd) m_btnLook.ShowWindow(SW_SHOW);
  Refresh();
  return 0;
}

// When the table game is not an engine the cast gives null and the timer message is dropped.
void CMJGameTableView::OnTimer(UINT_PTR id) {
  // The version-1 table game is an engine too: its timers are the engine's.
  if (auto* engine = dynamic_cast<EngineSystem*>(GetGame())) engine->OnTimer(id);
}

void CMJGameTableView::OnMouseMove(UINT nFlags, CPoint point) {
  if (TableGame* game = GetGame()) game->OnViewMouseMove(nFlags, point.x, point.y);
}

void CMJGameTableView::OnLButtonDown(UINT nFlags, CPoint point) {
  if (TableGame* game = GetGame()) game->OnViewLButtonDown(nFlags, point.x, point.y);
}

void CMJGameTableView::OnRButtonDown(UINT nFlags, CPoint point) {
  if (TableGame* game = GetGame()) game->OnViewRButtonDown(nFlags, point.x, point.y);
}

void CMJGameTableView::OnRButtonUp(UINT nFlags, CPoint point) {
  CGameApp* app = mj_table_pane::App();
  TableGame* game = GetGame();
  // A watcher's release, or one made while input is locked, is dropped and leaves m_nCursorMode as
  // it was.
  if (game == nullptr || (app && app->IsLookOn()) || game->IsInputLocked() != 0) return;
  m_nCursorMode = game->OnViewRButtonUp(nFlags, point.x, point.y);
}

void CMJGameTableView::OnDestroy() {
  // The clock and the table game are dealt with while the pane's window still exists, ahead of the
  // base class.
  StopClock();
  OnViewDestroyed();
  CGameTableView::OnDestroy();
}

void CMJGameTableView::OnSize(UINT nType, int cx, int cy) {
  m_bRebuild = TRUE;
  // Taken before the base handler, so that a change made by it can be detected.
  const int width = m_nViewWidth, height = m_nViewHeight;
  CGameTableView::OnSize(nType, cx, cy);
  const bool changed = width != m_nViewWidth || height != m_nViewHeight;
  // The start button's window shows that the controls are bound; WM_SIZE can arrive before that.
  if (changed && m_btnStart.m_hWnd) LayoutControls(cx, cy);
}

HBRUSH CMJGameTableView::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor) {
  // Static controls get yellow text (red and green full, blue zero) on no background, so the table
  // shows through. A stock brush needs no deleting.
  if (nCtlColor != CTLCOLOR_STATIC) return CGameTableView::OnCtlColor(pDC, pWnd, nCtlColor);
  pDC->SetTextColor(0x00FFFF);
  pDC->SetBkMode(TRANSPARENT);
  return static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH));
}

// ---- commands

void CMJGameTableView::OnCmdStart() {
  if (TableGame* game = GetGame()) game->OnCmdStart();
}

void CMJGameTableView::OnCmdPeng() {
  if (TableGame* game = GetGame()) game->OnCmdPeng();
}

void CMJGameTableView::OnCmdKong() {
  if (TableGame* game = GetGame()) game->OnCmdKong();
}

void CMJGameTableView::OnCmdChi() {
  if (TableGame* game = GetGame()) game->OnCmdChi();
}

void CMJGameTableView::OnCmdHu() {
  if (TableGame* game = GetGame()) game->OnCmdHu();
}

void CMJGameTableView::OnCmdPass() {
  if (TableGame* game = GetGame()) game->OnCmdPass();
}

void CMJGameTableView::OnCmdExtra(UINT id) {
  // Turns the command id into an index: 1817 - 1815 gives extra button 2.
  if (TableGame* game = GetGame()) game->OnCmdExtra(static_cast<int>(id) - kFirstExtra);
}

void CMJGameTableView::OnLookRequest() {
  CGameApp* app = mj_table_pane::App();
  TableGame* game = GetGame();
  CMJAppGameInfo* info = mj_table_pane::GameInfo();
  // Only a watcher may ask, only while a round runs, and only when the state of seat 3 is 0.
  if (app == nullptr || !app->IsLookOn() || game == nullptr || game->CheckSeatState(3) != 0 || info == nullptr ||
      !info->IsRoundRunning())
    return;
  app->PlayGameSound(kLookSound, 5);
  // The timer repeats every 15 seconds until it is killed, and its messages pass through OnTimer.
  // The button is disabled so the request cannot be clicked again meanwhile.
  SetTimer(mj_table_pane::kLookTimer, 15000, nullptr);
  if (m_btnLook.m_hWnd) m_btnLook.EnableWindow(FALSE);
  if (CMJGameConnection* conn = GetMJConnection()) conn->AskKanPai();
  CString line;
  line.Format(" <c=%d>请求%s给我看牌\r\n", static_cast<int>(kLookLineColor),
              static_cast<LPCSTR>(app->GetPlayerFullName(app->GetChairNo())));
  AppendChatText(line);
}
