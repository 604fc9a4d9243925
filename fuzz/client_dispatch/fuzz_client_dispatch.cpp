// Server notifications handed to the client's dispatch with the frame's
// other panes attached: the real chat pane, player list and seat plates, and
// the game information, on the headless display (the table and its engine
// have a target of their own). An input is a run of records
// (fuzz/common/notify_fuzz.h).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "client/chat/chat_view.h"
#include "client/players/player_view.h"
#include "client/ui/slide_popup.h"
#include "fuzz/common/notify_fuzz.h"
#include "platform/kernel/clock.h"
#include "platform/user/testing.h"
#include "tests/common/table_client.h"

namespace {

// Requests find no server: they fail at once.
class FuzzConnection : public CMJAppConnection {
 public:
  int GetRequestTimeout(int) override { return 0; }
  int GetConnectTimeout() override { return 0; }
};

using FuzzApp = table_client::App<FuzzConnection>;

// The main frame with the chat pane and the player list as its children. A
// notification that ends the program closes the frame: the run goes on.
class Frame : public CGameFrameWnd {
 public:
  CMJGameChatView* chat = nullptr;
  CMJGamePlayerView* list = nullptr;
  CWnd* GetChatView() override { return chat; }
  CWnd* GetPlayerView() override { return list; }
  void RefreshNotice() override {}  // notices come from a web server: not this target's

 protected:
  LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override {
    return msg == WM_CLOSE ? 0 : CGameFrameWnd::WindowProc(msg, w, l);
  }
};

struct Harness {
  FuzzApp app;
  CWnd lobby;
  Frame* frame = nullptr;  // deletes itself with its window (the idle kick destroys it)
  HWND frameWnd = nullptr;
  std::vector<int> notifications;
};

void Put(char* field, size_t size, const char* text) {
  std::memset(field, 0, size);
  std::strncpy(field, text, size - 1);
}

// Four seated players (the own user 1001 at chair 0) and two lookers-on.
void Seat(FuzzApp& app) {
  GamePlayerRecord* seated = app.Seated();
  const char* names[4] = {"东家", "南家", "西家", "北家"};
  for (int chair = 0; chair < 4; ++chair) {
    GamePlayerRecord& r = seated[chair];
    r.nUserID = 1001 + chair;
    r.nChairNo = chair;
    r.nSilver = 1000;
    Put(r.szUserName, sizeof r.szUserName, names[chair]);
    Put(r.szNickName, sizeof r.szNickName, "昵称");
    Put(r.szLevelTitle, sizeof r.szLevelTitle, "新手");
  }
  for (int i = 0; i < 2; ++i) {
    GamePlayerRecord* r = app.GetLookOnRecord(i);
    r->nUserID = 2001 + i;
    r->nChairNo = i;
    r->nLookOn = 1;
    Put(r->szUserName, sizeof r->szUserName, i ? "看客" : "观众");
  }
}

bool MakeFrame(Harness& h) {
  auto* frame = new Frame;
  if (!frame->Create(nullptr, "frame", WS_POPUP | WS_VISIBLE, CRect(0, 0, 800, 600))) return false;
  h.app.m_pMainWnd = frame;
  auto* chat = new CMJGameChatView;
  auto* list = new CMJGamePlayerView;
  if (!chat->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(400, 300, 800, 600), frame, 2, nullptr) ||
      !list->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(400, 0, 800, 300), frame, 3, nullptr))
    return false;
  chat->OnInitialUpdate();
  frame->chat = chat;
  frame->list = list;
  h.frame = frame;
  h.frameWnd = frame->m_hWnd;
  chat->SendMessage(WM_VIEW_INIT);
  list->SendMessage(WM_VIEW_INIT);
  platform::testing::RunUntilIdle();
  return true;
}

Harness* Start() {
  auto* h = new Harness;
  FuzzApp& app = h->app;
  if (!table_client::ReadLobbyCommandLine(app)) std::abort();
  platform::clock::SetManual(1000000);
  app.SetSeatCount(4);
  app.SetGameVersion(2);
  Seat(app);
  h->lobby.CreateEx(0, AfxRegisterWndClass(0), "lobby", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr);
  app.SetHallWindow(h->lobby.GetSafeHwnd());
  if (!MakeFrame(*h)) std::abort();
  h->notifications = fuzz_notify::NotificationIds();
  return h;
}

Harness& TheHarness() {
  static Harness* harness = Start();
  return *harness;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Harness& h = TheHarness();
  fuzz_notify::ForEachRecord(data, size, h.notifications, [&h](int id, const void* body, size_t length) {
    h.app.notify.Dispatch(id, body, length);
    if (!::IsWindow(h.frameWnd)) {
      // The main window's end asked this thread's loop to end: the run goes on.
      MSG quit;
      while (PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
      }
      if (!MakeFrame(h)) std::abort();
    }
  });
  // What the handlers posted; a look request's popup rises, stays 30 s and sinks.
  platform::testing::RunUntilIdle();
  if (CSlidePopupDlg::OpenCount() > 0) platform::testing::RunFor(32000);
  // The display only grows: each input starts with it empty, so what an input
  // leaves behind is not taken for a leak.
  h.frame->chat->SendMessage(WM_CHAT_CLEAR);
  return 0;
}
