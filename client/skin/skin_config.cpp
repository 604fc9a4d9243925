/*
 * Tracks which skin is in use, finds the installed ones, offers them in a menu and reads paths,
 * colours and sizes from the current skin's ini file. m_strIniPath is the shared state: empty
 * means no skin, and the resource and layout getters read from that file. The choice itself is
 * stored elsewhere, in the application's own ini, which LoadSkinPath reads at the start. EnumSkins
 * fills the index-to-path map from which the menu's command numbers are made, so it has to run
 * before the menu can list skins.
 */
#include "client/skin/skin_config.h"

#include <cstring>
#include <string>

#include "client/app/client_utils.h"
#include "client/app/game_app_base.h"
#include "client/skin/skin_library.h"
#include "net/vek_util.h"

namespace {

CString ExeDir() { return CGameAppBase::GetExeDir(); }

// Skin paths may be longer than Windows' 260 bytes here.
constexpr size_t kPathLimit = 4096;

CString ReadText(const char* section, const char* key, const char* fallback, size_t limit, const char* ini) {
  std::string buf(limit, '\0');
  ::GetPrivateProfileStringA(section, key, fallback, buf.data(), static_cast<DWORD>(limit), ini);
  return CString(buf.c_str());
}

// Values longer than 257 characters are cut, and a missing key gives an empty string.
CString ReadTrimmed(const char* section, const char* key, const char* ini) {
  char buf[258] = {};
  ::GetPrivateProfileStringA(section, key, "", buf, sizeof buf, ini);
  return CString(TrimSpaces(buf));
}

}  // namespace

// 10 is the map's allocation block and 17 its bucket count, which has to be set while the map is
// still empty.
CSkinConfig::CSkinConfig() : m_skins(10) { m_skins.InitHashTable(17); }

CString CSkinConfig::GameIni() {
  CGameAppBase* app = GetGameAppBase();
  return app ? app->GetIniPath() : CString();
}

void CSkinConfig::LoadSkinPath() {
  CString stored = ReadText("SKIN", "Path", "", kPathLimit, GameIni());
  // A stored path whose file has gone counts as no choice; skin1 then replaces it in the ini too,
  // provided its own file exists.
  if (!stored.IsEmpty() && VekFileExists(stored, FALSE)) {
    m_strIniPath = stored;
  } else {
    CString fallback;
    fallback.Format("%sskins\\skin1\\skin.ini", ExeDir().GetString());
    if (VekFileExists(fallback, FALSE)) SaveSkinPath(fallback);
  }
  EnumSkins();
  if (!m_strIniPath.IsEmpty()) SkinLoad(m_strIniPath);
}

void CSkinConfig::UnloadSkin() {
  if (m_strIniPath.IsEmpty()) return;
  SkinUnload();
  // Only the path in memory is cleared. The stored choice stays, so a later LoadSkinPath can bring
  // the skin back.
  m_strIniPath.Empty();
}

void CSkinConfig::EnumSkins() {
  CString dir;
  dir.Format("%sskins\\", ExeDir().GetString());
  WIN32_FIND_DATAA found;
  HANDLE h = ::FindFirstFileA(dir + "*.*", &found);
  if (h == INVALID_HANDLE_VALUE) return;
  int index = 0;
  do {
    // In a do-while loop, continue goes to the condition, so the search still moves to the next
    // entry.
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    if (std::strcmp(found.cFileName, ".") == 0 || std::strcmp(found.cFileName, "..") == 0) continue;
    CString ini;
    ini.Format("%s%s\\skin.ini", dir.GetString(), found.cFileName);
    // The index advances only for folders that have a skin.ini, so numbers have no gaps: skin1, a
    // folder without the file, then skin2 give 0 and 1.
    if (VekFileExists(ini, FALSE)) m_skins[index++] = ini;
  } while (::FindNextFileA(h, &found));
  ::FindClose(h);
}

// Records the choice without loading it; a null path is stored as an empty one.
void CSkinConfig::SaveSkinPath(const char* path) {
  m_strIniPath = path ? path : "";
  ::WritePrivateProfileStringA("SKIN", "Path", m_strIniPath, GameIni());
}

BOOL CSkinConfig::HasSkin() { return !m_strIniPath.IsEmpty(); }

// Windows file names ignore case, so the comparison does too.
BOOL CSkinConfig::IsCurrentSkin(const char* path) { return path != nullptr && m_strIniPath.CompareNoCase(path) == 0; }

int CSkinConfig::GetCurrentSkinIndex() {
  POSITION pos = m_skins.GetStartPosition();
  while (pos != nullptr) {
    int index = 0;
    CString path;
    m_skins.GetNextAssoc(pos, index, path);
    if (path.CompareNoCase(m_strIniPath) == 0) return index;
  }
  return -1;
}

BOOL CSkinConfig::BuildSkinMenu() {
  m_menu.DestroyMenu();
  if (!m_menu.LoadMenu(IDR_SKIN_MENU)) return FALSE;
  auto* popup = dynamic_cast<CIconMenu*>(m_menu.GetSubMenu(0));
  if (popup == nullptr) return FALSE;
  int n = 0;
  POSITION pos = m_skins.GetStartPosition();
  while (pos != nullptr) {
    int index = 0;
    CString path;
    m_skins.GetNextAssoc(pos, index, path);
    // Inserting at position 0 reverses the order of the map walk. The command number carries the
    // map index, so the order on screen does not matter to whoever decodes it.
    popup->InsertMenu(0, MF_BYPOSITION, ID_SKIN_FIRST + static_cast<UINT>(index), GetSchemeName(path), -1);
    popup->CheckMenuItem(ID_SKIN_FIRST + static_cast<UINT>(index), IsCurrentSkin(path) ? MF_CHECKED : MF_UNCHECKED);
    ++n;
  }
  if (n >= 1) popup->InsertMenu(static_cast<UINT>(n), MF_BYPOSITION | MF_SEPARATOR, 0, nullptr, -1);
  // Removes the item that was first in the menu resource. With two skins at 0 and 1 and the
  // separator at 2, it has moved to 3, which is n + 1; with no skins it is still at 0.
  popup->RemoveMenu(static_cast<UINT>(n >= 1 ? n + 1 : 0), MF_BYPOSITION);
  popup->AppendMenu(MF_STRING, ID_SKIN_MORE, "更多皮肤...", -1);
  return TRUE;
}

UINT CSkinConfig::ShowSkinMenu(int x, int y, CWnd* owner) {
  UINT command = 0;
  if (BuildSkinMenu())
    command = static_cast<UINT>(m_menu.GetSubMenu(0)->TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTALIGN, x, y, owner));
  m_menu.DestroyMenu();
  return command;
}

CString CSkinConfig::GetSkinIniPath() { return m_strIniPath; }

// File names are appended to this result with no separator, so it has to end in a backslash.
CString CSkinConfig::GetSkinDir() {
  CString dir;
  if (!m_strIniPath.IsEmpty()) VekSplitPath(m_strIniPath, VEK_PATH_DRIVE | VEK_PATH_DIR, dir);
  return dir;
}

CString CSkinConfig::GetJpgPath(const char* key) {
  CString path;
  // A missing key gives the skin folder alone, not an empty string, so emptiness does not tell
  // whether the key exists.
  path.Format("%s%s", GetSkinDir().GetString(), ReadTrimmed("JPGResource", key, m_strIniPath).GetString());
  return path;
}

CString CSkinConfig::GetBitmapPath(const char* key) {
  CString path;
  path.Format("%s%s", GetSkinDir().GetString(), ReadTrimmed("BitmapResource", key, m_strIniPath).GetString());
  return path;
}

// Reads the given ini rather than the current skin's, so the menu can name skins that are not
// loaded.
CString CSkinConfig::GetSchemeName(const char* iniPath) { return ReadText("SKIN", "Name", "方案", 256, iniPath); }

HICON CSkinConfig::LoadSkinIcon(const char* iniPath) {
  CString dir, path;
  VekSplitPath(iniPath, VEK_PATH_DRIVE | VEK_PATH_DIR, dir);
  path.Format("%sskin.ico", dir.GetString());
  // Sizes of 0 without LR_DEFAULTSIZE keep the icon's own size. The icon is not shared, so the
  // caller must destroy it; a failed load gives null.
  return static_cast<HICON>(::LoadImageA(nullptr, path, IMAGE_ICON, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
}

COLORREF CSkinConfig::GetColor(const char* section, const char* key, COLORREF fallback) {
  return ParseRgbText(ReadTrimmed(section, key, m_strIniPath), fallback);
}

int CSkinConfig::ReadInt(const char* section, const char* key, int fallback) {
  return static_cast<int>(::GetPrivateProfileIntA(section, key, fallback, m_strIniPath));
}

int CSkinConfig::GetDlgBarLeftWidth() { return ReadInt("BitmapResource", "DlgBarBKLeftWidth", 0); }
int CSkinConfig::GetAdvertLeft() { return ReadInt("DLGBAR", "AdvertLeft", 3); }
int CSkinConfig::GetAdvertTop() { return ReadInt("DLGBAR", "AdvertTop", 3); }
int CSkinConfig::GetButtonWidth() { return ReadInt("DLGBAR", "BTNWidth", 0); }
int CSkinConfig::GetButtonHeight() { return ReadInt("DLGBAR", "BTNHeight", 0); }
int CSkinConfig::GetSplitterWidth() { return ReadInt("SPLITTER", "VerWidth", 8); }
int CSkinConfig::GetSplitterHeight() { return ReadInt("SPLITTER", "HorHeight", 6); }

void CSkinConfig::GetFrameColors(COLORREF colors[4]) {
  // The order is left inner, left outer, right inner, right outer. The fallbacks are COLORREFs:
  // 0xC8D0D4 means red D4, green D0, blue C8.
  colors[0] = GetColor("FRAMECOLOR", "LeftIn", 0x000000);
  colors[1] = GetColor("FRAMECOLOR", "LeftOut", 0x808080);
  colors[2] = GetColor("FRAMECOLOR", "RightIn", 0xC8D0D4);
  colors[3] = GetColor("FRAMECOLOR", "RightOut", 0xFFFFFF);
}
