// Report-mode list views: rows and columns, hit tests, clicks and keys, the
// custom-draw conversation with the parent, the header's resizing, row
// pictures, and the scroll bars of rows and columns that do not fit.
#include "platform/gdi/gdi.h"
#include "tests/platform/controls/fixture.h"
#include "tests/common/surface_colour.h"

namespace {

using ctl::Heard;
using ctl::Log;
namespace t = platform::testing;

// Image lists stand in as handles: 16 × 16 pictures, the first `kImages` exist, drawn blue.
constexpr int kImages = 2;
// imageSize fails only for a null list, and drawImage ignores the list and goes by index alone: 0
// and 1 are painted, while a negative index or 2 and up paints nothing and returns false.
platform::controls::ImageHooks FakeImages() {
  platform::controls::ImageHooks hk;
  hk.imageSize = [](HIMAGELIST list, SIZE* s) {
    if (!list) return false;
    *s = SIZE{16, 16};
    return true;
  };
  hk.drawImage = [](HIMAGELIST, int index, HDC dc, int x, int y) {
    if (index < 0 || index >= kImages) return false;
    // FillRect leaves out the right and bottom edges, so this covers exactly 16 × 16 pixels, 256
    // in all.
    RECT r{x, y, x + 16, y + 16};
    HBRUSH b = CreateSolidBrush(RGB(0, 0, 255));
    FillRect(dc, &r, b);
    DeleteObject(b);
    return true;
  };
  return hk;
}
// The fake hooks never look behind the handle. It only has to differ from null, so that imageSize
// answers with a size.
HIMAGELIST FakeList() { return reinterpret_cast<HIMAGELIST>(static_cast<intptr_t>(0x5150)); }

// SetUp does not make the control: lv stays null until a test calls MakeList with the rows, style
// and size it needs.
struct List : ctl::Fixture {
  HWND lv{};
  platform::controls::ImageHooks saved;
  void SetUp() override {
    ctl::Fixture::SetUp();
    // The hooks are read before they are replaced, or TearDown would put the fakes back instead of
    // the real ones.
    saved = platform::controls::GetImageHooks();
    platform::controls::SetImageHooks(FakeImages());
  }
  void TearDown() override {
    // The windows go first, while the fakes are still in place, because the list holds a handle
    // that only the fakes can answer for.
    ctl::Fixture::TearDown();
    // The real pictures come back for the tests that run next in this process.
    platform::controls::SetImageHooks(saved);
  }
  // Six columns as the player list has them, rows "p0".."pN" with item data 100 + row.
  void MakeList(int rowCount, DWORD exStyle = LVS_EX_FULLROWSELECT, int height = 200, int width = 360) {
    // The corner (10, 10) is repeated as plain numbers in InParent, ClickList and the pixel reads
    // of the tests, so they must all change together.
    lv = Make(WC_LISTVIEWA, "", LVS_REPORT | LVS_SHOWSELALWAYS, 10, 10, width, height, 1);
    ASSERT_TRUE(lv);
    // A mask of 0 replaces the whole extended style with exStyle instead of changing single bits.
    SendMessageA(lv, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, exStyle);
    const char* titles[] = {" 用户名", "昵称", "银子", "级别", "积分", "旁观对象"};
    // The columns end at 100, 150, 230, 280, 340 and 440. Hit tests, scroll positions and the
    // choice of list widths further down rest on these sums.
    const int widths[] = {100, 50, 80, 50, 60, 100};
    for (int c = 0; c < 6; ++c) {
      LVCOLUMNA col{};
      col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
      col.pszText = const_cast<char*>(titles[c]);
      col.cx = widths[c];
      ASSERT_EQ(SendMessageA(lv, LVM_INSERTCOLUMNA, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&col)), c);
    }
    SendMessageA(lv, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(FakeList()));
    for (int i = 0; i < rowCount; ++i) AddRow(i);
    // Whatever building the list made the parent hear is dropped here, so a test's log starts with
    // its own actions.
    Settle();
  }
  // Rows must be added in rising order, since the insert has to answer with i itself. The picture
  // index equals the row number, so only rows 0 and 1 have a picture that the fakes draw.
  void AddRow(int i) {
    std::string name = "p" + std::to_string(i);
    LVITEMA it{};
    it.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
    it.iItem = i;
    it.pszText = name.data();
    it.iImage = i;
    it.lParam = 100 + i;
    ASSERT_EQ(SendMessageA(lv, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it)), i);
    SetText(i, 1, ("nick" + std::to_string(i)).c_str());
  }
  // The message takes the row from wParam and only the sub-item and text from the structure, so no
  // mask is set.
  void SetText(int row, int sub, const char* text) {
    LVITEMA it{};
    it.iSubItem = sub;
    it.pszText = const_cast<char*>(text);
    SendMessageA(lv, LVM_SETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&it));
  }
  // The buffer takes 63 bytes and the terminator; a longer text would come back cut.
  std::string Text(int row, int sub) {
    char buf[64];
    LVITEMA it{};
    it.iSubItem = sub;
    it.pszText = buf;
    it.cchTextMax = sizeof buf;
    SendMessageA(lv, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&it));
    return buf;
  }
  // The search starts after the given index, so -1 looks from row 0 on. The answer is -1 when no
  // row has the focus.
  int Focused() { return static_cast<int>(SendMessageA(lv, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED)); }
  // Row `after` itself is not looked at: passing the last answer back in walks through the
  // selected rows one by one, until -1.
  int Selected(int after = -1) {
    return static_cast<int>(SendMessageA(lv, LVM_GETNEXTITEM, static_cast<WPARAM>(after), LVNI_SELECTED));
  }
  // The message reads the wanted part (LVIR_...) from r.left and then overwrites the whole
  // rectangle, in the list's client coordinates.
  RECT ItemRect(int i, int code) {
    RECT r{};
    r.left = code;
    SendMessageA(lv, LVM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
    return r;
  }
  // A point of the list's client area in the parent's client coordinates.
  POINT InParent(int x, int y) { return POINT{10 + x, 10 + y}; }
  void ClickList(int x, int y) { Click(10 + x, 10 + y); }
  // Keeps the order in which the parent heard things. A context menu is listed by its message
  // number, because its Heard entry holds the point where a notification holds its code.
  std::vector<UINT> NotifyCodes() {
    std::vector<UINT> out;
    for (const Heard& h : Log())
      if (h.msg == WM_NOTIFY || h.msg == WM_CONTEXTMENU) out.push_back(h.msg == WM_CONTEXTMENU ? WM_CONTEXTMENU : h.code);
    return out;
  }
};

// Rows 0 and 1 each hold one double-byte character whose second byte is the code of "a" or "A".
// Folding byte by byte would make them equal and find row 0 for both; folding real letters only
// keeps them apart, yet still lets "P2" find "p2". A mere beginning such as "p" matches nothing,
// as LVFI_STRING compares whole texts.
TEST_F(List, FindingATextFoldsTheCaseOfLettersOnly) {
  MakeList(3);
  SetText(0, 0, "\xB0\x61");
  SetText(1, 0, "\xB0\x41");
  LVFINDINFOA find{};
  find.flags = LVFI_STRING;
  const std::pair<const char*, LRESULT> cases[] = {{"\xB0\x41", 1}, {"\xB0\x61", 0}, {"P2", 2}, {"p", -1}};
  for (const auto& [text, want] : cases) {
    find.psz = text;
    EXPECT_EQ(SendMessageA(lv, LVM_FINDITEMA, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find)), want) << text;
  }
}

// A buffer too short for the whole text gets whole characters only.
TEST_F(List, ShortBuffersNeverEndInHalfACharacter) {
  MakeList(1);
  SetText(0, 1, "ab中");
  char buf[8];
  LVITEMA it{};
  it.iSubItem = 1;
  it.pszText = buf;
  // The character takes two bytes, so four bytes would hold "ab", half of it and the terminator.
  // The half is dropped and the answer is 2, the length without the terminator; five bytes hold
  // everything and give 4.
  it.cchTextMax = 4;
  EXPECT_EQ(SendMessageA(lv, LVM_GETITEMTEXTA, 0, reinterpret_cast<LPARAM>(&it)), 2);
  EXPECT_STREQ(buf, "ab");
  it.cchTextMax = 5;
  EXPECT_EQ(SendMessageA(lv, LVM_GETITEMTEXTA, 0, reinterpret_cast<LPARAM>(&it)), 4);
  EXPECT_STREQ(buf, "ab中");

  LVCOLUMNA col{};
  col.mask = LVCF_TEXT;
  col.pszText = buf;
  col.cchTextMax = 3;  // the first title is a space and three characters
  ASSERT_TRUE(SendMessageA(lv, LVM_GETCOLUMNA, 0, reinterpret_cast<LPARAM>(&col)));
  EXPECT_STREQ(buf, " ");
}

TEST_F(List, RowsColumnsAndItemData) {
  MakeList(3);
  EXPECT_EQ(SendMessageA(lv, LVM_GETITEMCOUNT, 0, 0), 3);
  EXPECT_EQ(Text(1, 0), "p1");
  EXPECT_EQ(Text(1, 1), "nick1");
  EXPECT_EQ(Text(1, 4), "") << "a sub-item never set is empty";
  EXPECT_EQ(SendMessageA(lv, LVM_GETCOLUMNWIDTH, 2, 0), 80);

  LVFINDINFOA find{};
  find.flags = LVFI_PARAM;
  // Item data is 100 + row, so 102 belongs to row 2, and 7 further down to no row.
  find.lParam = 102;
  EXPECT_EQ(SendMessageA(lv, LVM_FINDITEMA, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find)), 2);
  find.lParam = 7;
  EXPECT_EQ(SendMessageA(lv, LVM_FINDITEMA, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find)), -1);

  // A row inserted before others moves them down; deleting one closes the gap.
  LVITEMA it{};
  it.mask = LVIF_TEXT | LVIF_PARAM;
  // The rows become first, p0, p1, p2. Deleting index 1 then removes p0 and leaves first, p1, p2,
  // so index 9 is out of range.
  it.iItem = 0;
  it.pszText = const_cast<char*>("first");
  it.lParam = 99;
  EXPECT_EQ(SendMessageA(lv, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it)), 0);
  EXPECT_EQ(Text(1, 0), "p0");
  EXPECT_TRUE(SendMessageA(lv, LVM_DELETEITEM, 1, 0));
  EXPECT_EQ(Text(1, 0), "p1");
  EXPECT_FALSE(SendMessageA(lv, LVM_DELETEITEM, 9, 0));
  LVITEMA get{};
  get.mask = LVIF_PARAM | LVIF_IMAGE;
  get.iItem = 1;
  ASSERT_TRUE(SendMessageA(lv, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&get)));
  // Data and picture travel with their row: p1 was moved down by the insert and up by the delete,
  // and still has the values AddRow gave it.
  EXPECT_EQ(get.lParam, 101);
  EXPECT_EQ(get.iImage, 1);

  // Deleting every column and inserting again starts from sub-item 0.
  for (int c = 5; c >= 0; --c) EXPECT_TRUE(SendMessageA(lv, LVM_DELETECOLUMN, static_cast<WPARAM>(c), 0));
  // The header holds one item per column, so its count shows whether the columns are gone there as
  // well.
  HWND header = reinterpret_cast<HWND>(SendMessageA(lv, LVM_GETHEADER, 0, 0));
  EXPECT_EQ(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0), 0);
  EXPECT_TRUE(SendMessageA(lv, LVM_DELETEALLITEMS, 0, 0));
  EXPECT_EQ(SendMessageA(lv, LVM_GETITEMCOUNT, 0, 0), 0);
}

TEST_F(List, FocusAndSelectionStates) {
  MakeList(4, LVS_EX_FULLROWSELECT);
  LVITEMA st{};
  st.state = LVIS_SELECTED | LVIS_FOCUSED;
  // The mask names the bits to change and state gives their new values; bits outside the mask stay
  // as they are.
  st.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageA(lv, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&st));
  SendMessageA(lv, LVM_SETITEMSTATE, 3, reinterpret_cast<LPARAM>(&st));
  EXPECT_EQ(Focused(), 3) << "one focused row";
  EXPECT_EQ(Selected(), 1);
  EXPECT_EQ(Selected(1), 3) << "several selected rows";
  EXPECT_EQ(SendMessageA(lv, LVM_GETSELECTEDCOUNT, 0, 0), 2);
  EXPECT_EQ(SendMessageA(lv, LVM_GETITEMSTATE, 3, LVIS_FOCUSED), LVIS_FOCUSED);
  // The messages are sent, not posted, and MakeList emptied the log, so the count covers just the
  // two state changes above.
  int changed = static_cast<int>(std::count_if(Log().begin(), Log().end(),
                                               [](const Heard& h) { return h.code == LVN_ITEMCHANGED; }));
  EXPECT_EQ(changed, 3) << "row 1 gets both, row 1 loses the focus, row 3 gets both";
  // Clearing the selection of every row (the player list's ClearSelection).
  st.state = 0;
  // The focus bit is left out of the mask, which is why row 3 still has the focus after every
  // selection is gone.
  st.stateMask = LVIS_SELECTED;
  SendMessageA(lv, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&st));
  EXPECT_EQ(Selected(), -1);
  EXPECT_EQ(Focused(), 3);
}

TEST_F(List, HitTests) {
  MakeList(3, 0);
  RECT row0 = ItemRect(0, LVIR_BOUNDS), icon0 = ItemRect(0, LVIR_ICON), label0 = ItemRect(0, LVIR_LABEL);
  int rowH = row0.bottom - row0.top;
  EXPECT_EQ(icon0.right - icon0.left, 16);
  EXPECT_EQ(label0.left, icon0.right + 2);
  // The bounds reach past the visible width: the list is 360 wide, the columns add up to 440.
  EXPECT_EQ(row0.right, 440) << "all six columns";
  POINT pos{};
  SendMessageA(lv, LVM_GETITEMPOSITION, 1, reinterpret_cast<LPARAM>(&pos));
  EXPECT_EQ(pos.y, row0.top + rowH);

  struct Case {
    const char* what;
    int x, y;
    int item;
    UINT flags;
  };
  // Points are taken from the measured rectangles, not fixed heights, so the cases hold for other
  // row heights. x = 150 is the first pixel of the third column, which belongs to no row while
  // full-row select is off.
  const Case cases[] = {
      {"header", 20, row0.top - 2, -1, LVHT_NOWHERE},
      {"icon", icon0.left + 3, row0.top + 3, 0, LVHT_ONITEMICON},
      {"label", label0.left + 5, row0.top + rowH + 3, 1, LVHT_ONITEMLABEL},
      {"sub-item without full-row select", 150, row0.top + 3, -1, LVHT_NOWHERE},
      {"below the last row", 20, row0.top + 3 * rowH + 2, -1, LVHT_NOWHERE},
      {"above the list", 20, -5, -1, LVHT_ABOVE},
      {"left of the list", -3, row0.top + 3, -1, LVHT_TOLEFT},
  };
  for (const Case& c : cases) {
    LVHITTESTINFO info{};
    info.pt = POINT{c.x, c.y};
    EXPECT_EQ(SendMessageA(lv, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)), c.item) << c.what;
    EXPECT_EQ(info.flags, c.flags) << c.what;
  }
  // Mask and value name the same bit, so just full-row select is switched on and other extended
  // styles stay.
  SendMessageA(lv, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
  LVHITTESTINFO info{};
  info.pt = POINT{150, row0.top + 3};
  EXPECT_EQ(SendMessageA(lv, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)), 0) << "full-row select: any column";
  // x = 200 lies between the edges 150 and 230, hence sub-item 2; the extra row height puts the
  // point in row 1.
  info.pt = POINT{200, row0.top + rowH + 3};
  EXPECT_EQ(SendMessageA(lv, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&info)), 1);
  EXPECT_EQ(info.iSubItem, 2);
}

TEST_F(List, ClicksFocusTheRowBeforeTheParentHears) {
  MakeList(3);
  RECT row1 = ItemRect(1, LVIR_BOUNDS);
  // NotifyAnswer takes a plain function pointer, so the lambda cannot capture; statics are how it
  // reaches the list and hands back what it saw.
  static int focusAtNotify;
  static HWND list;
  list = lv;
  // -2 tells "no click was ever notified" from -1, "notified while no row had the focus".
  focusAtNotify = -2;
  ctl::NotifyAnswer() = [](NMHDR* hdr) -> LRESULT {
    if (hdr->code == NM_CLICK || hdr->code == NM_DBLCLK)
      focusAtNotify = static_cast<int>(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
    return 0;
  };
  ClickList(30, row1.top + 3);
  EXPECT_EQ(GetFocus(), lv);
  EXPECT_EQ(focusAtNotify, 1);
  EXPECT_EQ(Selected(), 1);
  auto codes = NotifyCodes();
  ASSERT_FALSE(codes.empty());
  // Only the last code is checked, since focus and selection changes may be notified before the
  // click.
  EXPECT_EQ(codes.back(), NM_CLICK);

  Log().clear();
  ClickList(30, row1.top + 3);  // the second press is a double click
  // The whole list can be compared here: the row already has focus and selection, so no change is
  // notified beside the double click.
  EXPECT_EQ(NotifyCodes(), std::vector<UINT>{NM_DBLCLK}) << "no NM_CLICK from the double click's release";
  Log().clear();

  // A right click on another row selects it, then the parent gets NM_RCLICK and the context menu.
  t::RunFor(600);
  RECT row2 = ItemRect(2, LVIR_BOUNDS);
  // 10 is the list's corner in the parent, and X and Y add the parent's origin: x = 30 in the list
  // is 140 on the screen.
  t::Click(X(10 + 30), Y(10 + row2.top + 3), platform::input::Button::Right);
  t::RunUntilIdle();
  EXPECT_EQ(Selected(), 2);
  auto after = NotifyCodes();
  ASSERT_GE(after.size(), 2u);
  EXPECT_EQ(after[after.size() - 2], NM_RCLICK);
  EXPECT_EQ(after.back(), UINT{WM_CONTEXTMENU});

  // A click below the rows clears the selection.
  Log().clear();
  t::RunFor(600);
  // y = 180 is below the third row but still in the client area, which ends at 184 because the 440
  // pixels of columns need a horizontal bar here.
  ClickList(30, 180);
  EXPECT_EQ(Selected(), -1);
}

TEST_F(List, KeysMoveTheFocusAndScrollIntoView) {
  MakeList(30, LVS_EX_FULLROWSELECT, 120);
  int per = static_cast<int>(SendMessageA(lv, LVM_GETCOUNTPERPAGE, 0, 0));
  // The list must hold several rows but not all 30, or the scroll positions below would prove
  // nothing.
  ASSERT_GT(per, 2);
  ASSERT_LT(per, 30);
  SetFocus(lv);
  Settle();
  // With no row focused yet, the first Down lands on row 0, not row 1.
  Press(VK_DOWN);
  EXPECT_EQ(Focused(), 0);
  Press(VK_END);
  EXPECT_EQ(Focused(), 29);
  EXPECT_EQ(Selected(), 29);
  EXPECT_EQ(SendMessageA(lv, LVM_GETTOPINDEX, 0, 0), 30 - per);
  Press(VK_HOME);
  EXPECT_EQ(SendMessageA(lv, LVM_GETTOPINDEX, 0, 0), 0);
  EXPECT_TRUE(SendMessageA(lv, LVM_ENSUREVISIBLE, 20, FALSE));
  // The list scrolls no further than needed: going down, row 20 becomes the last full row. With
  // five rows to a page the top would be 16, showing 16 to 20. Going up, the wanted row becomes
  // the top one.
  EXPECT_EQ(SendMessageA(lv, LVM_GETTOPINDEX, 0, 0), 20 - per + 1);
  EXPECT_TRUE(SendMessageA(lv, LVM_ENSUREVISIBLE, 3, FALSE));
  EXPECT_EQ(SendMessageA(lv, LVM_GETTOPINDEX, 0, 0), 3);
  // Rows run from 0 to 29, so 30 is the first index that is refused.
  EXPECT_FALSE(SendMessageA(lv, LVM_ENSUREVISIBLE, 30, FALSE));
  // Hit tests follow the scrolled rows.
  RECT top = ItemRect(3, LVIR_BOUNDS);
  LVHITTESTINFO info{};
  info.pt = POINT{30, top.top + 2};
  EXPECT_EQ(SendMessageA(lv, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)), 3);
}

// What the custom-draw conversation looked like: stage, row, sub-item.
struct Stage {
  DWORD stage;
  int row, sub;
  bool operator==(const Stage&) const = default;
};
// Kept outside the test because the answering lambda cannot capture; the same holds for Bold.
std::vector<Stage>& Stages() {
  static std::vector<Stage> s;
  return s;
}
HFONT& Bold() {
  static HFONT f = nullptr;
  return f;
}

TEST_F(List, CustomDrawAsksPerRowThenPerSubItemAndTakesTheNewFont) {
  Bold() = CreateFontA(-12, 0, 0, 0, 700, 0, 0, 0, 134, 0, 0, 0, 0, "宋体");
  HFONT normal = CreateFontA(-12, 0, 0, 0, 400, 0, 0, 0, 134, 0, 0, 0, 0, "宋体");
  MakeList(0);
  SendMessageA(lv, WM_SETFONT, reinterpret_cast<WPARAM>(normal), FALSE);
  // Deleting from the end keeps the remaining indexes valid and leaves columns 0 and 1, hence two
  // sub-item stages per row below.
  for (int c = 5; c >= 2; --c) SendMessageA(lv, LVM_DELETECOLUMN, static_cast<WPARAM>(c), 0);
  // Two rows with the same texts; the parent draws row data 101 bold.
  for (int i = 0; i < 2; ++i) {
    LVITEMA it{};
    it.mask = LVIF_TEXT | LVIF_PARAM;
    it.iItem = i;
    it.pszText = const_cast<char*>("中文字");
    it.lParam = 100 + i;
    SendMessageA(lv, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it));
    SetText(i, 1, "汉字");
  }
  // The store outlives a single test, so it is emptied before the repaint that is compared.
  Stages().clear();
  ctl::NotifyAnswer() = [](NMHDR* hdr) -> LRESULT {
    if (hdr->code != NM_CUSTOMDRAW) return 0;
    auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(hdr);
    DWORD stage = cd->nmcd.dwDrawStage;
    // At the first stage no row is meant yet, and iSubItem counts only when the sub-item bit is
    // set; -1 is recorded where a field has no meaning.
    Stages().push_back({stage, stage == CDDS_PREPAINT ? -1 : static_cast<int>(cd->nmcd.dwItemSpec),
                        (stage & CDDS_SUBITEM) ? cd->iSubItem : -1});
    // Each answer opens the next level: without the first there would be no call per row, and
    // without the second none per sub-item.
    if (stage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
    if (stage == CDDS_ITEMPREPAINT) return CDRF_NOTIFYSUBITEMDRAW;
    if (stage == (CDDS_ITEMPREPAINT | CDDS_SUBITEM)) {
      // Data 101 is row 1. CDRF_NEWFONT tells the control that the font in the device context may
      // have changed, so it draws with the one selected there.
      if (cd->nmcd.lItemlParam == 101) SelectObject(cd->nmcd.hdc, Bold());
      return CDRF_NEWFONT;
    }
    return CDRF_DODEFAULT;
  };
  InvalidateRect(lv, nullptr, TRUE);
  t::RunUntilIdle();
  const DWORD item = CDDS_ITEMPREPAINT, sub = CDDS_ITEMPREPAINT | CDDS_SUBITEM;
  EXPECT_EQ(Stages(), (std::vector<Stage>{{CDDS_PREPAINT, -1, -1},
                                          {item, 0, -1},
                                          {sub, 0, 0},
                                          {sub, 0, 1},
                                          {item, 1, -1},
                                          {sub, 1, 0},
                                          {sub, 1, 1}}));
  // The bold row inks more pixels than the normal one with the same texts.
  auto ink = [&](int row) {
    // The first 150 pixels are exactly the two remaining columns. Only pure black counts as ink,
    // so blended edge pixels are left out.
    RECT r = ItemRect(row, LVIR_BOUNDS);
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = 0; x < 150; ++x)
        if ((Pixel(10 + x, 10 + y) & 0xFFFFFF) == 0) ++n;
    return n;
  };
  EXPECT_GT(ink(1), ink(0) + 10);
  // The answer is removed and the windows are destroyed before the fonts are deleted, as either
  // could still use them. TearDown checks IsWindow, so destroying the parent early is allowed.
  ctl::NotifyAnswer() = nullptr;
  DestroyWindow(top);
  DeleteObject(Bold());
  DeleteObject(normal);
}

TEST_F(List, WithoutAGivenFontRowsAndHeaderShowTheIconTitleFont) {
  MakeList(2);
  // Takes the left 250 × 80 pixels of the list, which include the header, and drops the top byte
  // so that colours alone are compared.
  auto picture = [&] {
    InvalidateRect(lv, nullptr, TRUE);
    t::RunUntilIdle();
    std::vector<uint32_t> px;
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 250; ++x) px.push_back(Pixel(10 + x, 10 + y) & 0xFFFFFF);
    return px;
  };
  const std::vector<uint32_t> unset = picture();
  HFONT gui = CreateFontA(-12, 0, 0, 0, 400, 0, 0, 0, 134, 0, 0, 0, 0, "宋体");
  SendMessageA(lv, WM_SETFONT, reinterpret_cast<WPARAM>(gui), TRUE);
  EXPECT_EQ(picture(), unset) << "the same as 宋体 of 12 pixels given";
  SendMessageA(lv, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(SYSTEM_FONT)), TRUE);
  EXPECT_NE(picture(), unset) << "the system font draws otherwise";
  SendMessageA(lv, WM_SETFONT, 0, TRUE);
  EXPECT_EQ(picture(), unset) << "no font: back to the icon-title font";
  // The font used in its place is not reported: WM_GETFONT answers 0 although text is drawn.
  EXPECT_EQ(SendMessageA(lv, WM_GETFONT, 0, 0), 0);
  DestroyWindow(top);
  DeleteObject(gui);
}

TEST_F(List, TheHeaderResizesAColumnUnlessTheParentRefuses) {
  MakeList(1);
  HWND header = reinterpret_cast<HWND>(SendMessageA(lv, LVM_GETHEADER, 0, 0));
  RECT hr;
  GetWindowRect(header, &hr);
  int y = (hr.top + hr.bottom) / 2;
  // Mouse positions are screen coordinates, so the column's width is added to the header's screen
  // position.
  int divider = hr.left + 100;  // the first column's right edge
  auto drag = [&](int dx) {
    t::MouseMove(divider, y);
    t::MouseDown(divider, y);
    t::MouseMove(divider + dx / 2, y);
    t::MouseMove(divider + dx, y);
    t::MouseUp(divider + dx, y);
    t::RunUntilIdle();
  };
  // TRUE in answer to HDN_BEGINTRACK forbids the drag. The header is a child of the list view,
  // which passes the question on to the parent.
  ctl::NotifyAnswer() = [](NMHDR* hdr) -> LRESULT { return hdr->code == HDN_BEGINTRACK ? TRUE : 0; };
  drag(30);
  EXPECT_EQ(SendMessageA(lv, LVM_GETCOLUMNWIDTH, 0, 0), 100) << "a locked column keeps its width";
  EXPECT_EQ(std::count(Log().begin(), Log().end(), Heard{WM_NOTIFY, 0, HDN_ITEMCHANGED}), 0);

  ctl::NotifyAnswer() = nullptr;
  // The second drag presses on the same spot, as the divider has not moved. Time has to pass
  // first, or the press could count as a double click.
  t::RunFor(600);
  Log().clear();
  drag(30);
  EXPECT_EQ(SendMessageA(lv, LVM_GETCOLUMNWIDTH, 0, 0), 130);
  EXPECT_EQ(std::count(Log().begin(), Log().end(), Heard{WM_NOTIFY, 0, HDN_BEGINTRACK}), 1);
  EXPECT_EQ(std::count(Log().begin(), Log().end(), Heard{WM_NOTIFY, 0, HDN_ENDTRACK}), 1);
  RECT label = ItemRect(0, LVIR_LABEL);
  EXPECT_EQ(label.right, 130) << "rows follow the header";
}

// Each row's picture shows in its icon rectangle, whether the row is
// selected or not, with and without full-row select.
TEST_F(List, RowPicturesShowSelectedOrNot) {
  for (DWORD ex : {DWORD{LVS_EX_FULLROWSELECT}, DWORD{0}}) {
    MakeList(2, ex);
    SetFocus(lv);
    LVITEMA st{};
    st.stateMask = st.state = LVIS_SELECTED | LVIS_FOCUSED;
    // Only row 0 is selected, so each pass sees one selected and one unselected row.
    SendMessageA(lv, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&st));
    UpdateWindow(lv);
    for (int row : {0, 1}) {
      RECT ic = ItemRect(row, LVIR_ICON);
      // From the list's coordinates to the parent's, which Pixel reads.
      OffsetRect(&ic, 10, 10);
      int blue = 0;
      // Pixels read as 0x00RRGGBB, so the blue the fakes paint is 0x0000FF here, although RGB(0,
      // 0, 255) as a COLORREF is 0xFF0000.
      for (int y = ic.top; y < ic.bottom; ++y)
        for (int x = ic.left; x < ic.right; ++x) blue += Pixel(x, y) == 0x0000FFu;
      // The focused row's frame may cross the picture's top line.
      EXPECT_GE(blue, 16 * 15) << "row " << row << (ex ? " full-row" : "");
    }
    RECT label = ItemRect(0, LVIR_LABEL);
    EXPECT_TRUE(AnyPixel(RECT{10 + label.left, 10 + label.top, 10 + label.right, 10 + label.bottom}, surface::SysColour(COLOR_HIGHLIGHT)))
        << "the selected row is lit";
    // MakeList overwrites lv, so the first list must go before the second is made at the same
    // place.
    DestroyWindow(lv);
  }
}

// Six columns 440 pixels wide; at 200 pixels high ten rows fit under the
// header, nine above a horizontal bar.
TEST_F(List, ScrollBarsShowWhereRowsOrColumnsDoNotFit) {
  // The usual parent is 400 wide and would clip a list of 460, whose bar pixels are read below.
  MoveWindow(top, kLeft, kTop, 600, 300, TRUE);
  MakeList(0, LVS_EX_FULLROWSELECT, 200, 460);
  ASSERT_EQ(SendMessageA(lv, LVM_GETCOUNTPERPAGE, 0, 0), 10);
  DestroyWindow(lv);
  // A bar is 16 thick and takes that from the other direction. A width of 450 holds the 440 of the
  // columns, but 450 - 16 = 434 does not, so a vertical bar brings a horizontal one. Likewise ten
  // rows fit in 200 pixels but not in 184.
  struct Case {
    const char* what;
    int rows, width;
    bool v, h;
  } cases[] = {
      {"everything fits", 10, 460, false, false},
      {"rows overflow", 11, 460, true, false},  // 444 beside the bar still hold the columns
      {"columns overflow", 3, 360, false, true},
      {"both overflow", 30, 360, true, true},
      {"the vertical bar pushes the columns out", 30, 450, true, true},
      {"the horizontal bar pushes the last row out", 10, 360, true, true},
  };
  for (const Case& c : cases) {
    MakeList(c.rows, LVS_EX_FULLROWSELECT, 200, c.width);
    DWORD style = static_cast<DWORD>(GetWindowLongPtrA(lv, GWL_STYLE));
    EXPECT_EQ((style & WS_VSCROLL) != 0, c.v) << c.what;
    EXPECT_EQ((style & WS_HSCROLL) != 0, c.h) << c.what;
    RECT cr;
    GetClientRect(lv, &cr);
    EXPECT_EQ(cr.right, c.width - (c.v ? 16 : 0)) << c.what;
    EXPECT_EQ(cr.bottom, 200 - (c.h ? 16 : 0)) << c.what;
    // The down arrow's head, where a vertical bar is.
    EXPECT_EQ(Pixel(10 + c.width - 8, 10 + cr.bottom - 8) == surface::SysColour(COLOR_BTNTEXT), c.v) << c.what;
    // Emptied, the rows fit again.
    SendMessageA(lv, LVM_DELETEALLITEMS, 0, 0);
    t::RunUntilIdle();
    // Only the vertical bar is checked: the columns are still there and may go on needing the
    // horizontal one.
    EXPECT_EQ(GetWindowLongPtrA(lv, GWL_STYLE) & WS_VSCROLL, 0) << c.what;
    DestroyWindow(lv);
  }
}

TEST_F(List, ClicksOnTheBarsScrollTheRowsTheColumnsAndTheHeader) {
  MakeList(30);  // 360 × 200: both bars
  HWND header = reinterpret_cast<HWND>(SendMessageA(lv, LVM_GETHEADER, 0, 0));
  RECT c;
  GetClientRect(lv, &c);
  ASSERT_EQ(c.right, 344);
  ASSERT_EQ(c.bottom, 184);
  const int per = static_cast<int>(SendMessageA(lv, LVM_GETCOUNTPERPAGE, 0, 0));
  auto topIndex = [&] { return static_cast<int>(SendMessageA(lv, LVM_GETTOPINDEX, 0, 0)); };
  // Where the thumb's face shows along a bar, as a player finds it.
  auto thumbAt = [&](bool vertical) {
    // The 16 pixels of the arrow button at either end are skipped, and 8 is the middle of the
    // bar's thickness. The first match is the edge of the thumb nearest the start, so a later
    // position can be compared with an earlier one.
    for (int k = 16; k < (vertical ? c.bottom : c.right) - 16; ++k) {
      POINT p = vertical ? InParent(c.right + 8, k) : InParent(k, c.bottom + 8);
      if (Pixel(p.x, p.y) == surface::SysColour(COLOR_BTNFACE)) return p;
    }
    ADD_FAILURE() << "no thumb";
    return POINT{};
  };
  auto drag = [&](POINT from, int dx, int dy) {
    t::MouseDown(X(from.x), Y(from.y));
    t::RunUntilIdle();
    t::MouseMove(X(from.x + dx), Y(from.y + dy));
    t::RunUntilIdle();
    t::MouseUp(X(from.x + dx), Y(from.y + dy));
    t::RunUntilIdle();
  };

  // y = 180 falls in the down arrow, which fills 168 to 184; the click at c.bottom - 20 = 164 is
  // just above it, in the track.
  ClickList(c.right + 8, c.bottom - 4);
  EXPECT_EQ(topIndex(), 1) << "the down arrow: a row";
  POINT thumb = thumbAt(true);
  ClickList(c.right + 8, c.bottom - 20);
  EXPECT_EQ(topIndex(), 1 + per) << "the track below the thumb: a page";
  EXPECT_GT(thumbAt(true).y, thumb.y) << "the thumb follows";
  // 400 pixels is far more than the bar's length, so the scroll position has to stop at its end:
  // the last full page.
  drag(thumbAt(true), 0, 400);
  EXPECT_EQ(topIndex(), 30 - per) << "the thumb dragged to the end";
  EXPECT_LE(ItemRect(29, LVIR_BOUNDS).bottom, c.bottom) << "the last row shows";
  EXPECT_EQ(Selected(), -1) << "no press reached the rows";
  // The wheel still scrolls, and the bar follows it.
  thumb = thumbAt(true);
  // The focus is also what brings the Left key at the end of the test to the list.
  SetFocus(lv);
  // 120 is one notch of the wheel away from the user, which scrolls three rows up.
  t::Wheel(120, X(100), Y(100));
  t::RunUntilIdle();
  EXPECT_EQ(topIndex(), 30 - per - 3);
  EXPECT_LT(thumbAt(true).y, thumb.y);

  // Columns: the right arrow moves them and the header a step; the thumb to the end.
  RECT before;
  GetWindowRect(header, &before);
  ClickList(c.right - 4, c.bottom + 8);
  RECT after;
  GetWindowRect(header, &after);
  // The header window itself moves, so its left edge on the screen shows how far the columns have
  // scrolled.
  EXPECT_EQ(after.left, before.left - 16) << "the header scrolls with the columns";
  auto column = [&](int sub) {
    RECT r{LVIR_BOUNDS, sub, 0, 0};  // the code, then the sub-item
    SendMessageA(lv, LVM_GETSUBITEMRECT, 0, reinterpret_cast<LPARAM>(&r));
    return r;
  };
  EXPECT_EQ(column(1).left, 100 - 16);
  drag(thumbAt(false), 400, 0);
  // The columns scroll by at most 440 - 344 = 96, which moves the last one from 340..440 to
  // 244..344.
  EXPECT_EQ(column(5).right, c.right) << "the last column ends at the edge";
  RECT item;
  SendMessageA(header, HDM_GETITEMRECT, 5, reinterpret_cast<LPARAM>(&item));
  GetWindowRect(header, &after);
  RECT list;
  GetWindowRect(lv, &list);
  // The item's rectangle is relative to the header window, which is shifted left, so both sides
  // are brought to screen coordinates.
  EXPECT_EQ(after.left + item.right, list.left + c.right) << "and so does its title";
  // Keys scroll the columns back.
  Press(VK_LEFT);
  // One press goes back one step of 16, so the last column ends at 360, beyond the visible 344.
  EXPECT_EQ(column(5).right, c.right + 16);
}

}  // namespace
