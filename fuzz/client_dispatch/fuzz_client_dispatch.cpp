// Server notifications handed to the client's dispatch with the main frame
// as the program has it: the mahjong frame with its panes (the table in the
// engine's pane, the chat, the player list, the operate bar and the advert
// page), four seated players and two lookers-on, on the headless display. An
// input is a run of records (fuzz/common/notify_fuzz.h). The table's pictures
// come from fuzz/common/table_fuzz.h; requests find no server and fail at once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "client/chat/chat_view.h"
#include "client/ui/slide_popup.h"
#include "fuzz/common/notify_fuzz.h"
#include "fuzz/common/table_fuzz.h"
#include "mjclient/mj_game_app.h"
#include "platform/user/testing.h"
#include "tests/client/app/real_frame.h"

namespace {

class FuzzApp : public CMJGameApp {
 public:
  fuzz_table::ReplyConnection conn;  // nothing queued: every waited request fails
  fuzz_table::Table* table = nullptr;
  GameServerLink* GetConnection() override { return &conn; }
  BOOL IsSilence() override { return TRUE; }
  void Wait(DWORD) override {}
  GamePlayerRecord* Seated() { return m_players; }
  void SetHallWindow(HWND hall) { m_hHallWnd = hall; }

 protected:
  TableGame* GetTableGame() override { return table; }
  // The boxes count down on the clock, which only the harness moves.
  MessageBoxLink* GetMessageBoxes() override { return nullptr; }
};

// A notification that ends the program closes the frame; the run goes on
// with the frame and its table as they stand. Notices come from a web
// server: not this target's.
class FuzzFrame : public CMJGameFrameWnd {
 public:
  void RefreshNotice() override {}

 protected:
  LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override {
    return msg == WM_CLOSE ? 0 : CMJGameFrameWnd::WindowProc(msg, w, l);
  }
};

struct Harness {
  FuzzApp app;
  CWnd lobby;
  std::filesystem::path pictures;
  FuzzFrame* frame = nullptr;  // deletes itself with its window
  HWND frameWnd = nullptr;
  std::vector<int> notifications;
};

// A new table in a new main frame, started as the lobby link starts it once
// the table snapshot is in.
void OpenFrame(Harness& h) {
  FuzzApp& app = h.app;
  app.table = new fuzz_table::Table(h.pictures);
  app.SetGameVersion(app.table->GetVersion());  // as start-up does
  h.frame = client_test::OpenRealFrame<FuzzFrame>(app);
  if (h.frame == nullptr) std::abort();
  h.frameWnd = h.frame->GetSafeHwnd();
  h.frame->SendMessage(WM_VIEW_INIT);
  platform::testing::RunUntilIdle();
  if (!app.table->IsReady()) std::abort();
}

Harness* Start() {
  auto* h = new Harness;
  // The advert page's address refuses at once.
  h->pictures = fuzz_table::MakeProgramFolder("fuzz_client_dispatch", "[ADVERT]\nWWW3=http://127.0.0.1:1/\n");
  FuzzApp& app = h->app;
  if (!table_client::ReadLobbyCommandLine(app)) std::abort();
  app.SetSeatCount(4);
  fuzz_table::SeatPlayers(app, app.Seated());
  CVekSocket::RegisterWindowClass();
  app.conn.SetupCipher();
  app.conn.SetNotifyThread(::GetCurrentThreadId());
  platform::clock::SetManual(1000000);
  h->lobby.CreateEx(0, AfxRegisterWndClass(0), "lobby", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr);
  app.SetHallWindow(h->lobby.GetSafeHwnd());
  OpenFrame(*h);
  h->notifications = fuzz_notify::NotificationIds();
  return h;
}

// Something destroyed the main window and, through its pane, the table's
// engine: the run goes on with new ones, after the table's end as the
// application's end makes it.
void Reopen(Harness& h) {
  h.app.m_pMainWnd = nullptr;
  platform::testing::RunUntilIdle();
  client_test::DropQuitMessages();
  h.app.table->Teardown();
  delete h.app.table;
  OpenFrame(h);
}

Harness& TheHarness() {
  static Harness* harness = Start();
  return *harness;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Harness& h = TheHarness();
  CGameNotifyHandler* notify = h.app.GetNotifyHandler();
  h.app.conn.alive = true;
  const DWORD frame = h.app.table->GetFrameInterval();  // the same for every table
  fuzz_notify::ForEachRecord(data, size, h.notifications, [&](int id, const void* body, size_t length) {
    notify->Dispatch(id, body, length);
    if (!::IsWindow(h.frameWnd)) Reopen(h);
  });
  // What the handlers posted, and the engine's frame with the panes painted.
  platform::testing::RunUntilIdle();
  platform::testing::RunFor(frame);
  // A look request's popup rises, stays 30 s and sinks.
  if (CSlidePopupDlg::OpenCount() > 0) platform::testing::RunFor(32000);
  // The chat display keeps its recent lines; each input starts with it empty,
  // so what an input leaves behind is not taken for a leak.
  if (CWnd* chat = h.frame->GetChatView()) chat->SendMessage(WM_CHAT_CLEAR);
  return 0;
}
