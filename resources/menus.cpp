// The program's menus, written as nested lists and turned into the standard
// binary menu template (header, then per item a flag word, a command id
// unless it opens a popup, and a UTF-16 label; 0x80 ends a level).
#include <cstdint>
#include <string_view>
#include <vector>

#include "resources/built_in.h"

namespace platform::res {
namespace {

constexpr uint16_t kPopup = 0x0010;
constexpr uint16_t kEnd = 0x0080;

struct Item {
  std::u16string_view label;  // empty with id 0: a separator
  uint16_t id;
  std::vector<Item> popup;
};

void Emit(std::vector<uint8_t>& out, const std::vector<Item>& level) {
  for (size_t i = 0; i < level.size(); ++i) {
    const Item& it = level[i];
    uint16_t flags = i + 1 == level.size() ? kEnd : 0;
    if (!it.popup.empty()) flags |= kPopup;
    Put(out, flags, 2);
    if (it.popup.empty()) Put(out, it.id, 2);
    for (char16_t c : it.label) Put(out, static_cast<uint16_t>(c), 2);
    Put(out, 0, 2);
    if (!it.popup.empty()) Emit(out, it.popup);
  }
}

std::vector<uint8_t> MenuTemplate(const std::vector<Item>& top) {
  std::vector<uint8_t> out;
  Put(out, 0, 2);  // version
  Put(out, 0, 2);  // header size beyond these four bytes
  Emit(out, top);
  return out;
}

}  // namespace

void AddMenus(TableBuilder& t) {
  constexpr uintptr_t kMenu = 4;
  // 128: the frame's menu, removed when the frame shows.
  t.Add(kMenu, 128,
        MenuTemplate({{u"游戏(&G)", 0, {{u"退出(&X)", 0xE141, {}}}},
                      {u"帮助(&H)", 0, {{u"关于(&A)...", 0xE140, {}}}}}));
  // 130: the player list's context menu; the pane fills in the texts.
  t.Add(kMenu, 130,
        MenuTemplate({{u"playerlist",
                       0,
                       {{u"用户名", 1900, {}},
                        {u"详细信息", 1901, {}},
                        {u"", 0, {}},
                        {u"级别：", 1902, {}},
                        {u"积分：", 1903, {}},
                        {u"银子：", 1904, {}},
                        {u"", 0, {}},
                        {u"呼叫玩家", 1905, {}},
                        {u"允许看牌", 1906, {}}}}}));
  // 131: the skin menu; the skins are inserted before its one item.
  t.Add(kMenu, 131, MenuTemplate({{u"skin", 0, {{u"更多皮肤...", 32781, {}}}}}));
}

}  // namespace platform::res
