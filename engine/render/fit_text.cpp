/*
 * Fits a label by trial: a pass derives the font height from the box, spreads the left-over width
 * between the characters, and tests two rows for labels made only of double-byte characters. When
 * the height comes out too small, ShortenLabel trims the label and the next pass keeps the margins
 * already chosen. A byte is taken to be half the font height wide, so a double-byte character is
 * square.
 */
#include "engine/render/fit_text.h"

#include <algorithm>

namespace {

bool IsLead(char c) { return static_cast<unsigned char>(c) > 127; }

struct Counts {
  INT singles = 0, doubles = 0, characters = 0;
  bool allDouble = true;
};

// Characters after the first one, and whether every one is double-byte.
Counts CountCharacters(const std::string& label) {
  Counts c;
  for (size_t i = 0; i < label.size();) {
    bool dbl = IsLead(label[i]) && i + 1 < label.size();
    if (!dbl) c.allDouble = false;
    if (i > 0) (dbl ? c.doubles : c.singles)++;
    ++c.characters;
    i += dbl ? 2 : 1;
  }
  return c;
}

INT Div(INT a, INT b) { return b > 0 ? a / b : 0; }
INT NonNegative(INT v) { return std::max(v, 0); }

}  // namespace

void ShortenLabel(std::string& label) {
  const size_t n = label.size();
  if (n < 3) {
    label.clear();
  } else if (n < 5) {
    label.resize(IsLead(label[0]) ? 2 : 1);
  } else {
    int k = 0;
    for (size_t i = n - 4; i < n; ++i) k += IsLead(label[i]) ? 1 : 0;
    // If both bytes of a character are above 127, an odd count means the four-byte tail starts in
    // the middle of one, so one byte more is kept.
    label.resize(k % 2 ? n - 3 : n - 4);
    label += "..";
  }
}

POINT FitTextInBox(INT W, INT H, std::string& label, TextStyle& style, INT mx, INT my, INT fh) {
  if (label.empty()) return POINT{0, 0};
  // The loop overwrites mx and my, so the two-row attempt needs these to know they were chosen
  // here.
  const bool chooseX = mx == 0, chooseY = my == 0;
  const INT myPassed = my;
  bool shortened = false;
  INT h = 0, left = 0, top = 0, pitch = 0, rowSpace = 0;
  for (;;) {
    INT n = static_cast<INT>(label.size());
    // With chosen margins of s / 2 a side, n half-widths plus two fill W: W = 100 and n = 8 give s
    // = 20.
    INT s = mx == 0 ? Div(2 * W, n + 2) : Div(2 * (W - 2 * mx), n);
    INT limit = my == 0 ? static_cast<INT>(H / 1.5) : H - 2 * my;
    s = NonNegative(std::min(s, limit));
    if (mx == 0) mx = s / 2;
    if (my == 0) my = s / 4;
    h = (fh ? fh : s) & ~1;
    const INT m = std::max(std::min(W, H) / 5, 12);
    if (fh) {
      while (W - 2 * mx - h * n / 2 < 0) {
        ShortenLabel(label);
        shortened = true;
        if (label.empty()) return POINT{0, 0};
        n = static_cast<INT>(label.size());
      }
    }
    const Counts c = CountCharacters(label);
    const INT a = c.singles, b = c.doubles;
    const INT t = h * n / 2;
    INT gap = std::max(Div(W - t, a + 2 + 2 * b), mx);
    top = NonNegative((H - h) / 2);
    bool spaced = n > 2 || (n == 2 && !c.allDouble);
    pitch = spaced ? NonNegative(Div(W - 2 * gap - t, a + 2 * b)) : 0;
    rowSpace = 0;
    left = NonNegative((W - (a + 2 * b) * pitch - t) / 2);

    // Two equal rows need an even number of characters. With W = 100, H = 60, no margins given and
    // four characters, s2 is 20, top 6 and rowSpace 8, and 6 + 20 + 8 + 20 + 6 fills H.
    if (c.allDouble && n >= 4 && n % 4 == 0 && !shortened && !fh) {
      INT s2 = chooseX ? Div(2 * W, n / 2 + 2) : Div(4 * (W - 2 * mx), n);
      INT limit2 = chooseY ? H / 3 : (H - 2 * my) / 2;
      s2 = NonNegative(std::min(s2, limit2));
      if (chooseX) mx = s2 / 2;
      if (chooseY) my = s2 / 2;
      if (h <= s2) {
        h = s2 & ~1;
        const INT u = c.characters - 2;
        const INT t2 = h * n / 4;
        gap = std::max(mx, Div(W - t2, u + 2));
        top = NonNegative(std::max(myPassed, (H - 4 * (s2 / 2)) / 3));
        pitch = n < 5 ? 0 : NonNegative(Div(W - 2 * gap - t2, u));
        left = NonNegative((W - u * pitch - t2) / 2);
        rowSpace = NonNegative(H - 2 * (h + top));
      }
    }
    bool cut = false;
    if (h < m && n > 4 && !fh) {
      ShortenLabel(label);
      shortened = cut = true;
    }
    // A fixed height below the minimum shortens nothing here: stop then.
    if (h >= m || label.size() < 5 || !cut) break;
  }
  style.height = h;
  style.fullWidth = h;
  style.pitch = pitch;
  style.rowSpace = rowSpace;
  style.leftMargin = left;
  return POINT{left, top};
}
