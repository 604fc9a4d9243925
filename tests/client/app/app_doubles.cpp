/*
 * Backs the test doubles with recorded messages, scripted answers and real windows. The
 * communication thread's handlers log through Record into one list guarded by a mutex, which a
 * test reads as a copy from its own thread. The scripted connection logs a call first, then
 * answers from fields the test set beforehand. Both window doubles create a small popup on
 * construction and destroy it on destruction.
 */
#include "tests/client/app/app_doubles.h"

#include "client/chat/chat_messages.h"

namespace client_test {

namespace {

std::mutex g_mu;
std::vector<CommRecord> g_records;

void Record(UINT msg, std::string text, WPARAM w, LPARAM l) {
  std::lock_guard<std::mutex> lock(g_mu);
  // The values follow CommRecord's field order, which puts lParam before wParam.
  g_records.push_back({msg, std::move(text), l, w});
}

}  // namespace

std::vector<CommRecord> CommRecords() {
  std::lock_guard<std::mutex> lock(g_mu);
  return g_records;
}

void ClearCommRecords() {
  std::lock_guard<std::mutex> lock(g_mu);
  g_records.clear();
}

ChatWindow::ChatWindow() { CreateEx(0, AfxRegisterWndClass(0), "chat", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr); }

ChatWindow::~ChatWindow() { DestroyWindow(); }

LRESULT ChatWindow::WindowProc(UINT m, WPARAM w, LPARAM l) {
  // The text is copied and the buffer left alone, so unlike OnWaitText this takes no ownership. A
  // zero wParam adds no line.
  if (m == WM_CHAT_APPEND && w) lines.emplace_back(reinterpret_cast<const char*>(w));
  return CWnd::WindowProc(m, w, l);
}

IMPLEMENT_DYNCREATE(CRecordingCommThread, CWinThread)
BEGIN_MESSAGE_MAP(CRecordingCommThread, CWinThread)
  ON_THREAD_MESSAGE(WM_COMM_WAITTEXT, OnWaitText)
  ON_THREAD_MESSAGE(WM_COMM_SETWND, OnSetWnd)
  ON_THREAD_MESSAGE(WM_COMM_QUIT, OnQuit)
END_MESSAGE_MAP()

void CRecordingCommThread::OnWaitText(WPARAM w, LPARAM l) {
  auto* text = reinterpret_cast<char*>(w);
  // The wParam is logged as 0 because the pointer it carried is dead after the delete below; the
  // text is copied before that.
  Record(WM_COMM_WAITTEXT, text ? text : "<hide>", 0, l);
  delete[] text;  // the receiver owns the copy
}

void CRecordingCommThread::OnSetWnd(WPARAM w, LPARAM l) { Record(WM_COMM_SETWND, "", w, l); }

void CRecordingCommThread::OnQuit(WPARAM, LPARAM) {
  // Logged first, because AfxEndThread does not return; its TRUE also deletes this thread object.
  Record(WM_COMM_QUIT, "", 0, 0);
  AfxEndThread(0, TRUE);
}

void ScriptedConnection::LoadProxySettings(const char* hallIniPath) {
  calls.push_back(std::string("LoadProxySettings ") + hallIniPath);
}

BOOL ScriptedConnection::Connect(const char* name, const char* host, int port, int* proxyFailed) {
  calls.push_back("Connect '" + std::string(name) + "' " + host + ":" + std::to_string(port));
  // On success the caller's value stays untouched.
  if (!connectOk) *proxyFailed = proxyFailure;
  return connectOk;
}

BOOL ScriptedConnection::CheckVersion(CString* err, int* major, int* minor) {
  calls.push_back("CheckVersion");
  *major = needMajor;
  *minor = needMinor;
  if (!versionOk) *err = "您的游戏程序太旧了,必须下载新的程序才能玩游戏。";
  return versionOk;
}

BOOL ScriptedConnection::EnterGame(CString* err) {
  calls.push_back("EnterGame");
  if (!enterOk) *err = enterError.c_str();
  return enterOk;
}

BOOL ScriptedConnection::LeaveGame(int userId, int chair) {
  calls.push_back("LeaveGame " + std::to_string(userId) + " " + std::to_string(chair));
  return TRUE;
}

BOOL ScriptedConnection::RefreshGameData() {
  calls.push_back("RefreshGameData");
  if (refreshAnswers.empty()) return FALSE;
  BOOL ok = refreshAnswers.front();
  refreshAnswers.erase(refreshAnswers.begin());
  return ok;
}

TestMainFrame::TestMainFrame() { CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr); }

TestMainFrame::~TestMainFrame() { DestroyWindow(); }

}  // namespace client_test
