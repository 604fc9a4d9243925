// The skin stand-in over temporary skin folders: loading and changing the
// current skin, bitmaps by [BitmapResource] and by file name, once per skin,
// NULL for what is missing or broken, and the recorded calls.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/gdi/gdi.h"
#include "platform/skin/skin.h"
#include "platform/skin/testing.h"
#include "tests/platform/bmp_file.h"

namespace {

namespace fs = std::filesystem;

using test_bmp::SolidBmp;

// Top-left pixel and size stand for the whole bitmap, which is enough for files of one solid
// colour. All zeros means there was no usable bitmap.
struct BitmapLook {
  int width = 0, height = 0;
  COLORREF corner = 0;
};
BitmapLook Look(HBITMAP bm) {
  BitmapLook look;
  BITMAP info{};
  if (!bm || !GetObjectA(bm, sizeof info, &info)) return look;
  look.width = info.bmWidth;
  look.height = info.bmHeight;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bm);
  look.corner = GetPixel(dc, 0, 0);
  // A bitmap still selected into a DC cannot be freely used elsewhere, so it is taken out before
  // the DC goes; the skin hands out the same handle again later.
  SelectObject(dc, old);
  DeleteDC(dc);
  return look;
}

class SkinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/mj_skin_XXXXXX";
    root_ = mkdtemp(tmpl);
    // The current skin and the recorded calls belong to the process, not to the fixture. Unloading
    // first and clearing last lets each test start with no skin and an empty record.
    qxSkinOrdinal2();
    platform::testing::ClearSkinCalls();
  }
  void TearDown() override {
    qxSkinOrdinal2();
    // With an error code remove_all reports failure instead of throwing, so a failed cleanup does
    // not fail the test.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  // The stream is a temporary, closed at the end of its statement, so the bytes are in the file
  // before the skin code reads it. An existing file is overwritten.
  void Put(const std::string& rel, const std::string& bytes) {
    fs::path p = fs::path(root_) / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  // The Windows-style path the client passes: backslashes, any case.
  std::string WinPath(const std::string& rel) {
    // The root is converted too: "/tmp/x" with "skins/a" becomes "\tmp\x\skins\a".
    std::string s = root_ + "/" + rel;
    for (char& c : s)
      if (c == '/') c = '\\';
    return s;
  }
  std::string root_;
};

TEST_F(SkinTest, BitmapsByResourceKeyAndByFileName) {
  // The folder is created as Pics/Operate.bmp but named here as pics\operate.bmp, so finding it
  // needs both the separator and the case mapped on a case-sensitive file system.
  Put("skins/Skin1/skin.ini",
      "[SKIN]\r\nName=One\r\n[BitmapResource]\r\nOperateBK = pics\\operate.bmp\r\nBroken=bad.bmp\r\n"
      "Gone=nothere.bmp\r\n");
  Put("skins/Skin1/Pics/Operate.bmp", SolidBmp(30, 20, 0xFF0000));
  Put("skins/Skin1/TableCloth.bmp", SolidBmp(8, 6, 0x00FF00));
  Put("skins/Skin1/bad.bmp", "BM not a bitmap at all");
  ASSERT_TRUE(qxSkinOrdinal3(WinPath("SKINS\\skin1\\SKIN.INI").c_str(), 1));

  struct Case {
    const char* name;
    int width, height;
    // SolidBmp takes red in the high byte, 0xFF0000, while a COLORREF keeps it in the low byte, so
    // expected colours are written with RGB().
    COLORREF corner;
  } cases[] = {
      {"OperateBK", 30, 20, RGB(255, 0, 0)},   // through [BitmapResource], mapped case-insensitively
      {"operatebk", 30, 20, RGB(255, 0, 0)},   // keys ignore case
      {"TableCloth", 8, 6, RGB(0, 255, 0)},    // "<name>.bmp" in the folder
      {"Broken", 0, 0, 0},                     // not a BMP
      {"Gone", 0, 0, 0},                       // named file missing
      {"SplitterVerBK", 0, 0, 0},              // unknown
      {"", 0, 0, 0},
  };
  for (const Case& c : cases) {
    BitmapLook look = Look(qxSkinGetBitmapRes(c.name));
    EXPECT_EQ(look.width, c.width) << c.name;
    EXPECT_EQ(look.height, c.height) << c.name;
    EXPECT_EQ(look.corner, c.corner) << c.name;
  }
  EXPECT_EQ(qxSkinGetBitmapRes(nullptr), nullptr);
}

TEST_F(SkinTest, ChangeUnloadAndReturnKeepHandles) {
  Put("skins/a/skin.ini", "[SKIN]\r\nName=A\r\n");
  Put("skins/a/TableCloth.bmp", SolidBmp(4, 4, 0x0000FF));
  // The same key leads to a file of another name and size here, so a width of 4 or 5 tells which
  // skin a handle came from.
  Put("skins/b/skin.ini", "[BitmapResource]\r\nTableCloth=cloth.bmp\r\n");
  Put("skins/b/cloth.bmp", SolidBmp(5, 5, 0xFFFF00));
  std::string a = WinPath("skins\\a\\skin.ini"), b = WinPath("skins\\b\\skin.ini");

  EXPECT_EQ(qxSkinGetBitmapRes("TableCloth"), nullptr);  // no skin yet
  ASSERT_TRUE(qxSkinOrdinal3(a.c_str(), 1));
  HBITMAP fromA = qxSkinGetBitmapRes("TableCloth");
  ASSERT_NE(fromA, nullptr);
  EXPECT_EQ(qxSkinGetBitmapRes("TableCloth"), fromA);  // loaded once

  ASSERT_TRUE(qxSkinOrdinal5(b.c_str(), 1));
  HBITMAP fromB = qxSkinGetBitmapRes("TableCloth");
  EXPECT_EQ(Look(fromB).width, 5);
  EXPECT_EQ(Look(fromA).width, 4);  // the old skin's bitmap is still there for whoever holds it

  // A change to a missing skin.ini (or a folder) keeps the current skin.
  EXPECT_FALSE(qxSkinOrdinal5(WinPath("skins\\c\\skin.ini").c_str(), 1));
  EXPECT_FALSE(qxSkinOrdinal5(WinPath("skins\\a").c_str(), 1));
  // The path comes back as it was passed in, backslashes included.
  EXPECT_EQ(platform::testing::CurrentSkinIni(), b);
  EXPECT_EQ(qxSkinGetBitmapRes("TableCloth"), fromB);

  ASSERT_TRUE(qxSkinOrdinal5(a.c_str(), 1));
  EXPECT_EQ(qxSkinGetBitmapRes("TableCloth"), fromA);  // same skin, same handle

  EXPECT_TRUE(qxSkinOrdinal2());
  EXPECT_EQ(platform::testing::CurrentSkinIni(), "");
  EXPECT_EQ(qxSkinGetBitmapRes("TableCloth"), nullptr);
  // Unloading ends the lookup by name but not the life of handles already given out.
  EXPECT_EQ(Look(fromA).width, 4);
}

TEST_F(SkinTest, LoadingAMissingSkinLeavesNone) {
  // SetUp left no skin loaded, so this shows that a failed load sets none; it does not cover a
  // failed load over a loaded skin.
  EXPECT_FALSE(qxSkinOrdinal3(WinPath("skins\\none\\skin.ini").c_str(), 1));
  EXPECT_FALSE(qxSkinOrdinal3(nullptr, 1));
  EXPECT_EQ(platform::testing::CurrentSkinIni(), "");
  EXPECT_EQ(qxSkinGetBitmapRes("OperateBK"), nullptr);
}

TEST_F(SkinTest, WindowCallsAreRecordedWithTheirArguments) {
  // Both handles are made-up numbers that only have to come back unchanged from the record.
  HWND w = reinterpret_cast<HWND>(0x1234);
  HDC dc = reinterpret_cast<HDC>(0x99);
  qxSkinOrdinal12(w, 128);
  qxSkinOrdinal37(w, 0);
  qxSkinOrdinal39(w);
  qxSkinSetDialogEraseBkgnd(w, TRUE);
  qxSkinSetBackgroundDC(w, dc);
  auto calls = platform::testing::SkinCalls();
  // The loop below indexes five entries, so a different count must stop the test here.
  ASSERT_EQ(calls.size(), 5u);
  // The value is the argument after the window, widened to an integer: TRUE gives 1 and the DC
  // gives 0x99. Ordinal 39 takes only a window and records 0.
  struct Want {
    const char* name;
    intptr_t value;
  } want[] = {{"12", 128}, {"37", 0}, {"39", 0}, {"SetDialogEraseBkgnd", 1}, {"SetBackgroundDC", 0x99}};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(calls[i].name, want[i].name);
    EXPECT_EQ(calls[i].hwnd, w);
    EXPECT_EQ(calls[i].value, want[i].value);
  }
}

TEST_F(SkinTest, RecorderKeepsOnlyTheLatestCalls) {
  // One call per paint must not grow without bound.
  for (int i = 0; i < 10000; ++i) qxSkinSetBackgroundDC(nullptr, reinterpret_cast<HDC>(static_cast<intptr_t>(i)));
  auto calls = platform::testing::SkinCalls();
  // The range leaves room for dropping old calls in batches. After 10000 calls the last value must
  // be 9999, which shows that the oldest entries go and not the newest.
  EXPECT_LE(calls.size(), 4096u);
  EXPECT_GE(calls.size(), 2048u);
  EXPECT_EQ(calls.back().value, 9999);
}

}  // namespace
