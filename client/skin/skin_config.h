// The current skin: which one it is ([SKIN] Path of the game ini), the
// installed skins under "skins\", the skin menu, and the layout values and
// colours of the current skin.ini, read afresh at every call.
#pragma once

#include "client/menu/icon_menu.h"
#include "platform/mfc/afxtempl.h"

// Commands of the skin menu: the skin web page, then skins 0 to 63.
constexpr UINT ID_SKIN_MORE = 20000;
constexpr UINT ID_SKIN_FIRST = 20001;
constexpr UINT ID_SKIN_LAST = 20064;
constexpr UINT IDR_SKIN_MENU = 131;

class CSkinConfig {
 public:
  CSkinConfig();
  virtual ~CSkinConfig() = default;

  virtual void LoadSkinPath();
  virtual void UnloadSkin();
  virtual void EnumSkins();
  virtual void SaveSkinPath(const char* path);
  virtual BOOL HasSkin();
  virtual BOOL IsCurrentSkin(const char* path);
  virtual int GetCurrentSkinIndex();
  virtual UINT ShowSkinMenu(int x, int y, CWnd* owner);
  virtual CString GetSkinIniPath();
  virtual CString GetSkinDir();
  virtual CString GetJpgPath(const char* key);
  virtual CString GetBitmapPath(const char* key);
  virtual CString GetSchemeName(const char* iniPath);
  virtual HICON LoadSkinIcon(const char* iniPath);
  virtual COLORREF GetColor(const char* section, const char* key, COLORREF fallback);
  virtual int GetDlgBarLeftWidth();
  virtual int GetAdvertLeft();
  virtual int GetAdvertTop();
  virtual int GetButtonWidth();
  virtual int GetButtonHeight();
  virtual int GetSplitterWidth();
  virtual int GetSplitterHeight();
  virtual void GetFrameColors(COLORREF colors[4]);

  // The skin picked from the menu, applied by the main frame's timer.
  CString m_strPendingPath;
  CMap<int, int, CString, const CString&>& SkinList() { return m_skins; }

 protected:
  BOOL BuildSkinMenu();

  CIconMenu m_menu;
  CString m_strIniPath;
  CMap<int, int, CString, const CString&> m_skins;

 private:
  int ReadInt(const char* section, const char* key, int fallback);
  // The game ini: Kelo.ini beside the program.
  CString GameIni();
};

// The application's member: adds nothing but its destructor.
class CMJSkinConfig : public CSkinConfig {
 public:
  ~CMJSkinConfig() override = default;
};
