// The client process of the two-process test: the application's real
// start-up and lobby link, with doubles for the pieces built elsewhere (the
// connection, the communication thread, the main frame). Prints one line per
// step, prefixed "child:".
#include <cstdio>

#include "client/app/game_app.h"
#include "client/app/lobby_link.h"
#include "tests/client/app/app_doubles.h"

namespace {

// The attribute makes the compiler check each call's arguments against the format. It stands on a
// declaration of its own because GCC does not accept it in this place on a definition.
void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Say(const char* format, ...) {
  // Text past 255 characters is cut off; vsnprintf still ends the line with a NUL.
  char line[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  std::printf("child: %s\n", line);
  // Stdout is fully buffered when it is a pipe, so without the flush a reading process would get
  // the steps late, or not at all if this one ended abruptly.
  std::fflush(stdout);
}

// Needs no network: connecting, the version check and entering report success at once, so start-up
// can go on to the window. Output arguments are left untouched.
class CChildConnection : public GameServerLink {
 public:
  void LoadProxySettings(const char*) override {}
  void SetupCipher() override {}
  void SetNotifyThread(DWORD) override {}
  BOOL Connect(const char*, const char* host, int port, int*) override {
    Say("connect %s:%d", host, port);
    return TRUE;
  }
  CString GetProxyHost() override { return CString(); }
  BOOL CheckVersion(CString*, int*, int*) override { return TRUE; }
  BOOL EnterGame(CString*) override {
    Say("enter");
    return TRUE;
  }
  BOOL LeaveGame(int userId, int chair) override {
    Say("leave %d %d", userId, chair);
    return TRUE;
  }
  void Disconnect() override { Say("disconnect"); }
  BOOL RefreshGameData() override { return FALSE; }
};

class CChildFrame : public CWnd, public CLobbyLinkHandler {
 protected:
  afx_msg int OnCreate(LPCREATESTRUCT) {
    // Runs inside CreateEx, so the application has the handle before CreateMainFrame sets
    // m_pMainWnd.
    GetGameAppBase()->AttachNotifyWindow(m_hWnd);
    return 0;
  }
  afx_msg BOOL OnCopyData(CWnd*, COPYDATASTRUCT* data) {
    BOOL handled = HandleCopyData(data);
    Say("copydata kind=%lu %s", static_cast<unsigned long>(data->dwData), handled ? "handled" : "not handled");
    // The sender gets the default handler's result; whether the link took the message shows only
    // in the printed line.
    return static_cast<BOOL>(Default());
  }
  afx_msg LRESULT OnViewInit(WPARAM, LPARAM) {
    CGameAppBase* app = GetGameAppBase();
    Say("view init players=%d", app->GetPlayerCount());
    app->NotifyLobby(m_hWnd);
    return 0;
  }
  // The frame is made with new and frees itself after its window's last message, so nothing else
  // may delete it.
  void PostNcDestroy() override { delete this; }

  CGameAppBase* LinkApp() override { return GetGameAppBase(); }
  HWND LinkWindow() override { return m_hWnd; }
  BOOL IsCloseOnPlayerExit() override { return TRUE; }
  void NotifyWatcherEnter(const GamePlayerRecord& r) override { Say("watcher %d", r.nUserID); }
  void ResetTablePane() override { Say("reset table"); }
  void OnPlayerExit(const LobbyPlayerExit& e) override {
    Say("player exit user=%d chair=%d", e.nUserID, e.nChairNo);
    // Posted rather than sent, so this handler returns before the close destroys the window and,
    // with it, this object.
    PostMessage(WM_CLOSE);  // the main window's end ends the program
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CChildFrame, CWnd)
  ON_WM_CREATE()
  ON_WM_COPYDATA()
  ON_MESSAGE(WM_VIEW_INIT, OnViewInit)
END_MESSAGE_MAP()

class CChildApp : public CGameApp {
 public:
  CChildApp() : CGameApp("Kelo", 1, 2, 21336) {}
  BOOL InitInstance() override {
    if (!CGameApp::InitInstance()) {
      Say("start-up failed");
      return FALSE;
    }
    return CreateMainFrame();
  }
  int ExitInstance() override {
    // The base shuts down first, so whatever it prints through the connection comes before "exit".
    int code = CGameApp::ExitInstance();
    Say("exit");
    return code;
  }
  GameServerLink* GetConnection() override { return &m_conn; }
  BOOL CreateMainFrame() override {
    auto* frame = new CChildFrame;
    if (!frame->CreateEx(0, AfxRegisterWndClass(0), "child", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr))
      return FALSE;
    m_pMainWnd = frame;
    return TRUE;
  }

 protected:
  CRuntimeClass* GetCommThreadClass() override { return RUNTIME_CLASS(client_test::CRecordingCommThread); }

 private:
  CChildConnection m_conn;
};

CChildApp theApp;

}  // namespace
