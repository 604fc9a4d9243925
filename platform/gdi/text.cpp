// Text output and measurement: TextOut, DrawText, extents and metrics.
//
// A call decodes its text into characters, lays them out with the glyphs of
// the DC's font under the font engine's lock, and then draws the placed
// glyphs under the canvas guard; the two locks are never held together.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/gdi/font_engine.h"
#include "platform/gdi/gdi_internal.h"

namespace platform::gdi {
namespace {

struct Char {
  char32_t cp;
  bool wide;  // a full advance: a double-byte character
  bool mark;  // underlined by a '&' prefix
};

// Lead and trail byte make one character; any other byte stands alone (a
// lead byte without its trail as U+FFFD), and nothing past `n` is read.
void DecodeA(const char* s, size_t n, std::vector<Char>& out) {
  out.reserve(out.size() + n);
  for (size_t i = 0; i < n; ++i) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out.push_back(Char{b, false, false});
    } else if (b >= 0x81 && b <= 0xFE && i + 1 < n && static_cast<unsigned char>(s[i + 1]) >= 0x40) {
      out.push_back(Char{GbkPair(b, static_cast<unsigned char>(s[i + 1])), true, false});
      ++i;
    } else {
      out.push_back(Char{GbkSingle(b), false, false});
    }
  }
}

void DecodeW(const char16_t* s, size_t n, std::vector<Char>& out) {
  out.reserve(out.size() + n);
  for (size_t i = 0; i < n; ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    out.push_back(Char{c, c >= 0x80, false});
  }
}

size_t WideLength(const char16_t* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

// What a call needs of the DC's font.
struct Font {
  std::shared_ptr<font::SizedFont> sized;
  font::Metrics m;
  LOGFONTA lf{};
  int quarter = 0;  // quarter turns counter-clockwise

  int Advance(const Char& c) const { return c.wide ? m.full : m.half; }
};

std::shared_ptr<FontObj> FontOf(const DcState& st) {
  std::shared_ptr<Object> o = st.font ? st.font : Stock(SYSTEM_FONT);
  return std::static_pointer_cast<FontObj>(o);
}

// Under the engine lock.
Font TakeFont(FontObj& f) {
  if (!f.sized || f.generation != font::Generation()) {
    f.sized = font::Resolve(f.lf);
    f.generation = font::Generation();
  }
  Font r;
  r.sized = f.sized;
  r.m = font::MetricsOf(*f.sized);
  r.lf = f.lf;
  int e = ((f.lf.lfEscapement % 3600) + 3600) % 3600;
  r.quarter = ((e + 450) / 900) % 4;
  return r;
}

struct Placed {
  std::shared_ptr<const font::Glyph> glyph;
  int pen;
};

// One line of placed glyphs along the baseline.
struct Run {
  std::vector<Placed> glyphs;
  std::vector<std::pair<int, int>> marks;  // underlined spans [from, to)
  int width = 0;
};

// Under the engine lock. Into an empty run.
void Shape(Font& f, const Char* begin, const Char* end, Run& r) {
  r.glyphs.reserve(static_cast<size_t>(end - begin));
  for (const Char* c = begin; c != end; ++c) {
    int adv = f.Advance(*c);
    r.glyphs.push_back(Placed{font::GlyphOf(*f.sized, c->cp, c->wide), r.width});
    if (c->mark) r.marks.emplace_back(r.width, r.width + adv);
    r.width += adv;
  }
}

Run Shape(Font& f, const Char* begin, const Char* end) {
  Run r;
  Shape(f, begin, end, r);
  return r;
}

// A thread's text buffers, kept between calls: a caller drawing one character
// a call would otherwise allocate them anew for every character. Emptied
// after each call, so no glyph is held beyond it.
struct TextOutBuffers {
  std::vector<Char> chars;
  Run run;

  void Release() {
    constexpr size_t kKeep = 256;
    chars.clear();
    run.glyphs.clear();
    run.marks.clear();
    run.width = 0;
    if (chars.capacity() > kKeep) std::vector<Char>().swap(chars);
    if (run.glyphs.capacity() > kKeep) std::vector<Placed>().swap(run.glyphs);
  }
};

int Measure(const Font& f, const Char* begin, const Char* end) {
  int w = 0;
  for (const Char* c = begin; c != end; ++c) w += f.Advance(*c);
  return w;
}

// Text space (u along the baseline, v down the cell) to view pixels for a
// cell whose top-left corner is (x, y), turned by `q` quarter turns.
struct Frame {
  int x, y, q;

  void Map(int u, int v, int* X, int* Y) const {
    switch (q) {
      case 0: *X = x + u; *Y = y + v; break;
      case 1: *X = x + v; *Y = y - 1 - u; break;
      case 2: *X = x - 1 - u; *Y = y - 1 - v; break;
      default: *X = x - 1 - v; *Y = y + u; break;
    }
  }
  void Unmap(int X, int Y, int* u, int* v) const {
    switch (q) {
      case 0: *u = X - x; *v = Y - y; break;
      case 1: *v = X - x; *u = y - 1 - Y; break;
      case 2: *u = x - 1 - X; *v = y - 1 - Y; break;
      default: *v = x - 1 - X; *u = Y - y; break;
    }
  }
  // The view rectangle of the text-space box [u0, u1) x [v0, v1).
  RECT Box(int u0, int v0, int u1, int v1) const {
    if (u1 <= u0 || v1 <= v0) return RECT{0, 0, 0, 0};
    int ax, ay, bx, by;
    Map(u0, v0, &ax, &ay);
    Map(u1 - 1, v1 - 1, &bx, &by);
    return RECT{std::min(ax, bx), std::min(ay, by), std::max(ax, bx) + 1, std::max(ay, by) + 1};
  }
};

void DrawGlyph(const Canvas& c, CanvasGuard& guard, const Frame& fr, const font::Glyph& g, int pen, uint32_t px) {
  if (g.width <= 0 || g.height <= 0) return;
  const int u0 = pen + g.x, v0 = g.y;
  RECT box = fr.Box(u0, v0, u0 + g.width, v0 + g.height);
  const bool words = c.view.fmt != Fmt::Rgb24;
  for (const RECT& r : c.clip.Rects()) {
    RECT i{std::max(r.left, box.left), std::max(r.top, box.top), std::min(r.right, box.right),
           std::min(r.bottom, box.bottom)};
    if (i.left >= i.right || i.top >= i.bottom) continue;
    for (int Y = i.top; Y < i.bottom; ++Y) {
      uint32_t* row = words ? c.view.Row32(Y) : nullptr;
      for (int X = i.left; X < i.right; ++X) {
        int u, v;
        fr.Unmap(X, Y, &u, &v);
        if (!g.Lit(u - u0, v - v0)) continue;
        if (words) {
          row[X] = px;
        } else {
          c.view.Set(X, Y, px);
        }
      }
    }
    guard.Touch(i);
  }
}

// Draws a shaped line with its cell's top-left at view point (x, y).
void DrawRun(const Canvas& c, CanvasGuard& guard, int x, int y, const Font& f, const Run& run) {
  const Frame fr{x, y, f.quarter};
  const DcState& st = c.attrs;
  const Fmt fmt = c.view.fmt;
  if (st.bkMode == OPAQUE) FillBox(c, fr.Box(0, 0, run.width, f.m.height), Realize(st.bkColor, fmt), guard);
  const uint32_t px = Realize(st.textColor, fmt);
  for (const Placed& p : run.glyphs) DrawGlyph(c, guard, fr, *p.glyph, p.pen, px);
  const int ul0 = f.m.ulTop, ul1 = f.m.ulTop + f.m.ulThickness;
  if (f.lf.lfUnderline) FillBox(c, fr.Box(0, ul0, run.width, ul1), px, guard);
  for (const auto& [from, to] : run.marks) FillBox(c, fr.Box(from, ul0, to, ul1), px, guard);
}

// The DC's canvas and font; false for an unknown DC or one without pixels.
bool TakeDc(HDC hdc, Canvas* c, std::shared_ptr<FontObj>* fo) {
  auto lock = Lock();
  std::shared_ptr<DcObj> dc = FindDc(hdc);
  if (!dc || !TakeCanvas(*dc, c)) return false;
  *fo = FontOf(dc->st);
  return true;
}

bool TakeDcFont(HDC hdc, std::shared_ptr<FontObj>* fo) {
  auto lock = Lock();
  std::shared_ptr<DcObj> dc = FindDc(hdc);
  if (!dc) return false;
  *fo = FontOf(dc->st);
  return true;
}

bool Extent(HDC hdc, const std::vector<Char>& chars, LPSIZE size) {
  std::shared_ptr<FontObj> fo;
  if (!size || !TakeDcFont(hdc, &fo)) return false;
  auto lock = font::EngineLock();
  Font f = TakeFont(*fo);
  *size = SIZE{Measure(f, chars.data(), chars.data() + chars.size()), f.m.height};
  return true;
}

// ---- DrawText ------------------------------------------------------------------

bool IsBlank(const Char& c) { return c.cp == ' ' || c.cp == '\t' || c.cp == 0x3000; }
bool IsBreak(const Char& c) { return c.cp == '\r' || c.cp == '\n'; }

// "&x" marks x; "&&" is a plain '&'; a last lone '&' is dropped.
void TakePrefixes(std::vector<Char>& chars) {
  std::vector<Char> out;
  out.reserve(chars.size());
  for (size_t i = 0; i < chars.size(); ++i) {
    if (chars[i].cp != '&') {
      out.push_back(chars[i]);
      continue;
    }
    if (i + 1 == chars.size()) break;
    Char next = chars[++i];
    if (next.cp != '&') next.mark = true;
    out.push_back(next);
  }
  chars.swap(out);
}

struct Span {
  size_t begin, end;
};

// Greedy filling of one paragraph: breaks at blanks (which are dropped) and
// before or after any double-byte character. A word wider than the line
// keeps a line of its own; blanks that open the paragraph are kept.
void Wrap(const Font& f, const std::vector<Char>& t, size_t begin, size_t end, int limit, std::vector<Span>& lines) {
  size_t start = begin, contentEnd = begin;
  int width = 0;    // of [start, contentEnd)
  int pending = 0;  // blanks after contentEnd
  bool content = false;
  size_t i = begin;
  while (i < end) {
    size_t j = i + 1;
    if (IsBlank(t[i])) {
      while (j < end && IsBlank(t[j])) ++j;
      pending += Measure(f, t.data() + i, t.data() + j);
      i = j;
      continue;
    }
    if (!t[i].wide)
      while (j < end && !t[j].wide && !IsBlank(t[j])) ++j;
    int w = Measure(f, t.data() + i, t.data() + j);
    if (content && width + pending + w > limit) {
      lines.push_back(Span{start, contentEnd});
      start = contentEnd = i;
      width = pending = 0;
      content = false;
      continue;
    }
    width += pending + w;
    pending = 0;
    contentEnd = j;
    content = true;
    i = j;
  }
  lines.push_back(Span{start, contentEnd});
}

int DrawChars(HDC hdc, std::vector<Char>& chars, LPRECT rect, UINT format) {
  if (!rect) return 0;
  Canvas c;
  std::shared_ptr<FontObj> fo;
  const bool calc = (format & DT_CALCRECT) != 0;
  if (calc ? !TakeDcFont(hdc, &fo) : !TakeDc(hdc, &c, &fo)) return 0;
  if (!(format & DT_NOPREFIX)) TakePrefixes(chars);

  const bool single = (format & DT_SINGLELINE) != 0;
  const bool wrap = (format & DT_WORDBREAK) && !single;
  const int limit = rect->right - rect->left;

  Font f;
  std::vector<Span> lines;
  std::vector<Run> runs;
  {
    auto lock = font::EngineLock();
    f = TakeFont(*fo);
    size_t p = 0;
    while (p < chars.size()) {
      size_t e = p;
      if (!single)
        while (e < chars.size() && !IsBreak(chars[e])) ++e;
      else
        e = chars.size();
      if (wrap) {
        Wrap(f, chars, p, e, limit, lines);
      } else {
        lines.push_back(Span{p, e});
      }
      if (e < chars.size() && chars[e].cp == '\r' && e + 1 < chars.size() && chars[e + 1].cp == '\n') ++e;
      p = e + 1;  // a final line break opens no line
    }
    if (!calc) {
      runs.reserve(lines.size());
      for (const Span& s : lines) runs.push_back(Shape(f, chars.data() + s.begin, chars.data() + s.end));
    }
  }

  const int lineHeight = f.m.height;
  const int height = lineHeight * static_cast<int>(lines.size());
  if (calc) {
    int widest = 0;
    for (const Span& s : lines) widest = std::max(widest, Measure(f, chars.data() + s.begin, chars.data() + s.end));
    rect->right = rect->left + widest;
    rect->bottom = rect->top + height;
    return height;
  }

  int top = rect->top;
  if (single && (format & DT_VCENTER)) top = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
  if (single && (format & DT_BOTTOM)) top = rect->bottom - lineHeight;
  if (!(format & DT_NOCLIP))
    c.clip.Intersect(RECT{c.X(rect->left), c.Y(rect->top), c.X(rect->right), c.Y(rect->bottom)});
  {
    CanvasGuard guard(c);
    for (size_t k = 0; k < runs.size(); ++k) {
      const Run& run = runs[k];
      int x = rect->left;
      if (format & DT_CENTER) {
        x = rect->left + (limit - run.width) / 2;
      } else if (format & DT_RIGHT) {
        x = rect->right - run.width;
      }
      DrawRun(c, guard, c.X(x), c.Y(top + static_cast<int>(k) * lineHeight), f, run);
    }
  }
  if (single && (format & (DT_VCENTER | DT_BOTTOM))) return top - rect->top + lineHeight;
  return height;
}

}  // namespace
}  // namespace platform::gdi

using namespace platform::gdi;

BOOL TextOutA(HDC hdc, int x, int y, LPCSTR text, int count) {
  if (count < 0 || (count > 0 && !text)) return FALSE;
  Canvas c;
  std::shared_ptr<FontObj> fo;
  if (!TakeDc(hdc, &c, &fo)) return FALSE;
  thread_local TextOutBuffers buffers;
  struct Release {
    TextOutBuffers& b;
    ~Release() { b.Release(); }
  } release{buffers};
  DecodeA(text, static_cast<size_t>(count), buffers.chars);
  Font f;
  {
    auto lock = platform::gdi::font::EngineLock();
    f = TakeFont(*fo);
    Shape(f, buffers.chars.data(), buffers.chars.data() + buffers.chars.size(), buffers.run);
  }
  CanvasGuard guard(c);
  DrawRun(c, guard, c.X(x), c.Y(y), f, buffers.run);
  return TRUE;
}

int DrawTextA(HDC hdc, LPCSTR text, int count, LPRECT rect, UINT format) {
  if (!text || count < -1) return 0;
  std::vector<Char> chars;
  DecodeA(text, count == -1 ? std::strlen(text) : static_cast<size_t>(count), chars);
  return DrawChars(hdc, chars, rect, format);
}

int DrawTextW(HDC hdc, LPCWSTR text, int count, LPRECT rect, UINT format) {
  if (!text || count < -1) return 0;
  std::vector<Char> chars;
  DecodeW(text, count == -1 ? WideLength(text) : static_cast<size_t>(count), chars);
  return DrawChars(hdc, chars, rect, format);
}

BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR text, int count, LPSIZE size) {
  if (count < 0 || (count > 0 && !text)) return FALSE;
  std::vector<Char> chars;
  DecodeA(text, static_cast<size_t>(count), chars);
  return Extent(hdc, chars, size);
}

BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, LPSIZE size) {
  if (count < 0 || (count > 0 && !text)) return FALSE;
  std::vector<Char> chars;
  DecodeW(text, static_cast<size_t>(count), chars);
  return Extent(hdc, chars, size);
}

BOOL GetTextMetricsA(HDC hdc, LPTEXTMETRICA tm) {
  std::shared_ptr<FontObj> fo;
  if (!tm || !TakeDcFont(hdc, &fo)) return FALSE;
  Font f;
  {
    auto lock = platform::gdi::font::EngineLock();
    f = TakeFont(*fo);
  }
  const auto& m = f.m;
  TEXTMETRICA t{};
  t.tmHeight = m.height;
  t.tmAscent = m.ascent;
  t.tmDescent = m.height - m.ascent;
  t.tmInternalLeading = std::max(0, m.height - m.em);
  t.tmAveCharWidth = m.half;
  t.tmMaxCharWidth = m.full;
  t.tmWeight = f.lf.lfWeight == 0 ? FW_NORMAL : f.lf.lfWeight;
  t.tmDigitizedAspectX = 96;
  t.tmDigitizedAspectY = 96;
  t.tmFirstChar = 0x20;
  t.tmLastChar = 0xFF;
  t.tmDefaultChar = 0x1F;
  t.tmBreakChar = 0x20;
  t.tmItalic = f.lf.lfItalic ? 1 : 0;
  t.tmUnderlined = f.lf.lfUnderline ? 1 : 0;
  t.tmStruckOut = f.lf.lfStrikeOut ? 1 : 0;
  // Fixed pitch (the bit clear), outline faces.
  t.tmPitchAndFamily = static_cast<BYTE>((f.lf.lfPitchAndFamily & 0xF0) | TMPF_VECTOR | TMPF_TRUETYPE);
  t.tmCharSet = f.lf.lfCharSet == DEFAULT_CHARSET ? GB2312_CHARSET : f.lf.lfCharSet;
  *tm = t;
  return TRUE;
}
