/*
 * Runs a thread that owns a hidden window and the wait dialog and is driven by thread messages.
 * InitInstance makes both windows and then sets the ready event; after that, messages name the
 * relay target, show or hide the wait text, and pass packets on. Heap blocks travel inside these
 * messages, and whoever holds one last frees it: a packet that cannot be posted on is freed here,
 * and a text is freed once copied. The target handles are also changed from other threads, so they
 * are used only under the mutex.
 */
#include "client/ui/comm_thread.h"

#include <cstring>
#include <string>

#include "client/app/client_utils.h"
#include "client/app/game_app_base.h"
#include "net/vek_types.h"
#include "net/vek_util.h"
#include "net/vek_wire.h"

namespace {

constexpr COLORREF kBarPeakFallback = 0x1A462E;
constexpr COLORREF kBarEndFallback = 0x429473;
constexpr DWORD kSkinValueMax = 258;  // at most 257 characters and the NUL
// The largest whole number of seconds whose milliseconds still fit a signed 32-bit value: 2147483,
// which gives 2147483000 ms.
constexpr int kMaxAutoHideSeconds = 0x7FFFFFFF / 1000;

// The caller owns the result and must release it with delete[], or hand it to a receiver that
// does.
char* HeapCopy(const char* text) {
  size_t len = std::strlen(text);
  char* copy = new char[len + 1];
  std::memcpy(copy, text, len + 1);
  return copy;
}

// A missing key or file gives an empty string; a longer value is cut at 257 characters.
CString ReadSkinValue(const char* section, const char* key, const CString& ini) {
  char buf[kSkinValueMax] = {};
  ::GetPrivateProfileStringA(section, key, "", buf, sizeof buf, ini);
  return CString(buf);
}

}  // namespace

void FreeRelayedPacket(WPARAM envelope, LPARAM message) {
  auto* msg = reinterpret_cast<VekMessage*>(message);
  // The body is reached through the message, so it must go before the message itself.
  if (msg != nullptr) VekFreeMessageBody(msg);
  delete msg;
  delete reinterpret_cast<VekEnvelope*>(envelope);
}

// ---------------------------------------------------------------------------
// Wait dialog

BEGIN_MESSAGE_MAP(CCommWaitDlg, CDialog)
  ON_MESSAGE(WM_WAIT_SETSKIN, OnSetSkin)
  ON_WM_SHOWWINDOW()
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_WM_TIMER()
  ON_WM_CTLCOLOR()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

void CCommWaitDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, kBarId, m_bar);
}

BOOL CCommWaitDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // The base call above attaches m_bar to its control through DoDataExchange; started any earlier,
  // the bar would have no window and no timer.
  m_bar.Start(kBarStepMs);
  CString skin;
  if (CGameAppBase* app = GetGameAppBase()) skin = app->GetSkinPath();
  // The copy is as long as the path: a skin folder may lie deeper than 260 bytes.
  SendMessage(WM_WAIT_SETSKIN, reinterpret_cast<WPARAM>(HeapCopy(skin)), 0);
  return TRUE;
}

LRESULT CCommWaitDlg::OnSetSkin(WPARAM wParam, LPARAM) {
  char* path = reinterpret_cast<char*>(wParam);
  m_strSkinIni = path ? path : "";
  delete[] path;
  LoadSkin();
  Invalidate(TRUE);
  return 1;
}

void CCommWaitDlg::LoadSkin() {
  CString dir;
  VekSplitPath(m_strSkinIni, VEK_PATH_DRIVE | VEK_PATH_DIR, dir);
  CString name = ReadSkinValue("BitmapResource", "CommDlgBK", m_strSkinIni);
  CString picture;
  // The picture is named relative to the folder of skin.ini.
  picture.Format("%s%s", dir.GetString(), name.GetString());
  if (m_hBackground != nullptr) ::DeleteObject(m_hBackground);
  // Cleared at once, so that an empty name or a failed load leaves null, which DrawBackground
  // takes as a plain fill, and not a deleted handle.
  m_hBackground = nullptr;
  if (!name.IsEmpty())
    m_hBackground = static_cast<HBITMAP>(::LoadImageA(nullptr, picture, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
  COLORREF peak = ParseRgbText(ReadSkinValue("CommColors", "WaitBarfg", m_strSkinIni), kBarPeakFallback);
  COLORREF end = ParseRgbText(ReadSkinValue("CommColors", "WaitBarbg", m_strSkinIni), kBarEndFallback);
  m_bar.SetColors(peak, end);
}

void CCommWaitDlg::ShowText(const char* text, int seconds) {
  // Static text is drawn with a transparent background, so the whole dialog is erased to remove
  // the previous text.
  Invalidate(TRUE);
  SetDlgItemText(kTextId, text);
  SetForegroundWindow();
  ShowWindow(SW_SHOWNORMAL);
  // Seconds below 1 never hide it; a very long time is held to what a timer takes.
  if (seconds > 0) {
    UINT ms = seconds >= kMaxAutoHideSeconds ? kMaxAutoHideSeconds * 1000u : static_cast<UINT>(seconds) * 1000u;
    // The timer id is the same each time, so a newer text with its own time restarts the countdown
    // instead of adding a second one.
    m_nAutoHideTimer = SetTimer(kAutoHideTimer, ms, nullptr);
  }
}

void CCommWaitDlg::OnTimer(UINT_PTR nIDEvent) {
  if (m_nAutoHideTimer != 0 && nIDEvent == m_nAutoHideTimer) {
    ShowWindow(SW_HIDE);
    // The timer would repeat, so it is stopped at its first tick.
    KillTimer(m_nAutoHideTimer);
    m_nAutoHideTimer = 0;
  }
  CDialog::OnTimer(nIDEvent);
}

void CCommWaitDlg::OnShowWindow(BOOL bShow, UINT nStatus) {
  CDialog::OnShowWindow(bShow, nStatus);
  if (bShow)
    m_bar.Start(kBarStepMs);
  else
    m_bar.Stop();
}

void CCommWaitDlg::DrawBackground(CDC* dc, const RECT& rect) {
  if (m_hBackground == nullptr) {
    dc->FillSolidRect(&rect, ::GetSysColor(COLOR_BTNFACE));
    return;
  }
  BITMAP bm = {};
  ::GetObjectA(m_hBackground, sizeof bm, &bm);
  if (bm.bmWidth == 0) return;
  CDC mem;
  mem.CreateCompatibleDC(dc);
  HGDIOBJ old = mem.SelectObject(static_cast<HGDIOBJ>(m_hBackground));
  // The whole picture is stretched to the rectangle's size but drawn from 0,0, so the rectangle
  // must start at the origin, as a client rectangle does.
  dc->StretchBlt(0, 0, rect.right - rect.left, rect.bottom - rect.top, &mem, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
  // A bitmap cannot be deleted while it is selected into a DC, so it is taken out again before
  // LoadSkin or OnDestroy may free it.
  mem.SelectObject(old);
}

BOOL CCommWaitDlg::OnEraseBkgnd(CDC* pDC) {
  if (m_hBackground == nullptr) return CDialog::OnEraseBkgnd(pDC);
  CRect rc;
  GetClientRect(&rc);
  DrawBackground(pDC, rc);
  return TRUE;
}

void CCommWaitDlg::OnPaint() {
  CPaintDC dc(this);
  CRect rc;
  GetClientRect(&rc);
  DrawBackground(&dc, rc);
  // The background can cover the bar's area, so the bar is drawn again on top without waiting for
  // its next tick.
  m_bar.Draw();
}

HBRUSH CCommWaitDlg::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor) {
  if (nCtlColor == CTLCOLOR_STATIC) {
    // Transparent text and a hollow brush let the background picture show behind the label.
    pDC->SetBkMode(TRANSPARENT);
    return static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH));
  }
  return CDialog::OnCtlColor(pDC, pWnd, nCtlColor);
}

void CCommWaitDlg::OnDestroy() {
  if (m_hBackground != nullptr) ::DeleteObject(m_hBackground);
  m_hBackground = nullptr;
  if (m_nAutoHideTimer != 0) KillTimer(m_nAutoHideTimer);
  m_nAutoHideTimer = 0;
  CDialog::OnDestroy();
}

// ---------------------------------------------------------------------------
// Thread

IMPLEMENT_DYNCREATE(CGameCommThread, CWinThread)

BEGIN_MESSAGE_MAP(CGameCommThread, CWinThread)
  ON_THREAD_MESSAGE(WM_COMM_QUIT, OnQuit)
  ON_THREAD_MESSAGE(WM_COMM_SETWND, OnSetTargetWnd)
  ON_THREAD_MESSAGE(WM_COMM_WAITTEXT, OnWaitText)
  ON_THREAD_MESSAGE(WM_VEK_MESSAGE, OnRelayPacket)
END_MESSAGE_MAP()

CGameCommThread::CGameCommThread() : m_hReady(::CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}

CGameCommThread::~CGameCommThread() {
  if (m_hReady != nullptr) ::CloseHandle(m_hReady);
}

// The event is manual-reset and stays set, so later and repeated waits succeed at once. FALSE
// means the time ran out or the wait failed.
BOOL CGameCommThread::WaitUntilReady(DWORD ms) { return ::WaitForSingleObject(m_hReady, ms) == WAIT_OBJECT_0; }

BOOL CGameCommThread::InitInstance() {
  m_wndHidden.CreateEx(0, AfxRegisterWndClass(0), "", 0, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                       nullptr, nullptr);
  m_pMainWnd = &m_wndHidden;
  m_dlgWait.Create(CCommWaitDlg::IDD, &m_wndHidden);
  ::SetEvent(m_hReady);
  return TRUE;
}

int CGameCommThread::ExitInstance() {
  DestroyWindows();
  return CWinThread::ExitInstance();
}

void CGameCommThread::DestroyWindows() {
  // Both OnQuit and ExitInstance come here, so each window is tested first. The dialog goes before
  // the hidden window that owns it.
  if (m_dlgWait.m_hWnd != nullptr) m_dlgWait.DestroyWindow();
  if (m_wndHidden.m_hWnd != nullptr) m_wndHidden.DestroyWindow();
}

void CGameCommThread::OnSetTargetWnd(WPARAM wParam, LPARAM) {
  const HWND window = reinterpret_cast<HWND>(wParam);
  std::lock_guard<std::mutex> lock(m_targetLock);
  // A request to set the target may still be queued when StopRelayTo runs. Refusing the stopped
  // handle keeps such a late message from bringing it back; null is accepted and simply ends the
  // relay.
  if (window == nullptr || window != m_hStopped) m_hTarget = window;
}

void CGameCommThread::StopRelayTo(HWND window) {
  std::lock_guard<std::mutex> lock(m_targetLock);
  m_hStopped = window;
  if (m_hTarget == window) m_hTarget = nullptr;
}

void CGameCommThread::OnQuit(WPARAM, LPARAM) {
  DestroyWindows();
  // Blocks still queued belong to this thread: free them, nothing will read them.
  MSG msg;
  // The filter takes only this message number, and a null hwnd marks it as posted to the thread,
  // not to a window.
  while (::PeekMessageA(&msg, nullptr, WM_VEK_MESSAGE, WM_VEK_MESSAGE, PM_REMOVE))
    if (msg.hwnd == nullptr) FreeRelayedPacket(msg.wParam, msg.lParam);
  while (::PeekMessageA(&msg, nullptr, WM_COMM_WAITTEXT, WM_COMM_WAITTEXT, PM_REMOVE))
    if (msg.hwnd == nullptr) delete[] reinterpret_cast<char*>(msg.wParam);
  // This call does not return, and TRUE also deletes the thread object, so no member may be
  // touched after it.
  AfxEndThread(0, TRUE);
}

void CGameCommThread::OnRelayPacket(WPARAM wParam, LPARAM lParam) {
  {
    std::lock_guard<std::mutex> lock(m_targetLock);
    // The lock covers both the test and the post, so the target cannot be withdrawn between them.
    // A successful post hands both blocks to the target; with no window or a failed post they are
    // still ours and are freed below.
    if (::IsWindow(m_hTarget) && ::PostMessageA(m_hTarget, WM_VEK_MESSAGE, wParam, lParam)) return;
  }
  FreeRelayedPacket(wParam, lParam);
}

void CGameCommThread::OnWaitText(WPARAM wParam, LPARAM lParam) {
  char* text = reinterpret_cast<char*>(wParam);
  // A null text is the request to hide the dialog.
  if (text == nullptr) {
    if (m_dlgWait.m_hWnd != nullptr) m_dlgWait.ShowWindow(SW_HIDE);
    return;
  }
  // Copied and freed first, so the block is released even when there is no dialog to show it.
  CString copy(text);
  delete[] text;
  if (m_dlgWait.m_hWnd != nullptr) m_dlgWait.ShowText(copy, static_cast<int>(lParam));
}
