// Lists as the program shows them, in the mahjong application's real main
// frame: the player list with the faces from the portrait folder in each
// seated row and a full table of four seats and eight lookers-on scrolled by
// its bars, and the chat display's bar.
#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/chat/chat_view.h"
#include "client/frame/game_frame.h"
#include "client/frame/notify_handler.h"
#include "client/protocol/game_protocol.h"
#include "client/players/player_view.h"
#include "mjclient/mj_game_app.h"
#include "platform/gdi/testing.h"
#include "platform/kernel/clock.h"
#include "platform/user/testing.h"
#include "tests/client/app/app_fixture.h"
#include "tests/client/app/details_lobby.h"
#include "tests/client/app/real_frame.h"
#include "tests/client/app/lobby_window.h"
#include "tests/client/ui/ui_test_util.h"
#include "tests/common/shots.h"

namespace client_test {
namespace {

namespace t = platform::testing;

class ListApp : public CMJGameApp {
 public:
  void Seat(HWND hall, int user, int chair, int players) {
    m_hHallWnd = hall;  // its watchdog keeps the frame while the lobby is there
    m_nUserID = user;
    m_nChairNo = chair;
    m_nTableNo = 2;
    m_table.nPlayerCount = players;
  }
  GamePlayerRecord* Seated() { return m_players; }
  GamePlayerRecord* Lookers() { return m_lookers; }
};

GamePlayerRecord Player(int id, const char* name, int chair, int lookOn, int face) {
  GamePlayerRecord r = PlayerRecord(id, name, chair, lookOn);
  r.nFaceID = face;
  r.nSilver = 1000 * id;
  return r;
}

// The seats' faces: none of them the portraits' mask colour (teal).
constexpr uint32_t kFaces[4] = {0xFF0000, 0x00C000, 0x0000FF, 0xFF00FF};

class OnScreen : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    platform::clock::SetManual(900000);
    Write("system/zemu.ini", "[SYSTEM]\r\nExePath=" + Win("hall/GameHall.exe") + "\r\n");
    for (int i = 0; i < 4; ++i) Write("hall/Share/Image/portrait/" + std::to_string(i + 1) + "_0.bmp", SolidBmp(32, 32, kFaces[i]));
    app.Seat(lobby.hwnd, 11, 0, 4);
    const char* seated[4] = {"我", "老王", "小李", "阿张"};
    for (int i = 0; i < 4; ++i) app.Seated()[i] = Player(11 + i, seated[i], i, 0, i + 1);
    app.LoadFaceIcons();
    frame = OpenRealFrame(app);
    ASSERT_NE(frame, nullptr);
    frameWnd = frame->m_hWnd;
    pane = dynamic_cast<CMJGamePlayerView*>(frame->GetPlayerView());
    ASSERT_NE(pane, nullptr);
  }
  void TearDown() override {
    CloseRealFrame(app, frameWnd);
    platform::clock::SetReal();
    AppFixture::TearDown();
  }
  void AddLookers(int count) {
    for (int i = 0; i < count; ++i)
      app.Lookers()[i] = Player(31 + i, ("观众" + std::to_string(i + 1)).c_str(), i % 4, 1, 0);
  }
  void Show() {
    pane->SendMessage(WM_VIEW_INIT);
    t::RunUntilIdle();
  }
  CColumnListCtrl& List() { return pane->GetList(); }

  // A pixel of the screen where the frame is (0x00RRGGBB).
  uint32_t ScreenPixel(int x, int y) {
    CRect r;
    frame->GetWindowRect(&r);
    return t::PixelAt(frameWnd, x - r.left, y - r.top) & 0xFFFFFF;
  }
  // Pixels of the colour within a rectangle of the list's client area.
  int Count(CRect r, uint32_t rgb) {
    List().ClientToScreen(&r);
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += ScreenPixel(x, y) == rgb;
    return n;
  }
  CRect Client() {
    CRect c;
    List().GetClientRect(&c);
    return c;
  }
  // A click at a point in the list's client coordinates (past its edges: on its bars).
  void ClickList(int x, int y) {
    CPoint p(x, y);
    List().ClientToScreen(&p);
    t::Click(p.x, p.y);
    t::RunUntilIdle();
    platform::clock::Advance(1000);  // no double clicks
  }
  CRect Column(int row, int sub) {
    CRect r;
    List().GetSubItemRect(row, sub, LVIR_BOUNDS, r);
    return r;
  }
  // A pane as a player sees it (the player list's by default).
  void Shot(const char* name, CWnd* of = nullptr) {
    CRect r;
    (of ? of : pane)->GetWindowRect(&r);
    shots::Save(frameWnd, name, &r);
  }

  FakeLobbyWindow lobby;
  ListApp app;
  CMJGameFrameWnd* frame = nullptr;  // deletes itself with its window
  HWND frameWnd = nullptr;
  CMJGamePlayerView* pane = nullptr;
};

TEST_F(OnScreen, EverySeatedRowShowsItsFaceSelectedOrNot) {
  Show();
  ASSERT_EQ(List().GetItemCount(), 4);
  Shot("player_list_faces");
  auto faces = [&] {
    std::vector<int> shown;
    for (int row = 0; row < 4; ++row) {
      CRect icon;
      List().GetItemRect(row, &icon, LVIR_ICON);
      // The focused row's frame may cross its face's top line.
      shown.push_back(Count(icon, kFaces[row]) >= 32 * 31);
    }
    return shown;
  };
  EXPECT_EQ(faces(), std::vector<int>(4, 1));
  // A player's click selects the second row: its face stays under the highlight.
  CRect name = Column(1, 1);
  ClickList(name.CenterPoint().x, name.CenterPoint().y);
  ASSERT_EQ(List().GetNextItem(-1, LVNI_SELECTED), 1);
  Shot("player_list_faces_selected");
  EXPECT_EQ(faces(), std::vector<int>(4, 1));
  EXPECT_GT(Count(Column(1, 2), SurfaceColor(::GetSysColor(COLOR_HIGHLIGHT))), 0) << "the row is lit across";
}

TEST_F(OnScreen, TwelveRowsReachTheirLastRowAndColumnByTheBars) {
  AddLookers(8);
  Show();
  ASSERT_EQ(List().GetItemCount(), 12);
  Shot("player_list_12_rows");
  const DWORD style = List().GetStyle();
  ASSERT_TRUE(style & WS_VSCROLL) << "twelve rows do not fit";
  ASSERT_TRUE(style & WS_HSCROLL) << "nor do six columns";
  CRect c = Client();
  CPoint origin(0, 0);
  List().ClientToScreen(&origin);
  ASSERT_GT(Column(0, 5).right, c.right) << "旁观对象 lies past the edge";
  ASSERT_GT(List().GetCountPerPage(), 0);
  const int barX = c.right + 8, barY = c.bottom + 8;

  // The down arrow moves a row; the track above the down arrow a page at a time.
  ClickList(barX, c.bottom - 4);
  EXPECT_EQ(List().GetTopIndex(), 1);
  for (int i = 0; i < 12 && Column(11, 0).bottom > c.bottom; ++i) ClickList(barX, c.bottom - 20);
  EXPECT_LE(Column(11, 0).bottom, c.bottom) << "the last row shows whole";
  EXPECT_EQ(List().GetTopIndex(), 12 - List().GetCountPerPage());
  // The right end of the horizontal track, a page at a time, to the last column.
  for (int i = 0; i < 8 && Column(11, 5).right > c.right; ++i) ClickList(c.right - 20, barY);
  EXPECT_EQ(Column(11, 5).right, c.right) << "the last column ends at the edge";
  Shot("player_list_12_rows_scrolled");
  // Its title moved with it: the header's last item ends at the list's edge too.
  CHeaderCtrl* header = List().GetHeaderCtrl();
  CRect item, hw;
  header->GetItemRect(5, &item);
  header->GetWindowRect(&hw);
  EXPECT_EQ(hw.left + item.right, origin.x + c.right);
  CRect title(item);
  title.OffsetRect(hw.left - origin.x, 0);
  EXPECT_GT(Count(title, 0x000000), 20) << "旁观对象 is written where it shows";
  // The last looker-on's row takes a player's click and shows whom he watches.
  EXPECT_EQ(std::string(List().GetItemText(11, 5).GetString()), "阿张");
  CRect watched = Column(11, 5);
  ClickList(watched.CenterPoint().x, watched.CenterPoint().y);
  EXPECT_EQ(List().GetNextItem(-1, LVNI_SELECTED), 11);
  EXPECT_GT(Count(watched, 0xFFFFFF), 0) << "his watched player's name in the highlight's text colour";
}

// A hand's result whose scores and silver sit at the int limits, as a server
// may send them: each seat's sum is held to the int range in its row and its
// record; records with every int at a limit pass the whole frame.
TEST_F(OnScreen, ResultsAtTheIntLimitsAreHeldToTheIntRange) {
  Show();
  struct Seat {
    int32_t before, change, deposit, money;
    const char *score, *silver;
  } seats[4] = {
      {INT_MAX, 1, INT_MAX, INT_MAX, "2147483647", "2147483647"},
      {INT_MIN, -1, INT_MIN, INT_MIN, "-2147483648", "-2147483648"},
      {INT_MAX, INT_MIN, INT_MIN, INT_MAX, "-1", "-1"},
      {100, -30, 5000, 250, "70", "5250"},
  };
  GameResultRecord result{};
  result.nSeatCount = 4;
  result.nSeatRecordCount = 4;
  for (int i = 0; i < 4; ++i) {
    result.nScoreBefore[i] = seats[i].before;
    result.nPointChange[i] = seats[i].change;
    result.nDeposit[i] = seats[i].deposit;
    result.nMoneyChange[i] = seats[i].money;
    std::strcpy(result.szLevelTitle[i], "大师");
  }
  std::vector<char> body(GameResultMessageSize(4));
  std::memcpy(body.data(), &result, sizeof result);
  CGameNotifyHandler* notify = app.GetNotifyHandler();
  notify->Dispatch(GAME_RESULT, body.data(), body.size());
  t::RunUntilIdle();
  Shot("player_list_results_at_limits");
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const int row = List().FindItemByData(static_cast<DWORD_PTR>(11 + i));
    ASSERT_GE(row, 0);
    EXPECT_EQ(std::string(List().GetItemText(row, 4).GetString()), seats[i].score);
    EXPECT_EQ(std::string(List().GetItemText(row, 2).GetString()), seats[i].silver);
    EXPECT_EQ(std::to_string(app.Seated()[i].nScore), seats[i].score);
    EXPECT_EQ(std::to_string(app.Seated()[i].nSilver), seats[i].silver);
  }
  // The silver column of the first row shows all ten digits where a player reads them.
  EXPECT_GT(Count(Column(List().FindItemByData(11), 2), 0x000000), 40);

  for (int32_t fill : {INT_MAX, INT_MIN}) {
    SCOPED_TRACE(fill);
    std::vector<int32_t> start(kGameStartRecordSize / 4, fill);
    notify->Dispatch(GAME_STARTED, start.data(), start.size() * 4);
    std::vector<int32_t> ints(GameResultMessageSize(4) / 4, fill);
    ints[offsetof(GameResultRecord, nSeatRecordCount) / 4] = 4;
    notify->Dispatch(GAME_RESULT, ints.data(), ints.size() * 4);
    std::vector<int32_t> scores((kScoresHeadBytes + 4 * sizeof(GameScoreEntry)) / 4, fill);
    scores[0] = 4;
    for (int i = 0; i < 4; ++i) scores[(kScoresHeadBytes + i * sizeof(GameScoreEntry)) / 4] = 11 + i;
    notify->Dispatch(GAME_SCORES, scores.data(), scores.size() * 4);
    t::RunUntilIdle();
  }
  EXPECT_TRUE(::IsWindow(frameWnd));
  EXPECT_EQ(List().GetItemCount(), 4);
}

// The chat display asks for WS_VSCROLL in its template: its bar stands
// beside the text and scrolls it.
TEST_F(OnScreen, TheChatDisplayScrollsByItsBar) {
  auto* chat = dynamic_cast<CMJGameChatView*>(frame->GetChatView());
  ASSERT_NE(chat, nullptr);
  CChatRichEdit& display = chat->GetDisplay();
  for (int i = 1; i <= 40; ++i) {
    const std::string line = "<c=255>第" + std::to_string(i) + "行\r\n";
    chat->SendMessage(WM_CHAT_APPEND, reinterpret_cast<WPARAM>(line.c_str()));
  }
  t::RunUntilIdle();
  Shot("chat_display", chat);
  ASSERT_TRUE(display.GetStyle() & WS_VSCROLL);
  CRect c, w;
  display.GetClientRect(&c);
  display.GetWindowRect(&w);
  EXPECT_EQ(c.Width(), w.Width() - ::GetSystemMetrics(SM_CXVSCROLL)) << "the text gives the bar its room";
  const int last = display.GetFirstVisibleLine();
  ASSERT_GT(last, 0) << "the newest line is in view";
  // The up arrow, where a player clicks it: a line back.
  CPoint up(c.right + 8, 4);
  display.ClientToScreen(&up);
  t::Click(up.x, up.y);
  t::RunUntilIdle();
  EXPECT_EQ(display.GetFirstVisibleLine(), last - 1);
  // The thumb, dragged to the top, shows the first line.
  int y = 16;
  auto at = [&](int yy) {
    CPoint p(c.right + 8, yy);
    display.ClientToScreen(&p);
    return p;
  };
  const uint32_t faceRgb = SurfaceColor(::GetSysColor(COLOR_BTNFACE));
  while (y < c.bottom - 16 && ScreenPixel(at(y).x, at(y).y) != faceRgb) ++y;
  ASSERT_LT(y, c.bottom - 16) << "a thumb shows on the track";
  t::MouseDown(at(y).x, at(y).y);
  t::MouseMove(at(y).x, at(0).y - 100);
  t::MouseUp(at(y).x, at(0).y - 100);
  t::RunUntilIdle();
  EXPECT_EQ(display.GetFirstVisibleLine(), 0);
  Shot("chat_display_top", chat);
}

}  // namespace
}  // namespace client_test
