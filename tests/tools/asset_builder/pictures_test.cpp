// The drawn tree: every picture loads through the engine at its size and key,
// tile cells have cut corners and solid bodies, strips hold different cells
// whose patches name their frames, sprites read through the engine's reader,
// the skin library finds every named bitmap, and a second run is identical.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "engine/core/engine_util.h"
#include "engine/render/image_info.h"
#include "engine/render/picture_loader.h"
#include "platform/kernel/file.h"
#include "platform/kernel/gbk.h"
#include "platform/kernel/profile.h"
#include "platform/gdi/gdi.h"
#include "platform/skin/skin.h"
#include "tests/tools/asset_builder/fixtures.h"
#include "tools/asset_builder/build.h"
#include "tools/asset_builder/inventory.h"
#include "tools/asset_builder/patch.h"
#include "tools/asset_builder/tiles.h"

namespace {

namespace fs = std::filesystem;
using assets::Art;
using assets::Asset;
using assets::Format;

// A loaded picture as blue, green, red, alpha per pixel.
struct Loaded {
  int width = 0, height = 0, frames = 0;
  std::vector<uint8_t> bgra;
  // Frames lie one after another, each with its rows from the top. In a 10 x 5 picture pixel (2,
  // 1) of frame 1 starts at byte ((1 * 5 + 1) * 10 + 2) * 4 = 248. The coordinates are not
  // checked, so a test must compare the size before it reads pixels.
  COLORREF Colour(int x, int y, int frame = 0) const {
    const uint8_t* p = &bgra[((static_cast<size_t>(frame) * height + y) * width + x) * 4];
    return RGB(p[2], p[1], p[0]);
  }
  uint8_t Alpha(int x, int y, int frame = 0) const {
    return bgra[((static_cast<size_t>(frame) * height + y) * width + x) * 4 + 3];
  }
};

// The tree the build made (the `assets` target).
class AssetTree : public ::testing::Test {
 protected:
  static std::string Root() { return MJ_ASSETS_DIR; }
  // Inventory paths are GBK, while the file system calls here take UTF-8.
  static std::string FileOf(const Asset& a) { return Root() + "/" + platform::GbkToUtf8(a.path); }

  // Through the engine: the picture loader for BMP and PNG, the sprite
  // reader for .pps, with the row's key.
  static Loaded Load(const Asset& a) {
    // Each failure returns this empty result, so its width of 0 fails the caller's size check. A
    // row without a key is still loaded as keyed, with the engine's default key.
    Loaded out;
    ImageInfo info;
    info.colorKey = a.key == assets::kNoKey ? kDefaultColorKey : a.key;
    info.flags = IMAGE_KEYED;
    if (a.format == Format::Pps) {
      const std::vector<uint8_t> bytes = asset_test::ReadAll(FileOf(a));
      if (!ParsePps(bytes.data(), bytes.size(), info)) return out;
    } else {
      PictureLoader loader;
      // The picture loader takes its path in GBK, unlike ReadAll above, so the whole path is
      // converted back.
      const std::string gbk = platform::Utf8ToGbk(FileOf(a));
      const char* ext = a.format == Format::Png ? ".png" : a.format == Format::Ico ? ".ico" : ".bmp";
      if (!loader.LoadFile(gbk.c_str(), ext, info)) return out;
    }
    // Colour and Alpha step four bytes a pixel, so a picture in another layout counts as not
    // loaded.
    if (ImageBytesPerPixel(info.flags) != 4) return out;
    out.width = info.width, out.height = info.height, out.frames = info.frameCount;
    out.bgra.assign(info.pixels, info.pixels + static_cast<size_t>(info.width) * info.height * info.frameCount * 4);
    return out;
  }

};

// TileBackTwo is left out because its corners belong to two cell sizes at once; it has its own
// test below.
bool IsTileCell(Art art) {
  return art == Art::FaceStrip || art == Art::TileBack || art == Art::TileSide || art == Art::Joker ||
         art == Art::WinTile;
}

TEST_F(AssetTree, EveryPictureLoadsAtItsSizeWithItsKeyTransparent) {
  for (const Asset& a : assets::Inventory()) {
    SCOPED_TRACE(platform::GbkToUtf8(a.path));
    const Loaded p = Load(a);
    ASSERT_EQ(p.width, a.width);
    ASSERT_EQ(p.height, a.height);
    // Only a .pps has real frames. A strip in another format is one wide picture, so it loads as a
    // single frame even when its row lists many cells.
    ASSERT_EQ(p.frames, a.format == Format::Pps ? a.frames : 1);
    size_t transparent = 0;
    for (int f = 0; f < p.frames; ++f)
      for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
          // The check below works both ways: a key-coloured pixel must be transparent, and a
          // transparent one must hold the key. In a row without a key no pixel may be transparent.
          const bool keyColour = p.Colour(x, y, f) == a.key;
          // A transparent pixel also holds the key, so both readings of a
          // PNG's transparency agree.
          ASSERT_EQ(p.Alpha(x, y, f) == 0, a.key != assets::kNoKey && keyColour) << x << "," << y;
          transparent += keyColour;
          // Read literally, the PNG loader keys pure black: none is drawn.
          ASSERT_FALSE(a.format == Format::Png && p.Colour(x, y, f) == RGB(0, 0, 0)) << x << "," << y;
        }
    // Backgrounds are solid; everything else shows the table through its key.
    if (assets::IsSolid(a)) {
      EXPECT_EQ(transparent, 0u);
    } else if (a.key != assets::kNoKey) {
      EXPECT_GT(transparent, 0u);
    }
  }
}

// The names the table game loads, as it spells them, each looked up the way
// the engine's resource registry does: base folder and name lower-cased,
// then through the path mapper.
TEST_F(AssetTree, EveryFileTheTableLoadsIsFoundUnderItsLowerCasedName) {
  std::vector<std::string> common = {"start.bmp", "AskKanPai.bmp", "clock_digit.bmp", "dnxb.png",   "buff.bmp",
                                     "arrowhead.bmp", "Autoplay.bmp", "hu.bmp",        "note.bmp",   "hand.png",
                                     "partical.png",  "准备.pps",     "确定.pps"};
  for (int i = 1; i <= 12; ++i) common.push_back("dice" + std::to_string(i) + ".bmp");
  std::vector<std::string> style = {
      "TableCloth0.bmp", "mj_smallback0.bmp", "mj_smallback1.bmp", "mj_small0.bmp", "mj_small1.bmp",
      "mj_back0.bmp",    "mj_back1.bmp",      "mj_large800.bmp",   "mj_large1024.bmp", "mj_middle0.bmp",
      "mj_middle1.bmp",  "mj_middle2.bmp",    "mj_middle3.bmp",    "mj_side0.bmp",  "mj_side1.bmp",
      "mj_side2.bmp",    "clock.bmp",         "clock_hand.bmp",    "mj_joker.bmp",  "PGCHG.png",
      "frame0_left.bmp", "frame0_main.bmp",   "frame0_right.bmp",  "frame1_left.bmp", "frame1_main.bmp",
      "frame1_right.bmp", "结算.pps"};
  // The common folder appears once, and each table style gets the same list of names. The entries
  // point to the two local lists, which therefore have to be complete and stay alive during the
  // loop.
  std::vector<std::pair<std::string, std::vector<std::string>*>> folders = {{"Common", &common}};
  for (const std::string& s : assets::TableStyles()) folders.emplace_back(s, &style);
  for (const auto& [folder, names] : folders)
    for (const std::string& name : *names) {
      // The name goes from UTF-8 to GBK and the folders are joined with backslashes. The next call
      // lower-cases the whole path in place, the root included, so the lookup must succeed
      // whatever case the files on disk have.
      std::string path = platform::Utf8ToGbk(Root()) + "\\game\\skins\\" + folder + "\\" + name;
      ToLowerGbk(path.data());
      EXPECT_NE(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES) << folder << "/" << platform::GbkToUtf8(name);
    }
}

// The cells of a strip lie side by side, so x % cellWidth gives the column inside a cell: with
// cells 17 wide, x = 35 is column 1 of the third cell. The comparison works both ways, so a hole
// in a tile's body fails just as a filled corner does.
TEST_F(AssetTree, TileCellsHaveKeyedCornersAndNoKeyInTheirBodies) {
  for (const Asset& a : assets::Inventory()) {
    if (!IsTileCell(a.art)) continue;
    SCOPED_TRACE(platform::GbkToUtf8(a.path));
    const Loaded p = Load(a);
    ASSERT_EQ(p.width, a.width);
    for (int y = 0; y < a.height; ++y)
      for (int x = 0; x < a.width; ++x)
        ASSERT_EQ(p.Alpha(x, y) == 0, assets::InCorner(x % a.cellWidth, y, a.cellWidth, a.cellHeight))
            << x << "," << y;
  }
}

// One 33 x 36 picture serves a cell of 33 x 32 and one of 26 x 36, both taken from the top left,
// so the drawn area is an L. Pixel (30, 33) lies in neither cell and must be transparent.
TEST_F(AssetTree, ALaidBackServesBothCellSizesFromItsCorner) {
  for (const Asset& a : assets::Inventory()) {
    if (a.art != Art::TileBackTwo) continue;
    SCOPED_TRACE(platform::GbkToUtf8(a.path));
    const Loaded p = Load(a);
    ASSERT_EQ(p.width, 33);
    ASSERT_EQ(p.height, 36);
    // Three pixels are cut at each of the five outer corners of the L. The corner of one cell that
    // falls on the edge of the other, such as (25, 0) or (0, 31), stays solid.
    const std::set<std::pair<int, int>> corners = {{0, 0},   {1, 0},   {0, 1},   {32, 0},  {31, 0},
                                                   {32, 1},  {32, 31}, {31, 31}, {32, 30}, {25, 35},
                                                   {24, 35}, {25, 34}, {0, 35},  {1, 35},  {0, 34}};
    for (int y = 0; y < 36; ++y)
      for (int x = 0; x < 33; ++x) {
        const bool inside = (x < 33 && y < 32) || (x < 26 && y < 36);
        ASSERT_EQ(p.Alpha(x, y) != 0, inside && !corners.count({x, y})) << x << "," << y;
      }
  }
}

TEST_F(AssetTree, StripCellsDifferPairwiseAndFacePatchesNameTheirFrames) {
  for (const Asset& a : assets::Inventory()) {
    // A single cell has nothing to be compared with, and the frames of a .pps are not laid out
    // side by side; the button test compares those.
    if (a.format == Format::Pps || a.frames < 2) continue;
    SCOPED_TRACE(platform::GbkToUtf8(a.path));
    const Loaded p = Load(a);
    ASSERT_EQ(p.width, a.frames * a.cellWidth);
    const int side = assets::PatchSide(a.cellWidth);
    // The patch is centred with halves rounded down: in a 17 x 26 cell with a patch of side 2 it
    // starts at 17 / 2 - 1 = 8 - 1 = 7 and 26 / 2 - 1 = 12.
    const int px = a.cellWidth / 2 - side / 2, py = a.cellHeight / 2 - side / 2;
    auto inPatch = [&](int x, int y) { return x >= px && x < px + side && y >= py && y < py + side; };
    // Collects each cell without its patch. The patch differs from frame to frame by design, so
    // with it included two equal faces would still pass as different.
    std::vector<std::vector<COLORREF>> cells(static_cast<size_t>(a.frames));
    for (int f = 0; f < a.frames; ++f) {
      for (int y = 0; y < a.cellHeight; ++y)
        for (int x = 0; x < a.cellWidth; ++x) {
          // A transparent pixel is stored as 0xFF000000, which no drawn colour equals because
          // RGB() leaves the top byte 0. Cells of other strips have no patch, so there the middle
          // is compared too.
          const COLORREF c = p.Colour(f * a.cellWidth + x, y);
          if (a.art == Art::FaceStrip && inPatch(x, y))
            ASSERT_EQ(assets::FrameOfPatch(c), f) << "patch of cell " << f;
          else
            cells[static_cast<size_t>(f)].push_back(p.Alpha(f * a.cellWidth + x, y) ? c : 0xFF000000u);
        }
    }
    // Patches aside, the faces themselves differ.
    for (int i = 0; i < a.frames; ++i)
      for (int j = i + 1; j < a.frames; ++j)
        EXPECT_NE(cells[static_cast<size_t>(i)], cells[static_cast<size_t>(j)]) << i << " " << j;
  }
}

// FrameOfPatch gives -1 for a colour that is no patch. If another keyed picture held a patch
// colour, a test that reads a pixel of the drawn table could take it for a tile face.
TEST_F(AssetTree, FacePatchesAreNoColourAFaceIsDrawnWith) {
  // A test reading a drawn table finds a frame only where a patch lies.
  for (const Asset& a : assets::Inventory()) {
    if (a.art == Art::FaceStrip || a.key == assets::kNoKey) continue;
    const Loaded p = Load(a);
    for (int f = 0; f < p.frames; ++f)
      for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
          ASSERT_EQ(assets::FrameOfPatch(p.Colour(x, y, f)), -1) << platform::GbkToUtf8(a.path);
  }
}

TEST_F(AssetTree, TheButtonSpriteHoldsFourDifferentStates) {
  for (const Asset& a : assets::Inventory()) {
    if (a.art != Art::ButtonStates) continue;
    const Loaded p = Load(a);
    ASSERT_EQ(p.frames, 4);
    // Frames follow each other in the buffer, so frame i covers the bytes from i * frameBytes up
    // to (i + 1) * frameBytes. Each of the six pairs must differ in at least one byte.
    const size_t frameBytes = static_cast<size_t>(p.width) * p.height * 4;
    for (int i = 0; i < 4; ++i)
      for (int j = i + 1; j < 4; ++j)
        EXPECT_FALSE(std::equal(p.bgra.begin() + static_cast<long>(i * frameBytes),
                                p.bgra.begin() + static_cast<long>((i + 1) * frameBytes),
                                p.bgra.begin() + static_cast<long>(j * frameBytes)))
            << i << " " << j;
  }
}

TEST_F(AssetTree, TheSkinLibraryFindsEveryNamedBitmapAtItsSize) {
  const std::string skin = Root() + "/game/skins/skin1/";
  const std::string ini = skin + "skin.ini";
  // The ini is handed over before the first bitmap is asked for by name; qxSkinOrdinal2 follows
  // only after the last one.
  ASSERT_TRUE(qxSkinOrdinal3(ini.c_str(), 1));
  std::map<std::string, const Asset*> rows;
  // The list is kept in a variable because the rows below hold pointers into it; pointers into a
  // temporary would dangle after the loop.
  const std::vector<Asset> inventory = assets::Inventory();
  // The folder prefix has 17 characters and the extension 4, together 21, so
  // "game/skins/skin1/CLOCK.bmp" with 26 characters gives 26 - 21 = 5 from position 17: "CLOCK".
  // The key keeps the file's own case, so the names below must match it exactly.
  for (const Asset& a : inventory)
    if (a.path.rfind("game/skins/skin1/", 0) == 0) rows[a.path.substr(17, a.path.size() - 21)] = &a;
  std::vector<std::string> names = {"OperateBK", "SplitterVerBK", "SplitterHorBK", "MJ_ZHUANG", "TableCloth",
                                    "CommDlgBK", "CLOCK", "CLOCK_HAND", "CLOCK_DIGIT", "MJ_SMALLBACK0",
                                    "MJ_SMALLBACK1", "MJ_BACK0", "MJ_BACK1", "MJ_LARGE1", "MJ_LARGE2",
                                    "MJ_MIDDLE0", "MJ_MIDDLE1", "MJ_MIDDLE2", "MJ_MIDDLE3", "MJ_SIDE0", "MJ_SIDE1",
                                    "MJ_SIDE2", "MJ_SMALL0", "MJ_SMALL1", "MJ_JOKER", "MJ_HU"};
  for (int i = 1; i <= 12; ++i) names.push_back("DICE" + std::to_string(i));
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(rows.count(name));
    char value[260] = {};
    // The default is empty, so a missing key shows up as a difference in the next check.
    GetPrivateProfileStringA("BitmapResource", name.c_str(), "", value, sizeof value, ini.c_str());
    EXPECT_EQ(std::string(value), name + ".bmp");
    HBITMAP bm = qxSkinGetBitmapRes(name.c_str());
    ASSERT_NE(bm, nullptr);
    BITMAP info{};
    // GetObjectA returns 0 when it cannot describe the handle, and the sizes below would then be
    // the zeros set above.
    ASSERT_NE(GetObjectA(bm, sizeof info, &info), 0);
    EXPECT_EQ(info.bmWidth, rows[name]->width);
    EXPECT_EQ(info.bmHeight, rows[name]->height);
  }
  // The framework's own keys, with values its readers take.
  EXPECT_EQ(GetPrivateProfileIntA("SPLITTER", "VerWidth", 0, ini.c_str()), 8);
  EXPECT_EQ(GetPrivateProfileIntA("DLGBAR", "BTNHeight", 0, ini.c_str()), 24);
  char colour[64] = {};
  GetPrivateProfileStringA("CommColors", "TableColor", "", colour, sizeof colour, ini.c_str());
  EXPECT_STREQ(colour, "0 64 0");
  char name[64] = {};
  GetPrivateProfileStringA("SKIN", "Name", "", name, sizeof name, ini.c_str());
  EXPECT_STREQ(name, "经典");
  qxSkinOrdinal2();
  // The skin menu's icon, loaded as the skin configuration loads it.
  HANDLE icon = LoadImageA(nullptr, platform::Utf8ToGbk(skin + "skin.ico").c_str(), IMAGE_ICON, 0, 0,
                           LR_LOADFROMFILE | LR_CREATEDIBSECTION);
  EXPECT_NE(icon, nullptr);
  if (icon) DestroyIcon(static_cast<HICON>(icon));
}

// The remark's key is the number in the row's arg. A missing key reads as the empty default, whose
// first character is 0.
TEST_F(AssetTree, EveryEmoticonHasARemark) {
  const std::string ini = Root() + "/lobby/Share/Image/face/face.ini";
  int faces = 0;
  for (const Asset& a : assets::Inventory()) {
    if (a.art != Art::Face) continue;
    ++faces;
    char remark[64] = {};
    GetPrivateProfileStringA("Remark", std::to_string(a.arg).c_str(), "", remark, sizeof remark, ini.c_str());
    EXPECT_NE(remark[0], 0) << a.arg;
  }
  // Without this the test would also pass with no emoticon in the inventory, as the loop would
  // check nothing.
  EXPECT_GT(faces, 0);
  EXPECT_TRUE(fs::is_directory(Root() + "/lobby/temp"));
  EXPECT_TRUE(fs::is_directory(Root() + "/game/temp"));
}

TEST_F(AssetTree, ASecondRunGivesTheSameBytesAndReplacesTheTree) {
  asset_test::ScratchDir again;
  // A skin folder that the inventory does not name must go, while the sound folder must survive.
  // The scratch tree starts with both, so the build has something to replace and something to
  // leave alone.
  fs::create_directories(again.Path() + "/game/skins/Old");
  fs::create_directories(again.Path() + "/game/sound");  // another step's: kept
  std::string error;
  ASSERT_TRUE(assets::BuildPictures(again.Path(), &error)) << error;
  EXPECT_FALSE(fs::exists(again.Path() + "/game/skins/Old"));
  EXPECT_TRUE(fs::exists(again.Path() + "/game/sound"));
  // The working folder must not remain after a successful build.
  EXPECT_FALSE(fs::exists(again.Path() + "/.pictures-new"));
  // Every file of the fresh run equals the build's; the build's folders may
  // also hold what a run of the client left there.
  const auto fresh = asset_test::Tree(again.Path());
  // Tree lists only regular files, so the empty sound folder and the temp folders do not count. An
  // extra file fails here, a changed one in the loop below.
  EXPECT_EQ(fresh.size(), assets::Inventory().size() + assets::TextFiles().size());
  for (const auto& [path, bytes] : fresh) {
    // A file missing from the build's tree reads as empty and so differs from any fresh file with
    // content.
    EXPECT_TRUE(asset_test::ReadAll(fs::path(Root()) / path) == bytes) << path;
  }
}

}  // namespace
