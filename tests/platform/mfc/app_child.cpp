// A program whose entry is its application object (linked with
// platform_winmain), started by the application tests. Its one argument
// names what InitInstance does; every step goes to "app.log" in the current folder.
#include <cstdio>
#include <string>

#include "platform/kernel/path_map.h"
#include "platform/mfc/afxwin.h"
#include "platform/user/msgbox.h"

namespace {

// Runs one application object through its whole life and appends a line to a log at each step, so
// a parent process can check the order from the log and the exit code. The argument is kept when
// InitInstance runs and steers the later idle and exit steps. The main window ends the loop: a
// posted WM_APP_KICK passes PreTranslateMessage, reaches the window's handler, and that destroys
// the window. The log is reopened for each line, so earlier steps stay on disk even if a later one
// crashes.
void Step(const std::string& s) {
  std::FILE* f = platform::OpenFile("app.log", "ab");
  if (!f) return;
  std::fprintf(f, "%s\n", s.c_str());
  std::fclose(f);
}

constexpr UINT WM_APP_KICK = WM_APP + 3;

class CMainWnd : public CWnd {
 protected:
  afx_msg LRESULT OnKick(WPARAM, LPARAM) {
    Step("handler");
    DestroyWindow();  // the main window's end ends the loop
    return 0;
  }
  // The window frees itself as its last act, so it must be created with new and nobody else may
  // delete it.
  void PostNcDestroy() override { delete this; }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CMainWnd, CWnd)
  ON_MESSAGE(WM_APP_KICK, OnKick)
END_MESSAGE_MAP()

CWnd* NewMainWindow() {
  auto* w = new CMainWnd;
  // No delete on failure: a failed creation also ends in PostNcDestroy, which has already freed
  // the object.
  if (!w->CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr)) return nullptr;
  return w;
}

class CChildApp : public CWinApp {
 public:
  CChildApp() {
    // Static construction: the layer and the application's globals already work.
    Step(std::string("ctor ") + (AfxGetApp() == this ? "app" : "no-app") + " " +
         (AfxGetThread() == this ? "thread" : "no-thread") + " " +
         (GetSystemMetrics(SM_CXSCREEN) > 0 ? "metrics" : "no-metrics"));
  }
  BOOL InitInstance() override {
    m_scenario = m_lpCmdLine ? m_lpCmdLine : "";
    Step("InitInstance " + m_scenario);
    if (m_scenario == "fail") {
      // The window is left alive on purpose; ExitInstance then logs whether m_pMainWnd was cleared
      // before it ran.
      m_pMainWnd = NewMainWindow();
      return FALSE;
    }
    if (m_scenario == "name") {
      // A box shown at start-up, answered without showing: its caption.
      std::string caption;
      platform::testing::SetMessageBoxHook([&](const platform::testing::MessageBoxCall& call) {
        caption = call.caption;
        return IDOK;
      });
      AfxMessageBox("start-up failed", MB_ICONHAND);
      platform::testing::SetMessageBoxHook(nullptr);
      Step(std::string("name ") + (m_pszAppName ? m_pszAppName : "(null)") + " exe " +
           (m_pszExeName ? m_pszExeName : "(null)") + " box " + caption);
      return FALSE;
    }
    if (m_scenario == "filenew") {
      CCommandLineInfo info;
      ParseCommandLine(info);
      info.m_nShellCommand = CCommandLineInfo::FileNew;
      Step(std::string("without a handler ") + (ProcessShellCommand(info) ? "TRUE" : "FALSE"));
      AfxSetFileNewHandler([](CWinApp* app) {
        Step("file new");
        app->m_pMainWnd = NewMainWindow();
      });
      Step(std::string("with a handler ") + (ProcessShellCommand(info) ? "TRUE" : "FALSE"));
      // Posted rather than sent, so the kick waits in the queue until the loop runs and passes
      // PreTranslateMessage first.
      m_pMainWnd->PostMessage(WM_APP_KICK);
      return TRUE;
    }
    m_pMainWnd = NewMainWindow();
    return m_pMainWnd != nullptr;
  }
  BOOL OnIdle(LONG count) override {
    // Only the first idle call is logged, which keeps the log the same however often the loop goes
    // idle.
    if (!m_idled) {
      m_idled = true;
      Step("idle " + std::to_string(count));
      if (m_scenario == "run") m_pMainWnd->PostMessage(WM_APP_KICK);
    }
    return CWinApp::OnIdle(count);
  }
  BOOL PreTranslateMessage(MSG* msg) override {
    if (msg->message == WM_APP_KICK) Step("pretranslate");
    return CWinApp::PreTranslateMessage(msg);
  }
  int ExitInstance() override {
    int code = CWinApp::ExitInstance();
    Step(std::string("ExitInstance ") + std::to_string(code) + (m_pMainWnd ? " main" : " no-main"));
    // The offset shows that this return value becomes the exit code: with a base code of 0, "fail"
    // gives 7 and the others 40.
    return code + (m_scenario == "fail" ? 7 : 40);
  }

 private:
  std::string m_scenario;
  bool m_idled = false;
};

CChildApp theApp;

}  // namespace
