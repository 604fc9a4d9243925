// The client utilities: machine id, colour-keyed and tiled blits, wealth
// titles, colour texts.
#include <gtest/gtest.h>

#include <cstring>

#include "client/app/client_utils.h"
#include "platform/kernel/clock.h"
#include "platform/winmm/testing.h"
#include "platform/winmm/winmm.h"
#include "tests/client/app/app_doubles.h"
#include "tests/client/app/app_fixture.h"

namespace client_test {
namespace {

using MachineId = AppFixture;

platform::fakes::Adapter Nic(std::vector<uint8_t> mac) { return {"eth", std::move(mac)}; }

// The 32-byte buffer holds 31 hex digits and the terminator. One adapter's six bytes give the
// first 12 digits, and zeros pad the rest.
TEST_F(MachineId, OneAdapterGivesItsDigitsThenZeros) {
  platform::fakes::SetAdapterSource([] { return std::vector{Nic({0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e})}; });
  char id[32];
  GetMachineID(id);
  EXPECT_STREQ(id, "001a2b3c4d5e0000000000000000000");
  EXPECT_EQ(Read("system/zemu.ini"), "") << "nothing written";
}

TEST_F(MachineId, ManyAdaptersFillOnly128Bytes) {
  platform::fakes::SetAdapterSource([] {
    std::vector<platform::fakes::Adapter> list;
    // The last byte counts the adapters, so the id shows which ones went in and in what order.
    for (int i = 0; i < 30; ++i) list.push_back(Nic({0xff, 0xee, 0xdd, 0xcc, 0xbb, static_cast<uint8_t>(i)}));
    return list;
  });
  char id[32];
  GetMachineID(id);
  // Two adapters give 24 digits and the third only the 7 that still fit, so its fourth byte, cc,
  // loses its second digit.
  EXPECT_STREQ(id, "ffeeddccbb00ffeeddccbb01ffeeddc");
}

TEST_F(MachineId, WithoutAdaptersTheIniKeepsAnId) {
  platform::fakes::SetAdapterSource([] { return std::vector<platform::fakes::Adapter>{}; });
  // The blanks around the value are there to be trimmed: the id comes back as bare abc123.
  Write("system/zemu.ini", "[SYSTEM]\r\nUniqueID=  abc123  \r\n");
  char id[32];
  GetMachineID(id);
  EXPECT_STREQ(id, "abc123");

  // With neither an adapter nor a stored id, a new one of 30 hex digits is made and written to the
  // ini, where the next call finds it.
  Write("system/zemu.ini", "");
  GetMachineID(id);
  EXPECT_EQ(std::strlen(id), 30u);
  EXPECT_EQ(std::strspn(id, "0123456789abcdef"), 30u);
  EXPECT_NE(Read("system/zemu.ini").find(std::string("UniqueID=") + id), std::string::npos);
  // A second buffer, so the comparison sees what the later call delivers and not the first call's
  // leftovers.
  char again[32];
  GetMachineID(again);
  EXPECT_STREQ(again, id) << "the same id comes back";
}

TEST_F(MachineId, LobbyExePathFromTheSystemIni) {
  EXPECT_STREQ(GetLobbyExePath(), "");
  Write("system/zemu.ini", "[SYSTEM]\r\nExePath=C:\\hall\\GameHall.exe\r\n");
  EXPECT_STREQ(GetLobbyExePath(), "C:\\hall\\GameHall.exe");
}

// ---- blits --------------------------------------------------------------------

struct Canvas {
  // The bitmap is made compatible with the screen, not with the new memory DC: that one starts
  // with a monochrome bitmap selected, and a bitmap compatible with it would lose the colours.
  Canvas(int w, int h) {
    HDC screen = GetDC(nullptr);
    dc = CreateCompatibleDC(screen);
    bmp = CreateCompatibleBitmap(screen, w, h);
    ReleaseDC(nullptr, screen);
    old = SelectObject(dc, bmp);
  }
  // The order matters: a bitmap must be out of its DC before it is deleted, so the old one goes
  // back in first.
  ~Canvas() {
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
  void Fill(int x, int y, int w, int h, COLORREF c) {
    // A RECT's right and bottom edges are exclusive, so exactly w by h pixels are filled.
    RECT r{x, y, x + w, y + h};
    platform::FillSolidRect(dc, &r, c);
  }
  COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
  HDC dc;
  HBITMAP bmp;
  HGDIOBJ old;
};

TEST(Blit, TransparentLeavesKeyPixelsOut) {
  constexpr COLORREF kKey = RGB(255, 0, 255), kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255), kGrey = RGB(90, 90, 90);
  Canvas src(8, 8), dst(12, 12);
  src.Fill(0, 0, 8, 8, kKey);
  src.Fill(2, 2, 2, 2, kRed);
  src.Fill(6, 6, 2, 2, kBlue);
  dst.Fill(0, 0, 12, 12, kGrey);
  // Source (2,2) lands on (3,3), so everything moves by one pixel: the red square at 2..3 shows at
  // 3..4 and the blue one at 6..7 shows at 7..8. Key pixels between them, such as source (4,4),
  // leave the grey at (5,5).
  BltTransparent(dst.dc, 3, 3, 6, 6, src.dc, 2, 2, kKey);
  struct Probe {
    int x, y;
    COLORREF c;
  } probes[] = {{3, 3, kRed}, {4, 4, kRed}, {5, 5, kGrey}, {7, 7, kBlue}, {8, 8, kBlue},
                {2, 2, kGrey}, {9, 9, kGrey}, {6, 3, kGrey}, {3, 8, kGrey}};
  for (const auto& p : probes) EXPECT_EQ(dst.At(p.x, p.y), p.c) << p.x << "," << p.y;
  // SetBkColor and SetTextColor return the colour they replace, so these calls read what the blit
  // left in the DC.
  EXPECT_EQ(SetBkColor(dst.dc, 0), RGB(255, 255, 255)) << "dst keeps the white background";
  EXPECT_EQ(SetTextColor(dst.dc, 0), RGB(0, 0, 0));
}

// Each tile pixel carries its own position in its red and green parts (at most 9 * 20 = 180), so
// any output pixel tells which tile pixel it came from.
TEST(Blit, TileAnchorsTheGridAtTheOrigin) {
  Canvas tile(10, 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) SetPixel(tile.dc, x, y, RGB(x * 20, y * 20, 7));
  Canvas out(40, 40);
  out.Fill(0, 0, 40, 40, RGB(1, 2, 3));
  SelectObject(tile.dc, tile.old);  // the bitmap must not sit in two DCs
  CDC* dc = CDC::FromHandle(out.dc);
  // The corner is off the 10-pixel grid on purpose. Pixel (5,7) must show tile pixel (5,7),
  // RGB(100, 140, 7); a grid starting at the rectangle's corner would show tile pixel (0,0) there.
  RECT rect{5, 7, 33, 29};
  TileBitmap(dc, &rect, tile.bmp, RGB(0, 0, 0));
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 40; ++x) {
      bool inside = x >= 5 && x < 33 && y >= 7 && y < 29;
      COLORREF want = inside ? RGB((x % 10) * 20, (y % 10) * 20, 7) : RGB(1, 2, 3);
      ASSERT_EQ(out.At(x, y), want) << x << "," << y;
    }
  }
  // Selects the bitmap again, so the canvas is back in the state its destructor undoes.
  tile.old = SelectObject(tile.dc, tile.bmp);
}

TEST(Blit, TileWithoutABitmapFillsTheFallback) {
  Canvas out(10, 10);
  RECT rect{2, 2, 6, 6};
  TileBitmap(CDC::FromHandle(out.dc), &rect, nullptr, RGB(9, 8, 7));
  EXPECT_EQ(out.At(2, 2), RGB(9, 8, 7));
  EXPECT_EQ(out.At(5, 5), RGB(9, 8, 7));
  EXPECT_NE(out.At(6, 6), RGB(9, 8, 7));
}

// ---- texts ------------------------------------------------------------------

TEST(Texts, WealthTitles) {
  // The values sit on both sides of a step, as 99 and 100, 199 and 200, or 26214399 and 26214400,
  // and at both ends of int. Any negative amount tried gives the debt title.
  struct Case {
    int silver;
    const char* title;
  } cases[] = {{-1, "负债"},         {INT_MIN, "负债"},       {0, "待业"},         {99, "待业"},
               {100, "临时工"},      {199, "临时工"},         {200, "合同工"},     {12800, "副总经理"},
               {26214399, "超级大富豪"}, {26214400, "世界首富"}, {INT_MAX, "世界首富"}};
  for (const auto& c : cases) {
    char out[16];
    GetWealthTitle(c.silver, out);
    EXPECT_STREQ(out, c.title) << c.silver;
  }
}

TEST(Texts, RgbTexts) {
  // A COLORREF keeps red in its lowest byte, so "255 0 0" is 0x0000FF. Missing parts repeat the
  // last one given: "10 20" reads as 10, 20, 20. Numbers keep their low byte: 256 gives 0, -1
  // gives 0xFF and 300 gives 0x2C. Words count as 0, and only the empty text yields the caller's
  // default.
  struct Case {
    const char* text;
    COLORREF want;
  } cases[] = {{"", 0x123456},          {"255 0 0", 0x0000FF},      {"0 255 0", 0x00FF00},
               {"1 2 3", 0x030201},     {"7", 0x070707},            {"10 20", 0x14140A},
               {"  5   6   7  ", 0x060505} /* a leading blank is the first cut */, {"256 -1 300", 0x2CFF00}, {"x y z", 0}};
  for (const auto& c : cases) EXPECT_EQ(ParseRgbText(c.text, 0x123456), c.want) << "'" << c.text << "'";
}


namespace snd = platform::sound::testing;

// The sound backend is chosen once per process: the recording sink, before
// any test (a dialog's sound, say) lets the layer choose by itself.
struct RecordingSinkFirst : ::testing::Environment {
  void SetUp() override { ASSERT_TRUE(snd::UseRecordingSink()); }
};
// The initialiser registers the environment before main runs the tests; GoogleTest then owns the
// object and deletes it.
[[maybe_unused]] const ::testing::Environment* const kSinkFirst =
    ::testing::AddGlobalTestEnvironment(new RecordingSinkFirst);

// The recorded effects and the clock outlive a single test, so both are put back afterwards; a
// clock left on manual would stand still for the tests that follow.
struct Sounds : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(snd::UseRecordingSink());
    platform::clock::SetManual(1000);
    snd::Reset();
  }
  void TearDown() override {
    snd::Reset();
    platform::clock::SetReal();
  }
};

TEST_F(Sounds, ResourceSoundsPlayFromMemoryWithTheirFlags) {
  // The expected flags are the caller's plus SND_MEMORY and SND_NODEFAULT (together 0x6), so
  // SND_ASYNC becomes 0x7; the dialog sound also has SND_NOSTOP, which makes 0x17. A missing
  // resource still leaves one record, of kind Stopped.
  struct Case {
    const char* name;
    void (*play)();
    snd::EffectRecord::Kind kind;
    DWORD flags;
    bool blocked;
  } cases[] = {
      {"dialog sound", [] { PlaySoundResource(29000); }, snd::EffectRecord::Played, 0x17, false},
      {"game sound, async", [] { PlaySoundResourceEx(29001, SND_ASYNC); }, snd::EffectRecord::Played, 0x7, false},
      // flags 0 play synchronously: the caller waits for the end
      {"game sound, flags 0", [] { PlaySoundResourceEx(29002, 0); }, snd::EffectRecord::Played, 0x6, true},
      {"missing resource", [] { PlaySoundResourceEx(1, SND_ASYNC); }, snd::EffectRecord::Stopped, 0x7, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the previous case's record, so the count of one below belongs to this case alone.
    snd::Reset();
    c.play();
    auto effects = snd::Effects();
    ASSERT_EQ(effects.size(), 1u);
    EXPECT_EQ(effects[0].kind, c.kind);
    EXPECT_EQ(effects[0].flags, c.flags);
    EXPECT_EQ(effects[0].blocked, c.blocked);
    if (c.kind == snd::EffectRecord::Played) {
      EXPECT_EQ(effects[0].source, "memory");
    }
  }
}

TEST_F(Sounds, TheGameIsQuietWhenSilent) {
  TestApp app;
  // The audible call comes first: it shows that this sound does get recorded, so the empty list
  // later can only be due to the silent flag.
  app.PlayGameSound(29003, SND_ASYNC);
  EXPECT_EQ(snd::Effects().size(), 1u);
  snd::Reset();
  app.silent = TRUE;
  app.PlayGameSound(29003, SND_ASYNC);
  EXPECT_TRUE(snd::Effects().empty());
}

}  // namespace
}  // namespace client_test
