/*
 * Starts the client's main window, passes table settings on to the objects that hold them, and
 * recovers from failed network requests. Seat settings are kept in several seat maps at once, so
 * the setters write the same value to each one that exists. The game version set at start-up later
 * decides how the table is rebuilt after a reconnect, and m_networkState keeps one recovery from
 * starting inside another.
 */
#include "client/app/game_app.h"

#include "client/app/client_utils.h"
#include "client/seats/game_info.h"
#include "client/seats/table_players.h"
#include "net/vek_log.h"

void CGameApp::PlayGameSound(UINT resourceId, UINT flags) {
  if (!IsSilence()) PlaySoundResourceEx(static_cast<WORD>(resourceId), flags);
}

BOOL CGameApp::InitInstance() {
  // Done before the base start-up, so the version is already in place while that runs.
  if (TableGame* game = GetGame()) SetGameVersion(game->GetVersion());
  return CGameAppBase::InitInstance();
}

// The players, the game and the game info each have their own seat map; one that does not exist
// yet is skipped and does not get the value later from here.
void CGameApp::SetSeatCount(int count) {
  if (CSeatMap* m = GetTablePlayers()) m->m_nSeatCount = count;
  if (TableGame* game = GetGame())
    if (CSeatMap* m = game->GetSeatMap()) m->m_nSeatCount = count;
  if (CSeatMap* m = GetGameInfo()) m->m_nSeatCount = count;
}

void CGameApp::SetChairCount(int count) {
  if (CSeatMap* m = GetTablePlayers()) m->m_nChairCount = count;
  if (TableGame* game = GetGame())
    if (CSeatMap* m = game->GetSeatMap()) m->m_nChairCount = count;
  if (CSeatMap* m = GetGameInfo()) m->m_nChairCount = count;
}

void CGameApp::SetSeatMode(int mode) {
  if (CSeatMap* m = GetTablePlayers()) m->m_nSeatMode = mode;
  if (TableGame* game = GetGame())
    if (CSeatMap* m = game->GetSeatMap()) m->m_nSeatMode = mode;
  if (CSeatMap* m = GetGameInfo()) m->m_nSeatMode = mode;
}

void CGameApp::SetGameVersion(int version) {
  if (CSeatMap* m = GetTablePlayers()) m->m_nGameVersion = version;
  if (CSeatMap* m = GetGameInfo()) m->m_nGameVersion = version;
  // The application's own copy works without any seat map; OnNetworkError reads it to choose the
  // rebuild.
  m_nGameVersion = version;
}

// Names no classes and reports FALSE, which makes CreateMainFrame log and fail before a template
// is built.
BOOL CGameApp::GetFrameClasses(CRuntimeClass** doc, CRuntimeClass** frame, CRuntimeClass** view) {
  *doc = *frame = *view = nullptr;
  return FALSE;
}

BOOL CGameApp::CreateMainFrame() {
  CRuntimeClass *doc = nullptr, *frame = nullptr, *view = nullptr;
  if (!GetFrameClasses(&doc, &frame, &view)) {
    VekLogWrite("start: there is no main frame to create");
    return FALSE;
  }
  // The application owns the template from here on and deletes it.
  AddDocTemplate(new CSingleDocTemplate(128, doc, frame, view));
  CCommandLineInfo info;
  ParseCommandLine(info);
  info.m_nShellCommand = CCommandLineInfo::FileNew;  // the lobby's field string names no document
  // Set before the shell command, because FileNew creates the frame and shows it with this value.
  m_nCmdShow = SW_SHOWMAXIMIZED;
  if (!ProcessShellCommand(info)) return FALSE;
  CWnd* main = m_pMainWnd;
  if (main == nullptr) return FALSE;
  main->SetWindowPos(&CWnd::wndNoTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  main->ShowWindow(SW_SHOWMAXIMIZED);
  main->UpdateWindow();
  main->SetForegroundWindow();
  // Comes last, since creating the document puts its own title in the caption.
  main->SetWindowText(GetTitle());
  return TRUE;
}

void CGameApp::OnNetworkError() {
  // The table's timers keep running in the failed recovery's box: a request
  // that fails there, or after the connection was given up, starts nothing.
  if (m_networkState != NetworkState::Online) {
    VekLogWrite("network: a request failed while the connection is being recovered or was given up");
    return;
  }
  m_networkState = NetworkState::Recovering;
  GameServerLink* conn = GetConnection();
  BOOL refreshed = FALSE;
  // Each failure is followed by a wait, the third included, so a null connection also goes through
  // three waits before the box appears.
  for (int attempt = 0; attempt < 3 && !refreshed; ++attempt) {
    refreshed = conn != nullptr && conn->RefreshGameData();
    if (!refreshed) Wait(3000);
  }
  auto* frame = dynamic_cast<MainFrameLink*>(AfxGetMainWnd());
  if (!refreshed) {
    const char* text = "您的网络出现了异常，请重新登录大厅。";
    if (MessageBoxLink* boxes = GetMessageBoxes())
      boxes->ShowConfirmBox(text, 10, MB_OKCANCEL | MB_ICONASTERISK);
    else
      VekLogPrintf("network: %s", text);
    // Without a main window nothing ends, and the next failure tries again.
    m_networkState = NetworkState::Online;
    if (CWnd* main = AfxGetMainWnd()) {
      // Lost is set before disconnecting, so requests that fail from then on return at the top.
      // WM_CLOSE is posted, not sent, so this handler returns before the window closes.
      m_networkState = NetworkState::Lost;
      CGameAppBase::Disconnect();
      main->PostMessage(WM_CLOSE);
    }
    return;
  }
  // Before the rebuild: the restore tells the server that this player is back.
  m_networkState = NetworkState::Online;
  TableGame* game = GetGame();
  // Both paths reset before they restore and draw last; version 1 refreshes the plates and the
  // pane, while the others reset and redraw the game itself.
  if (m_nGameVersion == 1) {
    if (frame) frame->ResetTablePane();
    if (CMJAppTablePlayers* players = GetTablePlayers()) players->RefreshPlates();
    if (game) game->RestoreTable();
    if (frame) frame->RefreshTablePane();
    return;
  }
  if (frame) frame->ResetTablePane();
  if (game) {
    game->ResetTable();
    game->RestoreTable();
    game->RedrawTable(100);
  }
}
