// The table players: loading the seated players, plates and their marks,
// voice folders, and the plates drawn by the GDI pane or the table game.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "client/skin/skin_library.h"
#include "platform/gdi/testing.h"
#include "platform/user/testing.h"
#include "tests/client/seats/seats_fixture.h"
#include "tests/platform/bmp_file.h"

namespace client_test {
namespace {

// Checks how CMJAppTablePlayers fills one plate per screen position from the seated records, marks
// ready players and the banker, draws the plates and gives each player a voice folder. Marks are
// given by chair and stored by position, so the own chair and the seat count have to be set before
// anything is loaded or marked. m_nGameVersion decides who draws: at 2 the table game gets
// DrawInfoText calls, at 1 the plates are painted with GDI. The later fixtures add a memory DC, a
// tree of sound folders and a real pane window.
struct Plates : SeatsFixture {
  void SetUp() override {
    SeatsFixture::SetUp();
    app.Seat(0, 10, "东家", 0);
    app.Seat(1, 11, "南家", 0);
    app.Seat(2, 12, "西家", 0);
    app.Seat(3, 13, "北家", 1);
  }
  // The players and the game information each hold a seat count, and both are set so that they
  // agree.
  void SeatCount(int n) {
    players.m_nSeatCount = n;
    info.m_nSeatCount = n;
  }
  CString Voice(const char* tail) { return CGameAppBase::GetExeDir() + tail; }
};

TEST_F(Plates, LoadPlayersFillsEachPositionFromItsChair) {
  // From chair 2, position p shows chair (2 + p + 1) % 4: chair 3 at 0, chair 0 at 1, chair 1 at 2
  // and the own chair at 3.
  app.SetChair(2);
  players.LoadPlayers();
  struct Want {
    int position, chair, user, kind;
    const char* name;
  } want[] = {{0, 3, 13, 1, "北家"}, {1, 0, 10, 0, "东家"}, {2, 1, 11, 0, "南家"}, {3, 2, 12, 0, "西家"}};
  for (const auto& w : want) {
    SeatPlate& plate = players.Plate(w.position);
    EXPECT_EQ(plate.nChair, w.chair) << w.position;
    EXPECT_EQ(plate.nUserID, w.user) << w.position;
    EXPECT_EQ(plate.nVoiceKind, w.kind) << w.position;
    EXPECT_STREQ(plate.szUserName, w.name) << w.position;
  }
}

TEST_F(Plates, ThreeSeatsLeaveTheTopPlateAlone) {
  SeatCount(3);
  app.SetChair(0);
  // Written before the load: with three seats position 1 has no chair, so its plate must be
  // skipped and not cleared.
  std::strcpy(players.Plate(1).szUserName, "kept");
  players.LoadPlayers();
  EXPECT_STREQ(players.Plate(0).szUserName, "南家");
  EXPECT_STREQ(players.Plate(2).szUserName, "西家");
  EXPECT_STREQ(players.Plate(1).szUserName, "kept");
}

TEST_F(Plates, ReadyAndBankerMarksByChair) {
  app.SetChair(0);
  players.m_nGameVersion = 2;
  // The argument is a chair. Seen from chair 0, chair 1 sits at position 0, so plate 0 is marked
  // and redrawn.
  players.MarkReady(1);
  EXPECT_TRUE(players.Plate(0).bReady);
  EXPECT_EQ(game.calls, std::vector<std::string>{"DrawInfoText 0"}) << "the table game draws the plate";

  SeatCount(3);
  game.calls.clear();
  // Takes back the mark set above and records no draw call, as the empty list at the end shows.
  players.SetAllReady(FALSE);
  // Chair 3 has no position at three seats, so the mark must neither reach a plate nor cause a
  // redraw.
  players.MarkReady(3);  // no such seat at three
  players.SetBanker(3, TRUE);
  for (int p = 0; p < 4; ++p) {
    EXPECT_FALSE(players.Plate(p).bReady) << p;
    EXPECT_FALSE(players.Plate(p).bBanker) << p;
  }
  EXPECT_TRUE(game.calls.empty());
}

TEST_F(Plates, GameStartMarksEveryoneReadyAndTheBanker) {
  app.SetChair(0);
  players.m_nGameVersion = 2;
  info.GetTableImage().head.nBanker = 2;
  // Each banker flag is set beforehand, so the start of the game has to clear three of them as
  // well as set the one for chair 2, at position 1.
  players.SetAllBanker(TRUE);
  players.OnGameStarted();
  for (int p = 0; p < 4; ++p) {
    EXPECT_TRUE(players.Plate(p).bReady) << p;
    EXPECT_EQ(players.Plate(p).bBanker, p == 1) << p;
  }
  // Exactly one draw per plate in ascending order, although both the ready and the banker marks
  // changed.
  EXPECT_EQ(game.calls,
            (std::vector<std::string>{"DrawInfoText 0", "DrawInfoText 1", "DrawInfoText 2", "DrawInfoText 3"}));
  SeatCount(3);
  game.calls.clear();
  // With three seats the empty position 1 is left out of the redraw.
  players.RefreshPlates();
  EXPECT_EQ(game.calls, (std::vector<std::string>{"DrawInfoText 0", "DrawInfoText 2", "DrawInfoText 3"}));
}

// A 24-bit BMP file of four 24 x 24 cells, cell k in colours[k].
std::string MarkBmp(const COLORREF (&colours)[4]) {
  // Pixel column x belongs to cell x / 24, so columns 48 to 71 take colours[2].
  return test_bmp::Bmp24(96, 24, [&colours](int x, int) {
    const COLORREF c = colours[x / 24];
    // A COLORREF keeps red in its lowest byte, while the value packed here has red in the highest
    // of its three, so the channels are swapped.
    return static_cast<uint32_t>(GetRValue(c)) << 16 | GetGValue(c) << 8 | GetBValue(c);
  });
}

TEST_F(Plates, TheBankerMarkComesFromTheSkin) {
  const COLORREF cells[4] = {0x0000C0, 0x00C000, 0xC00000, 0x808000};
  Write("bin/skins/skin1/skin.ini", "[SKIN]\r\nName=x\r\n");
  Write("bin/skins/skin1/MJ_ZHUANG.bmp", MarkBmp(cells));
  // The mark is loaded while the skin is open and examined after SkinUnload, so the bitmap must
  // not depend on the skin staying loaded.
  SkinLoad(Win("bin/skins/skin1/skin.ini").c_str());
  players.LoadBankerMark();
  SkinUnload();
  HBITMAP mark = players.GetBankerMark();
  ASSERT_NE(mark, nullptr);
  // This local hides the fixture's `info` for the rest of the test.
  BITMAP info = {};
  ASSERT_TRUE(::GetObjectA(mark, sizeof info, &info));
  EXPECT_EQ(info.bmWidth, 96);
  EXPECT_EQ(info.bmHeight, 24);
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  // The earlier bitmap is put back at the end so that the mark is not left selected when the DC is
  // destroyed.
  HGDIOBJ old = ::SelectObject(dc.GetSafeHdc(), mark);
  // Column 51 lies in the third cell, which shows that the cells keep their order.
  EXPECT_EQ(dc.GetPixel(24 * 2 + 3, 5), cells[2]);
  ::SelectObject(dc.GetSafeHdc(), old);
}

TEST_F(Plates, NamePlateRectanglesBesideTheSeatAreas) {
  // A plate is 250 long and 24 thick and lies outside one edge of the area, centred along it. For
  // position 0 the middle is (200 + 500) / 2 = 350, so it runs from 225 to 475.
  const RECT area = {100, 200, 600, 500};  // 500 x 300
  // (101 - 250) / 2 is -74 when cut towards zero, and -74 + 250 = 176; rounding down would give
  // -75.
  const RECT small = {0, 0, 101, 101};     // narrower than a plate: halves truncate towards zero
  struct Case {
    RECT area;
    int p;
    RECT want;
  } cases[] = {
      {area, 0, {600, 225, 624, 475}}, {area, 1, {225, 500, 475, 524}},  {area, 2, {76, 225, 100, 475}},
      {area, 3, {225, 176, 475, 200}}, {small, 0, {101, -74, 125, 176}}, {small, 3, {-74, -24, 176, 0}},
  };
  for (const auto& c : cases) {
    game.areas[c.p] = c.area;
    RECT r = {};
    players.GetNamePlateRect(c.p, &r);
    EXPECT_EQ(r.left, c.want.left) << c.p;
    EXPECT_EQ(r.top, c.want.top) << c.p;
    EXPECT_EQ(r.right, c.want.right) << c.p;
    EXPECT_EQ(r.bottom, c.want.bottom) << c.p;
  }
  // Position 4 has no seat, so the caller's rectangle must stay as it was.
  RECT untouched = {1, 2, 3, 4};
  players.GetNamePlateRect(4, &untouched);
  EXPECT_EQ(untouched.left, 1);
  EXPECT_EQ(untouched.bottom, 4);
}

// The plate drawn into a memory DC the size of the table.
struct DrawnPlates : Plates {
  // Opens up the bitmap handle so that a test can hand in its own mark without loading a skin.
  struct MarkedPlayers : CMJAppTablePlayers {
    void SetMark(HBITMAP mark) { m_hBankerMark = mark; }
  };
  void SetUp() override {
    Plates::SetUp();
    platform::testing::UseBoxGlyphs(true);
    // Has to follow Plates::SetUp, which points the app at the fixture's own `players`.
    app.players = &marked;
    app.SetChair(0);
    // All four positions share one area, yet the plates do not overlap because each lies on a
    // different side of it.
    for (auto& a : game.areas) a = {100, 100, 600, 400};
    dc.CreateCompatibleDC(nullptr);
    CClientDC screen(nullptr);
    table.CreateCompatibleBitmap(&screen, 800, 600);
    old = dc.SelectObject(&table);
    RECT all = {0, 0, 800, 600};
    // A black start means that any other colour found later was put there by the drawing under
    // test.
    dc.FillSolidRect(&all, 0);
    // Four 24 x 24 cells, each its own colour, the key colour in each cell's corner.
    mark.CreateCompatibleBitmap(&screen, 96, 24);
    CDC m;
    m.CreateCompatibleDC(nullptr);
    CBitmap* prev = m.SelectObject(&mark);
    for (int k = 0; k < 4; ++k) {
      m.FillSolidRect(24 * k, 0, 24, 24, kCell[k]);
      m.FillSolidRect(24 * k, 0, 2, 2, 0xFF00FF);
    }
    // A bitmap can be selected into one DC at a time, so the mark must be released here before the
    // players draw from it.
    m.SelectObject(prev);
    marked.SetMark(static_cast<HBITMAP>(mark.GetSafeHandle()));
  }
  void TearDown() override {
    // Members are destroyed in reverse order, `table` before `dc`, so without this the bitmap
    // would be deleted while still selected.
    dc.SelectObject(old);
    platform::testing::UseBoxGlyphs(false);
    Plates::TearDown();
  }
  platform::testing::PixelImage Pixels() {
    platform::testing::PixelImage img;
    platform::testing::ReadDcPixels(dc.GetSafeHdc(), &img);
    return img;
  }
  static constexpr COLORREF kCell[4] = {0x0000C0, 0x00C000, 0xC00000, 0x808000};
  MarkedPlayers marked;
  CDC dc;
  CBitmap table, mark;
  CBitmap* old = nullptr;
};

TEST_F(DrawnPlates, OnlyTheGdiTableDrawsPlates) {
  marked.m_nGameVersion = 2;
  marked.LoadPlayers();
  // Everyone is ready, so there would be something to paint if version 2 did not hold the GDI
  // drawing back.
  marked.SetAllReady(TRUE);
  marked.DrawAllPlates(&dc);
  auto img = Pixels();
  EXPECT_TRUE(std::all_of(img.pixels.begin(), img.pixels.end(), [](COLORREF c) { return c == 0; }));
  // The text position is still 0, so the layout of the name was skipped along with the painting.
  EXPECT_EQ(marked.Plate(1).nTextX, 0);
}

TEST_F(DrawnPlates, ReadyNameInYellowAndTheBankerCellOfItsPosition) {
  marked.m_nGameVersion = 1;
  marked.LoadPlayers();
  marked.SetAllReady(FALSE);
  // Plates are indexed by position but SetBanker takes a chair: chair 2 seen from chair 0 is
  // position 1, so both marks land on the same plate.
  marked.Plate(1).bReady = TRUE;
  marked.SetBanker(2, TRUE);  // position 1
  marked.DrawAllPlates(&dc);
  auto img = Pixels();
  RECT plates[4];
  for (int p = 0; p < 4; ++p) marked.GetNamePlateRect(p, &plates[p]);
  auto on = [](const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; };
  int lit[4] = {}, stray = 0;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      COLORREF c = img.At(x, y);
      // Only the two text colours, yellow and white, are sorted; background and mark pixels are
      // passed over.
      if (c != 0x00FFFF && c != 0xFFFFFF) continue;
      int p = 0;
      while (p < 4 && !on(plates[p], x, y)) ++p;
      // A pixel is stray when it lies on no plate or has the wrong colour for its plate: white on
      // plate 1 counts, and so does yellow on any other.
      if (p == 4 || (c == 0x00FFFF) != (p == 1))
        ++stray;
      else
        ++lit[p];
    }
  for (int p = 0; p < 4; ++p) EXPECT_GT(lit[p], 0) << "the name of " << p << " lies on its plate";
  EXPECT_EQ(stray, 0) << "only the ready name is yellow, and nothing lies off the plates";
  const SeatPlate& banker = marked.Plate(1);
  RECT r = {};
  marked.GetNamePlateRect(1, &r);
  EXPECT_EQ(banker.nMarkY, r.top);
  // The mark stands left of the name, one cell width of 24 and a gap of 6 away.
  EXPECT_EQ(banker.nMarkX, banker.nTextX - 24 - 6);
  // Twelve pixels in is the middle of the cell, clear of the key-coloured corner.
  EXPECT_EQ(img.At(banker.nMarkX + 12, banker.nMarkY + 12), kCell[1]);
  EXPECT_EQ(img.At(banker.nMarkX, banker.nMarkY), 0u) << "the key colour is left out";
  // The banker's chair is 2 and the position 1, so this would catch a cell picked by chair.
  EXPECT_NE(img.At(banker.nMarkX + 12, banker.nMarkY + 12), kCell[2]);
}

// ---- voice folders ----------------------------------------------------------

struct Voices : Plates {
  void SetUp() override {
    Plates::SetUp();
    app.SetChair(0);
    // The first character of a folder name is matched with the player's voice kind: two folders
    // for kind 0 and one for kind 1.
    for (const char* d : {"bin/Sound/0a", "bin/Sound/0b", "bin/Sound/1x", "bin/Sound/2z"})
      std::filesystem::create_directories(Path(d));
    // A plain file with a fitting name, which must not be handed out as a folder.
    Write("bin/Sound/0file", "not a folder");
    // A fixed seed makes the choice of folders repeatable.
    players.m_seedSource = [] { return 7u; };
  }
  // Loads the players anew and returns their folders in chair order, although they are stored by
  // position.
  std::vector<std::string> Assigned() {
    players.LoadPlayers();
    std::vector<std::string> out;
    for (int chair = 0; chair < 4; ++chair)
      out.emplace_back(players.VoiceFolder(players.ChairToPosition(chair)).GetString());
    return out;
  }
  std::string FirstZero() {
    CStringList zero, one;
    // The expected fallback is taken from the app's own listing, so the test does not assume an
    // order of the directory entries.
    app.ListSoundFiles(&zero, &one);
    return zero.GetHead().GetString();
  }
};

TEST_F(Voices, OneKindSharesItsFoldersThenFallsBackToTheFirst) {
  auto got = Assigned();
  std::string base = Voice("sound\\").GetString();
  // Compared as a set because the seed decides which of the two players gets which folder.
  std::set<std::string> zeros = {got[0], got[1]};
  EXPECT_EQ(zeros, (std::set<std::string>{base + "0a\\", base + "0b\\"})) << "two players, two different folders";
  // Chair 2 is the third player of kind 0 with two folders to share, so it gets the first one
  // listed.
  EXPECT_EQ(got[2], base + FirstZero() + "\\") << "the folders ran out";
  EXPECT_EQ(got[3], base + "1x\\");
  EXPECT_EQ(Assigned(), got) << "the same seed chooses the same";
}

TEST_F(Voices, TheGeneratorDecidesWhoGetsWhich) {
  std::set<std::string> firsts;
  // Chair 0 can get 0a or 0b, and both must turn up within these sixteen seeds; a generator whose
  // seed had no effect would leave one.
  for (unsigned seed = 1; seed <= 16; ++seed) {
    players.m_seedSource = [seed] { return seed; };
    firsts.insert(Assigned()[0]);
  }
  EXPECT_EQ(firsts.size(), 2u);
}

TEST_F(Voices, AnotherKindGetsTheBareSoundFolder) {
  // A folder 2z exists, yet kind 2 is given the sound folder itself.
  app.Seat(3, 13, "北家", 2);
  EXPECT_EQ(Assigned()[3], std::string(Voice("sound\\").GetString()));
}

TEST_F(Voices, LongProgramPathsAreKeptWhole) {
  // Two names of 150 characters take the path beyond the 260 of MAX_PATH, where a fixed buffer of
  // that size would cut it.
  std::string deep = "bin/" + std::string(150, 'a') + "/" + std::string(150, 'b');
  std::filesystem::create_directories(Path(deep + "/Sound/0only"));
  platform::fakes::SetModulePath(Path(deep + "/mjclient"));
  std::string want = Win(deep + "/sound/0only/");
  // Guards the premise: with a shorter path the comparison below would prove nothing about length.
  ASSERT_GT(want.size(), 300u);
  EXPECT_EQ(Assigned()[0], want);
}

TEST_F(Voices, WithoutVoiceFoldersNothingChanges) {
  std::filesystem::remove_all(Path("bin/Sound"));
  // The sound folder exists but holds none for kind 0 or 1, so the folder strings stay empty and
  // do not fall back to the bare path.
  std::filesystem::create_directories(Path("bin/Sound/music"));
  auto got = Assigned();
  for (const auto& v : got) EXPECT_EQ(v, "");
}

}  // namespace
}  // namespace client_test

namespace client_test {
namespace {

// The GDI table pane: a window the size of the table that paints its background in one colour.
struct PaneWindow : CWnd, TablePaneLink {
  PaneWindow() {
    // A real window of 800 x 600 is needed, since the test reads the pixels back from its surface.
    CreateEx(0, AfxRegisterWndClass(0), "table", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr);
  }
  ~PaneWindow() override { DestroyWindow(); }
  CWnd* GetPaneWindow() override { return this; }
  int GetViewWidth() override { return 800; }
  int GetViewHeight() override { return 600; }
  void DrawBackground(CDC* dc, const RECT* area) override {
    dc->FillSolidRect(area, kBack);
    // Recording the areas lets the test see how often and how widely the background was repainted.
    backgrounds.push_back(*area);
  }
  static constexpr COLORREF kBack = 0x336699;
  std::vector<RECT> backgrounds;
};

struct PaneFrame : TestMainFrame {
  TablePaneLink* pane = nullptr;
  TablePaneLink* GetTablePane() override { return pane; }
};

TEST_F(Plates, RedrawOnTheGdiPaneCopiesOnlyThePlate) {
  platform::testing::UseBoxGlyphs(true);
  PaneWindow pane;
  PaneFrame frame;
  frame.pane = &pane;
  app.m_pMainWnd = &frame;
  app.SetChair(0);
  for (auto& a : game.areas) a = {100, 100, 600, 400};
  players.m_nGameVersion = 1;
  players.LoadPlayers();
  // The one call that draws: it repaints the background under the plate of chair 2 and puts the
  // name on it in yellow.
  players.MarkReady(2);  // position 1
  // Cleared as soon as the drawing is done, because frame and pane are locals that go before the
  // app does.
  app.m_pMainWnd = nullptr;
  platform::testing::UseBoxGlyphs(false);

  RECT plate = {};
  players.GetNamePlateRect(1, &plate);
  // A single entry means that LoadPlayers painted nothing and that MarkReady repainted one plate.
  ASSERT_EQ(pane.backgrounds.size(), 1u);
  EXPECT_EQ(pane.backgrounds[0].left, plate.left);
  EXPECT_EQ(pane.backgrounds[0].top, plate.top);
  EXPECT_EQ(pane.backgrounds[0].right, plate.right);
  EXPECT_EQ(pane.backgrounds[0].bottom, plate.bottom);
  EXPECT_TRUE(game.calls.empty()) << "the table game does not draw version-1 plates";
  platform::testing::PixelImage img;
  ASSERT_TRUE(platform::testing::ReadSurfacePixels(*platform::testing::WindowSurface(pane.GetSafeHwnd()), &img));
  int back = 0, ready = 0, outside = 0;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      COLORREF c = img.At(x, y);
      bool on = x >= plate.left && x < plate.right && y >= plate.top && y < plate.bottom;
      // Either colour outside the plate counts as a failure, so copying more than the plate's
      // rectangle would be noticed.
      if (!on) outside += c == PaneWindow::kBack || c == 0x00FFFF;
      if (on && c == PaneWindow::kBack) ++back;
      if (on && c == 0x00FFFF) ++ready;
    }
  // Some background must still show around the letters, which proves that it was copied together
  // with the name.
  EXPECT_GT(back, 0);
  EXPECT_GT(ready, 0) << "the ready name in yellow";
  EXPECT_EQ(outside, 0);
}

}  // namespace
}  // namespace client_test
