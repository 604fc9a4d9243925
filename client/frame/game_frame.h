// The client's main frame: the panes in two static splitters, the lobby link,
// the lobby watchdog, notice downloads, server messages of the current
// connection, the lost connection and the close with its leave question.
#pragma once

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "client/app/app_links.h"
#include "client/app/lobby_link.h"
#include "client/frame/frame_links.h"
#include "client/ui/styled_splitter.h"
#include "platform/mfc/afxwin.h"
#include "platform/mfc/internet.h"

class CGameApp;
class EngineSystem;

constexpr UINT WM_SKIN_MENU = 0x724;
constexpr UINT WM_SKIN_SELECT = 0x816C;
constexpr UINT WM_NOTICE_READY = 0x9054;

constexpr UINT WATCHDOG_TIMER_ID = 1;
constexpr UINT CLOSE_TIMER_ID = 3;
constexpr UINT SKIN_TIMER_ID = 4;

// One notice download, shared by the frame and its thread.
struct NoticeJob {
  HWND hWnd = nullptr;
  std::atomic<int> bDone{0};
  char szHost[64] = {};
  char szPath[260] = {};
  char szLocalFile[260] = {};
  bool bReported = false;  // the frame's own: its report was handled
  std::atomic<bool> bRunning{true};     // the thread has not yet reported
  std::atomic<bool> bCancelled{false};  // the frame went: no report
  // The frame closes it to give up a download that runs.
  CInternetSession session;
};

// The download thread's body; posts WM_NOTICE_READY to the job's window
// unless the job was cancelled or the window is gone.
void DownloadNotice(std::shared_ptr<NoticeJob> job);

class CGameFrameWnd : public CFrameWnd, public CLobbyLinkHandler, public MainFrameLink, public GameFramePanes {
  DECLARE_DYNAMIC(CGameFrameWnd)

 public:
  CGameFrameWnd();
  ~CGameFrameWnd() override;

  // ---- virtual operations, in slot order
  virtual CDialogBar* GetDialogBar() { return nullptr; }
  virtual CWnd* GetTableView() { return nullptr; }
  virtual CWnd* GetChatView() { return nullptr; }
  virtual CWnd* GetPlayerView() { return nullptr; }
  virtual void ApplySplitterSkin() {}
  virtual void OnDisconnect();
  void OnPlayerExit(const LobbyPlayerExit& exit) override;
  virtual BOOL ConfirmQuit();

  void RefreshNotice() override;
  void StopNotices() override;
  BOOL IsCloseOnPlayerExit() override { return m_bCloseOnPlayerExit; }

  // ---- the panes as the dispatch and the application reach them
  ChatPaneLink* GetChatPane() override { return dynamic_cast<ChatPaneLink*>(GetChatView()); }
  PlayerListLink* GetPlayerList() override { return dynamic_cast<PlayerListLink*>(GetPlayerView()); }
  MJTablePaneLink* GetTablePaneOps() override { return dynamic_cast<MJTablePaneLink*>(GetTableView()); }
  void ClearCloseOnPlayerExit() override { m_bCloseOnPlayerExit = 0; }
  UINT GetTableTimerID() override;
  void ResetTablePane() override;
  void RefreshTablePane() override;
  HWND GetChatWindow() override;
  TablePaneLink* GetTablePane() override { return dynamic_cast<TablePaneLink*>(GetTableView()); }
  int GetTableWidth();
  int GetTableHeight();

 protected:
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  void ActivateFrame(int nCmdShow) override;

  CGameAppBase* LinkApp() override;
  HWND LinkWindow() override { return GetSafeHwnd(); }
  void NotifyWatcherEnter(const GamePlayerRecord& record) override;
  // The application as its game level (null outside the client).
  static CGameApp* App();
  int ShowBox(const char* text, int seconds, UINT style);

  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg BOOL OnCopyData(CWnd* from, COPYDATASTRUCT* data);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnDestroy();
  afx_msg void OnClose();
  afx_msg LRESULT OnSkinMenu(WPARAM w, LPARAM l);
  afx_msg LRESULT OnSkinSelect(WPARAM w, LPARAM l);
  afx_msg LRESULT OnNoticeReady(WPARAM w, LPARAM l);
  afx_msg LRESULT OnUrlOpened(WPARAM w, LPARAM l);
  afx_msg LRESULT OnSocketMessage(WPARAM w, LPARAM l);
  void ApplySkin(const char* path);
  // The frame's end: every notice download still running is given up and
  // its thread joined; files no report will read are deleted.
  void StopNoticeWorkers();
  DECLARE_MESSAGE_MAP()

  UINT_PTR m_nWatchdogTimer = 0;
  UINT_PTR m_nNoticeTimer = 0;
  UINT_PTR m_nCloseTimer = 0;
  struct NoticeWorker {
    std::shared_ptr<NoticeJob> job;
    std::thread thread;
  };
  std::vector<NoticeWorker> m_noticeWorkers;
  bool m_bNoticesStopped = false;
  int m_bCloseOnPlayerExit = 1;
  // Set while a close runs: a nested WM_CLOSE (from a modal loop) is dropped.
  bool m_bClosing = false;
};

class CMJGameFrameWnd : public CGameFrameWnd {
  DECLARE_DYNCREATE(CMJGameFrameWnd)

 public:
  CMJGameFrameWnd();
  ~CMJGameFrameWnd() override;

  CDialogBar* GetDialogBar() override { return &m_wndDialogBar; }
  CWnd* GetTableView() override;
  CWnd* GetChatView() override;
  CWnd* GetPlayerView() override;
  void ApplySplitterSkin() override;
  virtual CWnd* GetAdvertView();
  virtual CWnd* GetOperateView();

  // The run-time class of each pane: 0 table, 1 operate bar, 2 advert,
  // 3 player list, 4 chat, 5 the fallback chat.
  virtual CRuntimeClass* GetPaneClass(int pane);
  // The engine the table pane hosts: the table game, or while no table game
  // is linked in, a bare engine of the frame's own that shows an empty scene.
  EngineSystem* GetTableEngine();

 protected:
  BOOL OnCreateClient(LPCREATESTRUCT cs, CCreateContext* context) override;
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg LRESULT OnViewInit(WPARAM w, LPARAM l);
  afx_msg LRESULT OnShowPlayer(WPARAM w, LPARAM l);
  DECLARE_MESSAGE_MAP()

  CDialogBar m_wndDialogBar;
  CStyledSplitterWnd m_wndSplitter;
  CStyledSplitterWnd m_wndRightSplitter;
  std::unique_ptr<EngineSystem> m_pBareEngine;
};
