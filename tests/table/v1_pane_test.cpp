// The GDI table in the version-1 pane as the frame makes it: the device's
// mouse reaches the table's own handlers through the pane and reorders the
// hand, another seat's discard shows the pane's claim buttons, whose press
// sends the claim, and the pane's look request asks the table about the
// watched hand.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "client/connection/mj_game_connection.h"
#include "client/frame/game_frame.h"
#include "client/panes/gdi_table_view.h"
#include "client/protocol/game_protocol.h"
#include "client/seats/game_info.h"
#include "platform/kernel/clock.h"
#include "platform/user/testing.h"
#include "rules/claims.h"
#include "table/mahjong_table_base.h"
#include "tests/client/app/app_doubles.h"
#include "tests/platform/bmp_file.h"
#include "tests/table/v1_skin_fixture.h"
#include "tests/common/shots.h"

namespace {

using table_v1_test::Ref;
using platform::testing::RunUntilIdle;

constexpr uint32_t kKeyRgb = 0x0000FF;  // COLORREF 0xFF0000
// Large face of frame f; the frame is the tile id for ids 0-8.
uint32_t FaceRgb(int frame) { return 0x300000u + 0x001800u * static_cast<uint32_t>(frame) + 0x40u; }

class PaneApp : public client_test::TestApp {
 public:
  std::vector<std::string> sounds;
  PaneApp() {
    Seat(0, FALSE, TRUE);
    silent = TRUE;  // no voice files
  }
  void Seat(int chair, BOOL lookOn, BOOL playing) {
    m_nChairNo = chair;
    m_bLookOn = lookOn;
    m_bPlaying = playing;
  }
  void PlayGameSound(UINT id, UINT flags) override { sounds.push_back(std::to_string(id) + "/" + std::to_string(flags)); }
};

std::vector<int32_t> Ints(const void* body, int n) {
  const auto* p = static_cast<const int32_t*>(body);
  return std::vector<int32_t>(p, p + n);
}

// What the table sends; the claims are answered as made.
class PaneConnection : public CMJAppConnection {
 public:
  int asks = 0;
  std::vector<std::vector<int32_t>> pengCalls, pengs, hus, passes;
  BOOL AskKanPai() override { return ++asks, TRUE; }
  int SendHu(CString*, const void* body) override { return hus.push_back(Ints(body, 8)), TRUE; }
  BOOL SendPass(CString*, const void* body) override { return passes.push_back(Ints(body, 6)), TRUE; }
  BOOL SendPengCall(CString*, const void* body) override { return pengCalls.push_back(Ints(body, 9)), TRUE; }
  BOOL SendPeng(CString*, int* replyId, const void* body) override {
    pengs.push_back(Ints(body, 9));
    *replyId = MJ_RESULT_OK;
    return TRUE;
  }
};

// The main frame, reduced to its table and chat panes.
class PaneFrame : public CGameFrameWnd {
 public:
  CWnd* pane = nullptr;
  CWnd* chat = nullptr;
  CWnd* GetTableView() override { return pane; }
  CWnd* GetChatView() override { return chat; }
};

class V1PaneTable : public table_v1_test::V1SkinFixture<MahjongTableBase> {
 protected:
  void WriteBitmaps() override {
    Put("MJ_LARGE1.bmp",
        test_bmp::Bmp24(42 * 9, 60, [](int x, int y) { return y < 2 ? kKeyRgb : FaceRgb(x / 42); }));
  }
  void SetUp() override {
    V1SkinFixture::SetUp();
    platform::clock::SetManual(5000);
    platform::testing::SetScreenSize(1024, 768);
    info_.GetOptionRecord()[18] = 15;  // discard time
    info_.GetOptionRecord()[39] = 8;   // claim time-out
    info_.GetOptionRecord()[36] = -1;  // no joker indicator
    app_.info = &info_;
    app_.conn = &conn_;
    app_.game = &t_;
    LPCTSTR cls = AfxRegisterWndClass(0, nullptr, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    ASSERT_TRUE(top_.CreateEx(0, cls, "", WS_POPUP | WS_VISIBLE, 0, 0, 900, 700, nullptr, nullptr));
    pane_ = new CMJGameTableView;
    ASSERT_TRUE(pane_->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 800, 600), &top_,
                              AFX_IDW_PANE_FIRST, nullptr));
    frame_.pane = pane_;
    frame_.chat = &chat_;
    app_.m_pMainWnd = &frame_;
    pane_->OnInitialUpdate();  // the table's reset
    RunUntilIdle();
    t_.GetSeatAreaRect(3, &area_);
    ASSERT_GT(area_.right - area_.left, 0);
  }
  void TearDown() override {
    app_.m_pMainWnd = nullptr;
    if (top_.m_hWnd) top_.DestroyWindow();
    RunUntilIdle();
    platform::clock::SetReal();
    V1SkinFixture::TearDown();
  }
  // The local hand's records from 1, standing face up where the reset put them.
  void Deal(std::initializer_list<int> faces) {
    int i = 1;
    for (int face : faces) {
      TileRecord& r = Hand()[i++];
      r.nFace = face;
      r.bUsed = r.bStand = 1;
    }
    t_.LayoutSeat(3);
  }
  TileRecord* Hand() { return t_.Places().hands[3]; }
  std::vector<int> Faces(int count) {
    std::vector<int> f;
    for (int i = 1; i <= count; ++i) f.push_back(Hand()[i].nFace);
    return f;
  }
  // A pane point in screen points, where the device's input happens.
  POINT Screen(int x, int y) {
    POINT p{x, y};
    ::ClientToScreen(pane_->m_hWnd, &p);
    return p;
  }
  // Inside record i's face at rest, dx right of its left edge.
  POINT OnTile(int i, int dx = 20) { return Screen(area_.left + Hand()[i].nX + dx, area_.top + Hand()[i].nY + 30); }
  void Move(POINT p) {
    platform::testing::MouseMove(p.x, p.y);
    RunUntilIdle();
  }
  void Press(POINT p, platform::input::Button b) {
    platform::testing::MouseDown(p.x, p.y, b);
    RunUntilIdle();
  }
  void Release(POINT p, platform::input::Button b) {
    platform::testing::MouseUp(p.x, p.y, b);
    RunUntilIdle();
  }
  // Hover over record 2 to lift it, grab it 20 pixels right of its left edge
  // and carry it over record 4; the pointer's column is then 5 pixels into
  // record 4's.
  POINT GrabAndCarryTwoOverFour() {
    Move(OnTile(2));
    EXPECT_EQ(t_.GetSelectedIndex(3), 2) << "the hovered tile is lifted";
    Press(OnTile(2), platform::input::Button::Right);
    EXPECT_EQ(::GetCapture(), pane_->m_hWnd) << "the grabbed tile keeps the mouse";
    const POINT over = OnTile(4, 20 + 1 + 5);
    Move(over);
    EXPECT_EQ(Hand()[2].bDragged, 1);
    EXPECT_EQ(Hand()[2].nX, Hand()[4].nX + 6) << "the tile follows the pointer";
    return over;
  }
  COLORREF PixelOf(int i) {
    const POINT p = OnTile(i);
    POINT top{0, 0};
    ::ClientToScreen(top_.m_hWnd, &top);
    return Ref(platform::testing::PixelAt(top_.m_hWnd, p.x - top.x, p.y - top.y));
  }
  bool Visible(int id) { return ::IsWindowVisible(::GetDlgItem(pane_->m_hWnd, id)) != FALSE; }
  bool Enabled(int id) { return ::IsWindowEnabled(::GetDlgItem(pane_->m_hWnd, id)) != FALSE; }
  // The button's centre on the screen, where a player clicks it.
  POINT Centre(int id) {
    RECT r{};
    ::GetWindowRect(::GetDlgItem(pane_->m_hWnd, id), &r);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  void ClickButton(int id) {
    const POINT p = Centre(id);
    platform::testing::Click(p.x, p.y);
    RunUntilIdle();
  }
  // Chair 2 sits across (view 1) and discards tile 57 with the local chair's claim flags.
  void Discard57(int flags) {
    std::vector<int32_t> discard(22, 0);
    discard[1] = 2;
    discard[6] = flags;
    discard[21] = 57;
    t_.OnTileDiscarded(discard.data(), discard.size() * sizeof(int32_t));
    RunUntilIdle();
  }
  void Command(int id) {
    pane_->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(pane_->m_hWnd, id)));
    RunUntilIdle();
  }

  PaneApp app_;
  CMJAppGameInfo info_;
  PaneConnection conn_;
  client_test::ChatWindow chat_;
  PaneFrame frame_;
  CWnd top_;
  CMJGameTableView* pane_ = nullptr;  // a child window, deleted with it
  RECT area_{};
};

// Dragged leftwards, the tile lands in front of the tile it was dropped on.
TEST_F(V1PaneTable, ARightDragDropsTheTileInTheColumnUnderThePointer) {
  Deal({0, 1, 2, 3, 4});
  const int restX = Hand()[2].nX;
  const POINT over = GrabAndCarryTwoOverFour();
  app_.sounds.clear();
  Release(over, platform::input::Button::Right);
  EXPECT_EQ(Faces(5), (std::vector<int>{0, 2, 1, 3, 4}));
  EXPECT_EQ(Hand()[2].nX, restX);
  EXPECT_EQ(Hand()[2].bDragged | Hand()[2].bRaised, 0);
  EXPECT_EQ(::GetCapture(), nullptr) << "the drop lets the mouse go";
  EXPECT_EQ(pane_->GetCursorMode(), 0);
  EXPECT_EQ(app_.sounds, std::vector<std::string>{"29100/17"});
  EXPECT_EQ(PixelOf(2), Ref(FaceRgb(2)));
  EXPECT_EQ(PixelOf(3), Ref(FaceRgb(1)));
  // The next hover after the drop lifts nothing; the one after it does.
  Move(OnTile(1));
  EXPECT_EQ(t_.GetSelectedIndex(3), -1);
  Move(OnTile(1, 22));
  EXPECT_EQ(t_.GetSelectedIndex(3), 1);
}

// A left click while the right button still carries a tile drops it where
// the cursor is; the right button's release then only lets the mouse go.
TEST_F(V1PaneTable, ALeftClickEndsADragAtTheCursor) {
  Deal({0, 1, 2, 3, 4});
  const POINT over = GrabAndCarryTwoOverFour();
  Press(over, platform::input::Button::Left);
  EXPECT_EQ(Faces(5), (std::vector<int>{0, 2, 1, 3, 4}));
  EXPECT_EQ(Hand()[2].bDragged, 0);
  Release(over, platform::input::Button::Left);
  Release(over, platform::input::Button::Right);
  EXPECT_EQ(Faces(5), (std::vector<int>{0, 2, 1, 3, 4}));
  EXPECT_EQ(::GetCapture(), nullptr);
}

// Chair 2 sits across (view 1) and discards tile 57; the local hand holds two
// of its copies, and the server lets the local chair peng, win or pass.
TEST_F(V1PaneTable, AnotherSeatsDiscardOffersThePengAndItsButtonSendsIt) {
  Deal({39, 20, 48});
  Discard57(CLAIM_PUNG | CLAIM_WIN | 0x20);
  EXPECT_TRUE(Visible(1813)) << "碰";
  EXPECT_TRUE(Visible(1811)) << "胡";
  EXPECT_TRUE(Visible(1810)) << "过";
  EXPECT_FALSE(Visible(1812)) << "杠";
  EXPECT_FALSE(Visible(1814)) << "吃";
  EXPECT_EQ(t_.Places().shown[1].nFace, 57);

  ClickButton(1813);
  for (int id : {1810, 1811, 1812, 1813, 1814}) EXPECT_FALSE(Visible(id)) << id;
  const std::vector<int32_t> claim = {0, 0, 0, 0, 2, 57, 39, 48, -1};
  ASSERT_EQ(conn_.pengCalls.size(), 1u);
  EXPECT_EQ(std::vector<int32_t>(conn_.pengCalls[0].begin() + 4, conn_.pengCalls[0].begin() + 8),
            std::vector<int32_t>(claim.begin() + 4, claim.begin() + 8));
  ASSERT_EQ(conn_.pengs.size(), 1u) << "nobody else may win on the tile: the peng is made at once";
  EXPECT_EQ(std::vector<int32_t>(conn_.pengs[0].begin() + 4, conn_.pengs[0].end()),
            std::vector<int32_t>(claim.begin() + 4, claim.end()));
  // Laid in the top meld block, the claimed tile in the middle; the two copies left the hand.
  EXPECT_EQ(Hand()[16].nFace, 57);
  EXPECT_EQ(Hand()[16].nMeld, TileMeld::MELD_PENG);
  EXPECT_EQ(Hand()[17].nFace + Hand()[15].nFace, 39 + 48);
  for (int i = 0; i < 14; ++i) {
    const TileRecord& r = Hand()[i];
    EXPECT_FALSE(r.bUsed && r.bStand && (r.nFace == 39 || r.nFace == 48)) << i;
  }
  EXPECT_EQ(t_.Places().shown[1].bUsed, 0);
}

// The offered buttons are enabled in the claim colour and take a player's
// click, which sends the claim; once it is made none of them takes another.
TEST_F(V1PaneTable, OfferedClaimButtonsTakeTheClick) {
  Deal({39, 20, 48});
  const struct {
    int id;
    const std::vector<std::vector<int32_t>>* sent;
  } buttons[] = {{1810, &conn_.passes}, {1811, &conn_.hus}, {1813, &conn_.pengCalls}};
  for (const auto& b : buttons) {
    SCOPED_TRACE(b.id);
    Discard57(CLAIM_PUNG | CLAIM_WIN | 0x20);
    for (int id : {1810, 1811, 1813}) {
      EXPECT_TRUE(Visible(id) && Enabled(id)) << id;
      RECT r{};
      ::GetWindowRect(::GetDlgItem(pane_->m_hWnd, id), &r);
      POINT corner{r.left + 2, r.top + 2};
      ::ScreenToClient(top_.m_hWnd, &corner);
      EXPECT_EQ(Ref(platform::testing::PixelAt(top_.m_hWnd, corner.x, corner.y)), RGB(214, 0, 0))
          << id << " shows the claim colour, not greyed";
    }
    EXPECT_FALSE(Enabled(1812)) << "杠 is not offered";
    if (b.id == 1810) {
      EXPECT_TRUE(shots::Save(top_.m_hWnd, "v1_offered_claims"));
    }
    ClickButton(b.id);
    ASSERT_EQ(b.sent->size(), 1u) << "the click sent the claim";
    for (int id : {1810, 1811, 1812, 1813, 1814}) EXPECT_FALSE(Visible(id) || Enabled(id)) << id;
    ClickButton(b.id);
    EXPECT_EQ(b.sent->size(), 1u) << "the ended offer takes no click";
  }
  EXPECT_EQ(conn_.passes[0][5], 57) << "the pass names the tile";
}

// The watched hand is known once its first standing place shows a face.
TEST_F(V1PaneTable, ALookerOnAsksToSeeTheWatchedHandOnlyWhileItIsHidden) {
  std::strcpy(app_.Seated()[2].szUserName, "watched");
  info_.SetState(1);
  ASSERT_EQ(Hand()[1].nFace, FACE_HIDDEN);
  // Refused: a player, a watched hand already known, a round that does not run.
  const struct {
    BOOL lookOn;
    bool known;
    int state;
  } refused[] = {{FALSE, false, 1}, {TRUE, true, 1}, {TRUE, false, 0}};
  for (const auto& r : refused) {
    app_.Seat(2, r.lookOn, !r.lookOn);
    Hand()[1].nFace = r.known ? 5 : FACE_HIDDEN;
    info_.SetState(r.state);
    Command(1801);
  }
  EXPECT_EQ(conn_.asks, 0);
  EXPECT_TRUE(app_.sounds.empty());
  EXPECT_TRUE(chat_.lines.empty());

  app_.Seat(2, TRUE, FALSE);
  Hand()[1].nFace = FACE_HIDDEN;
  info_.SetState(1);
  Command(1801);
  EXPECT_EQ(conn_.asks, 1);
  EXPECT_EQ(app_.sounds, std::vector<std::string>{"29010/5"});
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(pane_->m_hWnd, 1801)));
  ASSERT_EQ(chat_.lines.size(), 1u);
  EXPECT_EQ(chat_.lines[0], " <c=2906200>请求watched给我看牌\r\n");
  // The answer's time-out is the table's timer 7: the button answers again.
  platform::testing::RunFor(14990);
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(pane_->m_hWnd, 1801)));
  platform::testing::RunFor(10);
  EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(pane_->m_hWnd, 1801)));
}

}  // namespace
