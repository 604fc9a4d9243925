// The table's pictures and settings: the common pictures, the skin styles
// named in the game's ini file, their folders and the bars' frame sets.
#include <cstring>

#include "client/app/game_app.h"
#include "engine/core/engine_log.h"
#include "engine/render/sound_player.h"
#include "engine/script/resource_manager.h"
#include "table/mahjong_table_game.h"

namespace {

// Red and blue are both FF, so this value reads the same in COLORREF's blue-green-red order as in
// the usual red-green-blue one. The dice key 0xFF0000 below does not: as a COLORREF it is pure
// blue.
constexpr COLORREF kMagentaKey = 0xFF00FF;
// Used twice: as the fallback when the ini file lacks a style key, and as the replacement for a
// name that is too long.
constexpr char kDefaultStyle[] = "Classic";

// One row of a load list. The slot indexes m_commonPictures or m_skinPictures depending on which
// list the row is in, and the file name is relative to the skin folder set just before loading.
struct PictureFile {
  int slot;
  const char* file;
  const char* name;
  COLORREF key;
};

// Loaded once from the Common folder and kept when the style changes. The clock digits are keyed
// on green instead of magenta.
constexpr PictureFile kCommonPictures[] = {
    {PIC_START, "start.bmp", "开始", kMagentaKey},
    {PIC_ASK_KANPAI, "AskKanPai.bmp", "看牌", kMagentaKey},
    {PIC_CLOCK_DIGITS, "clock_digit.bmp", "数字", 0x00FF00},
    {PIC_WINDS, "dnxb.png", "东南西北", kMagentaKey},
    {PIC_BUFF, "buff.bmp", "BUFF", kMagentaKey},
    {PIC_BAR_ARROW, "arrowhead.bmp", "系统栏箭头", kMagentaKey},
    {PIC_TRUSTEE, "Autoplay.bmp", "托管", kMagentaKey},
    {PIC_HU, "hu.bmp", "胡牌", kMagentaKey},
    {PIC_NOTE, "note.bmp", "说明板", kMagentaKey},
    {PIC_HAND, "hand.png", "手", kMagentaKey},
    {PIC_PARTICLE, "partical.png", "粒子", kMagentaKey},
};

// The large faces are chosen by the screen class, so they are not listed.
constexpr PictureFile kSkinPictures[] = {
    {PIC_TABLE_CLOTH, "TableCloth0.bmp", "桌面", kMagentaKey},
    {PIC_WALL_BACK0, "mj_smallback0.bmp", "牌墙背面0", kMagentaKey},
    {PIC_WALL_BACK1, "mj_smallback1.bmp", "牌墙背面1", kMagentaKey},
    {PIC_WALL_FACE0, "mj_small0.bmp", "牌墙正面0", kMagentaKey},
    {PIC_WALL_FACE1, "mj_small1.bmp", "牌墙正面1", kMagentaKey},
    {PIC_BACK0, "mj_back0.bmp", "背面0", kMagentaKey},
    {PIC_BACK1, "mj_back1.bmp", "背面1", kMagentaKey},
    {PIC_MIDDLE0, "mj_middle0.bmp", "正面中图0", kMagentaKey},
    {PIC_MIDDLE1, "mj_middle1.bmp", "正面中图1", kMagentaKey},
    {PIC_MIDDLE2, "mj_middle2.bmp", "正面中图2", kMagentaKey},
    {PIC_MIDDLE3, "mj_middle3.bmp", "正面中图3", kMagentaKey},
    {PIC_SIDE0, "mj_side0.bmp", "侧面0", kMagentaKey},
    {PIC_SIDE1, "mj_side1.bmp", "侧面1", kMagentaKey},
    {PIC_SIDE2, "mj_side2.bmp", "侧面2", kMagentaKey},
    {PIC_CLOCK, "clock.bmp", "计时钟", kMagentaKey},
    {PIC_CLOCK_HAND, "clock_hand.bmp", "钟指针", kMagentaKey},
    {PIC_JOKER, "mj_joker.bmp", "财神", kMagentaKey},
    {PIC_OPERATE_BUTTONS, "PGCHG.png", "碰杠吃胡过", kMagentaKey},
    {PIC_OPBAR_LEFT, "frame0_left.bmp", "操作栏左", kMagentaKey},
    {PIC_OPBAR_MAIN, "frame0_main.bmp", "操作栏中", kMagentaKey},
    {PIC_OPBAR_RIGHT, "frame0_right.bmp", "操作栏右", kMagentaKey},
    {PIC_SYSBAR_LEFT, "frame1_left.bmp", "系统栏左", kMagentaKey},
    {PIC_SYSBAR_MAIN, "frame1_main.bmp", "系统栏中", kMagentaKey},
    {PIC_SYSBAR_RIGHT, "frame1_right.bmp", "系统栏右", kMagentaKey},
};

// Callers append "skins\\" or "sound\\" directly, so they rely on this path already ending in a
// separator.
std::string ExeDir() { return std::string(CGameAppBase::GetExeDir().GetString()); }

// A style name of the ini file: at most 255 bytes, else refused for the
// default. The buffer is larger than a name so an overlong one is seen.
void ReadStyleName(const char* key, const CString& ini, char (&out)[MahjongTableGame::kStyleNameSize]) {
  char buffer[1024] = {};
  const DWORD length = ::GetPrivateProfileStringA("SKIN", key, kDefaultStyle, buffer, sizeof buffer, ini);
  // The returned length excludes the terminator, so a name exactly as long as the output array has
  // no room for its zero and is refused too. A value cut off by the buffer reports 1023 and is
  // caught by the same test.
  if (length >= sizeof out) {
    WriteLog("皮肤设置错误:%s的风格名过长(%u字节),使用%s", key, static_cast<unsigned>(length), kDefaultStyle);
    std::strcpy(out, kDefaultStyle);
    return;
  }
  // The extra byte is the terminator, and the check above guarantees that it fits.
  std::memcpy(out, buffer, length + 1);
}

}  // namespace

// The order matters: every load reads from the folder set last, so the common pictures must be
// finished before LoadSkin switches to the style's folder. The style names must also be read
// before one of them is chosen.
void MahjongTableGame::OnLoadResources() {
  SetSkinFolder("Common");
  // Fills twelve consecutive slots: i = 0 loads dice1.bmp into PIC_DICE_FIRST, i = 11 loads
  // dice12.bmp into PIC_DICE_FIRST + 11.
  for (int i = 0; i < 12; ++i) {
    CString file, name;
    file.Format("dice%d.bmp", i + 1);
    name.Format("骰子%d", i + 1);
    m_commonPictures[PIC_DICE_FIRST + i] = LoadTablePicture(file, name, 0xFF0000);
  }
  for (const PictureFile& p : kCommonPictures) m_commonPictures[p.slot] = LoadTablePicture(p.file, p.name, p.key);
  m_operateBarFrames.clear();
  m_systemBarFrames.clear();

  CGameAppBase* app = GetGameAppBase();
  const CString ini = app ? app->GetIniPath() : CString();
  static const char* const kStyleKeys[kStyleCount] = {"Style0", "Style1", "Style2"};
  for (int i = 0; i < kStyleCount; ++i) ReadStyleName(kStyleKeys[i], ini, m_szStyles[i]);
  // The API returns an unsigned number, so Default=-1 arrives as a huge value. The cast turns it
  // back into -1, which lets the range test and the log message show what was written.
  const int index = static_cast<int>(::GetPrivateProfileIntA("SKIN", "Default", 0, ini));
  if (index < 0 || index >= kStyleCount) WriteLog("皮肤设置错误:Default=%d超出范围,使用0", index);
  // An index out of range becomes 0 here, so m_nSkinIndex can index m_szStyles without another
  // check.
  m_nSkinIndex = index >= 0 && index < kStyleCount ? index : 0;
  LoadSkin(m_szStyles[m_nSkinIndex]);

  m_bMusic = static_cast<int>(::GetPrivateProfileIntA("GAMESET", "Music", 0, ini));
  m_bRobot = static_cast<int>(::GetPrivateProfileIntA("AI", "bn_Robot", 0, ini));
  // Unlike the two settings above, this one is fixed and not read from the ini file.
  m_nRobotStepDelay = 2;
}

// The tile metrics of the skin follow its pictures once the metrics exist.
void MahjongTableGame::LoadSkin(const char* style) {
  // Compares addresses, not text: a reload may pass m_szStyle itself, and strncpy with the same
  // source and destination is undefined.
  if (style != m_szStyle) {
    std::strncpy(m_szStyle, style ? style : "", kStyleNameSize - 1);
    // strncpy writes no terminator when the source fills the whole count, so the last byte is set
    // by hand.
    m_szStyle[kStyleNameSize - 1] = '\0';
  }
  SetSoundFolder(m_szStyle);
  // Must come before the picture loop, since the file names in the list carry no folder.
  SetSkinFolder(m_szStyle);
  for (const PictureFile& p : kSkinPictures) m_skinPictures[p.slot] = LoadTablePicture(p.file, p.name, p.key);
  // The size recorded for the previous cloth does not apply to the picture just loaded.
  m_clothScaledAt = SIZE{0, 0};
  CGameAppBase* app = GetGameAppBase();
  // Without an app object the large screen class is used. The same flag picks both the face
  // picture and the metrics, which must agree: 42x60 faces for the small screen, 54x77 otherwise.
  const bool small = app && app->IsSmallScreen();
  m_skinPictures[PIC_LARGE] = LoadTablePicture(small ? "mj_large800.bmp" : "mj_large1024.bmp", "正面大图", kMagentaKey);
  m_metrics = TileMetrics::For(small);
  // Done after loading, because the frame rectangles are looked up through the new picture ids.
  FillBarFrames(m_operateBarFrames, PIC_OPBAR_LEFT, PIC_OPBAR_RIGHT, PIC_OPBAR_MAIN);
  FillBarFrames(m_systemBarFrames, PIC_SYSBAR_LEFT, PIC_SYSBAR_RIGHT, PIC_SYSBAR_MAIN);
}

// The base directory belongs to the shared ResourceManager, so this call redirects every later
// load that goes through it. For "Classic" the path is the program folder followed by
// skins\Classic\. A refused path is logged and loading continues.
void MahjongTableGame::SetSkinFolder(const char* style) {
  m_skinFolder = ExeDir() + "skins\\" + (style ? style : "") + "\\";
  if (!ResourceManager::GetInstance()->SetBaseDirectory(m_skinFolder.c_str()))
    WriteLog("皮肤目录过长:%s", m_skinFolder.c_str());
}

// The folder is stored even when there is no sound player yet.
void MahjongTableGame::SetSoundFolder(const char* style) {
  m_soundFolder = ExeDir() + "sound\\" + (style ? style : "") + "\\";
  if (SoundPlayer* sound = GetSceneWorld().GetSoundPlayer()) sound->SetDirectory(m_soundFolder.c_str());
}

// Loaded at once, so a missing file ends the program here and not mid-hand.
UINT MahjongTableGame::LoadTablePicture(const char* file, const char* name, COLORREF key) {
  return LoadPicture(file, TRUE, name, key, TRUE);
}

// The result is ordered left, right, main, not as the parts lie on screen: index 2 is the middle
// piece. Clearing first lets a skin change replace the old frames instead of adding to them.
void MahjongTableGame::FillBarFrames(std::vector<PictureRef>& set, int left, int right, int main) {
  set.clear();
  for (int slot : {left, right, main}) set.push_back(GetPictureFrameRect(m_skinPictures[slot], 0));
}
