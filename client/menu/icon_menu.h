// Popup menus whose every item is owner-drawn: a picture column, a bold
// item, right-aligned accelerator text, and the flat look of a themed
// desktop or the classic three-dimensional one.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/mfc/afx_imagelist.h"
#include "platform/mfc/afxwin.h"

// One item's record; the menu that holds the item owns it.
struct IconMenuItem {
  WCHAR* text = nullptr;  // may hold a tab and accelerator text
  int nImageIndex = -1;
  int nIconId = -1;
  UINT nFlags = 0;   // MF_OWNERDRAW always set
  UINT_PTR nID = 0;  // a popup's menu handle for a popup item
  CImageList* pImageList = nullptr;
};

// A memory context standing in for a device context over one rectangle;
// the drawing is copied back when it goes.
class COffscreenDC : public CDC {
 public:
  COffscreenDC(CDC* dc, const RECT* rect);
  ~COffscreenDC() override;

 private:
  CBitmap m_bitmap;
  CBitmap* m_oldBitmap = nullptr;
  CDC* m_pDC;
  RECT m_rect;
  BOOL m_bMemDC;
};

class CIconMenu : public CMenu {
 public:
  CIconMenu() = default;
  ~CIconMenu() override;

  void DrawItem(LPDRAWITEMSTRUCT dis) override;
  void MeasureItem(LPMEASUREITEMSTRUCT mis) override;
  virtual BOOL LoadMenu(UINT id);
  virtual BOOL LoadMenu(LPCSTR name);
  virtual BOOL DestroyMenu();
  // The same from a standard menu template in memory, read within its size.
  BOOL LoadMenuIndirect(const void* bytes, size_t size);

  BOOL AppendMenu(UINT flags, UINT_PTR id = 0, const char* text = nullptr, int iconId = -1);
  BOOL InsertMenu(UINT position, UINT flags, UINT_PTR id = 0, const char* text = nullptr, int iconId = -1);
  BOOL ModifyItemIcon(const char* text, UINT id, CImageList* list, int index);
  BOOL RemoveMenu(UINT position, UINT flags);
  BOOL SetItemText(UINT idOrPosition, const char* text, UINT flags);
  // Each popup draws its own items, so the popups below this menu take the id too.
  void SetBoldItem(UINT id);

  // The two looks; DrawItem picks one from the device and the system colours.
  static BOOL IsFlatStyle(HDC dc);
  void DrawClassic(LPDRAWITEMSTRUCT dis);
  void DrawFlat(LPDRAWITEMSTRUCT dis);

  const std::vector<IconMenuItem*>& Items() const { return m_items; }
  const std::vector<HMENU>& Popups() const { return m_popups; }
  int IconWidth() const { return m_nIconX; }
  int IconHeight() const { return m_nIconY; }

 private:
  BOOL AddItem(BOOL insert, UINT position, UINT flags, UINT_PTR id, const WCHAR* text, int iconId);
  BOOL LoadFromTemplate(const BYTE* bytes, size_t size);
  void PadAccelerators();
  void FreeContents();
  IconMenuItem* FindRecord(UINT_PTR id);
  void FreeRecord(IconMenuItem* item);
  void RemovePopupAt(UINT position, HMENU popup);
  // The menu object and position holding the command anywhere below this one.
  CIconMenu* FindCommand(UINT id, int* position);
  void CollectCommand(UINT id, std::vector<std::pair<CIconMenu*, int>>& out);
  void DrawCommon(CDC* dc, LPDRAWITEMSTRUCT dis, IconMenuItem* item, BOOL flat, COLORREF textColour, BOOL selected);
  void DrawCheck(CDC* dc, const RECT& box, BOOL radio, int markDx);
  void DrawDisabledPicture(CDC* dc, IconMenuItem* item, int x, int y, COLORREF background);

  std::vector<IconMenuItem*> m_items;
  std::vector<HMENU> m_popups;
  std::vector<CIconMenu*> m_subMenus;  // the popup objects LoadMenu made
  int m_nIconX = 16;
  int m_nIconY = 15;
  UINT m_nBoldID = 0;
};

// 1 Windows 95 family, 0 Win32s, 3 NT family from version 4, 2 older NT.
int WindowsFamily();

// The picture index of `command` in toolbar resource `toolbarId` (separators
// have none), or -1 when there is no such toolbar or it lists no such command.
int ToolbarImageIndex(int toolbarId, UINT command);
// Bitmap resource `bitmapId`; a 16-colour one has its standard button colours
// mapped to the desktop's first, as toolbar strips expect.
HBITMAP LoadButtonBitmap(int bitmapId);

// The padding of one popup's accelerator labels: the part before the first tab
// of each text that has one gets blanks until it measures as wide as the widest
// label part with one blank more. A blank that measures nothing pads nothing.
void PadAcceleratorLabels(std::vector<std::u16string>& texts,
                          const std::function<int(const std::u16string&)>& measure);
