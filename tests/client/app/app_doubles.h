// Doubles of the pieces the application reaches through its links: a
// communication thread that records its thread messages, a scripted game
// server connection, a chat window that keeps its lines, a recording table
// game, and an application whose links and waits the test sets.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "client/app/game_app.h"
#include "client/app/table_game.h"
#include "client/seats/game_info.h"
#include "client/seats/table_players.h"

namespace client_test {

// What the recording communication thread received, in order.
struct CommRecord {
  UINT msg;
  std::string text;  // WM_COMM_WAITTEXT's text ("<hide>" without one)
  LPARAM lParam;
  // Stays 0 for WM_COMM_WAITTEXT, whose wParam was a pointer to text that the handler frees.
  WPARAM wParam;
};
// Returns a copy taken under the lock, so a test can walk it while the thread goes on recording.
std::vector<CommRecord> CommRecords();
// The list is global to the process and outlives a single test, so a test that counts records has
// to start from a cleared list.
void ClearCommRecords();

// DECLARE_DYNCREATE lets the thread be created from its CRuntimeClass, the form in which
// TestApp::commClass hands a thread class to the application.
class CRecordingCommThread : public CWinThread {
  DECLARE_DYNCREATE(CRecordingCommThread)
 public:
  // TRUE lets the thread go on to its message loop; with FALSE, MFC would end it before a handler
  // could run.
  BOOL InitInstance() override { return TRUE; }

 protected:
  afx_msg void OnWaitText(WPARAM w, LPARAM l);
  afx_msg void OnSetWnd(WPARAM w, LPARAM l);
  afx_msg void OnQuit(WPARAM w, LPARAM l);
  DECLARE_MESSAGE_MAP()
};

// Each step answers as set; every call is recorded as a line.
class ScriptedConnection : public GameServerLink {
 public:
  BOOL connectOk = TRUE;
  // Handed out through Connect's proxyFailed argument only when connectOk is FALSE.
  int proxyFailure = 0;
  BOOL versionOk = TRUE;
  // CheckVersion writes both numbers whether versionOk is TRUE or FALSE, so a test can ask for a
  // newer version without failing the check.
  int needMajor = 0, needMinor = 0;
  BOOL enterOk = TRUE;
  // Reaches the caller only when enterOk is FALSE; otherwise EnterGame leaves the error string as
  // it was.
  std::string enterError;
  std::vector<std::string> calls;

  void LoadProxySettings(const char* hallIniPath) override;
  void SetupCipher() override { calls.push_back("SetupCipher"); }
  // Thread ids differ from run to run, so the line tells only whether the id was zero, which keeps
  // expected lists stable.
  void SetNotifyThread(DWORD id) override { calls.push_back(id ? "SetNotifyThread" : "SetNotifyThread 0"); }
  BOOL Connect(const char* name, const char* host, int port, int* proxyFailed) override;
  // Answers without adding a line, so expected call lists need not allow for it.
  CString GetProxyHost() override { return "proxy.example"; }
  BOOL CheckVersion(CString* err, int* major, int* minor) override;
  BOOL EnterGame(CString* err) override;
  BOOL LeaveGame(int userId, int chair) override;
  void Disconnect() override { calls.push_back("Disconnect"); }
  // Each refresh takes the next answer; FALSE once they run out.
  std::vector<BOOL> refreshAnswers;
  // Removes the answer it gives. With {TRUE, FALSE} set, three calls return TRUE, FALSE and FALSE,
  // and each adds its line, even the last one with no answer left.
  BOOL RefreshGameData() override;
};

// Counts refreshes and does not call the base method, so the base's own plate refresh does not
// run.
class RecordingTablePlayers : public CMJAppTablePlayers {
 public:
  int refreshed = 0;
  void RefreshPlates() override { ++refreshed; }
};

// The main frame's chat window: it keeps the chat lines it is sent.
class ChatWindow : public CWnd {
 public:
  std::vector<std::string> lines;
  ChatWindow();
  ~ChatWindow() override;

 protected:
  // Watches for WM_CHAT_APPEND and then passes the message on to CWnd, as it does with other
  // messages.
  LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override;
};

// A main window that answers for its panes and records what it is asked.
class TestMainFrame : public CWnd, public MainFrameLink {
 public:
  TestMainFrame();
  ~TestMainFrame() override;
  UINT clockId = 0;
  // Borrowed: a test can point it at a ChatWindow's handle, and this frame destroys only its own
  // window. It must be reset or unused once that window is gone.
  HWND chat = nullptr;
  // The "pane " prefix keeps these lines distinct from RecordingTableGame's own, such as its plain
  // "ResetTable".
  std::vector<std::string> calls;
  UINT GetTableTimerID() override { return clockId; }
  HWND GetChatWindow() override { return chat; }
  void ResetTablePane() override { calls.push_back("pane ResetTable"); }
  void RefreshTablePane() override { calls.push_back("pane Refresh"); }
};

// Logs notifications and commands by name, in order, and discards their payloads, so a test checks
// which method was reached and not what data came with it. An id, chair, position, mode or index
// is added to the line where it is recorded. Plain queries such as GetVersion and IsInputLocked
// answer with fixed or preset values and leave no line.
class RecordingTableGame : public TableGame {
 public:
  int version = 2;
  // Handed out by address, so what the application changes here is visible to the test at once,
  // and the reverse.
  CSeatMap seats;
  RECT clip = {};
  std::vector<std::string> calls;

  int GetVersion() const override { return version; }
  CSeatMap* GetSeatMap() override { return &seats; }
  // Only the id is kept: a message with id 5 gives "QueueServerMessage 5", whatever its bytes or
  // size.
  void QueueServerMessage(int id, const void*, size_t) override { calls.push_back("QueueServerMessage " + std::to_string(id)); }
  void OnGameStart() override { calls.push_back("OnGameStart"); }
  void OnGameResult(const void*, size_t) override { calls.push_back("OnGameResult"); }
  void OnFlowerReplaced(const void*, size_t) override { calls.push_back("OnFlowerReplaced"); }
  void OnTileDiscarded(const void*, size_t) override { calls.push_back("OnTileDiscarded"); }
  void OnTileDrawn(const void*, size_t) override { calls.push_back("OnTileDrawn"); }
  void OnTurnTimeout(const void*, size_t) override { calls.push_back("OnTurnTimeout"); }
  void OnPengMade(const void*, size_t) override { calls.push_back("OnPengMade"); }
  void OnPengCalled(const void*, size_t) override { calls.push_back("OnPengCalled"); }
  void OnChiMade(const void*, size_t) override { calls.push_back("OnChiMade"); }
  void OnChiCalled(const void*, size_t) override { calls.push_back("OnChiCalled"); }
  void OnKongCalled(const void*, size_t) override { calls.push_back("OnKongCalled"); }
  void OnKongMade(int id, const void*, size_t) override { calls.push_back("OnKongMade " + std::to_string(id)); }
  void OnOwnHand(const void*, size_t) override { calls.push_back("OnOwnHand"); }
  void OnKanPaiReply(const void*, size_t) override { calls.push_back("OnKanPaiReply"); }
  void OnGameNotice(const void*, size_t) override { calls.push_back("OnGameNotice"); }
  void ShowReadyIcon(int chair) override { calls.push_back("ShowReadyIcon " + std::to_string(chair)); }
  // Logs the request and always fills the output with an empty rectangle, so a caller never reads
  // an unset one.
  void GetSeatAreaRect(int position, RECT* out) override {
    calls.push_back("GetSeatAreaRect " + std::to_string(position));
    *out = RECT{};
  }
  void DrawInfoText(int position) override { calls.push_back("DrawInfoText " + std::to_string(position)); }
  void ResetTable() override { calls.push_back("ResetTable"); }
  void RestoreTable() override { calls.push_back("RestoreTable"); }
  void RedrawTable(int mode) override { calls.push_back("RedrawTable " + std::to_string(mode)); }
  void ResetAfterHandFinished() override { calls.push_back("ResetAfterHandFinished"); }
  void UpdatePlayerLabels() override { calls.push_back("UpdatePlayerLabels"); }
  void OnSkinChanged() override { calls.push_back("OnSkinChanged"); }
  void OnViewDestroyed() override { calls.push_back("OnViewDestroyed"); }
  void OnCmdStart() override { calls.push_back("OnCmdStart"); }
  void OnCmdPeng() override { calls.push_back("OnCmdPeng"); }
  void OnCmdKong() override { calls.push_back("OnCmdKong"); }
  void OnCmdChi() override { calls.push_back("OnCmdChi"); }
  void OnCmdHu() override { calls.push_back("OnCmdHu"); }
  void OnCmdPass() override { calls.push_back("OnCmdPass"); }
  void OnCmdExtra(int index) override { calls.push_back("OnCmdExtra " + std::to_string(index)); }
  BOOL HasExtraButton(int) override { return FALSE; }
  void PaintTable(CDC*) override { calls.push_back("PaintTable"); }
  void CreateSceneParts() override { calls.push_back("CreateSceneParts"); }
  // The argument is not part of the line, so a test cannot tell from it which value was passed.
  void ShowStartControls(int) override { calls.push_back("ShowStartControls"); }
  // Leaves no line, so pointer movement does not disturb an expected call list.
  void OnViewMouseMove(UINT, int, int) override {}
  void OnViewLButtonDown(UINT, int, int) override { calls.push_back("OnViewLButtonDown"); }
  void OnViewRButtonDown(UINT, int, int) override { calls.push_back("OnViewRButtonDown"); }
  int OnViewRButtonUp(UINT, int, int) override { return 0; }
  int IsInputLocked() override { return 0; }
  BOOL CheckSeatState(int) override { return FALSE; }
  RECT* GetClipRect() override { return &clip; }
};

// Replaces the application's links with plain pointers that the test fills in. They are borrowed:
// nothing here deletes them, so the objects must outlive their use by the application. A link that
// is not set is returned as null.
class TestApp : public CGameApp {
 public:
  TestApp() : CGameApp("Kelo", 1, 2, 21336) {}
  GameServerLink* conn = nullptr;
  // Set to RUNTIME_CLASS(CRecordingCommThread) to have thread messages recorded.
  CRuntimeClass* commClass = nullptr;
  TableGame* game = nullptr;
  CMJAppTablePlayers* players = nullptr;
  MessageBoxLink* boxes = nullptr;
  CMJAppGameInfo* info = nullptr;
  std::vector<DWORD> waits;
  BOOL silent = FALSE;

  BOOL IsSilence() override { return silent; }
  GameServerLink* GetConnection() override { return conn; }
  TableGame* GetTableGame() override { return game; }
  CMJAppTablePlayers* GetTablePlayers() override { return players; }
  MessageBoxLink* GetMessageBoxes() override { return boxes; }
  CMJAppGameInfo* GetGameInfo() override { return info; }
  CRuntimeClass* GetCommThreadClass() override { return commClass; }
  // Returns at once and only notes the length, so waits of 100 and 50 leave {100, 50} and cost the
  // test no time.
  void Wait(DWORD ms) override { waits.push_back(ms); }

  int NeedMajor() const { return m_nNeedMajor; }
  GamePlayerRecord* Seated() { return m_players; }
  GamePlayerRecord* Lookers() { return m_lookers; }
  // This and Room return references to the application's own records, so a test can prepare state
  // through them as well as inspect it.
  GameTableRecord& Table() { return m_table; }
  GameRoomRecord& Room() { return m_room; }
};

}  // namespace client_test
