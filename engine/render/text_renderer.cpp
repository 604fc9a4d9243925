#include "engine/render/text_renderer.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "engine/core/engine_log.h"
#include "engine/render/row_road.h"

namespace {

constexpr INT kSide = TextRenderer::kScratchSide;
constexpr size_t kTagSearch = 256;

DWORD PixelOf(COLORREF c) {
  return 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

// Copies at most 31 bytes of `face`, never half a double-byte character.
void CopyFace(char (&out)[32], const char* face) {
  size_t n = 0;
  const char* f = face ? face : "";
  while (f[n]) {
    size_t step = (static_cast<unsigned char>(f[n]) > 128 && f[n + 1]) ? 2 : 1;
    if (n + step > sizeof(out) - 1) break;
    n += step;
  }
  std::memcpy(out, f, n);
  out[n] = 0;
}

// Tag values are pixels: none means anything beyond the measuring area
// (9999999 wide), and within this no sum of the layout can overflow.
constexpr long kTagPixelLimit = 10000000;
// Where the layout's running x and line top stop; a text that far out is
// off any canvas and any measure already.
constexpr int64_t kCoordinateLimit = 1 << 28;

INT TagPixels(long v) { return static_cast<INT>(std::clamp(v, -kTagPixelLimit, kTagPixelLimit)); }
INT Saturate(int64_t v) { return static_cast<INT>(std::clamp(v, -kCoordinateLimit, kCoordinateLimit)); }

// Comma-separated leading decimal integers, each within the int range; how
// many were read.
int ReadNumbers(const char* value, long* out, int max) {
  int count = 0;
  const char* p = value;
  for (;;) {
    while (*p == ' ') ++p;
    char* end = nullptr;
    long v = std::strtol(p, &end, 10);
    if (end == p) return count;
    if (count == max) return max + 1;
    out[count++] = std::clamp<long>(v, INT_MIN, INT_MAX);
    p = end;
    while (*p == ' ') ++p;
    if (*p != ',') return count;  // what follows the numbers is ignored
    ++p;
  }
}

long Number(const char* value) { return std::strtol(value, nullptr, 10); }

// A character's cell out of the scratch: every lit pixel of the first
// `copyCols` of the first `copyRows` rows sets the target pixel to `pixel`,
// and the first `clearCols` of the first `clearRows` rows are cleared behind
// it (clearRows >= copyRows, clearCols >= copyCols).
struct Cell {
  DWORD* scratch;
  DWORD* target;
  size_t targetStride;
  INT copyRows, copyCols, clearRows, clearCols;
  DWORD pixel;
};

void InkCellPlain(const Cell& k) {
  for (INT r = 0; r < k.clearRows; ++r) {
    DWORD* line = k.scratch + static_cast<size_t>(r) * kSide;
    if (r < k.copyRows) {
      DWORD* out = k.target + static_cast<size_t>(r) * k.targetStride;
      for (INT c = 0; c < k.copyCols; ++c) {  // branch-free: glyph edges defeat prediction
        const DWORD ink = 0u - static_cast<DWORD>(line[c] != 0);
        out[c] = (out[c] & ~ink) | (k.pixel & ink);
      }
    }
    std::memset(line, 0, sizeof(DWORD) * static_cast<size_t>(k.clearCols));
  }
}

#if defined(__x86_64__) || defined(__i386__)
// Eight pixels a step, copying and clearing in one pass. The target's last
// few pixels of a row go through lane masks, so nothing past the copied
// columns is read or written there; the scratch is cleared in whole steps
// (its pixels past the cell are clear already), so the cell must end 8
// pixels before the scratch's right edge.
__attribute__((target("avx2"))) void InkCellAvx2(const Cell& k) {
  const __m256i zero = _mm256_setzero_si256(), ink = _mm256_set1_epi32(static_cast<int>(k.pixel));
  const __m256i copyTail =
      _mm256_cmpgt_epi32(_mm256_set1_epi32(k.copyCols & 7), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  const INT clearSteps = (k.clearCols + 7) & ~7;
  for (INT r = 0; r < k.clearRows; ++r) {
    int* line = reinterpret_cast<int*>(k.scratch + static_cast<size_t>(r) * kSide);
    int* out = r < k.copyRows ? reinterpret_cast<int*>(k.target + static_cast<size_t>(r) * k.targetStride) : nullptr;
    const INT copyCols = out ? k.copyCols : 0;
    for (INT c = 0; c < clearSteps; c += 8) {
      __m256i* lit = reinterpret_cast<__m256i*>(line + c);
      if (c + 8 <= copyCols) {
        const __m256i blank = _mm256_cmpeq_epi32(_mm256_loadu_si256(lit), zero);
        const __m256i was = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out + c));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + c), _mm256_blendv_epi8(ink, was, blank));
      } else if (c < copyCols) {
        const __m256i blank = _mm256_cmpeq_epi32(_mm256_loadu_si256(lit), zero);
        const __m256i was = _mm256_maskload_epi32(out + c, copyTail);
        _mm256_maskstore_epi32(out + c, copyTail, _mm256_blendv_epi8(ink, was, blank));
      }
      _mm256_storeu_si256(lit, zero);
    }
  }
}
#endif

void InkCell(const Cell& k) {
#if defined(__x86_64__) || defined(__i386__)
  if (engine::CurrentRowRoad() >= engine::RowRoad::Avx2 && k.clearCols <= kSide - 8) return InkCellAvx2(k);
#endif
  InkCellPlain(k);
}

}  // namespace

TextRenderer::TextRenderer() { Create(); }

TextRenderer::~TextRenderer() { Destroy(); }

void TextRenderer::Create() {
  dc_ = CreateCompatibleDC(nullptr);
  const BITMAPINFO info = platform::Dib32Info(kSide, kSide);
  void* bits = nullptr;
  if (dc_) bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap_ || !bits) {
    WriteLog("字体创建错误，m_hBitmap==NULL||m_data==NULL");
    ShowLastError("字体创建");
  } else {
    scratch_ = static_cast<DWORD*>(bits);
    firstBitmap_ = SelectObject(dc_, bitmap_);
    firstFont_ = GetCurrentObject(dc_, OBJ_FONT);
    std::memset(scratch_, 0, sizeof(DWORD) * kSide * kSide);
  }
  if (dc_) {
    SetBkColor(dc_, RGB(0, 0, 0));
    // The scratch is all zero between characters (DrawRun clears whatever a
    // character may ink), so filling each cell with black again is wasted.
    SetBkMode(dc_, TRANSPARENT);
    SetTextColor(dc_, RGB(255, 255, 255));
  }
  inkRows_ = -1;
  SetColor(0xFF7D327D);
  style_.pitch = 0;
  style_.rowSpace = 0;
  lineStyle_ = TextStyle{};
}

void TextRenderer::Destroy() {
  if (font_) {
    if (dc_) SelectObject(dc_, firstFont_);
    DeleteObject(font_);
    font_ = nullptr;
  }
  if (bitmap_) {
    if (dc_ && firstBitmap_) SelectObject(dc_, firstBitmap_);
    DeleteObject(bitmap_);
    bitmap_ = nullptr;
  }
  if (dc_) DeleteDC(dc_);
  dc_ = nullptr;
  scratch_ = nullptr;
}

void TextRenderer::SetFont(INT height, INT weight, const char* face, BOOL italic, BOOL underline) {
  char cut[32];
  CopyFace(cut, face);
  height = std::clamp(height, 0, kMaxFontHeight);
  italic = italic ? 1 : 0;
  underline = underline ? 1 : 0;
  if (font_ && height == style_.height && weight == style_.weight && std::strcmp(cut, style_.face) == 0 &&
      italic == style_.italic && underline == style_.underline)
    return;
  if (font_) {
    if (dc_) SelectObject(dc_, firstFont_);
    DeleteObject(font_);
  }
  style_.height = height;
  style_.fullWidth = height;
  style_.weight = weight;
  std::memcpy(style_.face, cut, sizeof(cut));
  style_.italic = italic;
  style_.underline = underline;
  font_ = CreateFontA(-height, 0, 0, 0, weight, static_cast<DWORD>(italic), static_cast<DWORD>(underline), 0,
                      GB2312_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY, VARIABLE_PITCH,
                      style_.face);
  if (font_ && dc_) SelectObject(dc_, font_);
  ResetRowHeight();
  inkRows_ = -1;  // measured when a character is drawn with this font
}

// From the font the scratch really holds: a height of 0 draws with the
// font's default height, and italic glyphs lean past their advance.
void TextRenderer::MeasureInkBox() {
  TEXTMETRICA tm{};
  if (!dc_ || !GetTextMetricsA(dc_, &tm)) tm = TEXTMETRICA{};
  const INT rows = std::max<INT>(tm.tmHeight, style_.height);
  INT cols = std::max<INT>(tm.tmMaxCharWidth, style_.fullWidth) + std::max<INT>(tm.tmOverhang, 0);
  if (tm.tmItalic || style_.italic) cols += rows;  // a lean of up to 45 degrees
  inkRows_ = std::clamp(rows, 0, kSide);
  inkCols_ = std::clamp(cols, 0, kSide);
}

void TextRenderer::SetFontHeight(INT height) { SetFont(height, style_.weight, style_.face, 0, 0); }

void TextRenderer::SetColor(COLORREF color) {
  style_.color = color;
  colorPixel_ = PixelOf(color);
}

void TextRenderer::SetStyle(const TextStyle& style) {
  SetFont(style.height, style.weight, style.face, 0, 0);
  SetColor(style.color);
  TextStyle copy = style;
  copy.height = style_.height;  // as clamped
  copy.fullWidth = style_.fullWidth;
  std::memcpy(copy.face, style_.face, sizeof(copy.face));
  style_ = copy;
  if (style_.italic || style_.underline) {
    // The font has to follow the two flags the copy brought.
    INT i = style_.italic, u = style_.underline;
    style_.italic = style_.underline = 0;
    SetFont(style_.height, style_.weight, style_.face, i, u);
  }
}

void TextRenderer::ResetRowHeight() {
  style_.fullWidth = style_.height;
  halfWidth_ = (style_.height + 1) / 2;
}

// ---- layout ---------------------------------------------------------------------------

void TextRenderer::DrawRun(const char* s, INT bytes) {
  INT advance = bytes == 2 ? style_.fullWidth : halfWidth_;
  lineHeight_ = std::max(lineHeight_, style_.height);
  lineBottom_ = lineTop_ + lineHeight_;
  if (!drawPass_ || (bytes == 1 && s[0] == ' ' && !style_.underline)) {
    x_ += advance;
    return;
  }
  INT y = lineBottom_ - style_.height;
  if (x_ < 0 || y < 0) {
    x_ = Saturate(int64_t{x_} + style_.pitch * bytes + advance);
    return;
  }
  if (scratch_ && dc_) {
    TextOutA(dc_, 0, 0, s, bytes);
    if (inkRows_ < 0) MeasureInkBox();
    const INT rows = std::min(style_.height, kSide);
    const INT cols = std::min(advance, kSide);
    // Only the part of the cell inside the target is copied.
    const INT copyRows = target_ ? std::clamp(areaHeight_ - y, 0, rows) : 0;
    const INT copyCols = std::clamp(areaWidth_ - x_, 0, cols);
    // Everything the character may have inked is cleared, read or not.
    const bool inside = copyRows > 0 && copyCols > 0;
    DWORD* out = inside ? target_ + static_cast<size_t>(y) * areaWidth_ + x_ : nullptr;
    InkCell(Cell{scratch_, out, static_cast<size_t>(areaWidth_), inside ? copyRows : 0, copyCols,
                 std::max(rows, inkRows_), std::max(cols, inkCols_), colorPixel_});
  }
  x_ += advance;
}

void TextRenderer::RestoreLineStyle() { SetStyle(lineStyle_); }

void TextRenderer::NewLine() {
  if (measure_) {
    lineTop_ = Saturate(int64_t{lineTop_} + style_.rowSpace + lineHeight_);
    x_ = lineStartX_ = style_.leftMargin;
    lineHeight_ = 1;
    lineBottom_ = lineTop_ + 1;
  } else if (!drawPass_) {
    drawPass_ = true;
    index_ = lineStartIndex_;
    x_ = lineStartX_;
    RestoreLineStyle();
    return;
  } else {
    lineTop_ = Saturate(int64_t{lineTop_} + style_.rowSpace + lineHeight_);
    x_ = lineStartX_ = style_.leftMargin;
    lineHeight_ = style_.height;
    lineBottom_ = lineTop_ + style_.height;
  }
  lineStartIndex_ = index_;
  drawPass_ = false;
  lineStyle_ = style_;
  spareWrap_ = false;
}

void TextRenderer::DrawText(DWORD* target, INT width, INT height, INT x, INT y, const char* text) {
  measure_ = false;
  target_ = target;
  areaWidth_ = width;
  areaHeight_ = height;
  Layout(text, x, y);
}

SIZE TextRenderer::MeasureText(INT x, INT y, const char* text) {
  measure_ = true;
  target_ = nullptr;
  areaWidth_ = 9999999;
  areaHeight_ = 999999;
  widest_ = 0;
  textHeight_ = 0;
  Layout(text, x, y);
  measure_ = false;
  return SIZE{widest_, textHeight_};
}

void TextRenderer::Layout(const char* text, INT x0, INT y0) {
  if (!text || style_.height >= kMaxFontHeight) return;
  x0 = Saturate(x0), y0 = Saturate(y0);
  x_ = x0;
  index_ = 0;
  widest_ = 0;
  textHeight_ = 0;
  startStyle_ = style_;
  ResetRowHeight();
  colorPixel_ = PixelOf(style_.color);
  if (y0 + style_.height > areaHeight_) return RestoreStartStyle();
  x_ = std::max(x_, style_.leftMargin);
  lineStartX_ = x_;
  spareWrap_ = x_ > style_.leftMargin;
  lineStartIndex_ = 0;
  lineStyle_ = style_;
  lineTop_ = y0;
  lineHeight_ = 1;
  lineBottom_ = y0 + 1;
  drawPass_ = false;
  const size_t length = std::strlen(text);
  while (index_ < length) {
    const unsigned char c = static_cast<unsigned char>(text[index_]);
    if (c == '<') {
      size_t k = 0;
      const size_t limit = std::min(length, index_ + kTagSearch + 1);
      for (size_t j = index_ + 1; j < limit; ++j)
        if (text[j] == '>') {
          k = j - index_ - 1;
          break;
        }
      pendingBreaks_ = 0;
      if (k >= 1 && ParseTag(text + index_ + 1, static_cast<INT>(k))) {
        index_ += k + 2;
        INT breaks = pendingBreaks_;
        pendingBreaks_ = 0;
        if (x_ >= areaWidth_ - style_.rightMargin || (!measure_ && !drawPass_ && index_ == length)) {
          bool advancing = measure_ || drawPass_;
          NewLine();
          // Each further break of the tag leaves one empty line.
          for (INT b = 1; advancing && b < breaks; ++b) {
            lineTop_ = Saturate(int64_t{lineTop_} + style_.rowSpace + lineHeight_);
            lineBottom_ = lineTop_ + lineHeight_;
          }
        }
        continue;
      }
    }
    const INT bytes = c > 128 ? 2 : 1;
    if (bytes == 2 && index_ + 1 == length) break;  // a lone lead byte ends the text
    const bool lineStart = x_ == lineStartX_;
    const INT pitch = lineStart ? 0 : style_.pitch * bytes;
    const INT advance = bytes == 2 ? style_.fullWidth : halfWidth_;
    if (x_ + pitch + advance <= areaWidth_ - style_.rightMargin) {
      x_ = Saturate(int64_t{x_} + pitch);
      DrawRun(text + index_, bytes);
      index_ += static_cast<size_t>(bytes);
      widest_ = std::max(widest_, x_ + style_.rightMargin);
      if (index_ == length && !drawPass_ && !measure_) NewLine();
      continue;
    }
    // Wrap. A character that does not fit an empty line at the left margin
    // fits no later line either; without this a negative row space would
    // wrap for ever. A line that starts further right wraps once more.
    // The drawing walk restarts where a `leftmargin` tag moved the line's
    // start: when it wraps before using anything, the next line would be
    // this one again, so the text ends.
    if (!style_.wrap || style_.rowSpace + lineTop_ + style_.height + lineHeight_ > areaHeight_ ||
        (!drawPass_ && x_ == lineStartX_ && lineStartX_ <= style_.leftMargin) ||
        (drawPass_ && index_ == lineStartIndex_ && !spareWrap_))
      return RestoreStartStyle();
    NewLine();
    if (x_ + advance > areaWidth_) return RestoreStartStyle();
  }
  textHeight_ = lineBottom_;
}

// ---- tags -----------------------------------------------------------------------------

BOOL TextRenderer::ParseTag(const char* tag, INT length) {
  char buf[kTagSearch] = {};
  const size_t n = std::min<size_t>(length > 0 ? static_cast<size_t>(length) : 0, sizeof(buf) - 1);
  std::memcpy(buf, tag, n);
  for (size_t i = 0; i < n; ++i) {
    unsigned char b = static_cast<unsigned char>(buf[i]);
    if (b > 128 && i + 1 < n) {
      ++i;
    } else if (b >= 'A' && b <= 'Z') {
      buf[i] = static_cast<char>(b - 'A' + 'a');
    }
  }
  const char* head = buf;
  while (*head == ' ') ++head;
  if (const char* colon = std::strchr(head, ':')) {
    std::string h(head, colon);
    if (h == "script" || h == "//") return TRUE;
  }
  size_t p = 0;
  int applied = 0;
  while (p < n) {
    while (p < n && (buf[p] == ' ' || buf[p] == ';')) ++p;
    if (p >= n) break;
    size_t nameStart = p;
    while (p < n && buf[p] != '=' && buf[p] != '>' && buf[p] != ';') ++p;
    std::string name(buf + nameStart, buf + p);
    if (p >= n) {
      if (ApplyTagAttribute(name.c_str(), "")) ++applied;
      break;
    }
    while (p < n && (buf[p] == ' ' || buf[p] == '=')) ++p;
    size_t valueStart = p;
    while (p < n && buf[p] != ';' && buf[p] != '>') ++p;
    std::string value(buf + valueStart, buf + p);
    if (!ApplyTagAttribute(name.c_str(), value.c_str())) break;
    ++applied;
  }
  return applied > 0 ? TRUE : FALSE;
}

BOOL TextRenderer::ApplyTagAttribute(const char* name, const char* value) {
  const std::string a = name ? name : "";
  const char* v = value ? value : "";
  TextStyle& s = style_;
  const TextStyle& start = startStyle_;
  long nums[7];
  if (a == "color" || a == "rgb") {
    COLORREF c = 0;
    if (a == "rgb") {
      if (ReadNumbers(v, nums, 3) != 3) return FALSE;
      c = static_cast<COLORREF>(nums[0] + nums[1] * 256 + nums[2] * 65536);
    } else {
      c = static_cast<COLORREF>(std::strtoul(v, nullptr, 10));
    }
    startStyle_.color = s.color;
    SetColor(c);
  } else if (a == "/color") {
    SetColor(start.color);
  } else if (a == "size") {
    SetFontHeight(static_cast<INT>(std::clamp<long>(Number(v), 0, kMaxFontHeight)));
  } else if (a == "/size") {
    SetFontHeight(start.height);
  } else if (a == "fontname") {
    std::string face = v;
    size_t q1 = face.find('"'), q2 = face.rfind('"');
    if (q1 != std::string::npos && q2 > q1) face = face.substr(q1 + 1, q2 - q1 - 1);
    SetFont(s.height, s.weight, face.c_str(), 0, 0);
  } else if (a == "/fontname") {
    SetFont(s.height, s.weight, start.face, 0, 0);
  } else if (a == "bold") {
    SetFont(s.height, *v ? static_cast<INT>(std::clamp<long>(Number(v), 0, 1000)) : 700, s.face, 0, 0);
  } else if (a == "/bold") {
    SetFont(s.height, start.weight, s.face, 0, 0);
  } else if (a == "underline" || a == "/underline") {
    SetFont(s.height, s.weight, s.face, s.italic, a == "underline");
  } else if (a == "italic" || a == "/italic") {
    SetFont(s.height, s.weight, s.face, a == "italic", s.underline);
  } else if (a == "rowspace") {
    s.rowSpace = TagPixels(Number(v));
  } else if (a == "/rowspace") {
    s.rowSpace = start.rowSpace;
  } else if (a == "pitch") {
    s.pitch = TagPixels(Number(v));
  } else if (a == "/pitch") {
    s.pitch = start.pitch;
  } else if (a == "rightmargin") {
    s.rightMargin = TagPixels(Number(v));
  } else if (a == "/rightmargin") {
    s.rightMargin = start.rightMargin;
  } else if (a == "leftmargin") {
    s.leftMargin = TagPixels(Number(v));
    if (s.leftMargin > lineStartX_) lineStartX_ = s.leftMargin;
  } else if (a == "/leftmargin") {
    s.leftMargin = start.leftMargin;
  } else if (a == "break") {
    x_ = areaWidth_ - s.rightMargin;
    ++pendingBreaks_;
  } else if (a == "tar" || a == "pic") {
    const int want = a == "tar" ? 3 : 7;
    if (ReadNumbers(v, nums, want) != want) return FALSE;
    lineHeight_ = std::max(lineHeight_, TagPixels(nums[1]));
    lineBottom_ = lineTop_ + lineHeight_;
    x_ = Saturate(int64_t{x_} + TagPixels(nums[0]));
  } else {
    return FALSE;
  }
  return TRUE;
}
