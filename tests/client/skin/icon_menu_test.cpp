// The owner-drawn icon menu: menus from templates, adding, changing and
// removing items, measuring, and both looks drawn into a memory DC.
#include "client/menu/icon_menu.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/testing.h"
#include "tests/common/canvas.h"

namespace {

// A standard menu template: per item its flag word, a command unless it opens
// a popup, and the label; the end flag closes a level.
struct TItem {
  // May be empty: a leaf with an empty label and id 0 stands for a separator.
  std::u16string label;
  // Written only for an item without a popup, so the 0 beside 文件 and 最近 in kFileMenu never reaches
  // the bytes.
  uint16_t id;
  // A non-empty list is what makes the item a popup; a popup without entries cannot be expressed
  // here.
  std::vector<TItem> popup;
};

// Low byte first, the order of the words in a menu template: 0x0010 goes out as 10 00.
void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

// Writes one level depth first: the entries of a popup follow its label at once, before the
// popup's next sibling. The level must hold at least one item, or no end flag is written and a
// reader would run on into whatever follows.
void Emit(std::vector<uint8_t>& out, const std::vector<TItem>& level) {
  for (size_t i = 0; i < level.size(); ++i) {
    const TItem& it = level[i];
    // 0x80 marks the last item of its level and 0x10 a popup, so a popup in last place would carry
    // 0x90. In kFileMenu 文件 and 最近 get 0x10, 退出, 二 and 帮助 get 0x80, and the others 0.
    uint16_t flags = (i + 1 == level.size() ? 0x80 : 0) | (it.popup.empty() ? 0 : 0x10);
    Put16(out, flags);
    // A popup has no id word in this format; writing one would be read as the first character of
    // its label.
    if (it.popup.empty()) Put16(out, it.id);
    for (char16_t c : it.label) Put16(out, c);
    // The terminator is written for an empty label too, so the separator of kFileMenu comes out as
    // three zero words: flags, id and label.
    Put16(out, 0);
    // For a leaf the list is empty and this adds nothing, which ends the recursion.
    Emit(out, it.popup);
  }
}

// The two zero words are the template header: version 0, and no extra bytes between the header and
// the first item. The items therefore start at byte 4, which the cut lengths in
// BrokenTemplatesMakeNoMenu rely on.
std::vector<uint8_t> Template(const std::vector<TItem>& top) {
  std::vector<uint8_t> out;
  Put16(out, 0);
  Put16(out, 0);
  Emit(out, top);
  return out;
}

// Null when there is no popup at the position, and also when the popup is held by an object of
// another class, so a result that is not null proves that nested popups are icon menus themselves.
CIconMenu* Popup(CMenu& menu, int position) { return dynamic_cast<CIconMenu*>(menu.GetSubMenu(position)); }

// A missing record becomes a text that no test expects, so the comparison fails with a readable
// message instead of reading through null.
std::u16string Text(const IconMenuItem* item) { return item ? std::u16string(item->text) : u"<none>"; }

// The menu face and the flat look's blend, as the desktop colours give them.
COLORREF Blend(COLORREF c, double f) {
  // Moves a channel the fraction f of its way to 255 and drops the remainder: 100 at 0.7 gives 100
  // + 108.5, so 208. The cast has to cut rather than round, as the tests compare whole colours
  // exactly.
  auto ch = [f](int v) { return static_cast<int>(v + (255 - v) * f); };
  return RGB(ch(GetRValue(c)), ch(GetGValue(c)), ch(GetBValue(c)));
}

// The tests address these entries by position: in the 文件 popup 0 is 打开, 1 the separator, 2 the
// popup 最近 and 3 退出. Adding or moving an entry shifts the indices they use.
const std::vector<TItem> kFileMenu = {
    {u"文件",
     0,
     {{u"打开\tCtrl+O", 101, {}},
      {u"", 0, {}},
      {u"最近", 0, {{u"一", 111, {}}, {u"二", 112, {}}}},
      {u"退出\tAlt+F4", 102, {}}}},
    {u"帮助", 103, {}},
};

TEST(IconMenu, TemplateWithNestedPopupsBecomesOwnerDrawnItems) {
  auto bytes = Template(kFileMenu);
  CIconMenu menu;
  ASSERT_TRUE(menu.LoadMenuIndirect(bytes.data(), bytes.size()));
  ASSERT_EQ(menu.GetMenuItemCount(), 2u);
  // For an item with a popup, GetMenuState returns the popup's item count in the high byte. The 4
  // entries of 文件 give 0x400, which leaves the MF_OWNERDRAW bit, 0x100, clear; an odd count would
  // set that bit and fail this check.
  for (UINT i = 0; i < 2; ++i)
    EXPECT_FALSE(menu.GetMenuState(i, MF_BYPOSITION) & MF_OWNERDRAW) << "the bar stays plain";
  EXPECT_EQ(menu.GetMenuItemID(1), 103u);

  CIconMenu* file = Popup(menu, 0);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(file->Items().size(), 4u);
  EXPECT_EQ(Text(file->Items()[0]), u"打开 \tCtrl+O") << "labels padded to the widest label and a blank";
  EXPECT_EQ(Text(file->Items()[3]), u"退出 \tAlt+F4");
  // Emit gave this entry no separator flag, only zero words, so the flag in the record has to come
  // from the loading code.
  EXPECT_TRUE(file->Items()[1]->nFlags & MF_SEPARATOR);
  for (UINT i = 0; i < 4; ++i) {
    MENUITEMINFOA info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_DATA;
    // TRUE makes i a position. A lookup by command would not do here, since the popup has no
    // command in the template and the separator has 0.
    ASSERT_TRUE(file->GetMenuItemInfo(i, &info, TRUE));
    EXPECT_TRUE(info.fType & MFT_OWNERDRAW) << i;
    EXPECT_EQ(info.dwItemData, reinterpret_cast<ULONG_PTR>(file->Items()[i])) << "the record is the item data";
  }
  ASSERT_EQ(file->Popups().size(), 1u);
  CIconMenu* recent = Popup(*file, 2);
  ASSERT_NE(recent, nullptr);
  // Popups() holds menu handles rather than objects, so the entry is compared with the handle of
  // the wrapper that GetSubMenu gave.
  EXPECT_EQ(file->Popups()[0], recent->GetSafeHmenu());
  ASSERT_EQ(recent->Items().size(), 2u);
  EXPECT_EQ(Text(recent->Items()[1]), u"二");
  EXPECT_EQ(recent->GetMenuItemID(1), 112u);
}

TEST(IconMenu, BrokenTemplatesMakeNoMenu) {
  auto bytes = Template(kFileMenu);
  // 0 leaves no header and 3 ends inside its 4 bytes. 10 covers the header, the flag word of 文件
  // and its two characters but not the terminator. The last length cuts the terminator of 帮助 in
  // half, after all other items have been read.
  for (size_t cut : {size_t{0}, size_t{3}, size_t{10}, bytes.size() - 1}) {
    // A fresh object per length, so the null handle below is the outcome of this load alone.
    CIconMenu menu;
    EXPECT_FALSE(menu.LoadMenuIndirect(bytes.data(), cut)) << cut;
    // Also holds for the last cut, where most of the menu was readable: a failed load leaves no
    // partly built menu behind.
    EXPECT_EQ(menu.GetSafeHmenu(), nullptr);
  }
  CIconMenu menu;
  EXPECT_FALSE(menu.LoadMenu(9999)) << "no such resource";
  // Runs on the object whose load has just failed, so a failure must leave it fit for another
  // load.
  EXPECT_TRUE(menu.LoadMenu(131));
  EXPECT_EQ(Text(Popup(menu, 0)->Items()[0]), u"更多皮肤...");
}

TEST(IconMenu, AddingChangingAndRemovingItems) {
  auto bytes = Template(kFileMenu);
  CIconMenu menu;
  ASSERT_TRUE(menu.LoadMenuIndirect(bytes.data(), bytes.size()));
  CIconMenu* file = Popup(menu, 0);
  CIconMenu* recent = Popup(*file, 2);

  EXPECT_TRUE(file->AppendMenu(MF_STRING | MF_CHECKED, 0, "分隔"));
  EXPECT_TRUE(file->GetMenuState(4, MF_BYPOSITION) & MF_SEPARATOR) << "command 0 is a separator";
  // The comparison is exact: the MF_CHECKED passed in must be gone from the record, not merely
  // hidden by the separator flag.
  EXPECT_EQ(file->Items()[4]->nFlags, static_cast<UINT>(MF_SEPARATOR | MF_OWNERDRAW));

  // By command the item goes into the popup that holds the command.
  EXPECT_TRUE(menu.InsertMenu(112, MF_BYCOMMAND, 120, "一点五"));
  // The new item goes in front of the command it names: 112 stood at position 1, which 120 now
  // has, and 112 moves on to 2. The record must land at the same index, as the next line checks.
  EXPECT_EQ(recent->GetMenuItemID(1), 120u);
  EXPECT_EQ(Text(recent->Items()[1]), u"一点五");
  // A command found in no popup inserts nothing; it is not appended at the end instead.
  EXPECT_FALSE(menu.InsertMenu(999, MF_BYCOMMAND, 121, "无处"));

  // By command the search goes down from the bar to 最近, two levels below. By position, as in the
  // calls that follow, only the menu's own items count.
  EXPECT_TRUE(menu.SetItemText(111, "甲", MF_BYCOMMAND));
  EXPECT_EQ(Text(recent->Items()[0]), u"甲");
  // The popup has 5 items by now, so 9 is past its end.
  EXPECT_FALSE(file->SetItemText(9, "越界", MF_BYPOSITION));
  EXPECT_TRUE(file->SetItemText(0, "开", MF_BYPOSITION));
  // The new text replaces the whole label, the tab and Ctrl+O included, and without a tab it gets
  // no padding.
  EXPECT_EQ(Text(file->Items()[0]), u"开");

  // A command present in two popups: both records change.
  ASSERT_TRUE(file->AppendMenu(MF_STRING, 111, "又一"));
  // One picture is enough: only the list's count and the index are checked, so the bitmap's
  // contents do not matter.
  CImageList faces;
  faces.Create(16, 15, ILC_COLORDDB | ILC_MASK, 1, 1);
  CClientDC screen(nullptr);
  CBitmap face;
  face.CreateCompatibleBitmap(&screen, 16, 15);
  EXPECT_GE(faces.Add(&face, ::GetSysColor(COLOR_3DFACE)), 0);
  EXPECT_TRUE(menu.ModifyItemIcon("头像", 111, &faces, 0));
  // Index 5 in the 文件 popup follows from the four template items, the separator appended at 4 and
  // the second 111 after it.
  for (const IconMenuItem* item : {recent->Items()[0], file->Items()[5]}) {
    EXPECT_EQ(Text(item), u"头像");
    ASSERT_NE(item->pImageList, nullptr);
    EXPECT_EQ(item->nImageIndex, 0);
    EXPECT_EQ(item->pImageList->GetImageCount(), 1);
  }
  // A null list takes the picture away, while a null text means no change, so the two null
  // arguments act differently.
  EXPECT_TRUE(menu.ModifyItemIcon(nullptr, 111, nullptr, 0));
  EXPECT_EQ(Text(recent->Items()[0]), u"头像") << "no text: the label stays";
  EXPECT_EQ(recent->Items()[0]->pImageList, nullptr);

  size_t before = recent->Items().size();
  // Called on the bar, yet the item is removed from 最近, whose records go from three (111, 120,
  // 112) to two.
  EXPECT_TRUE(menu.RemoveMenu(120, MF_BYCOMMAND));
  EXPECT_EQ(recent->Items().size(), before - 1);
  // The pointer taken from this popup at the start must not be used after this call; the checks
  // below look only at the 文件 popup.
  EXPECT_TRUE(file->RemoveMenu(2, MF_BYPOSITION)) << "the popup and all below it";
  EXPECT_TRUE(file->Popups().empty());
  // Six items less the popup. The menu's own count and the record count are both checked because
  // each item's data points at its record, so the two must stay in step.
  EXPECT_EQ(file->GetMenuItemCount(), 5u);
  EXPECT_EQ(file->Items().size(), 5u);
  EXPECT_FALSE(file->RemoveMenu(40, MF_BYPOSITION));
}

// An item with an icon id takes its picture from the toolbar of that id: the
// command's button in the strip of the bitmap of that id, whose standard
// button colours follow the desktop's and whose face colour is transparent.
TEST(IconMenu, PicturesFromTheToolbarWithTheButtonColoursMapped) {
  // Toolbar 128: 退出 (0xE141), a separator, 关于 (0xE140).
  EXPECT_EQ(ToolbarImageIndex(128, 0xE141), 0);
  EXPECT_EQ(ToolbarImageIndex(128, 0xE140), 1) << "the separator has no picture";
  // -1 answers both for a command that toolbar 128 lacks and for 0xE140 asked of id 129.
  EXPECT_EQ(ToolbarImageIndex(128, 1234), -1);
  EXPECT_EQ(ToolbarImageIndex(129, 0xE140), -1);

  CIconMenu menu;
  ASSERT_TRUE(menu.CreatePopupMenu());
  ASSERT_TRUE(menu.AppendMenu(MF_STRING, 0xE141, "退出", 128));
  ASSERT_TRUE(menu.AppendMenu(MF_STRING, 0xE140, "关于", 128));
  ASSERT_TRUE(menu.AppendMenu(MF_STRING, 77, "不在工具栏", 128));
  ASSERT_TRUE(menu.AppendMenu(MF_STRING, 78, "无图", 999));
  // The third row is the odd one: command 77 is not on toolbar 128, yet the item keeps that icon
  // id, gets its pictures and falls back to index 0. Only id 999 leaves both numbers at -1 and no
  // list.
  const struct {
    int index, iconId;
    bool pictures;
  } want[] = {{0, 128, true}, {1, 128, true}, {0, 128, true}, {-1, -1, false}};
  for (size_t i = 0; i < 4; ++i) {
    const IconMenuItem* item = menu.Items()[i];
    EXPECT_EQ(item->nImageIndex, want[i].index) << i;
    EXPECT_EQ(item->nIconId, want[i].iconId) << i;
    // Has to stop the test on a mismatch, since the next check reads through the pointer.
    ASSERT_EQ(item->pImageList != nullptr, want[i].pictures) << i;
    if (want[i].pictures) {
      EXPECT_EQ(item->pImageList->GetImageCount(), 2) << "the strip cut into buttons";
    }
  }

  // 关于's picture over green: the light grey ground lets it through; the
  // black, dark grey and white of the strip are the desktop's button colours.
  const IconMenuItem* about = menu.Items()[1];
  // The canvas starts green, so a pixel still green after the drawing is one that the picture's
  // mask left out.
  const platform::testing::PixelImage img = canvas::Drawn(16, 15, 0x00FF00, [&](CDC& dc) {
    EXPECT_TRUE(about->pImageList->Draw(&dc, about->nImageIndex, CPoint(0, 0), ILD_TRANSPARENT));
  });
  ASSERT_EQ(img.width, 16);
  EXPECT_EQ(img.At(0, 0), 0x00FF00u) << "the face colour is transparent";
  EXPECT_EQ(img.At(2, 3), ::GetSysColor(COLOR_BTNTEXT));
  EXPECT_EQ(img.At(12, 3), ::GetSysColor(COLOR_BTNSHADOW));
  // Were the shadow colour equal to the plain dark grey, the check above would pass without any
  // mapping.
  EXPECT_NE(::GetSysColor(COLOR_BTNSHADOW), RGB(0x80, 0x80, 0x80)) << "so the mapping shows";
  EXPECT_EQ(img.At(3, 3), ::GetSysColor(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(img.At(5, 3), RGB(0, 0, 0xFF)) << "other colours stay";
}

// Labels with a tab are padded to the widest label part and one blank more;
// a blank that measures nothing pads nothing instead of running for ever.
TEST(IconMenu, AcceleratorPaddingIsBounded) {
  auto byLetters = [](int blank) {
    return [blank](const std::u16string& s) {
      int w = 0;
      for (char16_t c : s) w += c == u' ' ? blank : 7;
      return w;
    };
  };
  std::vector<std::u16string> texts = {u"ab\tX", u"abcd", u"a\tCtrl+A"};
  // "ab" measures 14, and 14 + 6 * 3 = 32 is the first width to reach 31; "a" measures 7, and 7 +
  // 8 * 3 = 31 meets it exactly. "abcd" has no tab and so gets no blanks, but it still sets the
  // width.
  PadAcceleratorLabels(texts, byLetters(3));
  // The widest label part is "abcd" and a blank: 31; "ab" needs 6 blanks, "a" 8.
  EXPECT_EQ(texts, (std::vector<std::u16string>{u"ab      \tX", u"abcd", u"a        \tCtrl+A"}));
  // With blanks of width 0 the goal is 28 and "ab" stays at 14 however many are added, so the text
  // must come back unchanged.
  std::vector<std::u16string> unpadded = {u"ab\tX", u"abcd"};
  PadAcceleratorLabels(unpadded, byLetters(0));
  EXPECT_EQ(unpadded, (std::vector<std::u16string>{u"ab\tX", u"abcd"}));
}

TEST(IconMenu, MeasureItemFromTheMenuFont) {
  CIconMenu menu;
  ASSERT_TRUE(menu.CreatePopupMenu());
  ASSERT_TRUE(menu.AppendMenu(MF_STRING, 7, "设置"));
  // The same text as command 7, so that one expected width serves for both the normal and the bold
  // item.
  ASSERT_TRUE(menu.AppendMenu(MF_STRING, 8, "设置"));
  ASSERT_TRUE(menu.AppendMenu(MF_SEPARATOR, 0, nullptr));
  menu.SetBoldItem(8);
  NONCLIENTMETRICSA ncm = {};
  // The size must be filled in before the call, which uses it to tell which layout of the
  // structure it is given.
  ncm.cbSize = sizeof ncm;
  ::SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0);
  HFONT font = ::CreateFontIndirectA(&ncm.lfMenuFont);
  HDC dc = ::GetDC(nullptr);
  // The old font is kept and selected back before the new one is deleted, as a font must not be
  // deleted while a DC holds it.
  HGDIOBJ old = ::SelectObject(dc, font);
  SIZE text = {};
  ::GetTextExtentPoint32W(dc, u"设置", 2, &text);
  ::SelectObject(dc, old);
  ::ReleaseDC(nullptr, dc);
  ::DeleteObject(font);
  int menuHeight = ::GetSystemMetrics(SM_CYMENU);
  for (int i = 0; i < 2; ++i) {
    MEASUREITEMSTRUCT mis = {};
    mis.itemData = reinterpret_cast<ULONG_PTR>(menu.Items()[static_cast<size_t>(i)]);
    menu.MeasureItem(&mis);
    // A text 24 wide gives 24 + 32 + 1 = 57.
    EXPECT_EQ(mis.itemWidth, static_cast<UINT>(text.cx + 2 * 16 + 1)) << "bold is measured in the normal font";
    // 19 is the lower bound: a menu height of 18 gives 19, one of 22 gives 22.
    EXPECT_EQ(mis.itemHeight, static_cast<UINT>(std::max(menuHeight, 15 + 4)));
  }
  MEASUREITEMSTRUCT sep = {};
  sep.itemData = reinterpret_cast<ULONG_PTR>(menu.Items()[2]);
  menu.MeasureItem(&sep);
  EXPECT_EQ(sep.itemWidth, 0u);
  // Whole-number division: a menu height of 19 gives 9.
  EXPECT_EQ(sep.itemHeight, static_cast<UINT>(menuHeight / 2));
}

// One item drawn into a 200 x 24 memory DC cleared to black.
struct DrawnItem : ::testing::Test {
  // Prepares the DC, the menu and its picture for Draw. The box glyph switch lies outside the
  // fixture, so TearDown has to turn it off again or later tests would run with it.
  void SetUp() override {
    platform::testing::UseBoxGlyphs(true);
    dc.CreateCompatibleDC(nullptr);
    CClientDC screen(nullptr);
    // Made from the screen DC: a bitmap compatible with a new memory DC would be monochrome, and
    // every colour check would fail.
    surface.CreateCompatibleBitmap(&screen, 200, 24);
    old = dc.SelectObject(&surface);
    dc.FillSolidRect(0, 0, 200, 24, 0);
    ASSERT_TRUE(menu.CreatePopupMenu());
    ASSERT_TRUE(menu.AppendMenu(MF_STRING, 5, "好"));
    // A red picture with a blue dot; the menu takes a copy.
    CImageList pictures;
    pictures.Create(16, 15, ILC_COLORDDB | ILC_MASK, 1, 1);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&screen, 16, 15);
    CDC m;
    m.CreateCompatibleDC(nullptr);
    CBitmap* prev = m.SelectObject(&bitmap);
    // COLORREF keeps red in the low byte, so this paints the whole picture red.
    m.FillSolidRect(0, 0, 16, 15, 0x0000FF);
    // The bitmap has to leave the DC before it is added to the list, since GDI does not allow
    // other uses of a bitmap while one DC has it selected.
    m.SelectObject(prev);
    pictures.Add(&bitmap, ::GetSysColor(COLOR_3DFACE));
    ASSERT_TRUE(menu.ModifyItemIcon(nullptr, 5, &pictures, 0));
  }
  // Members go in reverse order, so the surface is destroyed before the DC; selecting the old
  // bitmap first means that it is no longer in use by then.
  void TearDown() override {
    dc.SelectObject(old);
    platform::testing::UseBoxGlyphs(false);
  }
  // Calls the drawing method directly with a hand-filled structure, without a window or an open
  // menu, and returns the pixels. The fill to black at the start keeps one drawing from showing
  // through in the next.
  platform::testing::PixelImage Draw(BOOL flat, UINT state) {
    dc.FillSolidRect(0, 0, 200, 24, 0);
    DRAWITEMSTRUCT dis = {};
    dis.CtlType = ODT_MENU;
    dis.itemID = 5;
    dis.itemState = state;
    dis.hDC = dc.GetSafeHdc();
    dis.rcItem = {0, 0, 200, 24};
    dis.itemData = reinterpret_cast<ULONG_PTR>(menu.Items()[0]);
    if (flat)
      menu.DrawFlat(&dis);
    else
      menu.DrawClassic(&dis);
    platform::testing::PixelImage img;
    platform::testing::ReadDcPixels(dc.GetSafeHdc(), &img);
    return img;
  }
  // The text starts at icon width + 9; the box glyph fills its cell.
  static bool HasInk(const platform::testing::PixelImage& img, COLORREF ink) {
    // Columns 25 to 59: 16 for the icon and 9 more, then enough for the glyph. The colour must
    // match exactly.
    for (int y = 0; y < 24; ++y)
      for (int x = 25; x < 60; ++x)
        if (img.At(x, y) == ink) return true;
    return false;
  }
  CIconMenu menu;
  CDC dc;
  CBitmap surface;
  CBitmap* old = nullptr;
};

TEST_F(DrawnItem, FlatStyle) {
  COLORREF face = ::GetSysColor(COLOR_3DFACE), item = ::GetSysColor(COLOR_MENU), hl = ::GetSysColor(COLOR_HIGHLIGHT);
  // With equal colours the checks could not tell the picture column from the rest of the item.
  ASSERT_NE(face, item) << "the desktop is themed";
  EXPECT_TRUE(CIconMenu::IsFlatStyle(dc.GetSafeHdc()));
  auto plain = Draw(TRUE, 0);
  // The sample is (11, 11), the middle of a 16 x 15 picture whose corner is at (3, 4).
  EXPECT_EQ(plain.At(3 + 8, 2 + 2 + 7), 0x0000FFu) << "the picture at (3, dy + 2)";
  EXPECT_EQ(plain.At(1, 1), face) << "the picture column";
  EXPECT_EQ(plain.At(150, 12), item);
  EXPECT_TRUE(HasInk(plain, ::GetSysColor(COLOR_MENUTEXT)));

  auto selected = Draw(TRUE, ODS_SELECTED);
  EXPECT_EQ(selected.At(150, 12), Blend(hl, 0.7));
  EXPECT_EQ(selected.At(0, 0), hl) << "framed in the highlight";
  // The last column and row of the 200 x 24 item, so the frame lies inside its rectangle.
  EXPECT_EQ(selected.At(199, 23), hl);
  EXPECT_EQ(selected.At(3 + 8, 2 + 2 + 7), 0x0000FFu);

  auto disabled = Draw(TRUE, ODS_SELECTED | ODS_GRAYED);
  EXPECT_EQ(disabled.At(150, 12), item) << "a disabled item shows no selection";
  EXPECT_TRUE(HasInk(disabled, 0x808080));
  EXPECT_NE(disabled.At(3 + 8, 2 + 2 + 7), 0x0000FFu) << "a grey silhouette instead of the picture";
}

TEST_F(DrawnItem, ClassicStyle) {
  COLORREF face = ::GetSysColor(COLOR_3DFACE), hl = ::GetSysColor(COLOR_HIGHLIGHT);
  auto plain = Draw(FALSE, 0);
  EXPECT_EQ(plain.At(2 + 8, 2 + 2 + 7), 0x0000FFu) << "the picture at (2, dy + 2)";
  EXPECT_EQ(plain.At(150, 12), face);
  EXPECT_TRUE(HasInk(plain, ::GetSysColor(COLOR_MENUTEXT)));

  auto selected = Draw(FALSE, ODS_SELECTED);
  EXPECT_EQ(selected.At(150, 12), hl);
  // The fill begins at column 21; column 20 must still lack the highlight.
  EXPECT_EQ(selected.At(16 + 5, 12), hl) << "the fill starts after the picture column";
  EXPECT_NE(selected.At(16 + 4, 12), hl);
  EXPECT_TRUE(HasInk(selected, ::GetSysColor(COLOR_HIGHLIGHTTEXT)));

  auto disabled = Draw(FALSE, ODS_SELECTED | ODS_GRAYED);
  EXPECT_EQ(disabled.At(150, 12), hl) << "a disabled item keeps its selected look";
  // Meaningful because the scan starts at column 25, inside the fill that starts at 21, so the
  // face colour found there is not the item's ordinary ground.
  EXPECT_TRUE(HasInk(disabled, face)) << "its text in the face colour";
}

TEST_F(DrawnItem, CheckMarkWithoutPicture) {
  // Takes away the picture that SetUp gave the item, as the mark is looked for in an item without
  // one.
  ASSERT_TRUE(menu.ModifyItemIcon(nullptr, 5, nullptr, 0));
  auto flat = Draw(TRUE, ODS_CHECKED);
  COLORREF ink = ::GetSysColor(COLOR_MENUTEXT);
  // dy is 2: the box starts at dy + 2, the mark 4 lower, its first stroke 2 lower again.
  EXPECT_EQ(flat.At(2 + 5, 4 + 4 + 2), ink) << "first stroke of the mark";
  // At (13, 8), six columns right of the first stroke's sample and two rows higher.
  EXPECT_EQ(flat.At(2 + 5 + 6, 4 + 4), ink) << "last stroke";
  // One row above the first stroke's start at (7, 10), which pins down where that stroke begins.
  EXPECT_NE(flat.At(2 + 5, 4 + 4 + 1), ink);
  EXPECT_EQ(flat.At(2 + 1, 2 + 1 + 2), Blend(::GetSysColor(COLOR_HIGHLIGHT), 0.85)) << "the check box";
  auto classic = Draw(FALSE, ODS_CHECKED);
  EXPECT_EQ(classic.At(1 + 4, 4 + 4 + 2), ink);
}

}  // namespace
