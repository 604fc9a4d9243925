// The player list: rows from the application's records, result and score
// updates, the bold own row, the context menu's items and the look permission.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "client/chat/chat_view.h"
#include "client/connection/mj_game_connection.h"
#include "client/players/player_view.h"
#include "client/protocol/game_protocol.h"
#include "client/ui/ask_look_dlg.h"
#include "platform/kernel/clock.h"
#include "platform/gdi/testing.h"
#include "platform/kernel/gbk.h"
#include "platform/user/menu_testing.h"
#include "platform/user/testing.h"
#include "tests/client/app/app_doubles.h"
#include "tests/client/app/lobby_window.h"
#include "tests/common/canvas.h"
#include "tests/common/shots.h"

namespace client_test {
namespace {

// The identity can change after the rows are built: the context menu matrix calls SetOwn before
// each menu and expects the pane to judge by the new values.
class ListApp : public TestApp {
 public:
  void SetOwn(int id, int chair, BOOL lookOn) {
    m_nUserID = id;
    m_nChairNo = chair;
    m_bLookOn = lookOn;
  }
  void SetHall(HWND hall) { m_hHallWnd = hall; }
};

// Answers the look permission as set and records the requests.
class RecordingConnection : public CMJAppConnection {
 public:
  BOOL answer = TRUE;
  std::vector<std::string> calls;
  BOOL AnswerKanPai(int user, BOOL allow) override {
    calls.push_back("look " + std::to_string(user) + " " + std::to_string(allow));
    return answer;
  }
  // Returns FALSE, yet ChatInputDetailsAndCalls still expects one call line in the chat, so the
  // pane's line does not hang on this result.
  BOOL CallPlayer(int user) override {
    calls.push_back("call " + std::to_string(user));
    return FALSE;
  }
};

// Stands in for the chat pane on both ways the list reaches it, window messages and the line
// interface. The fixture gives the frame just the window handle, so the object must be a live CWnd
// from its construction on.
class ChatDouble : public CWnd, public PlayerListChatLines {
 public:
  std::vector<std::string> inputs;
  // Each entry is a copy of the ten ints one line call passed, so a test can read them after the
  // call. Both line methods therefore need at least ten readable ints behind r.
  std::vector<std::vector<int>> calls, looks;
  ChatDouble() { CreateEx(0, AfxRegisterWndClass(0), "chat", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr); }
  ~ChatDouble() override { DestroyWindow(); }
  void CallLine(const int* r) override { calls.emplace_back(r, r + 10); }
  void LookPermissionLine(const int* r) override { looks.emplace_back(r, r + 10); }

 protected:
  LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
    // The message carries a pointer to a char string in wParam. The text is copied at once,
    // because the pointer is good no longer than the sender's buffer.
    if (m == WM_CHAT_SETINPUT) inputs.emplace_back(reinterpret_cast<const char*>(w));
    return CWnd::WindowProc(m, w, l);
  }
};

// Writes one application record in place. Score comes before silver in the arguments, while
// CMJGamePlayerView shows silver first. Fields without an argument, such as nLevel, keep what they
// held. The texts are copied without a length check, so they must fit their fields with the
// terminator.
void Fill(GamePlayerRecord& r, int id, const char* name, const char* level, int score, int silver, int lookOn = 0,
          int chair = 0) {
  r.nUserID = id;
  std::strcpy(r.szUserName, name);
  std::strcpy(r.szNickName, "nick");
  std::strcpy(r.szLevelTitle, level);
  r.nScore = score;
  r.nSilver = silver;
  r.nLookOn = lookOn;
  r.nChairNo = chair;
}

// Starts each test with user 11 on chair 0 as the local player and four usable records, which
// CMJGamePlayerView shows as rows 0 to 3 for the users 11, 12, 21 and 22. The two unusable seat
// records between them make row numbers differ from record positions. A test that adds a record
// must fill it before Make, where the rows are built.
class PlayerList : public ::testing::Test {
 protected:
  void SetUp() override {
    app_.SetOwn(11, 0, FALSE);
    app_.conn = &conn_;
    Fill(app_.Seated()[0], 11, "甲", "新手", 100, 5000, 0, 0);
    Fill(app_.Seated()[1], 12, "乙", "高手", -20, 300, 0, 1);
    Fill(app_.Seated()[2], 13, "", "x", 0, 0);     // no name: no row
    Fill(app_.Seated()[3], 0, "丁", "x", 0, 0);    // no id: no row
    Fill(app_.Lookers()[0], 21, "观", "菜鸟", 7, 8, 1, 0);    // watches the own chair
    Fill(app_.Lookers()[1], 22, "看", "菜鸟", 9, 10, 1, 1);   // watches chair 1
    frame_.chat = chat_.m_hWnd;
    app_.SetHall(hall_.hwnd);
    app_.m_pMainWnd = &frame_;
  }
  void TearDown() override {
    // MFC takes the end of the application's main window as the end of the program and posts a
    // quit message. Clearing m_pMainWnd first keeps the frame's destruction an ordinary one before
    // the queue is drained.
    app_.m_pMainWnd = nullptr;
    frame_.DestroyWindow();
    platform::testing::RunUntilIdle();
  }
  // Builds a pane of the given class as a child of the frame and fills it; a failed creation gives
  // nullptr, which the callers assert on. The tests do not destroy the pane: its window goes with
  // the frame in TearDown.
  template <class Pane>
  Pane* Make() {
    auto* pane = new Pane;
    if (!pane->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 400, 200), &frame_, AFX_IDW_PANE_FIRST,
                      nullptr))
      return nullptr;
    // The rows and columns come from this message, not from Create. Sending it again lays them out
    // anew, which the column order test uses after changing the room's options.
    pane->SendMessage(WM_VIEW_INIT);
    return pane;
  }
  static std::string Text(CGamePlayerView* p, int row, int col) {
    return p->GetList().GetItemText(row, col).GetString();
  }
  // The user id is kept as the row's item data, so a row can be found after others were deleted or
  // added. Gives -1 when no row carries the id.
  static int Row(CGamePlayerView* p, int id) { return p->GetList().FindItemByData(static_cast<DWORD_PTR>(id)); }

  ListApp app_;
  RecordingConnection conn_;
  ChatDouble chat_;
  FakeLobbyWindow hall_;
  TestMainFrame frame_;
};

TEST_F(PlayerList, RowsFromTheRecordsInBothColumnOrders) {
  Fill(app_.Lookers()[2], 23, "远", "x", 0, 0, 1, 12);  // watches a chair that does not exist
  CMJGamePlayerView* mj = Make<CMJGamePlayerView>();
  ASSERT_NE(mj, nullptr);
  // Two seats and three lookers-on give five rows; the added looker-on is row 4, and his
  // watched-player column stays empty.
  ASSERT_EQ(mj->GetList().GetItemCount(), 5);
  EXPECT_EQ(Text(mj, 4, 5), "");
  // A locked column refuses to be resized.
  NMHEADERA track = {};
  track.hdr.hwndFrom = mj->GetList().GetHeaderCtrl()->m_hWnd;
  track.hdr.code = HDN_BEGINTRACK;
  track.iItem = 1;
  // The header asks its parent, the list, before a drag starts: zero lets it go on, nonzero
  // forbids it. The same notification is sent before and after the lock, so the lock alone makes
  // the difference.
  EXPECT_EQ(mj->GetList().SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&track)), 0);
  mj->GetList().SetColumnLock(1, TRUE);
  EXPECT_NE(mj->GetList().SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&track)), 0);
  const std::vector<std::string> first = {"甲", "nick", "5000", "新手", "100", ""};
  for (int col = 0; col < 6; ++col) EXPECT_EQ(Text(mj, 0, col), first[col]) << col;
  EXPECT_EQ(mj->GetList().GetItemData(2), 21u);
  EXPECT_EQ(Text(mj, 2, 5), "甲") << "the looker-on's watched player";
  EXPECT_EQ(Text(mj, 3, 5), "乙");
  EXPECT_EQ(Text(mj, 1, 4), "-20");

  // The generic pane follows the room: level first unless option 0x4.
  CGamePlayerView* plain = Make<CGamePlayerView>();
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(Text(plain, 0, 2), "新手");
  EXPECT_EQ(Text(plain, 0, 4), "5000");
  // Option 0x4 moves silver ahead of the level: column 2 showed 新手 and shows 5000 after the next
  // WM_VIEW_INIT.
  app_.Room().nOptions = 0x4;
  plain->SendMessage(WM_VIEW_INIT);
  EXPECT_EQ(Text(plain, 0, 2), "5000");
  LVCOLUMN column = {};
  char title[32] = {};
  column.mask = LVCF_TEXT;
  column.pszText = title;
  column.cchTextMax = sizeof title;
  plain->GetList().GetColumn(0, &column);
  EXPECT_STREQ(title, " 用户名");
  EXPECT_EQ(plain->GetList().GetColumnWidth(2), 80);
}

TEST_F(PlayerList, LeavingAndEnteringPlayers) {
  CMJGamePlayerView* pane = Make<CMJGamePlayerView>();
  ASSERT_NE(pane, nullptr);
  // The copy is needed because OnPlayerLeave clears the record it is handed; it serves later as
  // the stranger's pattern and as the player who comes back.
  GamePlayerRecord gone = app_.Lookers()[0];
  pane->OnPlayerLeave(&app_.Lookers()[0]);
  EXPECT_EQ(Row(pane, 21), -1);
  EXPECT_EQ(app_.Lookers()[0].nUserID, 0);
  EXPECT_EQ(app_.Lookers()[0].szUserName[0], '\0');
  GamePlayerRecord stranger = gone;
  stranger.nUserID = 99;
  pane->OnPlayerLeave(&stranger);  // no row: the record is cleared all the same
  EXPECT_EQ(stranger.nUserID, 0);
  EXPECT_EQ(pane->GetList().GetItemCount(), 3);
  pane->OnPlayerEnter(&gone);
  // A returning player is appended: user 21 was row 2 and is now row 3, behind user 22.
  EXPECT_EQ(Row(pane, 21), 3);
}

// Results and scores go to the row of the seat's user, wherever it stands.
TEST_F(PlayerList, ResultsAndScoresFindTheRowByUser) {
  CMJGamePlayerView* pane = Make<CMJGamePlayerView>();
  ASSERT_NE(pane, nullptr);
  // Row 0 goes and the same player is appended, which leaves the order 12, 21, 22, 11. Seat and
  // row now differ, so an update that took the seat number as the row would land on user 12.
  pane->GetList().DeleteItem(0);
  pane->AddPlayer(&app_.Seated()[0]);  // seat 0's user now on the last row
  ASSERT_EQ(Row(pane, 11), 3);

  GameResultRecord result = {};
  result.nSeatCount = 2;
  // All sixteen bytes are filled, so a plain string copy would run on past them. The pane must cut
  // the title to 15 characters and a terminator, in the list and in the seated record alike.
  std::memset(result.szLevelTitle[0], 'A', 16);  // no terminator
  std::strcpy(result.szLevelTitle[1], "大师");
  result.nLevelAfter[0] = 4;
  result.nScoreBefore[0] = 100;
  result.nPointChange[0] = -30;
  result.nDeposit[0] = 5000;
  result.nMoneyChange[0] = 250;
  result.nScoreBefore[1] = -20;
  result.nPointChange[1] = 30;
  // New values are old plus change: seat 0 gets score 100 - 30 = 70 and silver 5000 + 250 = 5250,
  // seat 1 gets score -20 + 30 = 10. nDeposit is the silver before the change.
  pane->UpdateResults(&result);
  EXPECT_EQ(Text(pane, 3, 3), std::string(15, 'A'));
  EXPECT_EQ(Text(pane, 3, 4), "70");
  EXPECT_EQ(Text(pane, 3, 2), "5250");
  EXPECT_EQ(app_.Seated()[0].nLevel, 4);
  EXPECT_EQ(app_.Seated()[0].szLevelTitle[15], '\0');
  EXPECT_EQ(Text(pane, Row(pane, 12), 3), "大师");
  EXPECT_EQ(Text(pane, Row(pane, 12), 4), "10");

  // GAME_SCORES: entries at byte 20, 52 bytes each; the list shows the records.
  app_.Lookers()[1].nScore = 555;
  // Room for two entries, 20 + 2 × 52 = 124 bytes, while the count claims five, so UpdatePlayers
  // has to stop at what the size allows. User 999 has no row and must be passed over.
  std::vector<char> body(20 + 2 * sizeof(GameScoreEntry), 0);
  int32_t count = 5;  // more than the body holds
  std::memcpy(body.data(), &count, 4);
  int32_t ids[2] = {22, 999};
  for (int i = 0; i < 2; ++i) std::memcpy(body.data() + 20 + i * sizeof(GameScoreEntry), &ids[i], 4);
  pane->UpdatePlayers(body.data(), body.size());
  // Apart from the ids the entries are zero, so 555 can come from the looker-on's record alone.
  EXPECT_EQ(Text(pane, Row(pane, 22), 4), "555");
}

TEST_F(PlayerList, OwnRowIsDrawnBold) {
  CMJGamePlayerView* pane = Make<CMJGamePlayerView>();
  ASSERT_NE(pane, nullptr);
  HDC mem = ::CreateCompatibleDC(nullptr);
  HGDIOBJ before = ::GetCurrentObject(mem, OBJ_FONT);
  // Sends the pane the custom-draw notification its list would send for one cell, with mem as the
  // target. A font the handler selects stays in mem afterwards, so the test can ask for it.
  auto draw = [&](DWORD stage, int row) {
    NMLVCUSTOMDRAW cd = {};
    cd.nmcd.hdr.hwndFrom = pane->GetList().m_hWnd;
    cd.nmcd.hdr.idFrom = CGamePlayerView::kListId;
    cd.nmcd.hdr.code = NM_CUSTOMDRAW;
    cd.nmcd.dwDrawStage = stage;
    cd.nmcd.hdc = mem;
    cd.nmcd.dwItemSpec = static_cast<DWORD_PTR>(row);
    pane->SendMessage(WM_NOTIFY, CGamePlayerView::kListId, reinterpret_cast<LPARAM>(&cd));
  };
  // Row 1 comes first, while mem still holds its original font; after the own row it would hold
  // the bold one.
  draw(CDDS_ITEMPREPAINT | CDDS_SUBITEM, 1);
  EXPECT_EQ(::GetCurrentObject(mem, OBJ_FONT), before) << "other rows keep the list's font";
  draw(CDDS_ITEMPREPAINT | CDDS_SUBITEM, 0);
  EXPECT_EQ(::GetCurrentObject(mem, OBJ_FONT), pane->GetBoldFont().GetSafeHandle());
  LOGFONT lf = {};
  pane->GetBoldFont().GetLogFont(&lf);
  EXPECT_EQ(lf.lfWeight, FW_BOLD);
  ::SelectObject(mem, before);
  ::DeleteDC(mem);
  // The list really paints through the handler.
  pane->GetList().Invalidate();
  pane->GetList().UpdateWindow();
}

// The text lies in the IconMenuItem behind the item data and is not read from the menu's own
// string. An id that is not found leaves info at zero and gives an empty string. The result is
// GBK, to match the narrow literals it is compared with.
std::string ItemText(CMenu* popup, UINT id) {
  MENUITEMINFOW info = {};
  info.cbSize = sizeof info;
  info.fMask = MIIM_DATA;
  ::GetMenuItemInfoW(popup->m_hMenu, id, FALSE, &info);
  auto* item = reinterpret_cast<IconMenuItem*>(info.dwItemData);
  return item && item->text ? platform::Utf16ToGbk(item->text) : std::string();
}
std::string TextAt(CMenu* popup, int position) {
  return ItemText(popup, ::GetMenuItemID(popup->m_hMenu, position));
}
// GetMenuState gives -1 for an id the menu lacks; the grayed bit is set in that too, so such an
// item counts as disabled.
bool Enabled(CMenu* popup, UINT id) { return !(popup->GetMenuState(id, MF_BYCOMMAND) & MF_GRAYED); }

TEST_F(PlayerList, ContextMenuEnablementMatrix) {
  CMJGamePlayerView* pane = Make<CMJGamePlayerView>();
  ASSERT_NE(pane, nullptr);
  struct Case {
    int ownId;
    BOOL ownLooks;
    int rowUser;
    bool call, look;
    const char* lookText;
  } cases[] = {
      {11, FALSE, 11, false, false, nullptr},       // the own row
      {11, FALSE, 12, true, false, nullptr},        // another seated player
      {11, FALSE, 21, false, true, "允许观看牌"},  // a looker-on of the own chair
      {11, FALSE, 22, false, false, nullptr},       // a looker-on of another chair
      {21, TRUE, 12, false, false, nullptr},        // the user is a looker-on himself
  };
  for (const Case& c : cases) {
    app_.SetOwn(c.ownId, 0, c.ownLooks);
    CIconMenu menu;
    CMenu* popup = pane->PrepareContextMenu(menu, Row(pane, c.rowUser));
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(Enabled(popup, CGamePlayerView::kCmdCall), c.call) << c.rowUser;
    EXPECT_EQ(Enabled(popup, CGamePlayerView::kCmdLook), c.look) << c.rowUser;
    if (c.lookText) {
      EXPECT_EQ(ItemText(popup, CGamePlayerView::kCmdLook), c.lookText);
    }
    menu.DestroyMenu();
  }
  // Silver leads the values, as in the columns.
  app_.SetOwn(11, 0, FALSE);
  CIconMenu menu;
  CMenu* popup = pane->PrepareContextMenu(menu, 0);
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(TextAt(popup, 3), "银子：5000两");
  EXPECT_EQ(TextAt(popup, 4), "级别：新手");
  EXPECT_EQ(TextAt(popup, 5), "积分：100分");
  menu.DestroyMenu();
}

TEST_F(PlayerList, ContextMenuFromKeyboardAndHeaderOpensNothing) {
  // Counts the menus and shows none, since a real popup would wait for input and hold the test.
  struct Tracking : CMJGamePlayerView {
    int shown = 0;
    void TrackMenu(CMenu*, CPoint) override { ++shown; }
  };
  auto* pane = new Tracking;
  ASSERT_TRUE(pane->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 400, 200), &frame_,
                           AFX_IDW_PANE_FIRST, nullptr));
  pane->SendMessage(WM_VIEW_INIT);
  frame_.ShowWindow(SW_SHOWNOACTIVATE);
  // Coordinates (-1, -1) are how Windows marks a context menu asked for by keyboard. This case
  // must come before the click on row 1, which selects that row.
  pane->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(pane->m_hWnd), MAKELPARAM(-1, -1));
  EXPECT_EQ(pane->shown, 0) << "keyboard without a selected row";
  CRect list;
  pane->GetList().GetWindowRect(&list);
  pane->SendMessage(WM_CONTEXTMENU, 0, MAKELPARAM(list.left + 20, list.top + 2));
  EXPECT_EQ(pane->shown, 0) << "on the header";
  CRect item;
  pane->GetList().GetItemRect(1, &item, LVIR_BOUNDS);
  pane->GetList().ClientToScreen(&item);
  pane->SendMessage(WM_CONTEXTMENU, 0, MAKELPARAM(item.left + 5, item.top + 2));
  EXPECT_EQ(pane->shown, 1);
  EXPECT_EQ(pane->GetSelectedRow(), 1);
  pane->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(pane->m_hWnd), MAKELPARAM(-1, -1));
  EXPECT_EQ(pane->shown, 2) << "keyboard on the selected row";
}

// Ink of `text` in the menu font of `weight`, drawn alone.
int ReferenceInk(const char16_t* text, int weight) {
  NONCLIENTMETRICSA ncm = {};
  ncm.cbSize = sizeof ncm;
  ::SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0);
  ncm.lfMenuFont.lfWeight = weight;
  HFONT font = ::CreateFontIndirectA(&ncm.lfMenuFont);
  const platform::testing::PixelImage img = canvas::Drawn(200, 40, RGB(255, 255, 255), [&](CDC& dc) {
    HGDIOBJ oldFont = ::SelectObject(dc.GetSafeHdc(), font);
    dc.SetTextColor(0);
    dc.SetBkMode(TRANSPARENT);
    RECT r = {4, 0, 200, 40};
    ::DrawTextW(dc.GetSafeHdc(), text, -1, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    ::SelectObject(dc.GetSafeHdc(), oldFont);
  });
  ::DeleteObject(font);
  int ink = 0;
  // Counts each pixel that is not pure white, edge shades included; the mask drops the unused high
  // byte. The place of the text does not matter as long as none of it is cut off.
  for (COLORREF c : img.pixels) ink += (c & 0xFFFFFF) != RGB(255, 255, 255);
  return ink;
}

// The menu as a player opens it with the right button: the popup draws its
// own items, and 详细信息 among them in bold.
TEST_F(PlayerList, TheOpenedMenuShowsTheDetailsItemBold) {
  CMJGamePlayerView* pane = Make<CMJGamePlayerView>();
  ASSERT_NE(pane, nullptr);
  frame_.MoveWindow(0, 0, 400, 200);
  frame_.ShowWindow(SW_SHOWNOACTIVATE);
  platform::testing::RunUntilIdle();
  CRect row;
  pane->GetList().GetItemRect(Row(pane, 12), &row, LVIR_BOUNDS);
  pane->GetList().ClientToScreen(&row);
  platform::testing::PixelImage shown;
  std::map<UINT, RECT> places;  // item rectangles on the popup's surface
  platform::testing::SetPopupMenuHook([&](HWND popup, HMENU menu) {
    RECT window;
    ::GetWindowRect(popup, &window);
    platform::testing::ReadSurfacePixels(*platform::testing::WindowSurface(popup), &shown);
    for (int i = 0; i < ::GetMenuItemCount(menu); ++i) {
      RECT r;
      // The rectangle comes in screen coordinates; taking off the window's origin turns it into a
      // place on the captured surface.
      if (!platform::testing::PopupMenuItemRect(0, i, &r)) continue;
      ::OffsetRect(&r, -window.left, -window.top);
      places[::GetMenuItemID(menu, i)] = r;
    }
    return 0;
  });
  platform::testing::Click(row.left + 8, row.CenterPoint().y, platform::input::Button::Right);
  platform::testing::RunUntilIdle();
  // The hook holds references to shown and places, so it must be removed before they go out of
  // scope.
  platform::testing::SetPopupMenuHook(nullptr);
  ASSERT_GT(shown.width, 0) << "the menu showed";
  shots::SaveImage(shown, "player_list_menu");
  // Ink: what differs from the item's own background, right of the picture column.
  auto ink = [&](UINT id) {
    const RECT r = places.at(id);
    // The background is sampled two pixels from the item's right edge at half height, a spot the
    // text must not reach.
    const COLORREF back = shown.At(r.right - 2, (r.top + r.bottom) / 2);
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left + 16 + 9; x < r.right - 2; ++x) n += shown.At(x, y) != back;
    return n;
  };
  const struct {
    UINT id;
    const char16_t* text;
    int weight;
  } items[] = {{CGamePlayerView::kCmdDetails, u"详细信息", FW_BOLD}, {CGamePlayerView::kCmdCall, u"呼叫玩家", 0}};
  for (const auto& item : items) {
    ASSERT_TRUE(places.count(item.id)) << item.id;
    // The counts must match exactly: the same text in the same font gives the same ink wherever it
    // stands. A details item drawn in normal weight would fall short.
    EXPECT_EQ(ink(item.id), ReferenceInk(item.text, item.weight)) << item.id;
  }
  // Without a difference between the two weights the comparison above could not tell bold from
  // normal.
  EXPECT_GT(ReferenceInk(u"详细信息", FW_BOLD), ReferenceInk(u"详细信息", 0)) << "bold ink is heavier";
}

TEST_F(PlayerList, LookPermissionToggles) {
  CMJGamePlayerView* pane = Make<CMJGamePlayerView>();
  ASSERT_NE(pane, nullptr);
  CIconMenu menu;
  // Building the menu for a row fixes the user its commands act on. The menu itself is not needed
  // after that, so it is destroyed before the command is sent.
  ASSERT_NE(pane->PrepareContextMenu(menu, Row(pane, 21)), nullptr);
  menu.DestroyMenu();
  pane->SendMessage(WM_COMMAND, CGamePlayerView::kCmdLook);
  EXPECT_TRUE(pane->IsPermitted(21));
  ASSERT_EQ(chat_.looks.size(), 1u);
  EXPECT_EQ(chat_.looks[0][0], 11);
  EXPECT_EQ(chat_.looks[0][4], 21);
  pane->SendMessage(WM_COMMAND, CGamePlayerView::kCmdLook);
  EXPECT_FALSE(pane->IsPermitted(21));
  EXPECT_EQ(conn_.calls, (std::vector<std::string>{"look 21 1", "look 21 0"}));
  EXPECT_EQ(chat_.looks.size(), 2u);

  // A failed answer changes nothing and writes no line.
  conn_.answer = FALSE;
  pane->SendMessage(WM_COMMAND, CGamePlayerView::kCmdLook);
  EXPECT_FALSE(pane->IsPermitted(21));
  EXPECT_EQ(chat_.looks.size(), 2u);
  EXPECT_EQ(conn_.calls.back(), "look 21 1");

  // The popup's answer arrives as the same message.
  conn_.answer = TRUE;
  pane->SendMessage(WM_LOOK_PERMIT, 21, 1);
  EXPECT_TRUE(pane->IsPermitted(21));
}

TEST_F(PlayerList, ChatInputDetailsAndCalls) {
  CMJGamePlayerView* pane = Make<CMJGamePlayerView>();
  ASSERT_NE(pane, nullptr);
  CIconMenu menu;
  ASSERT_NE(pane->PrepareContextMenu(menu, Row(pane, 12)), nullptr);
  menu.DestroyMenu();
  pane->SendMessage(WM_COMMAND, CGamePlayerView::kCmdCall);
  EXPECT_EQ(conn_.calls, std::vector<std::string>{"call 12"});
  ASSERT_EQ(chat_.calls.size(), 1u);
  // Entry 0 is the caller and entry 4 the player called, the same places the look line uses for 11
  // and 21.
  EXPECT_EQ(chat_.calls[0], (std::vector<int>{11, 0, -1, 0, 12, 1, 0, 0, 0, 0}));
  pane->OnPlayerClick(0);
  ASSERT_EQ(chat_.inputs.size(), 1u);
  EXPECT_EQ(chat_.inputs[0], "甲,");
}

// A double click on a row, and the menu's 详细信息, ask the lobby for that
// player's details; 用户名 puts the full name into the chat input.
TEST_F(PlayerList, DoubleClickAndTheMenuAskTheLobbyForDetails) {
  // Time stands still between the clicks, so the second falls within the double-click time however
  // slow the machine is.
  platform::clock::SetManual(700000);
  CMJGamePlayerView* pane = Make<CMJGamePlayerView>();
  ASSERT_NE(pane, nullptr);
  frame_.MoveWindow(0, 0, 400, 200);
  frame_.ShowWindow(SW_SHOWNOACTIVATE);
  CRect item;
  const int row = Row(pane, 12);
  pane->GetList().GetItemRect(row, &item, LVIR_BOUNDS);
  pane->GetList().ClientToScreen(&item);
  const CPoint at(item.left + 8, item.CenterPoint().y);
  using Request = std::pair<WPARAM, LPARAM>;
  auto details = [] {
    std::vector<Request> out;
    for (const LobbyMessage& m : FakeLobbyWindow::Got())
      if (m.msg == WM_PLAYER_DETAILS) out.emplace_back(m.wParam, m.lParam);
    return out;
  };
  platform::testing::Click(at.x, at.y);
  platform::testing::RunUntilIdle();
  EXPECT_TRUE(details().empty()) << "one click asks nothing";
  platform::testing::Click(at.x, at.y);
  platform::testing::RunUntilIdle();
  const WPARAM main = reinterpret_cast<WPARAM>(frame_.m_hWnd);
  EXPECT_EQ(details(), (std::vector<Request>{{main, 12}}));
  EXPECT_EQ(pane->GetSelectedRow(), row);
  EXPECT_EQ(chat_.inputs, std::vector<std::string>{"乙,"}) << "the first click's chat input";
  // Outside any row a double click asks nothing.
  CRect list;
  pane->GetList().GetWindowRect(&list);
  // Enough time passes that the next click cannot pair with the last one; the two clicks after it
  // form a double click of their own, below the last row.
  platform::clock::Advance(1000);
  platform::testing::Click(list.left + 8, list.bottom - 4);
  platform::testing::Click(list.left + 8, list.bottom - 4);
  platform::testing::RunUntilIdle();
  EXPECT_EQ(details().size(), 1u);

  // The menu's items act on the user whose row the menu was made for.
  CIconMenu menu;
  // The menu is made for user 21 while the row last double-clicked was that of user 12; the
  // request must name 21.
  ASSERT_NE(pane->PrepareContextMenu(menu, Row(pane, 21)), nullptr);
  menu.DestroyMenu();
  pane->SendMessage(WM_COMMAND, CGamePlayerView::kCmdDetails);
  platform::testing::RunUntilIdle();
  EXPECT_EQ(details(), (std::vector<Request>{{main, 12}, {main, 21}}));
  chat_.inputs.clear();
  pane->SendMessage(WM_COMMAND, CGamePlayerView::kCmdChatName);
  EXPECT_EQ(chat_.inputs, std::vector<std::string>{"观[nick],"});
  platform::clock::SetReal();
}

// The verdict the local player gave reaches the real chat pane's line.
TEST_F(PlayerList, TheLookPermissionLineShowsTheVerdictGiven) {
  auto* chat = new CMJGameChatView;
  ASSERT_TRUE(chat->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 200), &frame_, 2, nullptr));
  chat->OnInitialUpdate();
  frame_.chat = chat->m_hWnd;
  CMJGamePlayerView* pane = Make<CMJGamePlayerView>();
  ASSERT_NE(pane, nullptr);
  auto shown = [chat] {
    std::string text;
    for (const platform::testing::RichRun& r : platform::testing::RichEditRuns(chat->GetDisplay().m_hWnd)) text += r.text;
    return text;
  };
  CIconMenu menu;
  ASSERT_NE(pane->PrepareContextMenu(menu, Row(pane, 21)), nullptr);
  menu.DestroyMenu();
  pane->SendMessage(WM_COMMAND, CGamePlayerView::kCmdLook);
  EXPECT_NE(shown().find("甲允许观看牌"), std::string::npos) << shown();
  // Checked before the second command, since the text builds up and will hold both verdicts then.
  EXPECT_EQ(shown().find("禁止"), std::string::npos) << shown();
  pane->SendMessage(WM_COMMAND, CGamePlayerView::kCmdLook);
  EXPECT_NE(shown().find("甲禁止观看牌"), std::string::npos) << shown();
}

// The popup's agreement comes back to the pane, which answers the server.
TEST_F(PlayerList, AskLookPopupAnswersThroughThePane) {
  platform::clock::SetManual(500000);
  CMJGamePlayerView* pane = Make<CMJGamePlayerView>();
  ASSERT_NE(pane, nullptr);
  HWND popup = pane->ShowAskLook(21);
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(CSlidePopupDlg::OpenCount(), 1);
  platform::testing::RunFor(200);
  ::SendMessage(popup, WM_COMMAND, MAKEWPARAM(CAskLookDlg::kAgreeId, STN_CLICKED), 0);
  platform::testing::RunUntilIdle();
  EXPECT_EQ(conn_.calls, std::vector<std::string>{"look 21 1"});
  EXPECT_TRUE(pane->IsPermitted(21));
  // The popup goes by itself after the answer; five more seconds on the manual clock are enough,
  // and the open count must fall back to zero with it.
  platform::testing::RunFor(5000);
  EXPECT_FALSE(::IsWindow(popup));
  EXPECT_EQ(CSlidePopupDlg::OpenCount(), 0);
  platform::clock::SetReal();
}

// Risen, the popup shows the asker's name, the caption and both links over
// its own colour, each with its text; a click on 拒绝 where a player clicks
// refuses.
TEST_F(PlayerList, AskLookPopupShowsItsLabelsOverItsColour) {
  platform::clock::SetManual(500000);
  CMJGamePlayerView* pane = Make<CMJGamePlayerView>();
  ASSERT_NE(pane, nullptr);
  HWND popup = pane->ShowAskLook(21);
  ASSERT_NE(popup, nullptr);
  platform::testing::RunFor(1000);
  shots::Save(popup, "look_request_popup");
  // A COLORREF keeps blue above green above red: 0x808000 is blue 0x80, green 0x80, red 0, which
  // reads 0x008080 with red first.
  const uint32_t teal = 0x008080;  // the popup's colour, 0x808000 as a COLORREF
  int labels = 0;
  for (HWND c = ::GetWindow(popup, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
    const int id = ::GetDlgCtrlID(c);
    if (id == CAskLookDlg::kPortraitId) continue;
    ++labels;
    const shots::Label l = shots::Count(popup, c, teal);
    EXPECT_TRUE(shots::Shows(l, true)) << "control " << id << " " << l;
  }
  EXPECT_EQ(labels, 4);
  // The asker's name in the white its label was given.
  EXPECT_GT(shots::Pixels(popup, ::GetDlgItem(popup, CAskLookDlg::kNameId), 0xFFFFFF), 0);
  CRect refuse;
  ::GetWindowRect(::GetDlgItem(popup, CAskLookDlg::kRefuseId), &refuse);
  // A mouse click, where the other popup test sends WM_COMMAND itself, so the link must also take
  // the mouse. The answer carries 0 for a refusal.
  platform::testing::Click(refuse.left + 5, refuse.CenterPoint().y);
  platform::testing::RunUntilIdle();
  EXPECT_EQ(conn_.calls, std::vector<std::string>{"look 21 0"});
  platform::testing::RunFor(5000);
  EXPECT_FALSE(::IsWindow(popup));
  platform::clock::SetReal();
}

}  // namespace
}  // namespace client_test
