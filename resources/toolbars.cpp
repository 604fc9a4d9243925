// The frame's toolbar (128, beside menu 128) and its 16-colour button strip
// (bitmap 128), drawn here in the standard button colours: light grey ground,
// white light, dark grey shadow, black outline. The icon menu takes a
// command's picture from them. A toolbar resource is a version word (1), the
// button width and height, the item count and one command per item (0 for a
// separator, which has no picture).
#include <cstdint>
#include <vector>

#include "resources/built_in.h"

namespace platform::res {
namespace {

constexpr uintptr_t kBitmap = 2;
constexpr uintptr_t kToolbar = 241;
constexpr int kButtonW = 16, kButtonH = 15;

// The 16 colours of the standard palette (0x00RRGGBB), in their usual order.
constexpr uint32_t kPalette[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
                                   0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
enum : uint8_t { kBlack = 0, kMaroon = 1, kSilver = 7, kGrey = 8, kBlue = 12, kWhite = 15 };

// Rows of one button: '.' ground, 'k' black, 'g' dark grey, 'w' white, 'm' maroon, 'b' blue.
using Picture = const char* const[kButtonH];

// 退出: an open door and an arrow leaving through it.
constexpr Picture kExit = {
    "................", "...kkkkkkkk.....", "...kwwwwwwk.....", "...kwmmmmgk.....", "...kwmmmmgk..b..",
    "...kwmmmmgk..bb.", "...kwmmwmgkbbbbb", "...kwmmmmgk..bb.", "...kwmmmmgk..b..", "...kwmmmmgk.....",
    "...kwmmmmgk.....", "...kwgggggk.....", "...kkkkkkkk.....", "................", "................",
};

// 关于: a blue question mark on a white sheet with its shadow.
constexpr Picture kAbout = {
    "................", "..kkkkkkkkkk....", "..kwwwwwwwwkg...", "..kwwbbbbwwkg...", "..kwbbwwbbwkg...",
    "..kwwwwwbbwkg...", "..kwwwwbbwwkg...", "..kwwwbbwwwkg...", "..kwwwbbwwwkg...", "..kwwwwwwwwkg...",
    "..kwwwbbwwwkg...", "..kwwwwwwwwkg...", "..kkkkkkkkkkg...", "...gggggggggg...", "................",
};

uint8_t IndexOf(char c) {
  switch (c) {
    case 'k': return kBlack;
    case 'g': return kGrey;
    case 'w': return kWhite;
    case 'm': return kMaroon;
    case 'b': return kBlue;
    default: return kSilver;
  }
}

// The buttons side by side as a packed 4-bit DIB, bottom-up.
std::vector<uint8_t> ButtonStrip(const std::vector<const Picture*>& buttons) {
  const int width = kButtonW * static_cast<int>(buttons.size());
  const int stride = ((width * 4 + 31) / 32) * 4;
  std::vector<uint8_t> out;
  Put(out, 40, 4);
  Put(out, static_cast<uint32_t>(width), 4);
  Put(out, kButtonH, 4);
  Put(out, 1, 2);
  Put(out, 4, 2);
  Put(out, 0, 4);  // BI_RGB
  Put(out, static_cast<uint32_t>(stride * kButtonH), 4);
  Put(out, 0, 4);
  Put(out, 0, 4);
  Put(out, 16, 4);
  Put(out, 0, 4);
  for (uint32_t rgb : kPalette) Put(out, rgb, 4);  // B, G, R, 0 as the little-endian word
  for (int y = kButtonH - 1; y >= 0; --y) {
    std::vector<uint8_t> row(static_cast<size_t>(stride), 0);
    for (int x = 0; x < width; ++x) {
      const Picture& p = *buttons[static_cast<size_t>(x / kButtonW)];
      const uint8_t index = IndexOf(p[y][x % kButtonW]);
      row[static_cast<size_t>(x / 2)] |= static_cast<uint8_t>(x % 2 ? index : index << 4);
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

std::vector<uint8_t> Toolbar(const std::vector<uint16_t>& commands) {
  std::vector<uint8_t> out;
  Put(out, 1, 2);
  Put(out, kButtonW, 2);
  Put(out, kButtonH, 2);
  Put(out, static_cast<uint32_t>(commands.size()), 2);
  for (uint16_t c : commands) Put(out, c, 2);
  return out;
}

}  // namespace

void AddToolbars(TableBuilder& t) {
  // Menu 128's commands: 退出 (0xE141), then, after a separator, 关于 (0xE140).
  t.Add(kToolbar, 128, Toolbar({0xE141, 0, 0xE140}));
  t.Add(kBitmap, 128, ButtonStrip({&kExit, &kAbout}));
}

}  // namespace platform::res
