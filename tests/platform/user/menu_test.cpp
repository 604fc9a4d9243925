/*
 * Checks the menu layer: building and editing menus, item states and strings, reading binary
 * templates and resources, and the menus attached to windows. Most tests build a small tree,
 * change it through the API and compare the whole level with the list that Items returns.
 * Ownership runs through them all: a menu destroys its sub-menus and a window its menus, while a
 * menu that was removed or detached must be destroyed by the caller. Failure checks often set the
 * last error to 0 first, so an old code cannot pass for the expected one.
 */
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/kernel/module.h"
#include "platform/user/dialog.h"
#include "platform/user/menu.h"
#include "tests/platform/user/menu_template.h"
#include "tests/platform/user/recorder.h"

namespace {

using Menus = rec::Fixture;

// Looks up by command unless told otherwise; Items passes MF_BYPOSITION, since popups and
// separators have no command to find them by. A label longer than 127 bytes comes back cut.
std::string Text(HMENU m, UINT id, UINT flags = MF_BYCOMMAND) {
  char buf[128];
  GetMenuStringA(m, id, buf, sizeof buf, flags);
  return buf;
}

// The items of a menu as "id:text" (popups as "[text]"), for comparing whole menus at once.
std::vector<std::string> Items(HMENU m) {
  std::vector<std::string> out;
  // A dead handle has an item count of -1, so the loop does not run and the result is empty.
  for (int i = 0; i < GetMenuItemCount(m); ++i) {
    UINT state = GetMenuState(m, static_cast<UINT>(i), MF_BYPOSITION);
    // Popups have to be tested before separators: a popup's state holds its item count in the high
    // byte, so one with eight items has 0x800 set, the same bit as MF_SEPARATOR.
    if (GetSubMenu(m, i))
      out.push_back("[" + Text(m, static_cast<UINT>(i), MF_BYPOSITION) + "]");
    else if (state & MF_SEPARATOR)
      out.push_back("-");
    else
      out.push_back(std::to_string(GetMenuItemID(m, i)) + ":" + Text(m, static_cast<UINT>(i), MF_BYPOSITION));
  }
  return out;
}

TEST_F(Menus, AppendAndInsertByPositionAndByCommand) {
  HMENU m = CreatePopupMenu();
  HMENU sub = CreatePopupMenu();
  ASSERT_TRUE(m && sub);
  EXPECT_TRUE(AppendMenuA(m, MF_STRING, 10, "十"));
  EXPECT_TRUE(AppendMenuA(sub, MF_STRING, 30, "三十"));
  EXPECT_TRUE(AppendMenuA(m, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "子"));
  struct Case {
    UINT position, flags, id;
    const char* text;
  };
  // -1 and positions past the end append; by command the item goes before the one holding the command.
  for (Case c : {Case{0, MF_BYPOSITION, 1, "first"}, Case{static_cast<UINT>(-1), MF_BYPOSITION, 99, "last"},
                 Case{50, MF_BYPOSITION, 98, "past"}, Case{30, MF_BYCOMMAND, 29, "before30"},
                 Case{10, MF_BYCOMMAND | MF_SEPARATOR, 0, nullptr}})
    EXPECT_TRUE(InsertMenuA(m, c.position, c.flags, c.id, c.text)) << c.id;
  // From 10 and the popup: "first" goes to the front, 99 and then 98 land at the end, and the
  // separator goes before 10. Command 30 lives in the sub-menu, so 29 was inserted there and not
  // here.
  EXPECT_EQ(Items(m), (std::vector<std::string>{"1:first", "-", "10:十", "[子]", "99:last", "98:past"}));
  EXPECT_EQ(Items(sub), (std::vector<std::string>{"29:before30", "30:三十"}));
  EXPECT_EQ(GetMenuItemID(m, 3), static_cast<UINT>(-1));  // a popup has no command
  EXPECT_EQ(GetSubMenu(m, 3), sub);
  EXPECT_EQ(GetSubMenu(m, 2), nullptr);
  // Six items hold positions 0 to 5, so 6 is the first one past the end.
  EXPECT_EQ(GetMenuItemID(m, 6), static_cast<UINT>(-1));

  SetLastError(0);
  // By command there is no fallback to appending: an unknown command fails and inserts nothing,
  // unlike a position past the end.
  EXPECT_FALSE(InsertMenuA(m, 12345, MF_BYCOMMAND, 5, "x"));
  EXPECT_EQ(GetLastError(), ERROR_MENU_ITEM_NOT_FOUND);
  // A menu cannot hold itself, directly or through a sub-menu.
  EXPECT_FALSE(AppendMenuA(sub, MF_POPUP, reinterpret_cast<UINT_PTR>(m), "loop"));
  EXPECT_FALSE(AppendMenuA(m, MF_POPUP, reinterpret_cast<UINT_PTR>(m), "self"));
  EXPECT_FALSE(AppendMenuA(m, MF_POPUP, 0x1234, "bad handle"));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_MENU_HANDLE);
  EXPECT_TRUE(DestroyMenu(m));
  EXPECT_FALSE(IsMenu(sub));  // sub-menus go with their menu
}

TEST_F(Menus, CheckEnableAndStateAnswerThePreviousStateOrMinusOne) {
  HMENU m = CreatePopupMenu();
  HMENU sub = CreatePopupMenu();
  AppendMenuA(m, MF_STRING | MF_CHECKED, 1, "a");
  AppendMenuA(sub, MF_STRING, 2, "b");
  AppendMenuA(sub, MF_STRING, 3, "c");
  AppendMenuA(m, MF_POPUP | MF_GRAYED, reinterpret_cast<UINT_PTR>(sub), "sub");

  // The return value is the state before the call, so the first uncheck reports MF_CHECKED and the
  // second 0.
  EXPECT_EQ(CheckMenuItem(m, 1, MF_UNCHECKED), static_cast<DWORD>(MF_CHECKED));
  EXPECT_EQ(CheckMenuItem(m, 1, MF_UNCHECKED), 0u);
  EXPECT_EQ(CheckMenuItem(m, 2, MF_CHECKED), 0u);  // by command reaches into sub-menus
  EXPECT_EQ(GetMenuState(sub, 2, MF_BYCOMMAND), static_cast<UINT>(MF_CHECKED));
  EXPECT_EQ(CheckMenuItem(m, 77, MF_CHECKED), static_cast<DWORD>(-1));
  // The menu has two items, so position 5 fails in the same way as an unknown command.
  EXPECT_EQ(CheckMenuItem(m, 5, MF_BYPOSITION | MF_CHECKED), static_cast<DWORD>(-1));

  EXPECT_EQ(EnableMenuItem(m, 3, MF_GRAYED), MF_ENABLED);
  EXPECT_EQ(EnableMenuItem(m, 3, MF_ENABLED), static_cast<BOOL>(MF_GRAYED));
  // Position 1 is the popup, appended grayed. This call reports that and enables it, which is why
  // MF_GRAYED is missing from the popup's state below.
  EXPECT_EQ(EnableMenuItem(m, 1, MF_BYPOSITION | MF_ENABLED), static_cast<BOOL>(MF_GRAYED));
  // The missing item has to answer -1, because 0 is MF_ENABLED and a valid previous state.
  EXPECT_EQ(EnableMenuItem(m, 99, MF_GRAYED), -1);

  // A popup's state carries its item count in the high byte.
  EXPECT_EQ(GetMenuState(m, 1, MF_BYPOSITION), (2u << 8) | MF_POPUP);
  EXPECT_EQ(GetMenuState(m, 9, MF_BYPOSITION), static_cast<UINT>(-1));
  DestroyMenu(m);
}

TEST_F(Menus, ModifyRemoveAndDeleteKeepOrDestroySubMenus) {
  HMENU m = CreateMenu();
  HMENU a = CreatePopupMenu(), b = CreatePopupMenu(), c = CreatePopupMenu();
  AppendMenuA(m, MF_POPUP, reinterpret_cast<UINT_PTR>(a), "A");
  AppendMenuA(m, MF_POPUP, reinterpret_cast<UINT_PTR>(b), "B");
  AppendMenuA(m, MF_POPUP, reinterpret_cast<UINT_PTR>(c), "C");
  AppendMenuA(m, MF_STRING, 7, "seven");

  // The same popup again: kept (a loaded menu's top level is rewritten this way).
  EXPECT_TRUE(ModifyMenuA(m, 0, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(a), "A2"));
  EXPECT_TRUE(IsMenu(a));
  // A popup replaced by a string item takes its sub-menu with it.
  EXPECT_TRUE(ModifyMenuA(m, 1, MF_BYPOSITION | MF_STRING, 8, "eight"));
  EXPECT_FALSE(IsMenu(b));
  // The item is found by its old command 7 and carries 17 from then on; later calls must use the
  // new one.
  EXPECT_TRUE(ModifyMenuA(m, 7, MF_BYCOMMAND | MF_STRING | MF_CHECKED, 17, "seventeen"));
  EXPECT_EQ(Items(m), (std::vector<std::string>{"[A2]", "8:eight", "[C]", "17:seventeen"}));
  EXPECT_EQ(GetMenuState(m, 17, MF_BYCOMMAND), static_cast<UINT>(MF_CHECKED));
  // Four items hold positions 0 to 3; modifying does not append, so position 4 fails.
  EXPECT_FALSE(ModifyMenuA(m, 4, MF_BYPOSITION, 1, "past the end"));

  // Taking out position 0 moves the rest down: 8 is now at 0, popup C at 1 and 17 at 2. The
  // DeleteMenu below therefore hits C and destroys its sub-menu.
  EXPECT_TRUE(RemoveMenu(m, 0, MF_BYPOSITION));
  EXPECT_TRUE(IsMenu(a));  // removed, not destroyed: still the caller's
  EXPECT_TRUE(DeleteMenu(m, 1, MF_BYPOSITION));
  EXPECT_FALSE(IsMenu(c));
  EXPECT_TRUE(RemoveMenu(m, 17, MF_BYCOMMAND));
  EXPECT_FALSE(RemoveMenu(m, 17, MF_BYCOMMAND));
  EXPECT_EQ(Items(m), (std::vector<std::string>{"8:eight"}));
  // Since its removal a no longer belongs to m, so destroying m would leave it alive.
  DestroyMenu(a);
  DestroyMenu(m);
  SetLastError(0);
  EXPECT_FALSE(DestroyMenu(m));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_MENU_HANDLE);
  EXPECT_EQ(GetMenuItemCount(m), -1);
}

TEST_F(Menus, OwnerDrawnItemsSeparatorsAndItemInfo) {
  HMENU m = CreatePopupMenu();
  int record = 0;
  // An owner-drawn item has no label: the pointer passed in the text argument is kept as item data
  // and must come back unchanged.
  auto* data = reinterpret_cast<LPCSTR>(&record);
  AppendMenuA(m, MF_OWNERDRAW, 5, data);
  AppendMenuA(m, MF_SEPARATOR | MF_OWNERDRAW, 0, data);
  AppendMenuW(m, MF_STRING, 6, u"宽\tCtrl+W");
  HBITMAP on = CreateBitmap(8, 8, 1, 1, nullptr), off = CreateBitmap(8, 8, 1, 1, nullptr);
  // The unchecked bitmap comes first in this call, the checked one second; swapping them would
  // swap the two handles read back below.
  EXPECT_TRUE(SetMenuItemBitmaps(m, 6, MF_BYCOMMAND, off, on));

  MENUITEMINFOA info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_DATA | MIIM_TYPE | MIIM_ID | MIIM_CHECKMARKS;
  // TRUE makes the second argument a position; the lookup further down passes FALSE, so 6 there is
  // a command.
  ASSERT_TRUE(GetMenuItemInfoA(m, 0, TRUE, &info));
  EXPECT_EQ(info.dwItemData, reinterpret_cast<ULONG_PTR>(&record));
  EXPECT_EQ(info.fType, static_cast<UINT>(MFT_OWNERDRAW));
  EXPECT_EQ(info.wID, 5u);
  EXPECT_EQ(info.hbmpChecked, nullptr);
  ASSERT_TRUE(GetMenuItemInfoA(m, 1, TRUE, &info));
  EXPECT_EQ(info.fType, static_cast<UINT>(MFT_OWNERDRAW | MFT_SEPARATOR));
  EXPECT_EQ(info.dwItemData, reinterpret_cast<ULONG_PTR>(&record));

  char text[32];
  info.fMask = MIIM_CHECKMARKS | MIIM_STRING;
  info.dwTypeData = text;
  // cch is the buffer's size on the way in and the length of the text, without its terminator, on
  // the way out.
  info.cch = sizeof text;
  ASSERT_TRUE(GetMenuItemInfoA(m, 6, FALSE, &info));
  EXPECT_EQ(info.hbmpChecked, on);
  EXPECT_EQ(info.hbmpUnchecked, off);
  // The label was set as UTF-16 and is read back in the narrow code page, so this covers the
  // conversion too.
  EXPECT_STREQ(text, "宽\tCtrl+W");
  EXPECT_EQ(info.cch, std::strlen("宽\tCtrl+W"));

  info.cbSize = 12;  // not a size this record ever had
  EXPECT_FALSE(GetMenuItemInfoA(m, 0, TRUE, &info));
  DestroyMenu(m);
  // The test made the bitmaps and deletes them itself, once the menu that refers to them is gone.
  DeleteObject(on);
  DeleteObject(off);
}

TEST_F(Menus, StringsConvertBothWaysAndTruncateOnWholeCharacters) {
  HMENU m = CreatePopupMenu();
  AppendMenuA(m, MF_STRING, 1, "更多皮肤...");
  WCHAR wide[16];
  // The wide length counts UTF-16 units: four characters and three dots make 7, where the narrow
  // string has 4 * 2 + 3 = 11 bytes.
  EXPECT_EQ(GetMenuStringW(m, 1, wide, 16, MF_BYCOMMAND), 7);
  EXPECT_EQ(std::u16string(wide), u"更多皮肤...");
  // Six bytes leave five for text and one for the terminator.
  char buf[6];
  // Five bytes would end inside 皮: only 更多 fits.
  EXPECT_EQ(GetMenuStringA(m, 1, buf, sizeof buf, MF_BYCOMMAND), 4);
  EXPECT_STREQ(buf, "更多");
  // With no buffer the call returns the full length, which lets a caller size one first.
  EXPECT_EQ(GetMenuStringA(m, 1, nullptr, 0, MF_BYCOMMAND), static_cast<int>(std::strlen("更多皮肤...")));
  EXPECT_EQ(GetMenuStringA(m, 2, buf, sizeof buf, MF_BYCOMMAND), 0);
  DestroyMenu(m);
}

TEST_F(Menus, HandlesFitInThirtyOneBitsAndAreNotReusedAtOnce) {
  HMENU a = CreateMenu();
  DestroyMenu(a);
  HMENU b = CreateMenu();
  // If the handle were reused at once, a stale copy of a would silently name the new menu.
  EXPECT_NE(a, b);
  // Below 2^31 a handle keeps its value when it passes through a signed 32-bit integer.
  EXPECT_LT(reinterpret_cast<uintptr_t>(b), uintptr_t{1} << 31);
  EXPECT_FALSE(IsMenu(a));
  DestroyMenu(b);
}

// ---- templates -----------------------------------------------------------------

TEST_F(Menus, TemplateBuildsTheTreeWithSeparatorsAndStates) {
  // MF_END marks the last item of its level, and a popup's items follow it directly. So 101 closes
  // the innermost popup, 102 the first one, "skin" the top level, and 32781 the items of "skin".
  menutpl::Builder t;
  t.Popup(0, u"文件");
  t.Item(MF_CHECKED, 100, u"打开\tCtrl+O");
  t.Item(0, 0, u"");  // a separator as the resource compiler writes it
  t.Popup(MF_GRAYED, u"最近");
  t.Item(MF_END, 101, u"一");
  t.Item(MF_END | MF_GRAYED, 102, u"退出");
  t.Popup(MF_END, u"skin");
  t.Item(MF_END, 32781, u"更多皮肤...");
  HMENU m = LoadMenuIndirectA(t.bytes.data());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(Items(m), (std::vector<std::string>{"[文件]", "[skin]"}));
  HMENU file = GetSubMenu(m, 0);
  EXPECT_EQ(Items(file), (std::vector<std::string>{"100:打开\tCtrl+O", "-", "[最近]", "102:退出"}));
  EXPECT_EQ(GetMenuState(file, 100, MF_BYCOMMAND), static_cast<UINT>(MF_CHECKED));
  EXPECT_EQ(GetMenuState(file, 102, MF_BYCOMMAND), static_cast<UINT>(MF_GRAYED));  // MF_END is not a state
  // One item, popup and grayed: 0x100 | 0x10 | 0x1 = 0x111.
  EXPECT_EQ(GetMenuState(file, 2, MF_BYPOSITION), (1u << 8) | MF_POPUP | MF_GRAYED);
  EXPECT_EQ(Items(GetSubMenu(file, 2)), (std::vector<std::string>{"101:一"}));
  EXPECT_EQ(Items(GetSubMenu(m, 1)), (std::vector<std::string>{"32781:更多皮肤..."}));
  DestroyMenu(m);
}

TEST_F(Menus, MalformedTemplatesAreRefusedWithoutReadingPastThem) {
  menutpl::Builder t;
  t.Popup(MF_END, u"p");
  t.Item(0, 1, u"one");
  t.Item(MF_END, 2, u"two");
  // Loading the whole template first shows that it is valid, so each failure below is due to the
  // cut alone.
  auto whole = platform::user::LoadMenuFromTemplate(t.bytes);
  ASSERT_NE(whole, nullptr);
  DestroyMenu(whole);
  // Every shorter prefix is a truncated template; each copy is exactly that long, so ASan sees any overread.
  for (size_t n = 0; n < t.bytes.size(); ++n) {
    // The template is 4 + 6 + 12 + 12 = 34 bytes long, so the cuts run from 0 to 33 bytes; the
    // empty one must be refused as well.
    std::vector<uint8_t> cut(t.bytes.begin(), t.bytes.begin() + static_cast<std::ptrdiff_t>(n));
    SetLastError(0);
    EXPECT_EQ(platform::user::LoadMenuFromTemplate(cut), nullptr) << n;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA) << n;
  }
  std::vector<uint8_t> extended = t.bytes;
  // Byte 0 is the low half of the version word, which becomes 1.
  extended[0] = 1;  // the extended template is not read
  EXPECT_EQ(platform::user::LoadMenuFromTemplate(extended), nullptr);
  std::vector<uint8_t> farOffset = t.bytes;
  // Bytes 2 and 3 give the distance from the header to the first item; 255 is far beyond the 34
  // bytes there are.
  farOffset[2] = 0xFF;  // the items would start past the end
  EXPECT_EQ(platform::user::LoadMenuFromTemplate(farOffset), nullptr);

  menutpl::Builder deep;  // popups nested beyond any sensible depth
  // Each popup is the last item of its level, so the template is complete and well formed; only
  // its depth of 40 can be the reason to refuse it.
  for (int i = 0; i < 40; ++i) deep.Popup(MF_END, u"d");
  deep.Item(MF_END, 1, u"x");
  EXPECT_EQ(platform::user::LoadMenuFromTemplate(deep.bytes), nullptr);
}

// The program's own menus come from the built-in resource table.
TEST_F(Menus, LoadMenuReadsTheProgramsMenuResources) {
  HMENU m = LoadMenuA(nullptr, MAKEINTRESOURCEA(130));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(Items(m), (std::vector<std::string>{"[playerlist]"}));
  EXPECT_EQ(Items(GetSubMenu(m, 0)),
            (std::vector<std::string>{"1900:用户名", "1901:详细信息", "-", "1902:级别：", "1903:积分：", "1904:银子：", "-",
                                      "1905:呼叫玩家", "1906:允许看牌"}));
  DestroyMenu(m);
  // "#131" is the text form of the numeric id 131, and the program's own module handle stands for
  // the same module as the null above.
  m = LoadMenuA(GetModuleHandleA(nullptr), "#131");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(Items(GetSubMenu(m, 0)), (std::vector<std::string>{"32781:更多皮肤..."}));
  DestroyMenu(m);
  SetLastError(0);
  EXPECT_EQ(LoadMenuA(nullptr, MAKEINTRESOURCEA(132)), nullptr);  // a dialog's id, no menu
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
}

// ---- window menus ---------------------------------------------------------------------

TEST_F(Menus, AWindowsMenuIsRecordedAndGoesWithTheWindow) {
  HWND top = Top();
  HWND child = rec::Create(WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, top);
  HMENU bar = CreateMenu();
  EXPECT_TRUE(SetMenu(top, bar));
  EXPECT_EQ(GetMenu(top), bar);
  // A child window cannot have a menu bar, so the call fails and bar stays with top.
  EXPECT_FALSE(SetMenu(child, bar));
  EXPECT_EQ(GetMenu(child), nullptr);
  EXPECT_TRUE(SetMenu(top, nullptr));  // taken off, not destroyed
  EXPECT_EQ(GetMenu(top), nullptr);
  EXPECT_TRUE(IsMenu(bar));
  // Attached again, because only a menu the window holds at that moment is destroyed with it.
  EXPECT_TRUE(SetMenu(top, bar));
  HMENU sys = GetSystemMenu(top, FALSE);
  ASSERT_NE(sys, nullptr);
  // Asking again returns the same handle, so changes made through it last.
  EXPECT_EQ(GetSystemMenu(top, FALSE), sys);
  DestroyWindow(top);
  EXPECT_FALSE(IsMenu(bar));
  EXPECT_FALSE(IsMenu(sys));
}

TEST_F(Menus, AGrayedCloseOnTheSystemMenuRefusesTheCloseCommand) {
  HWND box = Top();
  HMENU sys = GetSystemMenu(box, FALSE);
  ASSERT_NE(sys, nullptr);
  EXPECT_NE(GetMenuState(sys, SC_CLOSE, MF_BYCOMMAND), static_cast<UINT>(-1));
  EXPECT_EQ(EnableMenuItem(sys, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED), MF_ENABLED);
  EXPECT_FALSE(platform::IsCloseCommandEnabled(box));
  // SendMessageA returns after the command has been handled, so the window and the log can be
  // checked at once.
  SendMessageA(box, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_TRUE(IsWindow(box));
  EXPECT_EQ(rec::Count(box, WM_CLOSE), 0);

  // With TRUE the call resets the system menu and returns null, so there is no new handle to use.
  EXPECT_EQ(GetSystemMenu(box, TRUE), nullptr);  // back to the default: Close works again
  EXPECT_TRUE(platform::IsCloseCommandEnabled(box));
  SendMessageA(box, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_FALSE(IsWindow(box));
}

}  // namespace
