// Fitting a label into a box: the layouts chosen and the shortening.
#include <gtest/gtest.h>

#include <string>

#include "engine/render/fit_text.h"

namespace {

TEST(EngineFitText, LayoutsForTheBoxes) {
  struct Case {
    const char* name;
    INT w, h, mx, my, fh;
    const char* label;
    const char* after;
    INT height, pitch, rowSpace, left, top;
  } cases[] = {
      {"four characters go on two lines", 90, 90, 0, 0, 0, "确定取消", "确定取消", 30, 0, 10, 15, 10},
      {"one character: no pitch, centred", 60, 30, 0, 0, 0, "确", "确", 20, 0, 0, 20, 5},
      {"two letters are spread", 60, 30, 0, 0, 0, "OK", "OK", 20, 14, 0, 13, 5},
      {"one line with margins given", 100, 40, 10, 5, 0, "开始游戏", "开始游戏", 20, 0, 0, 10, 10},
      {"a fixed height too large is cut with dots", 80, 30, 0, 0, 20, "离开游戏桌子", "离开..", 20, 2, 0, 6, 5},
      {"a small box shortens down to the minimum", 40, 20, 0, 0, 0, "abcdefghijklmnop", "abcd..", 12, 0, 0, 2, 4},
      {"empty stays empty", 50, 50, 0, 0, 0, "", "", 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string label = c.label;
    TextStyle style;
    // The label is shortened in place and the style filled in, while the result is the top left
    // corner of the text. In the first case two rows of 30 with 10 between them take 70 of 90,
    // which leaves 10 above.
    POINT at = FitTextInBox(c.w, c.h, label, style, c.mx, c.my, c.fh);
    EXPECT_EQ(label, c.after);
    // For an empty label only the label itself and the zero position are checked, not the style.
    if (*c.label == 0) {
      EXPECT_EQ(at.x, 0);
      EXPECT_EQ(at.y, 0);
      continue;
    }
    EXPECT_EQ(style.height, c.height);
    EXPECT_EQ(style.pitch, c.pitch);
    EXPECT_EQ(style.rowSpace, c.rowSpace);
    EXPECT_EQ(style.leftMargin, c.left);
    EXPECT_EQ(at.x, c.left);
    EXPECT_EQ(at.y, c.top);
  }
}

TEST(EngineFitText, ShorteningKeepsWholeCharacters) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"ab", ""},       {"确", ""},        {"abc", "a"},        {"确a", "确"},
      {"abcde", "a.."}, {"a确定", "a.."},  {"确定取", "确.."},  {"abcd确", "ab.."},
      {"确abc", "确.."},  // an odd count of high bytes: the cut keeps the character whole
  };
  for (const Case& c : cases) {
    std::string label = c.in;
    // Short labels just lose their end, "abc" to "a". Longer ones give up four letters for two
    // dots, so "abcde" becomes "a.." and every call makes the label shorter.
    ShortenLabel(label);
    EXPECT_EQ(label, c.out) << c.in;
  }
}

TEST(EngineFitText, ALabelWiderThanItsBoxStaysSane) {
  // A minimum of 40 in a box 200 x 200: nothing fits, yet no value wraps round.
  for (INT fh : {0, 60}) {
    std::string label = "这是一个很长很长很长的玩家名字啊";
    TextStyle style;
    // Two margins of 150 exceed the box by 100, so the room left is negative before any text is
    // placed.
    POINT at = FitTextInBox(200, 200, label, style, 150, 150, fh);
    SCOPED_TRACE(fh);
    EXPECT_GE(style.height, 0);
    EXPECT_GE(style.pitch, 0);
    EXPECT_GE(style.rowSpace, 0);
    EXPECT_GE(at.x, 0);
    EXPECT_GE(at.y, 0);
    EXPECT_LE(at.x, 200);
    EXPECT_LE(at.y, 200);
    // Shortening must have gone on until almost nothing was left, and then stopped.
    EXPECT_LT(label.size(), 5u);
  }
}

}  // namespace
