/*
 * Builds the mahjong client's window layout and finds its panes again by position. An outer
 * splitter holds the table on the left and an inner splitter on the right, whose four rows are the
 * operate bar, the advert, the player list and the chat. OnCreateClient creates them in that
 * order, and the getters read them back from the same cells, so a change of layout must be made in
 * both places. The skin, the start message and the engine reach the panes through those getters.
 */
#include <cstring>
#include <initializer_list>

#include "client/app/game_app.h"
#include "client/chat/chat_view.h"
#include "client/frame/game_frame.h"
#include "client/panes/advert_view.h"
#include "client/panes/engine_table_view.h"
#include "client/panes/gdi_table_view.h"
#include "client/players/player_view.h"
#include "client/seats/game_info.h"
#include "client/skin/skin_library.h"
#include "client/ui/fallback_chat.h"
#include "client/ui/operate_view.h"
#include "engine/core/engine_system.h"

IMPLEMENT_DYNCREATE(CMJGameFrameWnd, CGameFrameWnd)
BEGIN_MESSAGE_MAP(CMJGameFrameWnd, CGameFrameWnd)
  ON_WM_CREATE()
  ON_MESSAGE(WM_VIEW_INIT, OnViewInit)
  ON_MESSAGE(WM_SHOW_PLAYER, OnShowPlayer)
END_MESSAGE_MAP()

CMJGameFrameWnd::CMJGameFrameWnd() = default;
CMJGameFrameWnd::~CMJGameFrameWnd() = default;

namespace {

// The table game's version; without a table game, this client's table (2).
int TableVersion() {
  // Asked through the application because the pane class is chosen while the window is still being
  // created; no application and no game both give 2.
  CGameApp* app = dynamic_cast<CGameApp*>(AfxGetApp());
  TableGame* game = app ? app->GetGame() : nullptr;
  return game ? game->GetVersion() : 2;
}

CWnd* PaneAt(const CSplitterWnd& splitter, int row, int col) {
  // Before the splitter has a window the answer is null, so the getters can be called at any stage
  // of the creation.
  return splitter.GetSafeHwnd() ? splitter.GetPane(row, col) : nullptr;
}

}  // namespace

CRuntimeClass* CMJGameFrameWnd::GetPaneClass(int pane) {
  switch (pane) {
    case 1: return RUNTIME_CLASS(CMJOperateView);
    case 2: return RUNTIME_CLASS(CAdvertView);
    case 3: return RUNTIME_CLASS(CMJGamePlayerView);
    case 4: return RUNTIME_CLASS(CMJGameChatView);
    case 5: return RUNTIME_CLASS(CMJChatView2);
    // Only version 1 selects CMJGameTableView; every other version, and the default 2, gets
    // CMJGameTableView2.
    default: return TableVersion() == 1 ? RUNTIME_CLASS(CMJGameTableView) : RUNTIME_CLASS(CMJGameTableView2);
  }
}

EngineSystem* CMJGameFrameWnd::GetTableEngine() {
  CGameApp* app = App();
  // The cast gives null when there is no game and also when the game is not an engine; both lead
  // to the bare engine.
  if (auto* engine = dynamic_cast<EngineSystem*>(app ? app->GetGame() : nullptr)) return engine;
  // Made on first need and kept, so later calls return the same engine; the frame owns it.
  if (!m_pBareEngine) m_pBareEngine = std::make_unique<EngineSystem>();
  return m_pBareEngine.get();
}

CWnd* CMJGameFrameWnd::GetTableView() { return PaneAt(m_wndSplitter, 0, 0); }
CWnd* CMJGameFrameWnd::GetOperateView() { return PaneAt(m_wndRightSplitter, 0, 0); }
CWnd* CMJGameFrameWnd::GetAdvertView() { return PaneAt(m_wndRightSplitter, 1, 0); }
CWnd* CMJGameFrameWnd::GetPlayerView() { return PaneAt(m_wndRightSplitter, 2, 0); }

CWnd* CMJGameFrameWnd::GetChatView() {
  CGameAppBase* app = GetGameAppBase();
  // In fallback mode row 3 holds another chat class, so null is returned and callers skip the
  // chat.
  if (app && app->IsFallbackChat()) return nullptr;
  return PaneAt(m_wndRightSplitter, 3, 0);
}

int CMJGameFrameWnd::OnCreate(LPCREATESTRUCT cs) {
  // The base call creates the panes through OnCreateClient, so they exist before the dialog bar is
  // made.
  if (CGameFrameWnd::OnCreate(cs) == -1) return -1;
  if (!m_wndDialogBar.Create(this, 141, CBRS_TOP | CBRS_TOOLTIPS | CBRS_FLYBY, 141)) return -1;
  SetWindowPos(&wndTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  return 0;
}

BOOL CMJGameFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext* ctx) {
  CGameApp* app = App();
  CMJAppGameInfo* info = app ? app->GetGameInfo() : nullptr;
  const int tableWidth = info ? info->GetTableAreaWidth() : 600;
  if (!m_wndSplitter.CreateStatic(this, 1, 2, WS_CHILD | WS_VISIBLE, AFX_IDW_PANE_FIRST)) return FALSE;
  if (!m_wndSplitter.CreateView(0, 0, GetPaneClass(0), CSize(tableWidth, 0), ctx)) return FALSE;
  // The engine is attached as soon as the table exists, before the right-hand panes are created. A
  // table view of another class is left without one.
  if (auto* host = dynamic_cast<CZRGameTableView*>(GetTableView())) host->AttachEngine(GetTableEngine());
  // The inner splitter takes the id of the outer one's cell (0,1); by that id MFC finds it as the
  // pane there.
  if (!m_wndRightSplitter.CreateStatic(&m_wndSplitter, 4, 1, WS_CHILD | WS_VISIBLE, m_wndSplitter.IdFromRowCol(0, 1)))
    return FALSE;
  // Heights of rows 0 to 2, with fixed values when there is no game info: 36, 120 and 200. Row 3
  // is created with height 0, as the last row takes what remains.
  const int heights[3] = {info ? info->GetOperateBarHeight() : 36, info ? info->GetTableAreaHeight() : 120,
                          info ? info->GetPlayerListHeight() : 200};
  for (int row = 0; row < 3; ++row)
    if (!m_wndRightSplitter.CreateView(row, 0, GetPaneClass(row + 1), CSize(0, heights[row]), ctx)) return FALSE;
  if (!m_wndRightSplitter.CreateView(3, 0, GetPaneClass(4), CSize(0, 0), ctx)) {
    // A chat pane that cannot be created does not stop the client. The flag is set before the
    // substitute is made, so GetChatView already answers null during its creation.
    if (app) app->SetFallbackChat(1);
    if (!m_wndRightSplitter.CreateView(3, 0, GetPaneClass(5), CSize(0, 0), ctx)) return FALSE;
  }
  ApplySplitterSkin();
  return TRUE;
}

void CMJGameFrameWnd::ApplySplitterSkin() {
  // The bitmaps stay the skin library's; a skin without them leaves the bars unpainted.
  HBITMAP vertical = SkinGetBitmap("SplitterVerBK");
  HBITMAP horizontal = SkinGetBitmap("SplitterHorBK");
  for (CStyledSplitterWnd* splitter : {&m_wndSplitter, &m_wndRightSplitter}) {
    splitter->SetStyle(CStyledSplitterWnd::kBitmap);
    splitter->SetBitmaps(vertical, horizontal);
    // This also runs for a later skin change, when the bars are on screen and must be repainted.
    if (splitter->GetSafeHwnd()) splitter->Invalidate(FALSE);
  }
  if (auto* bar = dynamic_cast<CMJOperateView*>(GetOperateView())) bar->LoadSkin();
  if (auto* live = dynamic_cast<CMJGameTableView2*>(GetTableView())) live->LoadSkinBitmaps();
  if (auto* gdi = dynamic_cast<CMJGameTableView*>(GetTableView())) gdi->LoadSkinBitmaps();
}

LRESULT CMJGameFrameWnd::OnViewInit(WPARAM, LPARAM) {
  // Chat, list and table get the message by a direct send and have handled it before the next
  // step; the advert's is posted and handled later.
  if (CWnd* chat = GetChatView()) chat->SendMessage(WM_VIEW_INIT);
  if (CWnd* list = GetPlayerView()) list->SendMessage(WM_VIEW_INIT);
  if (CWnd* table = GetTableView()) table->SendMessage(WM_VIEW_INIT);
  if (CWnd* advert = GetAdvertView()) {
    CGameAppBase* app = GetGameAppBase();
    const CString url = app ? app->GetAdvertURL() : CString();
    // The trailing parentheses zero the buffer, so the bytes copied without their NUL are still
    // terminated. A heap copy is needed because the local string is gone when the posted message
    // arrives.
    char* copy = new char[static_cast<size_t>(url.GetLength()) + 2]();
    std::memcpy(copy, url.GetString(), static_cast<size_t>(url.GetLength()));
    // The advert pane frees the copy; a pane that does not know the message leaves it.
    if (!advert->PostMessage(WM_VIEW_INIT, reinterpret_cast<WPARAM>(copy))) delete[] copy;
  }
  return 0;
}

LRESULT CMJGameFrameWnd::OnShowPlayer(WPARAM w, LPARAM) {
  if (CGameApp* app = App()) app->ShowPlayerDetails(reinterpret_cast<GamePlayerRecord*>(w));
  return 0;
}
