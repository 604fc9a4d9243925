// What the lobby hands the client: the command line, and WM_COPYDATA blocks
// through the main frame's lobby link into the application's records. Byte 0
// chooses: 0xFF the command line (the rest); otherwise its low three bits pick
// the kind (1, 4, 6, 7, or 2, 3, 5, 8 that nobody handles), bit 7 delivers the
// rest as it stands instead of encrypting it first.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "client/app/game_app.h"
#include "client/app/lobby_link.h"
#include "client/frame/game_frame.h"
#include "net/vek_log.h"
#include "platform/kernel/fakes.h"
#include "platform/user/msgbox.h"
#include "platform/user/testing.h"

namespace {

class FuzzConnection : public GameServerLink {
 public:
  void LoadProxySettings(const char*) override {}
  void SetupCipher() override {}
  void SetNotifyThread(DWORD) override {}
  BOOL Connect(const char*, const char*, int, int*) override { return FALSE; }
  CString GetProxyHost() override { return CString(); }
  BOOL CheckVersion(CString*, int*, int*) override { return FALSE; }
  BOOL EnterGame(CString*) override { return TRUE; }
  BOOL LeaveGame(int, int) override { return TRUE; }
  void Disconnect() override {}
  BOOL RefreshGameData() override { return FALSE; }
};

class FuzzApp : public CGameApp {
 public:
  FuzzApp() : CGameApp("Kelo", 1, 2, 21336) {}
  GameServerLink* GetConnection() override { return &conn; }
  void Wait(DWORD) override {}
  FuzzConnection conn;
};

// The framework's main frame, whose window the link's timer and posts reach.
// The lobby it watches is a number, so its watchdog stays off; a close it asks
// for is dropped, and notices come from a web server: not this target's.
class FuzzFrame : public CGameFrameWnd {
 public:
  void RefreshNotice() override {}
  void StopWatchdog() {
    KillTimer(WATCHDOG_TIMER_ID);
    m_nWatchdogTimer = 0;
  }

 protected:
  void Wait(DWORD) override {}
  LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override {
    return msg == WM_CLOSE ? 0 : CGameFrameWnd::WindowProc(msg, w, l);
  }
};

const char kStartLine[] = "7|127.0.0.1|3|1234|0|55|2|1|0";

struct Harness {
  FuzzApp app;
  FuzzFrame* frame = nullptr;  // deletes itself with its window
};

Harness& TheHarness() {
  static Harness* harness = [] {
    platform::testing::SetMessageBoxHook([](const platform::testing::MessageBoxCall&) { return IDNO; });
    platform::fakes::RecordSpawns(true);
    platform::fakes::SetCommandLine(kStartLine);
    auto* h = new Harness;
    h->app.ParseLobbyCommandLine();
    h->frame = new FuzzFrame;
    if (!h->frame->Create(nullptr, "frame", WS_POPUP, CRect(0, 0, 640, 480))) std::abort();
    h->app.m_pMainWnd = h->frame;
    h->frame->StopWatchdog();
    return h;
  }();
  return *harness;
}

}  // namespace

// The link logs every block it refuses; the log keeps to memory here.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  VekLogInit(nullptr, VEK_LOG_CRLF);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Harness& h = TheHarness();
  FuzzApp& app = h.app;
  const uint8_t* rest = data + 1;
  size_t length = size - 1;
  if (data[0] == 0xFF) {
    platform::fakes::SetCommandLine(std::string(reinterpret_cast<const char*>(rest), length));
    app.ParseLobbyCommandLine();
    (void)app.GetTitle();
    (void)app.GetServerHost();
    platform::fakes::TakeSpawns();
    platform::fakes::SetCommandLine(kStartLine);
    app.ParseLobbyCommandLine();
    return 0;
  }
  static const ULONG_PTR kKinds[8] = {1, 4, 6, 7, 2, 3, 5, 8};
  ULONG_PTR kind = kKinds[data[0] & 7];
  std::vector<BYTE> payload = (data[0] & 0x80) ? std::vector<BYTE>(rest, rest + length)
                                               : EncryptLobbyPayload(rest, length);
  COPYDATASTRUCT cds{kind, static_cast<DWORD>(payload.size()), payload.empty() ? nullptr : payload.data()};
  h.frame->SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
  // What the link posted to the frame (its view start, its close).
  platform::testing::RunUntilIdle();
  for (int i = -1; i <= 8; ++i) {
    (void)app.GetPlayerName(i);
    (void)app.GetPlayerFullName(i);
  }
  (void)app.GetRoomName();
  (void)app.GetAreaName();
  (void)app.GetNoticeHost();
  for (int i = 0; i < MAX_LOOKON_RECORDS; ++i) (void)app.GetUserFullName(app.GetLookOnRecord(i)->nUserID);
  return 0;
}
