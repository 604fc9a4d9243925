// The settlement detail list: a seat's scoring rows from the result's seat
// lines and fan names, the seat click, results that leave rows out, and a
// long hand shown from its last row with a scroll bar.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "client/dialogs/settlement_dlg.h"
#include "platform/gdi/testing.h"
#include "platform/user/testing.h"
#include "tests/client/app/app_doubles.h"
#include "tests/client/app/app_fixture.h"
#include "tests/common/shots.h"

namespace {

using client_test::AppFixture;
using client_test::TestApp;
using Rows = std::vector<std::pair<std::string, std::string>>;

class Settlement : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    Write("system/zemu.ini", "[SYSTEM]\r\nExePath=" + Win("hall/GameHall.exe") + "\r\n");
    const char* names[] = {"东家", "南家", "西家", "北家"};
    for (int i = 0; i < 4; ++i) {
      // The names and the ids 10 to 13 belong to the chairs; the dialog's name field is filled
      // from here, not from the result.
      std::strcpy(app.Seated()[i].szUserName, names[i]);
      app.Seated()[i].nUserID = 10 + i;
    }
    app.Table().nPlayerCount = 4;
    app.LoadFaceIcons();
    std::strcpy(result.szFanNames, "平和|自摸|门清|杠上花");
    // Each line names its own chair to begin with; a test that wants a missing or doubled line
    // changes nSeat.
    for (int i = 0; i < kRecordSeats; ++i) seats[i].nSeat = i;
    ASSERT_TRUE(dlg.Create(CSettlementDlg::IDD, nullptr));
  }
  void TearDown() override {
    dlg.DestroyWindow();
    AppFixture::TearDown();
  }
  // Reads both columns of every row in display order, so that one comparison covers the texts,
  // their order and the number of rows.
  Rows Shown() {
    Rows rows;
    CListCtrl& list = dlg.GetItemList();
    for (int i = 0; i < list.GetItemCount(); ++i)
      rows.emplace_back(std::string(list.GetItemText(i, 0)), std::string(list.GetItemText(i, 1)));
    return rows;
  }
  std::string Text(int id) {
    CString s;
    dlg.GetDlgItemText(id, s);
    return std::string(s);
  }

  TestApp app;
  GameResultRecord result = {};
  SeatResultRecord seats[kRecordSeats] = {};
  CSettlementDlg dlg;
};

TEST_F(Settlement, FanTotalAndKongRows) {
  SeatResultRecord& s = seats[2];
  // The index picks the name from the text split at '|', and the sign picks the form: 8 at index 0
  // gives 平和 8分, -3 at index 1 gives 自摸 ×3. Index 2 is zero and gets no row, yet index 3 still
  // takes the fourth name.
  s.nFans[0] = 8;
  s.nFans[1] = -3;
  s.nFans[3] = 2;
  // The total row comes from this value and is not added up by the dialog: with fans but a zero
  // total, as in later tests, no such row appears.
  s.nFanTotal = 30;
  s.nExposedKongPoints = 3;
  s.nConcealedKongPoints = 6;
  dlg.SetResult(result, seats);
  dlg.ShowSeatDetail(2);
  EXPECT_EQ(Shown(), (Rows{{"平和", "8分"},
                           {"自摸", "×3"},
                           {"杠上花", "2分"},
                           {"总计", "30分"},
                           {"", ""},
                           {"明杠", "3分"},
                           {"暗杠", "6分"}}));
  EXPECT_EQ(Text(1090), "西家");
  EXPECT_EQ(Text(1091), "");
  EXPECT_NE(dlg.SendDlgItemMessage(1089, STM_GETICON, 0, 0), 0);

  // A seat without fans, total or kongs: only the empty row.
  dlg.ShowSeatDetail(1);
  // The rows of seat 2 are gone, so each call replaces the list instead of adding to it.
  EXPECT_EQ(Shown(), (Rows{{"", ""}}));
  EXPECT_EQ(Text(1090), "南家");
}

TEST_F(Settlement, MissingSeatLineLeavesTheListEmpty) {
  // Lines are looked up by nSeat and not by their place in the array, so the fourth line no longer
  // serves chair 3.
  seats[3].nSeat = 0;  // two lines for seat 0, none for seat 3
  seats[3].nFans[0] = 5;
  dlg.SetResult(result, seats);
  dlg.ShowSeatDetail(1);
  EXPECT_EQ(Shown().size(), 1u);
  dlg.ShowSeatDetail(3);
  // Without a line even the empty row is left out, while the player's name still shows.
  EXPECT_TRUE(Shown().empty());
  EXPECT_EQ(Text(1090), "北家");
  dlg.ShowSeatDetail(9);  // no such chair: no name, no face
  EXPECT_TRUE(Shown().empty());
  EXPECT_EQ(Text(1090), "");
  EXPECT_EQ(dlg.SendDlgItemMessage(1089, STM_GETICON, 0, 0), 0);
}

TEST_F(Settlement, FanNamesPastTheTextAreEmpty) {
  std::strcpy(result.szFanNames, "一|二");
  seats[0].nFans[5] = 4;
  // Negating it in 32 bits would overflow; the row must show 2147483648.
  seats[0].nFans[31] = INT32_MIN;  // its multiplier is beyond int
  dlg.SetResult(result, seats);
  dlg.ShowSeatDetail(0);
  EXPECT_EQ(Shown(), (Rows{{"", "4分"}, {"", "×2147483648"}, {"", ""}}));
  EXPECT_EQ(std::string(dlg.GetFanName(1)), "二");
  EXPECT_EQ(std::string(dlg.GetFanName(2)), "");
  EXPECT_EQ(std::string(dlg.GetFanName(-1)), "");

  // Names filling the whole field end there.
  std::memset(result.szFanNames, 'a', sizeof result.szFanNames);
  // The names are taken over by SetResult, so the changed text has to be handed in again.
  dlg.SetResult(result, seats);
  // With neither a NUL nor a '|' in the field, its 256 bytes make one single name.
  EXPECT_EQ(dlg.GetFanName(0).GetLength(), 256);
  EXPECT_EQ(std::string(dlg.GetFanName(1)), "");
}

TEST_F(Settlement, ClickOnASeatRowShowsThatSeat) {
  seats[1].nFans[2] = 1;
  dlg.SetResult(result, seats);
  CListCtrl& list = dlg.GetSeatList();
  ASSERT_EQ(list.GetItemCount(), 4);
  EXPECT_EQ(std::string(list.GetItemText(1, 0)), "南家");
  // The notification below is built by hand, so the row is selected by hand too, as a real click
  // would do.
  list.SetItemState(1, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
  auto click = [&](int item) {
    NMITEMACTIVATE n = {};
    n.hdr.hwndFrom = list.GetSafeHwnd();
    n.hdr.idFrom = 1093;
    n.hdr.code = NM_CLICK;
    n.iItem = item;
    dlg.SendMessage(WM_NOTIFY, 1093, reinterpret_cast<LPARAM>(&n));
  };
  // Row 1 is selected at this point, so an empty list shows that the handler goes by iItem and not
  // by the selection.
  click(-1);  // beside the rows: nothing
  EXPECT_TRUE(Shown().empty());
  click(1);
  EXPECT_EQ(Shown(), (Rows{{"门清", "1分"}, {"", ""}}));
  EXPECT_EQ(Text(1090), "南家");
}

// More rows than the list holds: the last shows, and the list's bar scrolls
// back where a player clicks its up arrow.
TEST_F(Settlement, ALongHandShowsItsLastRowBesideAScrollBar) {
  std::strcpy(result.szFanNames, "一|二|三|四|五|六|七|八|九|十|十一|十二");
  for (int i = 0; i < 12; ++i) seats[0].nFans[i] = i + 1;
  seats[0].nFanTotal = 78;
  seats[0].nExposedKongPoints = seats[0].nAddedKongPoints = seats[0].nConcealedKongPoints = 2;
  dlg.SetResult(result, seats);
  dlg.ShowWindow(SW_SHOWNOACTIVATE);
  dlg.ShowSeatDetail(0);
  platform::testing::RunUntilIdle();
  CListCtrl& list = dlg.GetItemList();
  // 12 fans, the total, the empty row and three kong rows make 17, so the last one has index 16.
  ASSERT_EQ(list.GetItemCount(), 17);
  ASSERT_TRUE(list.GetStyle() & WS_VSCROLL);
  EXPECT_FALSE(list.GetStyle() & WS_HSCROLL) << "both columns fit beside the bar";
  CRect client, last;
  list.GetClientRect(&client);
  list.GetItemRect(16, &last, LVIR_BOUNDS);
  EXPECT_LE(last.bottom, client.bottom) << "暗杠 shows";
  const int top = list.GetTopIndex();
  EXPECT_GT(top, 0);
  shots::Save(dlg.m_hWnd, "settlement_items");
  // The client area ends where the bar begins, so 8 pixels to the right and 4 down lands on the
  // bar's up arrow.
  CPoint up(client.right + 8, 4);
  list.ClientToScreen(&up);
  platform::testing::Click(up.x, up.y);
  platform::testing::RunUntilIdle();
  // One click on the arrow moves the list by a single row.
  EXPECT_EQ(list.GetTopIndex(), top - 1);
}

}  // namespace
