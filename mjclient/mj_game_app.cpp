/*
 * Runs the client's life from settings to teardown. The settings are loaded before the framework
 * starts, edited in memory by the settings dialog, and written back at exit. The player details
 * window is made on first request and reused while it exists; its handle, kept beside the object
 * pointer, tells whether the pointer may still be used.
 */
#include "mjclient/mj_game_app.h"

#include <algorithm>
#include <cstring>

#include "client/app/game_set_dlg.h"
#include "client/frame/game_frame.h"
#include "client/ui/fallback_chat.h"
#include "net/vek_log.h"
#include "platform/user/dialog.h"

namespace {

constexpr int kProtocolMajor = 1;
constexpr int kProtocolMinor = 2;

void WriteSetting(const char* key, int value, const CString& ini) {
  CString text;
  text.Format("%d", value);
  ::WritePrivateProfileStringA("GAMESET", key, text, ini);
}

}  // namespace

CMJGameApp::CMJGameApp() : CGameApp("Kelo", kProtocolMajor, kProtocolMinor, DEFAULT_SERVER_PORT) {}

BOOL CMJGameApp::InitInstance() {
  // Settings and seat count are in place before the framework's own start, and the main frame is
  // made only once that has succeeded.
  LoadGameSet();
  SetSeatCount(4);
  if (!CGameApp::InitInstance()) return FALSE;
  return CreateMainFrame() ? TRUE : FALSE;
}

int CMJGameApp::ExitInstance() {
  SaveGameSet();
  // The frame's table pane shuts the engine down, then the scene, its objects
  // and the sound player go: all while the process-wide objects they use are
  // still there, not in the static destruction after them.
  DestroyMainWindow();
  m_game.Teardown();
  return CGameApp::ExitInstance();
}

// A missing key gives the default named here, so without an ini entry QuickCatch becomes 1
// although the member starts at 0.
void CMJGameApp::LoadGameSet() {
  CString ini = GetIniPath();
  m_nQuickCatch = static_cast<int>(::GetPrivateProfileIntA("GAMESET", "QuickCatch", 1, ini));
  m_nSilence = static_cast<int>(::GetPrivateProfileIntA("GAMESET", "Silence", 0, ini));
  m_nRejectKanPaiAsk = static_cast<int>(::GetPrivateProfileIntA("GAMESET", "RejectKanPaiAsk", 0, ini));
}

void CMJGameApp::SaveGameSet() {
  CString ini = GetIniPath();
  WriteSetting("QuickCatch", m_nQuickCatch, ini);
  WriteSetting("Silence", m_nSilence, ini);
  WriteSetting("RejectKanPaiAsk", m_nRejectKanPaiAsk, ini);
}

// The dialog works on copies, and anything but OK leaves the settings untouched. The ini file is
// not written here but in ExitInstance.
void CMJGameApp::ShowSettingsDialog() {
  CGameSetDlg dlg(m_pMainWnd);
  dlg.m_nSilence = m_nSilence;
  dlg.m_nRejectKanPaiAsk = m_nRejectKanPaiAsk;
  dlg.m_nQuickCatch = m_nQuickCatch;
  if (dlg.DoModal() != IDOK) return;
  m_nSilence = dlg.m_nSilence;
  m_nRejectKanPaiAsk = dlg.m_nRejectKanPaiAsk;
  m_nQuickCatch = dlg.m_nQuickCatch;
}

CPlayerInfoDlg* CMJGameApp::GetPlayerInfoDlg() const {
  // The window handle is tested, not the object, because the pointer may outlive a dialog that
  // deleted itself.
  return m_pPlayerInfoDlg && ::IsWindow(m_hPlayerInfoDlg) ? m_pPlayerInfoDlg : nullptr;
}

void CMJGameApp::ShowPlayerDetails(GamePlayerRecord* record) {
  if (record == nullptr) return;
  // For an onlooker the record also gets the name of the player at that chair. Clearing the field
  // and copying at most its size less one keeps it null-terminated; a longer name is cut.
  if (record->nLookOn) {
    const CString watched = GetPlayerName(record->nChairNo);
    std::memset(record->szWatchedName, 0, sizeof record->szWatchedName);
    std::memcpy(record->szWatchedName, watched.GetString(),
                std::min(static_cast<size_t>(watched.GetLength()), sizeof record->szWatchedName - 1));
  }
  CWnd* main = AfxGetMainWnd();
  CPlayerInfoDlg* dlg = GetPlayerInfoDlg();
  if (dlg == nullptr) {
    // Without its template no window is tried and the object stays ours;
    // any other failure has ended it through its PostNcDestroy.
    if (platform::FindDialogTemplate(AfxGetResourceHandle(), MAKEINTRESOURCEA(CPlayerInfoDlg::IDD)) == nullptr) return;
    dlg = new CPlayerInfoDlg(main);
    if (!dlg->Create(CPlayerInfoDlg::IDD, main)) {
      VekLogWrite("details: the player details dialog cannot be made");
      return;
    }
    // Stored only after Create has succeeded, so GetPlayerInfoDlg does not hand out a dialog that
    // failed.
    m_pPlayerInfoDlg = dlg;
    m_hPlayerInfoDlg = dlg->GetSafeHwnd();
  }
  // Beside the player list, level with the table's top.
  auto* frame = dynamic_cast<CGameFrameWnd*>(main);
  CWnd* list = frame ? frame->GetPlayerView() : nullptr;
  CWnd* table = frame ? frame->GetTableView() : nullptr;
  if (list && table) {
    CRect listRect, tableRect, own;
    list->GetWindowRect(&listRect);
    table->GetWindowRect(&tableRect);
    dlg->GetWindowRect(&own);
    // The dialog's right edge ends 5 pixels left of the list: with the list at 800 and a width of
    // 300, x is 495.
    dlg->SetWindowPos(&CWnd::wndTop, listRect.left - own.Width() - 5, tableRect.top, 0, 0, SWP_NOSIZE);
  }
  dlg->Fill(record);
  dlg->Invalidate();
  dlg->UpdateWindow();
  dlg->ShowWindow(SW_SHOW);
  VekLogPrintf("details: user %d shown", record->nUserID);
}

BOOL CMJGameApp::GetFrameClasses(CRuntimeClass** doc, CRuntimeClass** frame, CRuntimeClass** view) {
  *doc = RUNTIME_CLASS(CGameDoc);
  *frame = RUNTIME_CLASS(CMJGameFrameWnd);
  *view = RUNTIME_CLASS(CGameView);
  return TRUE;
}
