/*
 * Runs the client's main window from creation to close. Timers, socket messages and lobby data
 * arrive on the window's thread and are passed to whichever panes exist, reached through getters
 * that may return null. Notices are downloaded by worker threads that share a NoticeJob with the
 * frame and report back by a posted message. A lost connection and a player's exit both end in a
 * posted WM_CLOSE, so OnClose is where the leave question, the lobby notice and the stop of the
 * network take place. OnDestroy then stops timers and workers and frees messages still queued.
 */
#include "client/frame/game_frame.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>

#include "client/app/game_app.h"
#include "client/frame/notify_handler.h"
#include "client/skin/skin_config.h"
#include "client/skin/skin_library.h"
#include "client/ui/comm_thread.h"
#include "client/ui/game_views.h"
#include "net/vek_log.h"
#include "net/vek_types.h"
#include "net/vek_wire.h"
#include "platform/mfc/internet.h"
#include "platform/mfc/internet_fetch.h"

IMPLEMENT_DYNAMIC(CGameFrameWnd, CFrameWnd)

BEGIN_MESSAGE_MAP(CGameFrameWnd, CFrameWnd)
  ON_WM_CREATE()
  ON_WM_COPYDATA()
  ON_WM_TIMER()
  ON_WM_DESTROY()
  ON_WM_CLOSE()
  ON_MESSAGE(WM_SKIN_MENU, OnSkinMenu)
  ON_MESSAGE(WM_SKIN_SELECT, OnSkinSelect)
  ON_MESSAGE(WM_NOTICE_READY, OnNoticeReady)
  ON_MESSAGE(WM_URL_OPENED, OnUrlOpened)
  ON_MESSAGE(WM_VEK_MESSAGE, OnSocketMessage)
END_MESSAGE_MAP()

CGameFrameWnd::CGameFrameWnd() = default;
// A frame deleted without its window's end still may not leave a thread behind.
CGameFrameWnd::~CGameFrameWnd() { StopNoticeWorkers(); }

CGameApp* CGameFrameWnd::App() { return dynamic_cast<CGameApp*>(AfxGetApp()); }
CGameAppBase* CGameFrameWnd::LinkApp() { return GetGameAppBase(); }

int CGameFrameWnd::ShowBox(const char* text, int seconds, UINT style) {
  MessageBoxLink* boxes = App() ? App()->GetMessageBoxes() : nullptr;
  // Without a box provider the text goes to the log and the answer is IDCANCEL, which ConfirmQuit
  // takes as a refusal to quit.
  if (boxes) return boxes->ShowConfirmBox(text, seconds, style);
  VekLogPrintf("frame: %s", text);
  return IDCANCEL;
}

BOOL CGameFrameWnd::PreCreateWindow(CREATESTRUCT& cs) {
  if (!CFrameWnd::PreCreateWindow(cs)) return FALSE;
  // Without this style MFC does not add a document title to the window's caption.
  cs.style &= ~static_cast<LONG>(FWS_ADDTOTITLE);
  cs.style |= WS_CLIPCHILDREN;  // the panes cover it: painting under them would only flash
  return TRUE;
}

void CGameFrameWnd::ActivateFrame(int nCmdShow) {
  SetMenu(nullptr);
  CFrameWnd::ActivateFrame(nCmdShow);
}

int CGameFrameWnd::OnCreate(LPCREATESTRUCT cs) {
  if (CFrameWnd::OnCreate(cs) == -1) return -1;
  SkinFrameWindow(GetSafeHwnd());
  if (CGameAppBase* app = GetGameAppBase()) app->AttachNotifyWindow(GetSafeHwnd());
  m_nWatchdogTimer = SetTimer(WATCHDOG_TIMER_ID, 1000, nullptr);
  return 0;
}

BOOL CGameFrameWnd::OnCopyData(CWnd* from, COPYDATASTRUCT* data) {
  // Lobby data is tried first; only what the link handler does not take goes on to the base class.
  if (HandleCopyData(data)) return TRUE;
  return CFrameWnd::OnCopyData(from, data);
}

// ---- panes -------------------------------------------------------------------------------------

UINT CGameFrameWnd::GetTableTimerID() {
  // A pane that offers the shared table operations answers first; otherwise the older table view
  // is asked. 0 stands for no table as well as for a clock that does not run.
  if (MJTablePaneLink* pane = GetTablePaneOps()) return pane->GetClockID();
  auto* table = dynamic_cast<CGameTableView*>(GetTableView());
  return table ? static_cast<UINT>(table->GetClockID()) : 0;
}

void CGameFrameWnd::ResetTablePane() {
  if (MJTablePaneLink* pane = GetTablePaneOps())
    pane->ResetTable();
  else if (auto* table = dynamic_cast<CGameTableView*>(GetTableView()))
    table->ResetTable();
}

void CGameFrameWnd::RefreshTablePane() {
  if (auto* pane = dynamic_cast<CGameFormView*>(GetTableView())) pane->Refresh();
}

HWND CGameFrameWnd::GetChatWindow() {
  CWnd* chat = GetChatView();
  return chat ? chat->GetSafeHwnd() : nullptr;
}

int CGameFrameWnd::GetTableWidth() {
  TablePaneLink* pane = GetTablePane();
  return pane ? pane->GetViewWidth() : 0;
}

int CGameFrameWnd::GetTableHeight() {
  TablePaneLink* pane = GetTablePane();
  return pane ? pane->GetViewHeight() : 0;
}

void CGameFrameWnd::NotifyWatcherEnter(const GamePlayerRecord& record) {
  auto* rec = const_cast<GamePlayerRecord*>(&record);
  if (PlayerListLink* list = GetPlayerList()) list->NotePlayerEnter(rec);
  if (ChatPaneLink* chat = GetChatPane()) chat->NoteWatcherEnter(rec);
}

// ---- timers ------------------------------------------------------------------------------------

void CGameFrameWnd::OnTimer(UINT_PTR id) {
  CGameAppBase* app = GetGameAppBase();
  // The stored id is tested too: OnDestroy zeroes it, so a late tick does nothing here.
  if (id == WATCHDOG_TIMER_ID && m_nWatchdogTimer) {
    if (app && !::IsWindow(app->GetHallWnd())) {
      // The lobby is gone: no leave and no status block, but the socket stops before the log does.
      app->Disconnect();
      ::PostQuitMessage(0);
      // The frame goes now too, not in the static destruction after the
      // objects its panes' ends use. This object is deleted with it.
      DestroyWindow();
      // The object no longer exists after DestroyWindow, so the base call below must not be
      // reached.
      return;
    }
  } else if (id == NOTICE_TIMER_ID) {
    // Storing the id here is what lets OnDestroy kill this timer.
    m_nNoticeTimer = id;
    RefreshNotice();
  } else if (id == CLOSE_TIMER_ID && m_nCloseTimer) {
    // The timer is used as a one-shot, so it is killed before it can fire again.
    KillTimer(m_nCloseTimer);
    m_nCloseTimer = 0;
    // The flag is read when the time is up, not when the player left: ClearCloseOnPlayerExit
    // called within the three seconds still keeps the client open.
    if (m_bCloseOnPlayerExit && AfxGetMainWnd()) PostMessage(WM_CLOSE);
  } else if (id == SKIN_TIMER_ID) {
    KillTimer(SKIN_TIMER_ID);
    // The path was stored by OnSkinSelect just before it started this timer.
    if (CSkinConfig* skin = app ? app->GetSkinConfig() : nullptr) ApplySkin(skin->m_strPendingPath);
  }
  CFrameWnd::OnTimer(id);
}

void CGameFrameWnd::OnDestroy() {
  // The order matters: timers stop first so that no tick starts new work, then the threads are
  // joined, then the message queue is emptied. The base call comes last because the steps before
  // it need the window handle.
  if (m_nWatchdogTimer) KillTimer(m_nWatchdogTimer);
  if (m_nNoticeTimer) KillTimer(m_nNoticeTimer);
  if (m_nCloseTimer) KillTimer(m_nCloseTimer);
  m_nWatchdogTimer = m_nNoticeTimer = m_nCloseTimer = 0;
  StopNoticeWorkers();
  // The layer drops what is still queued for a window that goes: the blocks
  // posted here are freed now, after their senders were told to post no more.
  if (auto* comm = dynamic_cast<CGameCommThread*>(CGameAppBase::GetCommThread())) comm->StopRelayTo(m_hWnd);
  MSG msg;
  while (::PeekMessageA(&msg, m_hWnd, WM_VEK_MESSAGE, WM_VEK_MESSAGE, PM_REMOVE))
    FreeRelayedPacket(msg.wParam, msg.lParam);
  StopUrlJobs(m_hWnd);
  CFrameWnd::OnDestroy();
}

// ---- server messages and the lost connection -----------------------------------------------------

LRESULT CGameFrameWnd::OnSocketMessage(WPARAM w, LPARAM l) {
  // Both blocks belong to this handler from here on. They are freed at the end on every path, also
  // when there is no connection or the message is dropped, so nothing reached from Dispatch may
  // keep a pointer to the body.
  auto* envelope = reinterpret_cast<VekEnvelope*>(w);
  auto* message = reinterpret_cast<VekMessage*>(l);
  CGameApp* app = App();
  GameServerLink* conn = app ? app->GetConnection() : nullptr;
  // A message still queued from an earlier connection carries another id and is dropped, so its
  // close event cannot end the present game.
  if (envelope && message && conn && envelope->nConnectionId == conn->GetConnectionId()) {
    const int id = message->header.nId;
    if (id == VEK_EVENT_CLOSED || id == VEK_EVENT_ERROR) {
      OnDisconnect();
    } else if (CGameNotifyHandler* handler = app->GetNotifyHandler()) {
      // A negative length counts as 0, and a missing body is passed on with length 0 whatever the
      // header says.
      const size_t length = message->nBodyLength > 0 ? static_cast<size_t>(message->nBodyLength) : 0;
      handler->Dispatch(id, message->pBody, message->pBody ? length : 0);
    }
  }
  delete envelope;
  if (message) {
    VekFreeMessageBody(message);
    delete message;
  }
  return 0;
}

void CGameFrameWnd::OnDisconnect() {
  CGameApp* app = App();
  if (!app) return;
  // A recovery under way reaches this only from its own box, after its
  // refreshes failed: it ends the game itself, with that one box.
  if (app->GetNetworkState() == CGameApp::NetworkState::Recovering) {
    VekLogWrite("network: the connection ended while it was being recovered");
    return;
  }
  // The state is marked and the clock id stored before the table is reset and the box is shown,
  // because the box may run other messages while it waits.
  app->MarkNetworkLost();
  const UINT clock = app->GetTableTimerID();
  app->SetDisconnectClockID(clock);
  // The qualified name calls the base class's version directly, whatever CGameApp itself
  // overrides.
  app->CGameAppBase::Disconnect();
  CString text;
  // A running turn clock means a hand was in play, so a seated player is told to come back and
  // gets the area and room names. A watcher, or a table without a clock, gets the plain text.
  if (clock != 0 && !app->IsLookOn())
    text.Format("断线了！请尽快重入房间续玩。\r\n您的位置【%s_%s】。", app->GetAreaName().GetString(),
                app->GetRoomName().GetString());
  else
    text = "与服务器连接断开。";
  ResetTablePane();
  ShowBox(text, 15, MB_ICONHAND);
  // The window is tested again since it may have gone while the box was open. The close is posted,
  // so it runs after this handler has returned.
  if (AfxGetMainWnd() && ::IsWindow(GetSafeHwnd())) PostMessage(WM_CLOSE);
}

void CGameFrameWnd::OnPlayerExit(const LobbyPlayerExit& exit) {
  CGameAppBase* app = GetGameAppBase();
  CString text;
  text.Format("%s已经退出,游戏结束。", app ? app->GetPlayerFullName(exit.nChairNo).GetString() : "");
  CGameAppBase::ShowWaitTextTimed(text, 3);
  // The three seconds match the time the text stays up; OnTimer then decides whether to close.
  m_nCloseTimer = SetTimer(CLOSE_TIMER_ID, 3000, nullptr);
}

// ---- the close -------------------------------------------------------------------------------------

BOOL CGameFrameWnd::ConfirmQuit() {
  CGameAppBase* app = GetGameAppBase();
  // While the quit is locked the box only informs: its result is ignored and the close is refused.
  if (app && app->IsQuitLocked()) {
    ShowBox("生命不息，战斗不止，请继续游戏。\r\n(如果游戏中有玩家长时间不活动，请您等待2分钟后再退出)", 5, 0);
    return FALSE;
  }
  // Any result other than IDCANCEL counts as consent.
  return ShowBox("游戏还没有结束，现在退出要扣你分，还要扣你银子。确定退出吗？", 5, MB_OKCANCEL | MB_ICONQUESTION) !=
         IDCANCEL;
}

void CGameFrameWnd::OnClose() {
  if (m_bClosing) return;
  m_bClosing = true;
  CGameApp* app = App();
  GameServerLink* conn = app ? app->GetConnection() : nullptr;
  // The question is put only to a seated player whose connection asks for it; a watcher or an
  // unconnected client closes at once.
  if (app && conn && !app->IsLookOn() && conn->AskLeave()) {
    // The handle is kept in a local because the object itself may be deleted during the question,
    // and its members must not be read after that.
    const HWND self = GetSafeHwnd();
    const BOOL quit = ConfirmQuit();
    // The question's modal loop may have ended this window already.
    if (!::IsWindow(self)) return;
    if (!quit) {
      // A refusal clears the flag so that a later close can ask again. On the path that goes on it
      // stays set.
      m_bClosing = false;
      return;
    }
  }
  if (app) {
    // The server is told of the leave while the connection is still up; Disconnect below ends it.
    if (conn) conn->LeaveGame(app->GetUserID(), app->GetChairNo());
    app->NotifyLobby(GetSafeHwnd());
    // The socket's worker stops first: the program's log and buffers go
    // soon, and a message it posted to the communication thread after that
    // thread freed its queue would be lost.
    app->CGameAppBase::Disconnect();
    app->StopCommThread();
  }
  CFrameWnd::OnClose();
}

// ---- notices ---------------------------------------------------------------------------------------

void CGameFrameWnd::RefreshNotice() {
  CGameAppBase* app = GetGameAppBase();
  if (!app || m_bNoticesStopped) return;
  // One download at a time: a second one would share the local file.
  for (const NoticeWorker& w : m_noticeWorkers)
    if (w.job->bRunning) return;
  auto job = std::make_shared<NoticeJob>();
  job->hWnd = GetSafeHwnd();
  std::snprintf(job->szHost, sizeof job->szHost, "%s", app->GetNoticeHost().GetString());
  std::snprintf(job->szPath, sizeof job->szPath, "/notify/game/%d.txt", app->GetGameID());
  const int n = std::snprintf(job->szLocalFile, sizeof job->szLocalFile, "%s%d_%d.txt", app->GetTempDir().GetString(),
                              app->GetNoticeID(), app->GetGameID());
  // snprintf returns the length it wanted, so a result of 260 or more means the path was cut. A
  // cut path could name another file, so no download starts.
  if (n < 0 || static_cast<size_t>(n) >= sizeof job->szLocalFile) {
    VekLogWrite("notice: the temporary folder's path is too long");
    return;
  }
  platform::web::StartInternet();  // on this thread, before the one that downloads
  // The thread gets its own shared pointer, so the job outlives whichever of the two sides lets go
  // first.
  m_noticeWorkers.push_back(NoticeWorker{job, std::thread(DownloadNotice, job)});
}

void CGameFrameWnd::StopNotices() {
  m_bNoticesStopped = true;
  if (m_hWnd) ::KillTimer(m_hWnd, NOTICE_TIMER_ID);
  m_nNoticeTimer = 0;
  StopNoticeWorkers();
}

void CGameFrameWnd::StopNoticeWorkers() {
  // All are told first, so that the joins overlap.
  for (NoticeWorker& w : m_noticeWorkers) {
    // The flag goes up before the session is closed, so a download broken off by the close finds
    // it set and posts no report.
    w.job->bCancelled = true;
    w.job->session.Close();
  }
  for (NoticeWorker& w : m_noticeWorkers) {
    // The file is deleted only after the join, when the thread can no longer write to it. A
    // reported job has already had its file removed by OnNoticeReady.
    if (w.thread.joinable()) w.thread.join();
    if (!w.job->bReported) ::DeleteFileA(w.job->szLocalFile);
  }
  m_noticeWorkers.clear();
}

LRESULT CGameFrameWnd::OnNoticeReady(WPARAM w, LPARAM) {
  auto* job = reinterpret_cast<NoticeJob*>(w);
  // The pointer is only compared until a worker is found: a late report for a job already dropped
  // is ignored without reading through it.
  auto it = std::find_if(m_noticeWorkers.begin(), m_noticeWorkers.end(),
                         [job](const NoticeWorker& n) { return n.job.get() == job; });
  if (it == m_noticeWorkers.end()) return 0;
  // Keeps the job alive past the erase, which drops the worker's own reference.
  std::shared_ptr<NoticeJob> held = it->job;
  // The report is the thread's last act: the join is short.
  if (it->thread.joinable()) it->thread.join();
  m_noticeWorkers.erase(it);
  held->bReported = true;
  if (!held->bDone) {
    ::DeleteFileA(held->szLocalFile);  // a refused answer may have left it empty
    return 0;
  }
  CString text;
  CFile file;
  if (file.Open(held->szLocalFile, CFile::modeRead)) {
    const ULONGLONG size = file.GetLength();
    std::vector<char> bytes(static_cast<size_t>(size));
    const UINT got = bytes.empty() ? 0 : file.Read(bytes.data(), static_cast<UINT>(bytes.size()));
    text = CString(bytes.data(), static_cast<int>(got));
    file.Close();
  }
  ::DeleteFileA(held->szLocalFile);
  if (ChatPaneLink* chat = GetChatPane()) chat->NoteSystemText(text);
  return 0;
}

LRESULT CGameFrameWnd::OnUrlOpened(WPARAM w, LPARAM) {
  delete reinterpret_cast<UrlJob*>(w);
  CGameAppBase::ShowWaitText(nullptr, FALSE);
  return 0;
}

// Runs on the worker thread and touches the job, not the frame. The answer must begin with the
// marker; bDone is set only when the stream ends after the marker was seen, so a short, refused or
// broken answer reports as not done.
void DownloadNotice(std::shared_ptr<NoticeJob> job) {
  char url[400];
  std::snprintf(url, sizeof url, "http://%s/%s", job->szHost, job->szPath);
  // Whichever way the thread ends, it no longer holds the local file.
  struct Ended {
    NoticeJob& job;
    ~Ended() { job.bRunning = false; }
  } ended{*job};
  CInternetSession& session = job->session;
  CStdioFile* answer = nullptr;
  try {
    answer = session.OpenURL(url, 1, INTERNET_FLAG_TRANSFER_BINARY);
    CFile local;
    if (answer && local.Open(job->szLocalFile, CFile::modeCreate | CFile::modeReadWrite | CFile::shareDenyNone)) {
      // The marker is tested on its eight bytes, however the answer arrives.
      std::string head;
      char chunk[1023];
      bool checked = false;
      for (;;) {
        const UINT got = answer->Read(chunk, sizeof chunk);
        if (got == 0) {
          if (checked) job->bDone = 1;
          break;
        }
        if (!checked) {
          head.append(chunk, got);
          // The marker may be split over reads: after 5 bytes the loop reads on, and with 3 more
          // the 8 are compared.
          if (head.size() < 8) continue;
          if (strncasecmp(head.c_str(), "<notify>", 8) != 0) break;
          checked = true;
          // The collected head is written whole, marker included, since nothing reached the file
          // before the check.
          local.Write(head.data(), static_cast<UINT>(head.size()));
          continue;
        }
        local.Write(chunk, got);
      }
      local.Close();
    }
  } catch (CInternetException* e) {
    e->Delete();
  } catch (CException* e) {
    e->Delete();
    return;
  }
  if (answer) {
    answer->Close();
    delete answer;
  }
  session.Close();
  // The raw pointer stays valid in the queue because the frame's worker entry holds the job until
  // the report is handled or the workers are stopped.
  if (!job->bCancelled && ::IsWindow(job->hWnd))
    ::PostMessageA(job->hWnd, WM_NOTICE_READY, reinterpret_cast<WPARAM>(job.get()), 0);
}

// ---- skins -----------------------------------------------------------------------------------------

LRESULT CGameFrameWnd::OnSkinMenu(WPARAM w, LPARAM) {
  const RECT* button = reinterpret_cast<const RECT*>(w);
  CSkinConfig* skin = GetGameAppBase() ? GetGameAppBase()->GetSkinConfig() : nullptr;
  if (!button || !skin) return 1;
  CRect frame;
  GetWindowRect(&frame);
  // Keeps the menu on the screen: with the frame's right edge at 1500 on a screen 1366 wide, x is
  // 1366.
  const int x = std::min(static_cast<int>(frame.right), ::GetSystemMetrics(SM_CXSCREEN));
  const int y = button->bottom + frame.top;
  const UINT cmd = skin->ShowSkinMenu(x, y, GetDialogBar());
  // Posted, so the choice is handled after this call has returned; 0 or a negative result means
  // nothing was chosen.
  if (static_cast<int>(cmd) > 0) PostMessage(WM_SKIN_SELECT, cmd);
  return 1;
}

LRESULT CGameFrameWnd::OnSkinSelect(WPARAM w, LPARAM) {
  CWaitCursor wait;
  CGameAppBase* app = GetGameAppBase();
  CSkinConfig* skin = app ? app->GetSkinConfig() : nullptr;
  const int cmd = static_cast<int>(w);
  if (cmd == 20000) {
    if (app) app->OpenURL(app->GetSkinURL());
  } else if (cmd >= 20001 && cmd <= 20064 && skin) {
    CString path;
    if (!skin->SkinList().Lookup(cmd - 20001, path)) path.Empty();
    // An unknown key, a file that is gone or the skin already in use changes nothing.
    if (!path.IsEmpty() && ::GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES &&
        path.CompareNoCase(skin->GetSkinIniPath()) != 0) {
      ShowWindow(SW_MINIMIZE);
      skin->m_strPendingPath = path;
      // The change waits for a timer message, so this handler returns and the minimizing is done
      // before the skin is loaded.
      SetTimer(SKIN_TIMER_ID, 1, nullptr);
    }
  }
  return 0;
}

void CGameFrameWnd::ApplySkin(const char* path) {
  try {
    if (CSkinConfig* skin = GetGameAppBase() ? GetGameAppBase()->GetSkinConfig() : nullptr) skin->SaveSkinPath(path);
    // The wait dialog frees its copy.
    auto* comm = dynamic_cast<CGameCommThread*>(CGameAppBase::GetCommThread());
    if (const HWND wait = comm ? comm->GetWaitDlg().GetSafeHwnd() : nullptr) {
      const size_t n = std::strlen(path);
      char* copy = new char[n + 1];
      std::memcpy(copy, path, n + 1);
      // 0: the dialog went before it took the copy.
      if (::SendMessageA(wait, WM_WAIT_SETSKIN, reinterpret_cast<WPARAM>(copy), 0) == 0) delete[] copy;
    }
    SkinChange(path);
    ApplySplitterSkin();
  } catch (...) {
    VekLogWrite("skin: the change failed");
  }
  // Outside the try block, so a failed change still brings back the window that OnSkinSelect
  // minimized.
  ShowWindow(SW_RESTORE);
  CRect r;
  GetWindowRect(&r);
  SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(r.Width(), r.Height()));
}
