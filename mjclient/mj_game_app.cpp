#include "mjclient/mj_game_app.h"

#include "client/app/game_set_dlg.h"
#include "client/frame/game_frame.h"
#include "client/ui/fallback_chat.h"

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
  LoadGameSet();
  SetSeatCount(4);
  if (!CGameApp::InitInstance()) return FALSE;
  return CreateMainFrame() ? TRUE : FALSE;
}

int CMJGameApp::ExitInstance() {
  SaveGameSet();
  return CGameApp::ExitInstance();
}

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

BOOL CMJGameApp::GetFrameClasses(CRuntimeClass** doc, CRuntimeClass** frame, CRuntimeClass** view) {
  *doc = RUNTIME_CLASS(CGameDoc);
  *frame = RUNTIME_CLASS(CMJGameFrameWnd);
  *view = RUNTIME_CLASS(CGameView);
  return TRUE;
}
