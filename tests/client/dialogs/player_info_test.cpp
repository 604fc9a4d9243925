// The player details dialog: the figures as the fields show them, the face
// that a refill replaces, and the two links.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "client/dialogs/player_info_dlg.h"
#include "tests/client/app/app_doubles.h"
#include "platform/user/testing.h"
#include "tests/client/app/app_fixture.h"
#include "tests/client/ui/ui_test_util.h"
#include "tests/common/shots.h"

namespace {

using client_test::AppFixture;
using client_test::TestApp;

// The lobby's window: what it was posted of the details requests.
class LobbyWindow : public CWnd {
 public:
  // Each pair is the wParam and lParam of one request, in order of arrival; the refresh test reads
  // them as the main window's handle and the user id.
  std::vector<std::pair<WPARAM, LPARAM>> requests;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // The request is noted and still goes on to the base class, so the window otherwise behaves
    // like a plain CWnd.
    if (message == WM_PLAYER_DETAILS) requests.emplace_back(wParam, lParam);
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

class DetailsApp : public TestApp {
 public:
  void SetHall(HWND hall) { m_hHallWnd = hall; }
};

template <size_t N>
void Put(char (&field)[N], const char* text) {
  // Clearing first leaves zeros behind a shorter text. A text of N bytes or more is cut at N and
  // leaves the field without a NUL, and N comes from the array type, so a plain pointer does not
  // compile.
  std::memset(field, 0, N);
  std::memcpy(field, text, std::min(std::strlen(text), N));
}

class PlayerDetails : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    Write("system/zemu.ini", "[SYSTEM]\r\nExePath=" + Win("hall/GameHall.exe") + "\r\n");
    ASSERT_TRUE(main.CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr));
    ASSERT_TRUE(hall.CreateEx(0, AfxRegisterWndClass(0), "hall", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    app.m_pMainWnd = &main;
    app.SetHall(hall.m_hWnd);
    // Made on the heap because the dialog deletes itself when its window is destroyed; a member
    // object would be freed twice.
    dlg = new CPlayerInfoDlg(&main);
    ASSERT_TRUE(dlg->Create(CPlayerInfoDlg::IDD, &main));
  }
  void TearDown() override {
    // The pointer is still null when an ASSERT ended SetUp before the dialog was made.
    if (dlg) dlg->DestroyWindow();  // deletes itself
    // Cleared before the window goes: destroying the window that is still the app's main window
    // asks the message loop to quit, and the pointer would outlive its target.
    app.m_pMainWnd = nullptr;
    hall.DestroyWindow();
    main.DestroyWindow();
    AppFixture::TearDown();
  }
  std::string Field(int id) {
    CString s;
    dlg->GetDlgItemText(id, s);
    return std::string(s);
  }

  DetailsApp app;
  CWnd main;
  LobbyWindow hall;
  CPlayerInfoDlg* dlg = nullptr;
};

TEST_F(PlayerDetails, FiguresAndRates) {
  // Both rates divide by wins + losses + draws: 3, 1, 0 with 1 broken gives 1/4 = 25.00% and 3/4 =
  // 75.00%. With no games there is nothing to divide by, and the fixed texts 0.00% and 100% show,
  // even when broken is 2. In the first limit row the sum is 2 * 2147483647 + 2 = 4294967296,
  // which would wrap to 0 in 32 bits.
  struct Case {
    int wins, losses, draws, broken, silver;
    const char *breakRate, *winRate, *silverText, *wealth;
  } cases[] = {
      {0, 0, 0, 0, 0, "0.00%", "100%", "0两", "待业"},
      {0, 0, 0, 2, 0, "0.00%", "100%", "0两", "待业"},
      {3, 1, 0, 1, 1200, "25.00%", "75.00%", "1200两", "副主管"},
      {1, 1, 1, 1, -5, "33.33%", "33.33%", "-5两", "负债"},
      {0, 4, 0, 0, 100, "0.00%", "0.00%", "100两", "临时工"},
      // Counts from the lobby at the int limits: their sum is taken past the int range.
      {INT_MAX, INT_MAX, 2, INT_MAX, INT_MAX, "50.00%", "50.00%", "2147483647两", "世界首富"},
      {INT_MAX, 1, 0, 0, INT_MIN, "0.00%", "100.00%", "-2147483648两", "负债"},
      {INT_MIN, INT_MIN, 0, INT_MIN, 0, "50.00%", "50.00%", "0两", "待业"},
  };
  // One dialog takes all the cases in turn, so a figure left over from the row before shows up as
  // a mismatch.
  for (const Case& c : cases) {
    GamePlayerRecord r = {};
    r.nWins = c.wins;
    r.nLosses = c.losses;
    r.nDraws = c.draws;
    r.nBroken = c.broken;
    r.nSilver = c.silver;
    dlg->Fill(&r);
    EXPECT_EQ(Field(1048), c.breakRate) << c.wins << "/" << c.losses << "/" << c.draws;
    EXPECT_EQ(Field(1053), c.winRate) << c.wins << "/" << c.losses << "/" << c.draws;
    EXPECT_EQ(Field(1044), c.silverText);
    EXPECT_EQ(Field(1043), c.wealth);
  }
}

TEST_F(PlayerDetails, TextsCountsAndFlags) {
  GamePlayerRecord r = {};
  r.nUserID = 77;
  // The dialog has to stop at the field's 32 bytes by itself; reading on to a NUL would run into
  // the members behind it.
  std::memset(r.szUserName, 'n', sizeof r.szUserName);  // fills its field: no NUL
  Put(r.szNickName, "小明");
  Put(r.szLevelTitle, "高手");
  r.nScore = -12;
  r.nExperience = 345;
  r.nNetSpeed = 6;
  r.nWins = 7;
  r.nLosses = 8;
  r.nDraws = 9;
  r.nFriend = 1;
  Put(r.szWatchedName, "老王");
  dlg->Fill(&r);
  struct Want {
    int id;
    std::string text;
  } wants[] = {
      {1040, std::string(32, 'n')}, {1042, "小明"}, {1047, "高手"}, {1049, "-12"}, {1045, "345"}, {1046, "6"},
      {1050, "7"},  {1051, "8"},  {1052, "9"},  {1054, "是"},  {1055, ""},  {1056, "老王"},
  };
  for (const Want& w : wants) EXPECT_EQ(Field(w.id), w.text) << w.id;
  // The user id is not among the fields compared above, so it is checked in the record the dialog
  // keeps.
  EXPECT_EQ(dlg->GetRecord().nUserID, 77);

  // The second fill swaps the two flags, so each field has to be emptied or set again and not just
  // written when its flag is on.
  r.nFriend = 0;
  r.nUnwelcome = 1;
  // Only the first byte is cleared and the rest of the old name stays behind it, so the text must
  // end at the first NUL.
  r.szWatchedName[0] = '\0';
  dlg->Fill(&r);
  EXPECT_EQ(Field(1054), "");
  EXPECT_EQ(Field(1055), "是");
  EXPECT_EQ(Field(1056), "");
}

TEST_F(PlayerDetails, RefillKeepsOneFaceAndDrawsThePortrait) {
  // The picture for face 5 is the file 5_0.bmp; its solid red is the colour the pixel checks below
  // look for.
  Write("hall/Share/Image/portrait/5_0.bmp", client_test::SolidBmp(32, 32, 0xFF0000));
  GamePlayerRecord r = {};
  r.nFaceID = 9;  // no picture: the default face
  dlg->Fill(&r);
  EXPECT_EQ(dlg->GetFaceList().GetImageCount(), 1);
  r.nFaceID = 5;
  dlg->Fill(&r);
  // The repeated fill would raise the count to 2 if a face were added to the list instead of
  // replacing the one there.
  dlg->Fill(&r);
  ASSERT_EQ(dlg->GetFaceList().GetImageCount(), 1);

  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // Made from the screen DC, since a new memory DC holds a one-colour bitmap and a canvas
  // compatible with it would lose the red.
  HBITMAP canvas = CreateCompatibleBitmap(screen, 60, 60);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, canvas);
  RECT all{0, 0, 60, 60};
  // A white ground tells the pixels DrawFace leaves alone from the red ones it paints.
  platform::FillSolidRect(dc, &all, RGB(255, 255, 255));
  dlg->DrawFace(CDC::FromHandle(dc));
  EXPECT_EQ(GetPixel(dc, 9, 20), RGB(255, 255, 255));  // left of (10, 4)
  // The first and last pixel of the face: 32 pixels from (10, 4) end at (41, 35), so x = 9 and x =
  // 42 must stay white.
  EXPECT_EQ(GetPixel(dc, 10, 4), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 41, 35), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 42, 20), RGB(255, 255, 255));
  // The canvas has to leave the DC before it is deleted, as GDI does not delete a bitmap that is
  // still selected.
  SelectObject(dc, old);
  DeleteObject(canvas);
  DeleteDC(dc);
}

// The face is painted at (10, 4), 32 x 32, over the dialog's first rows: the
// 昵称 label below it must leave every face pixel and show its own ink.
TEST_F(PlayerDetails, TheNicknameLabelClearsTheFace) {
  Write("hall/Share/Image/portrait/5_0.bmp", client_test::SolidBmp(32, 32, 0x2040C0));
  GamePlayerRecord r = {};
  r.nFaceID = 5;
  dlg->Fill(&r);
  dlg->ShowWindow(SW_SHOW);
  // Painting happens in the message loop, so the pixels are only worth reading once it has run
  // dry.
  platform::testing::RunUntilIdle();
  const HWND top = dlg->m_hWnd;
  POINT origin{0, 0};
  ::ClientToScreen(top, &origin);
  // The face's client position is moved to screen coordinates first; its right and bottom edges,
  // 10 + 32 and 4 + 32, lie just outside it.
  const RECT face = shots::OnTop(top, RECT{origin.x + 10, origin.y + 4, origin.x + 42, origin.y + 36});
  int facePixels = 0;
  for (int y = face.top; y < face.bottom; ++y)
    for (int x = face.left; x < face.right; ++x) facePixels += (platform::testing::PixelAt(top, x, y) & 0xFFFFFF) == 0x2040C0;
  EXPECT_EQ(facePixels, 32 * 32) << "something is drawn over the face";
  HWND label = nullptr;
  // The label is found by its text among the dialog's direct children, and the walk stops at the
  // first match.
  for (HWND c = ::GetWindow(top, GW_CHILD); c && !label; c = ::GetWindow(c, GW_HWNDNEXT)) {
    char text[16] = {};
    ::GetWindowTextA(c, text, sizeof text);
    if (std::strcmp(text, "昵称") == 0) label = c;
  }
  ASSERT_NE(label, nullptr);
  const RECT box = shots::ControlOnTop(top, label);
  // topInk starts at the bottom edge and moves up to the highest inked row. Without ink it would
  // stay there and could pass the last check, which is why the ink count is tested too.
  int ink = 0, topInk = box.bottom;
  for (int y = box.top; y < box.bottom; ++y)
    for (int x = box.left; x < box.right; ++x)
      if ((platform::testing::PixelAt(top, x, y) & 0xFFFFFF) != 0xFFFFFF) {
        ++ink;
        topInk = std::min(topInk, y);
      }
  EXPECT_GT(ink, 20) << "the label shows";
  EXPECT_GE(topInk, face.bottom) << "the label's text reaches into the face's rows";
}

TEST_F(PlayerDetails, RefreshAsksTheLobbyAndCloseHides) {
  GamePlayerRecord r = {};
  r.nUserID = 4321;
  dlg->Fill(&r);
  dlg->ShowWindow(SW_SHOW);
  CRect link;
  dlg->GetDlgItem(1035)->GetWindowRect(&link);
  // GetWindowRect gives screen coordinates, which is what the click takes.
  platform::testing::Click(link.CenterPoint().x, link.CenterPoint().y);
  platform::testing::RunUntilIdle();
  ASSERT_EQ(hall.requests.size(), 1u);
  // The request names the main window, not the dialog.
  EXPECT_EQ(hall.requests[0].first, reinterpret_cast<WPARAM>(main.m_hWnd));
  EXPECT_EQ(hall.requests[0].second, 4321);
  EXPECT_TRUE(dlg->IsWindowVisible());

  dlg->GetDlgItem(1034)->GetWindowRect(&link);
  platform::testing::Click(link.CenterPoint().x, link.CenterPoint().y);
  platform::testing::RunUntilIdle();
  EXPECT_FALSE(dlg->IsWindowVisible());
  // Still the one request from the refresh link: closing sends none.
  EXPECT_EQ(hall.requests.size(), 1u);

  dlg->ShowWindow(SW_SHOW);
  dlg->SendMessage(WM_COMMAND, IDCANCEL, 0);  // Escape hides; the dialog stays for the next request
  EXPECT_FALSE(dlg->IsWindowVisible());
  EXPECT_TRUE(::IsWindow(dlg->GetSafeHwnd()));
}

}  // namespace
