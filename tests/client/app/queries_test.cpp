// The application's queries: record lookups, paths, web addresses, the web
// page opener, sound folders, and the [GAMESET] settings of the mahjong app.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "mjclient/mj_game_app.h"
#include "platform/user/testing.h"
#include "tests/client/app/app_doubles.h"
#include "tests/client/app/app_fixture.h"
#include "tools/lobby/lobby.h"

namespace client_test {
namespace {

// Zeroes the field, then copies at most size bytes. A text as long as the field leaves no NUL: 32
// characters in a 32-byte field fill it to the last byte.
void Name(char* field, size_t size, const char* text) {
  std::memset(field, 0, size);
  std::memcpy(field, text, std::min(std::strlen(text), size));
}

// 8 seated and 64 looker-on records: seated users 10..17 in chair order,
// lookers-on 100..163, and user 12 also listed as a looker-on (slot 5).
struct Lookup : AppFixture {
  void SetUp() override {
    AppFixture::SetUp();
    app.Table().nPlayerCount = 8;
    for (int i = 0; i < 8; ++i) {
      GamePlayerRecord& r = app.Seated()[i];
      r = lobby::MakePlayer(10 + i, i, 0);
      r.nFaceID = 20 + i;
    }
    // Chairs repeat 0 to 3, so the last looker-on, user 163 at i = 63, watches chair 3.
    for (int i = 0; i < 64; ++i) app.Lookers()[i] = lobby::MakePlayer(100 + i, i % 4, 1);
    // Replaces user 105, so user 12 now has two records: seated in chair 2 and looking on at chair
    // 2.
    app.Lookers()[5] = lobby::MakePlayer(12, 2, 1);
    // The flag behind IsSpecialUser goes on user 12's looker-on record but not on his seated one,
    // and on user 13's seated record. Those two are the only special users in the table below.
    app.Lookers()[5].nFlags = 0x1000;
    app.Seated()[3].nFlags = 0x1000;
    // All three marks go on user 11 alone, which lets one column of the table serve IsFriend,
    // IsUnwelcome and IsKnown.
    app.Seated()[1].nFriend = 1;
    app.Seated()[1].nUnwelcome = 1;
    app.Seated()[1].nKnown = 1;
    Name(app.Seated()[4].szNickName, 16, "阿四");
    // a name filling its field without a NUL, followed by a nickname
    Name(app.Seated()[6].szUserName, 32, "abcdefghijklmnopqrstuvwxyz012345");
    Name(app.Seated()[6].szNickName, 16, "nick");
  }
  TestApp app;
};

// Puts the same ten questions to each user. An unknown user gets chair -1, not 0, because 0 is a
// real chair (user 10 sits there); his face is 0 and his names are empty.
TEST_F(Lookup, UsersTable) {
  struct Case {
    int user;
    bool found;
    BOOL lookOn, special, fr;
    int face, chair;
    const char* name;
    const char* full;
  } cases[] = {
      {10, true, FALSE, FALSE, FALSE, 20, 0, "player10", "player10"},
      {11, true, FALSE, FALSE, TRUE, 21, 1, "player11", "player11"},
      {12, true, FALSE, TRUE, FALSE, 22, 2, "player12", "player12"},  // seated wins, looker-on record decides special
      {13, true, FALSE, TRUE, FALSE, 23, 3, "player13", "player13"},
      {14, true, FALSE, FALSE, FALSE, 24, 4, "player14", "player14[阿四]"},
      {16, true, FALSE, FALSE, FALSE, 26, 6, "abcdefghijklmnopqrstuvwxyz012345",
       "abcdefghijklmnopqrstuvwxyz012345[nick]"},
      {163, true, TRUE, FALSE, FALSE, 0, 3, "player163", "player163"},
      {999, false, FALSE, FALSE, FALSE, 0, -1, "", ""},
      {0, false, FALSE, FALSE, FALSE, 0, -1, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user);
    EXPECT_EQ(app.FindUser(c.user) != nullptr, c.found);
    EXPECT_EQ(app.IsLookOnUser(c.user), c.lookOn);
    EXPECT_EQ(app.IsSpecialUser(c.user), c.special);
    EXPECT_EQ(app.IsFriend(c.user), c.fr);
    EXPECT_EQ(app.IsUnwelcome(c.user), c.fr);
    EXPECT_EQ(app.IsKnown(c.user), c.fr);
    EXPECT_EQ(app.GetUserFaceID(c.user), c.face);
    EXPECT_EQ(app.GetUserChairNo(c.user), c.chair);
    EXPECT_STREQ(app.GetUserName(c.user), c.name);
    EXPECT_STREQ(app.GetUserFullName(c.user), c.full);
  }
}

TEST_F(Lookup, SeatedIndexOutsideTheChairsGivesNothing) {
  EXPECT_EQ(app.GetPlayerUserID(0), 10);
  EXPECT_STREQ(app.GetPlayerName(7), "player17");
  EXPECT_STREQ(app.GetPlayerFullName(4), "player14[阿四]");
  // With eight players the chairs run from 0 to 7, so 8 is the first index past the end.
  for (int index : {-1, 8, 1000}) {
    EXPECT_EQ(app.GetPlayerUserID(index), 0) << index;
    EXPECT_TRUE(app.GetPlayerName(index).IsEmpty()) << index;
    EXPECT_TRUE(app.GetPlayerFullName(index).IsEmpty()) << index;
  }
}

// Each text fills its field with no NUL. A length of exactly 64 or 68 shows that the getter
// neither runs on into the next field nor drops the last character.
TEST_F(Lookup, RoomTextsStopAtTheirFieldEnd) {
  std::memset(app.Room().szAreaName, 'a', 64);
  std::memset(app.Room().szAdvertHost, 'b', 64);
  std::memset(app.Room().szNoticeHost, 'c', 64);
  std::memset(app.Room().szRoomName, 'd', 68);
  EXPECT_EQ(app.GetAreaName().GetLength(), 64);
  EXPECT_EQ(app.GetNoticeHost().GetLength(), 64);
  EXPECT_EQ(app.GetRoomName().GetLength(), 68);
  app.Room().nOptions = 0x4000;
  EXPECT_TRUE(app.IsQuitLocked());
  // Another option bit alone must not count as the lock.
  app.Room().nOptions = 0x4;
  EXPECT_FALSE(app.IsQuitLocked());
}

using Paths = AppFixture;

TEST_F(Paths, FoldersFilesAndAddresses) {
  // The hall folder is this path without its file name, so the file must be there before the
  // hall's paths are asked for.
  Write("system/zemu.ini", "[SYSTEM]\r\nExePath=" + Win("hall/GameHall.exe") + "\r\n");
  // The sixth field, 55, is the user number that names the data file 55.dat below.
  CommandLine("7|h|3|1|0|55|2|1|0");
  TestApp app;
  ASSERT_TRUE(app.ParseLobbyCommandLine());
  auto win = [this](const std::string& rel) { return Win(rel); };
  std::string bin = win("bin/");
  std::string hall = win("hall/");
  EXPECT_EQ(std::string(app.GetExeDir()), bin);
  EXPECT_EQ(std::string(app.GetIniPath()), bin + "Kelo.ini");
  EXPECT_EQ(std::string(app.GetTempDir()), bin + "temp\\");
  EXPECT_TRUE(std::filesystem::is_directory(Path("bin/temp"))) << "made at every call";
  EXPECT_EQ(std::string(app.GetHallDir()), hall);
  EXPECT_EQ(std::string(app.GetHallIniPath()), hall + "GameHall.ini");
  EXPECT_EQ(std::string(app.GetUserDataFile()), hall + "temp\\55.dat");
  EXPECT_EQ(std::string(app.GetPortraitDir()), hall + "Share\\Image\\portrait\\");
  EXPECT_EQ(std::string(app.GetRulesURL()), std::string(HOME_PAGE_URL) + "rules/Kelo.html");
  EXPECT_EQ(std::string(app.GetSkinURL()), std::string(HOME_PAGE_URL) + "skin/Kelo/");
  EXPECT_STREQ(app.GetAppName(), "Kelo");
}

TEST_F(Paths, AdvertAddressFromTheIniOrTheRoom) {
  CommandLine("7|h|3|1|0|55|2|1|0");
  TestApp app;
  ASSERT_TRUE(app.ParseLobbyCommandLine());
  // Twelve bytes are the eleven characters and their NUL.
  std::memcpy(app.Room().szAdvertHost, "ads.example", 12);
  // A missing value and one of blanks only both fall back to the room's host; a real value is used
  // with the blanks around it trimmed. The 7 in the fallback address is the command line's first
  // field.
  struct Case {
    const char* ini;
    const char* url;
  } cases[] = {
      {"", "http://ads.example/advert/window/7/zr.htm"},
      {"[ADVERT]\r\nWWW3=   \r\n", "http://ads.example/advert/window/7/zr.htm"},
      {"[ADVERT]\r\nWWW3=  http://x.example/a.htm \r\n", "http://x.example/a.htm"},
  };
  for (const auto& c : cases) {
    // One application object serves all the cases, so the address has to follow the file as it is
    // at each call.
    Write("bin/Kelo.ini", c.ini);
    EXPECT_STREQ(app.GetAdvertURL(), c.url) << c.ini;
  }
}

TEST_F(Paths, FaceFromThePortraitFolderOrTheDefault) {
  Write("system/zemu.ini", "[SYSTEM]\r\nExePath=" + Win("hall/GameHall.exe") + "\r\n");
  // a 32 x 32 24-bit BMP: the left half red, the right half teal (the mask colour)
  std::string bmp(54 + 32 * 32 * 3, '\0');
  // Copies the number in the machine's byte order, which has to be little-endian to match the BMP
  // header.
  auto put32 = [&bmp](size_t at, uint32_t v) { std::memcpy(&bmp[at], &v, 4); };
  bmp[0] = 'B';
  bmp[1] = 'M';
  put32(2, static_cast<uint32_t>(bmp.size()));
  // The pixels start after the 14-byte file header and the 40-byte info header: 14 + 40 = 54.
  put32(10, 54);
  put32(14, 40);
  put32(18, 32);
  put32(22, 32);
  bmp[26] = 1;
  bmp[28] = 24;
  // A row is 32 * 3 = 96 bytes, already a multiple of four, so BMP needs no padding and the pixels
  // can be walked without a break. i % 32 is the column; rows are stored bottom up, which does not
  // matter as all are alike.
  for (size_t p = 54, i = 0; p < bmp.size(); p += 3, ++i) {
    bool left = i % 32 < 16;
    bmp[p] = static_cast<char>(left ? 0 : 128);  // blue
    bmp[p + 1] = static_cast<char>(left ? 0 : 128);
    bmp[p + 2] = static_cast<char>(left ? 255 : 0);
  }
  Write("hall/Share/Image/portrait/7_0.bmp", bmp);
  CommandLine("7|h|3|1|0|55|2|1|0");
  TestApp app;
  ASSERT_TRUE(app.ParseLobbyCommandLine());
  app.Table().nPlayerCount = 2;
  app.Seated()[0].nFaceID = 7;
  // The seat still gets an image, the default one, so the lists hold two and an image's index
  // stays equal to the seat's.
  app.Seated()[1].nFaceID = 8;  // no such picture
  app.LoadFaceIcons();
  ASSERT_EQ(app.GetLargeFaces().GetImageCount(), 2);
  EXPECT_EQ(app.GetSmallFaces().GetImageCount(), 2);
  // Drawn on white: the picture's red half shows, its teal half is transparent.
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // Made to match the screen, not dc: a new memory DC holds a monochrome bitmap, and a canvas
  // matching that would lose the colours.
  HBITMAP canvas = CreateCompatibleBitmap(screen, 64, 32);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, canvas);
  RECT all{0, 0, 64, 32};
  platform::FillSolidRect(dc, &all, RGB(255, 255, 255));
  app.GetLargeFaces().Draw(CDC::FromHandle(dc), 0, POINT{0, 0}, ILD_NORMAL);
  app.GetLargeFaces().Draw(CDC::FromHandle(dc), 1, POINT{32, 0}, ILD_NORMAL);
  // Column 4 lies in the red half; column 28 lies in the teal half, where the white canvas must
  // show through.
  EXPECT_EQ(GetPixel(dc, 4, 16), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 28, 16), RGB(255, 255, 255));
  int drawn = 0;  // the default face is a picture of its own
  for (int y = 0; y < 32; ++y)
    for (int x = 32; x < 64; ++x) drawn += GetPixel(dc, x, y) != RGB(255, 255, 255);
  EXPECT_GT(drawn, 0);
  // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
  SelectObject(dc, old);
  DeleteObject(canvas);
  DeleteDC(dc);
}

TEST_F(Paths, OpenURLTakesWebAddressesOnly) {
  TestApp app;
  for (const char* bad : {"ftp://x.example/", "javascript:alert(1)", "file:///etc/passwd", ""})
    EXPECT_FALSE(app.OpenURL(bad)) << bad;
  // 17 characters of address and 260 more make 277; the scheme is a good one, so only the length
  // can be the reason for refusal.
  std::string tooLong = "http://x.example/" + std::string(260, 'a');
  EXPECT_FALSE(app.OpenURL(tooLong.c_str()));
  EXPECT_FALSE(app.OpenURL(nullptr));
  // Checked before the good address is opened, so the single start counted later can only be that
  // one's.
  EXPECT_TRUE(platform::fakes::TakeSpawns().empty());

  std::string url = "https://x.example/a/very/long/address/past/thirty-two/characters";
  ASSERT_TRUE(app.OpenURL(url.c_str()));
  std::vector<platform::fakes::Spawn> spawns;
  // Polls until the first start appears; the ten-second limit turns a start that never comes into
  // a failed assertion instead of a hang.
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       spawns.empty() && std::chrono::steady_clock::now() < until;)
    for (auto& s : platform::fakes::TakeSpawns()) spawns.push_back(s);  // the opener's own thread starts it
  ASSERT_EQ(spawns.size(), 1u);
  EXPECT_EQ(spawns[0].kind, platform::fakes::Spawn::Browser);
  EXPECT_EQ(spawns[0].argument, url) << "the whole address is opened";
}

// Only folders count, and only those starting with 0 or 1: the file 0file.wav and the folder
// 2child must appear in neither list.
TEST_F(Paths, SoundFoldersByFirstCharacter) {
  for (const char* d : {"Sound/0man", "Sound/1woman", "Sound/2child", "Sound/0old"})
    std::filesystem::create_directories(Path(std::string("bin/") + d));
  Write("bin/Sound/0file.wav", "x");
  TestApp app;
  CStringList zero, one;
  app.ListSoundFiles(&zero, &one);
  std::vector<std::string> z, o;
  for (POSITION p = zero.GetHeadPosition(); p;) z.push_back(zero.GetNext(p).GetString());
  for (POSITION p = one.GetHeadPosition(); p;) o.push_back(one.GetNext(p).GetString());
  // The file system gives folders in no fixed order, so the list with two names is sorted before
  // comparing.
  std::sort(z.begin(), z.end());
  EXPECT_EQ(z, (std::vector<std::string>{"0man", "0old"}));
  EXPECT_EQ(o, std::vector<std::string>{"1woman"});
}

// ---- [GAMESET] ---------------------------------------------------------------

using GameSet = AppFixture;

TEST_F(GameSet, MissingSectionGivesDefaultsAndSaveWritesAllThree) {
  CMJGameApp app;
  app.LoadGameSet();
  EXPECT_EQ(app.m_nQuickCatch, 1);
  EXPECT_EQ(app.m_nSilence, 0);
  EXPECT_EQ(app.m_nRejectKanPaiAsk, 0);
  EXPECT_EQ(app.IsQuickCatch(), 1);
  app.SaveGameSet();
  // The whole file is compared, so the order of the keys and the line ends count too.
  EXPECT_EQ(Read("bin/Kelo.ini"), "[GAMESET]\r\nQuickCatch=1\r\nSilence=0\r\nRejectKanPaiAsk=0\r\n");
}

// QuickCatch=7 answers 1 when asked but is kept and saved as 7. The second application object
// reads the file afresh, which proves the values were written and not just remembered.
TEST_F(GameSet, ValuesReadAndWrittenBack) {
  Write("bin/Kelo.ini", "[GAMESET]\r\nSilence=1\r\nQuickCatch=7\r\nRejectKanPaiAsk=1\r\n[SKIN]\r\nPath=abc\r\n");
  CMJGameApp app;
  app.LoadGameSet();
  EXPECT_EQ(app.IsQuickCatch(), 1) << "any non-zero value";
  EXPECT_EQ(app.IsSilence(), 1);
  EXPECT_EQ(app.IsRejectKanPaiAsk(), 1);
  EXPECT_STREQ(app.GetSkinPath(), "abc");
  app.m_nSilence = 0;
  app.SaveGameSet();
  CMJGameApp again;
  again.LoadGameSet();
  EXPECT_EQ(again.m_nQuickCatch, 7);
  EXPECT_EQ(again.m_nSilence, 0);
  EXPECT_EQ(again.m_nRejectKanPaiAsk, 1);
}

}  // namespace
}  // namespace client_test

namespace client_test {
namespace {

// Answers the settings dialog from a timer of the test's thread: ticks the
// boxes given, then presses the button given.
struct DialogScript {
  // A timer callback takes no argument of the caller's, so the script reaches Tick through this
  // pointer.
  static DialogScript*& Current() {
    static DialogScript* s = nullptr;
    return s;
  }
  static void CALLBACK Tick(HWND, UINT, UINT_PTR id, DWORD) {
    DialogScript* s = Current();
    HWND dlg = GetActiveWindow();
    // Until the active window is the one with these boxes, the tick does nothing and the timer,
    // still running, tries again.
    if (s == nullptr || dlg == nullptr || GetDlgItem(dlg, 1088) == nullptr) return;
    // Stopped before answering, so the script runs once. The id is the one the system chose, since
    // a timer without a window ignores the id asked for.
    KillTimer(nullptr, id);
    // The boxes are read before they are changed, so seen holds what the dialog itself had preset,
    // in the order quick, reject, silence.
    s->seen = {static_cast<int>(IsDlgButtonChecked(dlg, 1088)), static_cast<int>(IsDlgButtonChecked(dlg, 1067)),
               static_cast<int>(IsDlgButtonChecked(dlg, 1032))};
    CheckDlgButton(dlg, 1088, s->set[0]);
    CheckDlgButton(dlg, 1067, s->set[1]);
    CheckDlgButton(dlg, 1032, s->set[2]);
    // Has the same form as the message a pressed button sends: its id in wParam, with a click code
    // of 0 above it.
    SendMessageA(dlg, WM_COMMAND, s->button, 0);
  }
  std::vector<int> set;
  int button;
  std::vector<int> seen;
};

TEST_F(GameSet, SettingsDialogChangesTheValuesOnlyOnOK) {
  struct Case {
    int button;
    std::vector<int> after;  // quick, reject, silence
  } cases[] = {{IDOK, {0, 1, 1}}, {IDCANCEL, {1, 0, 0}}};
  for (const auto& c : cases) {
    CMJGameApp app;
    app.LoadGameSet();  // 1, 0, 0
    DialogScript script{{0, 1, 1}, c.button, {}};
    DialogScript::Current() = &script;
    // The timer must be set first: the modal dialog returns only once closed, and its own message
    // loop is what delivers the ticks.
    SetTimer(nullptr, 0, 10, DialogScript::Tick);
    app.ShowSettingsDialog();
    // The script is local to this pass of the loop, so the pointer must not outlive it.
    DialogScript::Current() = nullptr;
    EXPECT_EQ(script.seen, (std::vector<int>{1, 0, 0})) << "preset from the settings";
    EXPECT_EQ((std::vector<int>{app.m_nQuickCatch, app.m_nRejectKanPaiAsk, app.m_nSilence}), c.after);
    // Since nothing has been written, the next case starts from the defaults again.
    EXPECT_EQ(Read("bin/Kelo.ini"), "") << "written only at exit";
  }
}

}  // namespace
}  // namespace client_test
