// The communication thread: it relays the socket worker's server messages
// to the main frame, so that dispatch happens on the UI thread, and owns the
// wait dialog, which keeps painting while the UI thread blocks.
#pragma once

#include <mutex>

#include "client/ui/color_ramp_static.h"
#include "platform/mfc/afxwin.h"

// The skin changed (wParam: the new skin.ini path, new[]'d by the sender and
// freed by the wait dialog, which answers 1; a send answered 0 never reached
// it and the sender frees the path). The frame's WM_SKIN_SELECT shares the number.
constexpr UINT WM_WAIT_SETSKIN = 0x816C;

class CCommWaitDlg : public CDialog {
 public:
  enum { IDD = 142 };
  static constexpr int kTextId = 1009;
  static constexpr int kBarId = 1008;
  static constexpr UINT_PTR kAutoHideTimer = 100;
  static constexpr UINT kBarStepMs = 200;

  CCommWaitDlg() : CDialog(IDD, nullptr) {}

  // Shows the text; a non-zero `seconds` hides the dialog that much later.
  void ShowText(const char* text, int seconds);
  void LoadSkin();
  void DrawBackground(CDC* dc, const RECT& rect);

  CColorRampStatic& GetBar() { return m_bar; }
  HBITMAP GetBackground() const { return m_hBackground; }
  const CString& GetSkinIniPath() const { return m_strSkinIni; }

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  // Enter and Escape never close the dialog.
  void OnOK() override {}
  void OnCancel() override {}

  afx_msg LRESULT OnSetSkin(WPARAM wParam, LPARAM lParam);
  afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  afx_msg void OnTimer(UINT_PTR nIDEvent);
  afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  UINT_PTR m_nAutoHideTimer = 0;
  HBITMAP m_hBackground = nullptr;
  CColorRampStatic m_bar;
  CString m_strSkinIni;
};

class CGameCommThread : public CWinThread {
  DECLARE_DYNCREATE(CGameCommThread)

 public:
  CGameCommThread();
  ~CGameCommThread() override;

  BOOL InitInstance() override;
  int ExitInstance() override;

  // TRUE once InitInstance made the windows (other threads may then read their handles).
  BOOL WaitUntilReady(DWORD ms);
  CCommWaitDlg& GetWaitDlg() { return m_dlgWait; }
  // The target's end, from its own thread: nothing more is relayed to
  // `window`, also when it was named again meanwhile; what already was is
  // the window's to free.
  void StopRelayTo(HWND window);

 protected:
  afx_msg void OnSetTargetWnd(WPARAM wParam, LPARAM lParam);
  afx_msg void OnQuit(WPARAM wParam, LPARAM lParam);
  afx_msg void OnRelayPacket(WPARAM wParam, LPARAM lParam);
  afx_msg void OnWaitText(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

 private:
  void DestroyWindows();

  HANDLE m_hReady = nullptr;
  CWnd m_wndHidden;
  // The relay's post and StopRelayTo exclude each other.
  std::mutex m_targetLock;
  HWND m_hTarget = nullptr;
  HWND m_hStopped = nullptr;
  CCommWaitDlg m_dlgWait;
};

// Frees a relayed message's blocks (envelope, body, message).
void FreeRelayedPacket(WPARAM envelope, LPARAM message);
