/*
 * Describes every output picture as a row holding path, format, size, key colour, frame layout and
 * what to draw. Small helpers fill in the fields that follow from others, and the Add functions
 * append the rows of one area each. Inventory joins them into a fresh list on each call. SkinIni
 * reads that same list back to write the skin's name table, so the ini text follows the rows
 * without a second list to maintain.
 */
#include "tools/asset_builder/inventory.h"

#include <cstdio>

namespace assets {
namespace {

// These are COLORREF values, with blue in the high byte and red in the low one. So 0xFF0000 is
// pure blue, and 0x808000 has no red but half green and half blue.
constexpr COLORREF kMagenta = 0xFF00FF;
constexpr COLORREF kBlueKey = 0xFF0000;   // dice and every version-1 tile blit
constexpr COLORREF kGreenKey = 0x00FF00;  // clock digits
constexpr COLORREF kWhite = 0xFFFFFF;     // emoticon mask
constexpr COLORREF kTeal = 0x808000;      // portrait mask

// Upright faces and edges of the tile strips. A laid tile of the side seats
// is 33 x (21 + 11), of the top and bottom seats 26 x (25 + 11); wall tiles
// 22 x (13 + 10) on the side walls and 17 x (16 + 10) on the others.
constexpr TileShape kLarge{54, 77, 0, 0}, kLargeSmallScreen{42, 60, 0, 0};
// The numbers are upright width and height, clockwise quarter turns, and edge thickness. An odd
// turn swaps the sides before the edge is added below: 21 by 33 turned once becomes 33 by 21, and
// 11 more rows give the 33 by 32 cell. Without a swap, 26 by 25 plus 11 gives 26 by 36. Shape and
// cell size are passed separately to the rows, so they must be changed together.
constexpr TileShape kMiddle0{21, 33, 1, 11}, kMiddle1{26, 25, 2, 11}, kMiddle2{21, 33, 3, 11}, kMiddle3{26, 25, 0, 11};
constexpr TileShape kWallSide{13, 22, 1, 10}, kWallEnd{17, 16, 0, 10};
constexpr TileShape kBackLaid{26, 25, 0, 11};

// The values go into Asset by position, so this list must follow the order of that struct's
// fields.
Asset Row(std::string path, Format f, int w, int h, COLORREF key, int frames, int cw, int ch, Art art, int arg,
          TileShape shape, std::string text, std::string use) {
  return Asset{std::move(path), f, w, h, key, frames, cw, ch, art, arg, shape, std::move(text), std::move(use)};
}
// A single picture.
Asset One(std::string path, Format f, int w, int h, COLORREF key, Art art, std::string text, std::string use,
          int arg = 0) {
  // One frame whose cell is the entire picture.
  return Row(std::move(path), f, w, h, key, 1, w, h, art, arg, {}, std::move(text), std::move(use));
}
// A strip of cells side by side.
Asset Strip(std::string path, Format f, int frames, int cw, int ch, COLORREF key, Art art, std::string use,
            TileShape shape = {}, int arg = 0) {
  // The picture width is derived: ten digit cells of 8 pixels make a bitmap 80 wide. Strips carry
  // no text, so a row that needs both text and frames calls Row itself.
  return Row(std::move(path), f, frames * cw, ch, key, frames, cw, ch, art, arg, shape, "", std::move(use));
}
// A strip of the 47 tile faces; `style` colours the edges.
Asset Faces(std::string path, int cw, int ch, COLORREF key, TileShape shape, std::string use, int style = 0) {
  // The style travels as the row's argument, which Draw passes to StyleOf. At 54 pixels per cell,
  // the 47 faces make a strip 2538 pixels wide.
  return Strip(std::move(path), Format::Bmp, 47, cw, ch, key, Art::FaceStrip, std::move(use), shape, style);
}

// Pictures shared by all table styles. The last argument of a label selects its look in Label: 1
// the red disc, 2 the pale board, 3 the green box, and the default 0 the blue box.
void AddCommon(std::vector<Asset>& v) {
  const std::string d = "game/skins/Common/";
  // The loop number is both the file number and the argument, so files 1 to 6 end on the first
  // die's faces and 7 to 12 on the second's.
  for (int i = 1; i <= 12; ++i)
    v.push_back(Strip(d + "dice" + std::to_string(i) + ".bmp", Format::Bmp, 9, 106, 99, kBlueKey, Art::Dice,
                      "table: dice roll, nine frames ending on the face", {}, i));
  v.push_back(One(d + "start.bmp", Format::Bmp, 80, 30, kMagenta, Art::Button, "开始", "table: start button"));
  v.push_back(One(d + "AskKanPai.bmp", Format::Bmp, 80, 30, kMagenta, Art::Button, "看牌", "table: ask-to-see button"));
  v.push_back(Strip(d + "clock_digit.bmp", Format::Bmp, 10, 8, 17, kGreenKey, Art::Digits, "table: clock seconds"));
  v.push_back(Strip(d + "dnxb.png", Format::Png, 4, 59, 61, kMagenta, Art::Winds, "table: wind marks"));
  v.push_back(Strip(d + "buff.bmp", Format::Bmp, 6, 30, 30, kMagenta, Art::Buff,
                    "table: banker mark (cell 0), system bar icons (cells 2-5)"));
  v.push_back(One(d + "arrowhead.bmp", Format::Bmp, 16, 40, kMagenta, Art::Arrow, "", "table: system bar arrow"));
  v.push_back(One(d + "Autoplay.bmp", Format::Bmp, 128, 48, kMagenta, Art::Label, "托管中", "table: trustee mark"));
  v.push_back(One(d + "hu.bmp", Format::Bmp, 96, 96, kMagenta, Art::Label, "胡", "table: win effect", 1));
  v.push_back(One(d + "note.bmp", Format::Bmp, 160, 64, kMagenta, Art::Label, "", "table: tip board", 2));
  v.push_back(One(d + "hand.png", Format::Png, 32, 40, kMagenta, Art::Hand, "", "table: pointing hand"));
  v.push_back(Strip(d + "partical.png", Format::Png, 5, 20, 20, kMagenta, Art::Particles, "table: particles"));
  v.push_back(One(d + "准备.pps", Format::Pps, 76, 32, kMagenta, Art::Label, "准备", "table: ready icon", 3));
  // Frames in a Pps are separate pictures, so the width is that of a single frame, 72, and not 4 *
  // 72 as a strip would have. The frame count must match the four states Button can draw.
  v.push_back(Row(d + "确定.pps", Format::Pps, 72, 28, kMagenta, 4, 72, 28, Art::ButtonStates, 0, {}, "确定",
                  "table: settlement button, frames normal, hovered, pressed, disabled"));
}

// Writes one complete folder for a style. The index s becomes the argument of most rows and
// selects their colours. The clock hand and the operation buttons do not receive it, so they look
// the same in each style.
void AddStyle(std::vector<Asset>& v, const std::string& style, int s) {
  const std::string d = "game/skins/" + style + "/";
  v.push_back(One(d + "TableCloth0.bmp", Format::Bmp, 744, 710, kMagenta, Art::Cloth, "", "table: cloth", s));
  v.push_back(Row(d + "mj_smallback0.bmp", Format::Bmp, 22, 23, kMagenta, 1, 22, 23, Art::TileBack, s, kWallSide, "",
                  "table: side wall backs"));
  v.push_back(Row(d + "mj_smallback1.bmp", Format::Bmp, 17, 26, kMagenta, 1, 17, 26, Art::TileBack, s, kWallEnd, "",
                  "table: top and bottom wall backs"));
  v.push_back(Faces(d + "mj_small0.bmp", 22, 23, kMagenta, kWallSide, "table: side wall faces", s));
  v.push_back(Faces(d + "mj_small1.bmp", 17, 26, kMagenta, kWallEnd, "table: top and bottom wall faces", s));
  // The picture is larger than its stated cell because it serves two cells that share the top-left
  // corner: 33 by 32 and 26 by 36. The larger width and the larger height together give 33 by 36.
  v.push_back(Row(d + "mj_back0.bmp", Format::Bmp, 33, 36, kMagenta, 1, 33, 32, Art::TileBackTwo, s, {}, "",
                  "table: laid backs, cells 33 x 32 and 26 x 36 from the top-left corner"));
  v.push_back(Row(d + "mj_back1.bmp", Format::Bmp, 26, 36, kMagenta, 1, 26, 36, Art::TileBack, s, kBackLaid, "",
                  "table: laid backs of the top and bottom seats"));
  v.push_back(
      Faces(d + "mj_large800.bmp", 42, 60, kMagenta, kLargeSmallScreen, "table: local hand, small screen", s));
  v.push_back(Faces(d + "mj_large1024.bmp", 54, 77, kMagenta, kLarge, "table: local hand and shown tiles", s));
  v.push_back(Faces(d + "mj_middle0.bmp", 33, 32, kMagenta, kMiddle0, "table: laid faces, top pointing right", s));
  v.push_back(Faces(d + "mj_middle1.bmp", 26, 36, kMagenta, kMiddle1, "table: laid faces, top pointing down", s));
  v.push_back(Faces(d + "mj_middle2.bmp", 33, 32, kMagenta, kMiddle2, "table: laid faces, top pointing left", s));
  v.push_back(Faces(d + "mj_middle3.bmp", 26, 36, kMagenta, kMiddle3, "table: laid faces, top pointing up", s));
  // The order left, top, right matches the view numbers 0, 1 and 2 that go into the file name and
  // the argument. Only the top seat, view 1, has the 26 by 37 size; the side seats use 19 by 49.
  // The style is stored in the tens, so the second style's right seat is 10 * 1 + 2 = 12, and Draw
  // takes it apart again.
  const char* seats[] = {"table: left seat's hand", "table: top seat's hand", "table: right seat's hand"};
  for (int i = 0; i < 3; ++i)
    v.push_back(One(d + "mj_side" + std::to_string(i) + ".bmp", Format::Bmp, i == 1 ? 26 : 19, i == 1 ? 37 : 49,
                    kMagenta, Art::TileSide, "", seats[i], 10 * s + i));
  v.push_back(One(d + "clock.bmp", Format::Bmp, 65, 65, kMagenta, Art::Clock, "", "table: turn clock", s));
  v.push_back(Strip(d + "clock_hand.bmp", Format::Bmp, 8, 56, 56, kMagenta, Art::ClockHand, "table: clock hand"));
  v.push_back(One(d + "mj_joker.bmp", Format::Bmp, 54, 77, kMagenta, Art::Joker, "财", "table: joker mark", s));
  v.push_back(Strip(d + "PGCHG.png", Format::Png, 6, 40, 40, kMagenta, Art::OpButtons, "table: operation buttons"));
  const char* pieces[] = {"left", "main", "right"};
  for (int bar = 0; bar < 2; ++bar)
    for (int p = 0; p < 3; ++p) {
      // The operation bar is 56 high with ends 24 wide and a 48 wide middle; the system bar is 40
      // high with 16 and 36. The three pieces of a bar must share one height so that their edge
      // lines meet. The packed argument below is what BarPiece splits again.
      const int h = bar == 0 ? 56 : 40, w = p == 1 ? (bar == 0 ? 48 : 36) : (bar == 0 ? 24 : 16);
      v.push_back(One(d + "frame" + std::to_string(bar) + "_" + pieces[p] + ".bmp", Format::Bmp, w, h, kMagenta,
                      Art::BarPiece, "", bar == 0 ? "table: operation bar frame" : "table: system bar frame",
                      bar * 10 + p));
    }
  v.push_back(One(d + "结算.pps", Format::Pps, 566, 383, kMagenta, Art::Settlement, "结算", "table: settlement panel",
                  s));
}

// Bitmap names in this folder matter beyond the files themselves: SkinIni uses each one without
// its extension as a key in skin.ini, so renaming a row also renames its entry.
void AddFrameworkSkin(std::vector<Asset>& v) {
  const std::string d = "game/skins/skin1/";
  v.push_back(One(d + "TableCloth.bmp", Format::Bmp, 744, 710, kNoKey, Art::Cloth, "", "skin: GDI table pane", 0));
  v.push_back(One(d + "OperateBK.bmp", Format::Bmp, 220, 60, kNoKey, Art::Plain, "", "skin: operate bar", 0));
  // For Plain rows the last argument picks one of three fills, and 2 adds an outline as well.
  v.push_back(One(d + "SplitterVerBK.bmp", Format::Bmp, 8, 64, kNoKey, Art::Plain, "", "skin: vertical splitter", 1));
  v.push_back(One(d + "SplitterHorBK.bmp", Format::Bmp, 64, 6, kNoKey, Art::Plain, "", "skin: horizontal splitter", 1));
  v.push_back(One(d + "CommDlgBK.bmp", Format::Bmp, 300, 80, kNoKey, Art::Plain, "", "skin: wait dialog", 2));
  // As the only icon among these rows, it is left out of the bitmap section that SkinIni writes.
  v.push_back(One(d + "skin.ico", Format::Ico, 32, 32, kMagenta, Art::Joker, "麻", "skin: its icon in the skin menu", 1));
  v.push_back(Strip(d + "MJ_ZHUANG.bmp", Format::Bmp, 4, 24, 24, kMagenta, Art::BankerMarks,
                    "skin: banker mark per screen position"));
  // The version-1 table's bitmaps: the same frames, blitted with the blue key.
  v.push_back(One(d + "CLOCK.bmp", Format::Bmp, 65, 65, kBlueKey, Art::Clock, "", "version-1 table: clock", 0));
  v.push_back(Strip(d + "CLOCK_HAND.bmp", Format::Bmp, 8, 56, 56, kBlueKey, Art::ClockHand, "version-1 table"));
  v.push_back(Strip(d + "CLOCK_DIGIT.bmp", Format::Bmp, 10, 8, 17, kBlueKey, Art::Digits, "version-1 table"));
  v.push_back(Row(d + "MJ_SMALLBACK0.bmp", Format::Bmp, 22, 23, kBlueKey, 1, 22, 23, Art::TileBack, 0, kWallSide, "",
                  "version-1 table"));
  v.push_back(Row(d + "MJ_SMALLBACK1.bmp", Format::Bmp, 17, 26, kBlueKey, 1, 17, 26, Art::TileBack, 0, kWallEnd, "",
                  "version-1 table"));
  v.push_back(Row(d + "MJ_BACK0.bmp", Format::Bmp, 33, 36, kBlueKey, 1, 33, 32, Art::TileBackTwo, 0, {}, "",
                  "version-1 table"));
  v.push_back(Row(d + "MJ_BACK1.bmp", Format::Bmp, 26, 36, kBlueKey, 1, 26, 36, Art::TileBack, 0, kBackLaid, "",
                  "version-1 table"));
  v.push_back(Faces(d + "MJ_LARGE1.bmp", 42, 60, kBlueKey, kLargeSmallScreen, "version-1 table: local hand"));
  // A copy with just the dimmed flag changed, so both hand strips keep the same cell layout and a
  // tile has the same position in either.
  TileShape dim = kLargeSmallScreen;
  dim.dimmed = true;
  v.push_back(Faces(d + "MJ_LARGE2.bmp", 42, 60, kBlueKey, dim, "version-1 table: dimmed local hand"));
  v.push_back(Faces(d + "MJ_MIDDLE0.bmp", 33, 32, kBlueKey, kMiddle0, "version-1 table"));
  v.push_back(Faces(d + "MJ_MIDDLE1.bmp", 26, 36, kBlueKey, kMiddle1, "version-1 table"));
  v.push_back(Faces(d + "MJ_MIDDLE2.bmp", 33, 32, kBlueKey, kMiddle2, "version-1 table"));
  v.push_back(Faces(d + "MJ_MIDDLE3.bmp", 26, 36, kBlueKey, kMiddle3, "version-1 table"));
  // Without the style in the tens, these arguments mean style 0.
  for (int i = 0; i < 3; ++i)
    v.push_back(One(d + "MJ_SIDE" + std::to_string(i) + ".bmp", Format::Bmp, i == 1 ? 26 : 19, i == 1 ? 37 : 49,
                    kBlueKey, Art::TileSide, "", "version-1 table", i));
  v.push_back(Faces(d + "MJ_SMALL0.bmp", 22, 23, kBlueKey, kWallSide, "version-1 table"));
  v.push_back(Faces(d + "MJ_SMALL1.bmp", 17, 26, kBlueKey, kWallEnd, "version-1 table"));
  v.push_back(One(d + "MJ_JOKER.bmp", Format::Bmp, 42, 60, kBlueKey, Art::Joker, "新", "version-1 table: new tile", 0));
  v.push_back(One(d + "MJ_HU.bmp", Format::Bmp, 42, 60, kBlueKey, Art::WinTile, "胡", "version-1 table: win"));
  // Size, key and argument equal those of the common dice, and the drawing depends on nothing
  // else, so the pixels come out the same.
  for (int i = 1; i <= 12; ++i)
    v.push_back(Strip(d + "DICE" + std::to_string(i) + ".bmp", Format::Bmp, 9, 106, 99, kBlueKey, Art::Dice,
                      "version-1 table: dice", {}, i));
}

void AddLobby(std::vector<Asset>& v) {
  // The file number seeds the hash in Face, so changing the numbering changes which picture a
  // number shows. Emoticons count from 1, while the portraits below count from 0.
  for (int i = 1; i <= 30; ++i)
    // The picker's image list holds 20 x 20 pictures; its buttons are 24 x 24.
    v.push_back(One("lobby/Share/Image/face/" + std::to_string(i) + ".bmp", Format::Bmp, 20, 20, kWhite, Art::Face, "",
                    "chat: emoticon", i));
  for (int i = 0; i < 12; ++i)
    v.push_back(One("lobby/Share/Image/portrait/" + std::to_string(i) + "_0.bmp", Format::Bmp, 32, 32, kTeal,
                    Art::Portrait, "", "player faces", i));
}

// Entry i - 1 is the caption of emoticon i. The count of 30 appears here, in the emoticon loop and
// in TextFiles, so all three have to change together.
const char* const kRemarks[] = {"微笑", "大笑", "眨眼", "惊讶", "生气", "哭泣", "害羞", "得意", "睡觉", "流汗",
                                "疑问", "再见", "鼓掌", "握手", "胜利", "加油", "发呆", "调皮", "难过", "酷",
                                "晕", "嘘", "可爱", "抓狂", "吐舌", "偷笑", "闭嘴", "奋斗", "思考", "拜托"};

// The opening text ends inside the [BitmapResource] section on purpose of order: the generated
// lines must follow it directly, and further sections can start only after the loop.
std::string SkinIni() {
  std::string t =
      "[SKIN]\r\nName=经典\r\n\r\n"
      "[DLGBAR]\r\nAdvertLeft=3\r\nAdvertTop=3\r\nBTNWidth=64\r\nBTNHeight=24\r\n\r\n"
      "[SPLITTER]\r\nVerWidth=8\r\nHorHeight=6\r\n\r\n"
      "[BitmapResource]\r\nDlgBarBKLeftWidth=0\r\n";
  for (const Asset& a : Inventory()) {
    const std::string d = "game/skins/skin1/";
    // Searching backward from position 0 can match only at the start, which makes this a prefix
    // test.
    if (a.path.rfind(d, 0) != 0) continue;
    const std::string file = a.path.substr(d.size());
    if (a.format != Format::Bmp) continue;
    // Cutting four characters removes ".bmp", which holds because other formats were skipped just
    // above. The cloth row becomes "TableCloth=TableCloth.bmp".
    t += file.substr(0, file.size() - 4) + "=" + file + "\r\n";
  }
  t += "\r\n[FRAMECOLOR]\r\nLeftIn=0 0 0\r\nLeftOut=128 128 128\r\nRightIn=212 208 200\r\nRightOut=255 255 255\r\n\r\n"
       "[CommColors]\r\nWaitBarfg=46 70 26\r\nWaitBarbg=115 148 66\r\nTableColor=0 64 0\r\n";
  return t;
}

}  // namespace

// A name's position is its style number and the name itself is the folder. Cloth, ClockFace,
// Settlement and Joker test only for 1, so a third style would get the colours of style 0 there.
const std::vector<std::string>& TableStyles() {
  static const std::vector<std::string> styles = {"Classic", "Jade"};
  return styles;
}

// The list is rebuilt per call, once for the pictures and again for skin.ini, so the rows must not
// depend on anything that changes between calls.
std::vector<Asset> Inventory() {
  std::vector<Asset> v;
  AddCommon(v);
  for (size_t s = 0; s < TableStyles().size(); ++s) AddStyle(v, TableStyles()[s], static_cast<int>(s));
  AddFrameworkSkin(v);
  AddLobby(v);
  return v;
}

// True for pictures drawn without key pixels. It has to follow the drawing code: the end pieces of
// a bar cut their corners with the key, and only the middle one, with units digit 1, does not.
bool IsSolid(const Asset& a) {
  return a.art == Art::Cloth || a.art == Art::Plain || (a.art == Art::BarPiece && a.arg % 10 == 1);
}

// No row or text file lands in these folders, so they exist only through this list. BuildPictures
// moves game/temp as a unit and needs that entry.
std::vector<std::string> EmptyFolders() { return {"game/temp", "lobby/temp"}; }

std::vector<TextFile> TextFiles() {
  std::string remarks = "[Remark]\r\n";
  // File numbers start at 1 but the array at 0, so the first line pairs 1 with entry 0.
  for (int i = 1; i <= 30; ++i) remarks += std::to_string(i) + "=" + kRemarks[i - 1] + "\r\n";
  return {{"game/skins/skin1/skin.ini", SkinIni()}, {"lobby/Share/Image/face/face.ini", remarks}};
}

}  // namespace assets
