// litehtml's container over the layer's GDI: fonts are the layer's fonts
// (宋体 unless the page names an installed face), text is drawn from UTF-16,
// boxes are solid fills, images are stretched bitmaps.
#include "platform/mfc/htmlview_render.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include <litehtml/el_td.h>
#include <litehtml/url.h>

#include "platform/kernel/gbk.h"

namespace platform::html {
namespace {

// Only A to Z change and the length stays the same, so an offset found in the lowered copy also
// fits the original; PageToUtf8 relies on this. Bytes of Chinese text may be altered, so the
// result is for matching, not for display.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return s;
}

// Checks the byte pattern: a lead byte must be followed by as many 10xxxxxx bytes as it announces.
// A sequence cut off at the end fails, while empty text and plain ASCII pass.
bool IsUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The top bits of the lead byte give the number of bytes that follow: 0xE4 >> 4 is 14, so two
    // more. A stray continuation byte such as 0x80 matches no pattern and gives -1.
    int more = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (more < 0) return false;
    for (int k = 1; k <= more; ++k)
      if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
    i += 1 + more;
  }
  return true;
}

// The value after "charset=" in `text`, lower case; empty when none.
std::string CharsetIn(const std::string& text) {
  std::string lower = Lower(text);
  size_t at = lower.find("charset=");
  if (at == std::string::npos) return {};
  // Steps over the eight characters of "charset=". Quotes and blanks after it are skipped next, so
  // both charset="GBK" and charset=gbk yield gbk.
  at += 8;
  while (at < lower.size() && (lower[at] == '"' || lower[at] == '\'' || lower[at] == ' ')) ++at;
  size_t end = at;
  while (end < lower.size() && (std::isalnum(static_cast<unsigned char>(lower[end])) || lower[end] == '-' ||
                                lower[end] == '_'))
    ++end;
  return lower.substr(at, end - at);
}

// Expects a name already in lower case, as CharsetIn returns it.
bool IsGbkName(const std::string& cs) {
  return cs == "gbk" || cs == "gb2312" || cs == "gb18030" || cs == "x-gbk" || cs == "cp936" || cs == "windows-936" ||
         cs == "euc-cn" || cs == "hz-gb-2312";
}

COLORREF ColorOf(const litehtml::web_color& c) { return RGB(c.red, c.green, c.blue); }

void Fill(HDC dc, int left, int top, int right, int bottom, COLORREF color) {
  // An empty or inverted rectangle paints nothing. The right and bottom edges are exclusive, so a
  // width is simply right - left.
  if (right <= left || bottom <= top) return;
  RECT r{left, top, right, bottom};
  HBRUSH brush = CreateSolidBrush(color);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

// First family of a CSS font-family list, generic names → 宋体, as GBK.
std::string FaceOf(const char* faceName) {
  std::string list = faceName ? faceName : "";
  std::string first = list.substr(0, list.find(','));
  // When the name is all blanks and quotes, find_first_not_of gives npos and everything is erased;
  // the next line then computes npos + 1, which is 0, and also leaves it empty.
  first.erase(0, first.find_first_not_of(" \t\"'"));
  first.erase(first.find_last_not_of(" \t\"'") + 1);
  std::string lower = Lower(first);
  if (first.empty() || lower == "serif" || lower == "sans-serif" || lower == "monospace" || lower == "cursive" ||
      lower == "fantasy")
    return "宋体";
  std::string gbk = Utf8ToGbk(first);
  // The limit of 31 bytes leaves room for the terminating zero in LOGFONTA's face field, which
  // create_font fills with a plain memcpy.
  return gbk.substr(0, GbkPrefixLength(gbk, LF_FACESIZE - 1));
}

}  // namespace

// Malformed input does not stop the conversion: each byte that starts no valid sequence becomes
// one U+FFFD. Measuring and drawing both go through here, so they see the same characters.
std::u16string Utf8ToUtf16(const std::string& s) {
  std::u16string out;
  // The result has at most one unit per input byte, so this reservation suffices: four bytes give
  // at most a surrogate pair, and a bad byte gives one replacement.
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int more = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    // Keeps the payload bits of the lead byte; each following byte adds six. For E4 B8 AD that is
    // 4, then 0x138, then 0x4E2D.
    uint32_t cp = more == 0 ? c : more == 1 ? c & 0x1F : more == 2 ? c & 0x0F : c & 0x07;
    bool ok = more >= 0;
    for (int k = 1; ok && k <= more; ++k) {
      if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) >> 6) != 2) {
        ok = false;
      } else {
        cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
      }
    }
    // Values beyond Unicode and lone surrogates are refused even when the byte pattern is right,
    // because UTF-16 cannot represent them as characters.
    if (!ok || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(u'\uFFFD');
      // Moves one byte and not the whole announced sequence, so that a good character after a
      // broken lead byte survives: E4 41 gives U+FFFD and then "A".
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      // Splits the 20 bits left after the subtraction into two halves: U+1F600 leaves 0xF600,
      // which becomes D83D DE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += 1 + more;
  }
  return out;
}

std::string PageToUtf8(const std::string& bytes, const std::string& contentType) {
  // A byte order mark outranks both the header and any <meta>. It is removed so that it does not
  // end up as a character of the page.
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return bytes.substr(3);
  std::string cs = CharsetIn(contentType);
  if (cs.empty()) {
    // <meta charset=...> or <meta http-equiv content="...; charset=...">, near the top.
    std::string head = bytes.substr(0, 2048);
    // The search runs on a lowered copy, but the offset is used in head itself. Each <meta tag is
    // tried in turn until one names a charset; a tag cut off by the 2048-byte limit is read up to
    // that limit.
    size_t meta = Lower(head).find("<meta");
    while (meta != std::string::npos && cs.empty()) {
      size_t end = head.find('>', meta);
      cs = CharsetIn(head.substr(meta, end == std::string::npos ? std::string::npos : end - meta));
      meta = Lower(head).find("<meta", meta + 5);
    }
  }
  if (IsGbkName(cs)) return GbkToUtf8(bytes);
  // A declared UTF-8 page is taken at its word, without a validity check; bad bytes show up later
  // as U+FFFD in Utf8ToUtf16.
  if (cs == "utf-8" || cs == "utf8") return bytes;
  // Reached with no charset or with one not handled above, such as iso-8859-1; the bytes then
  // decide. Pure ASCII counts as UTF-8.
  return IsUtf8(bytes) ? bytes : GbkToUtf8(bytes);
}

// Counts open tags without matching names, and returns the highest level reached, not the level at
// the end. For <div><p><b></b></p></div> the result is 2, as p is not counted.
int NestingDepth(const std::string& html) {
  // Tags that often have no end tag must not raise the depth; otherwise a flat list of a thousand
  // <li> without </li> would look a thousand levels deep.
  static const std::set<std::string> kFlat = {
      "area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param", "source", "track", "wbr",
      "p", "li", "dt", "dd", "tr", "td", "th", "option", "optgroup", "thead", "tbody", "tfoot", "colgroup"};
  int depth = 0, most = 0;
  size_t i = 0;
  while ((i = html.find('<', i)) != std::string::npos) {
    // Tags inside a comment do not count. A comment or tag that is not terminated ends the scan
    // with the depth found so far.
    if (html.compare(i, 4, "<!--") == 0) {
      size_t end = html.find("-->", i + 4);
      if (end == std::string::npos) break;
      i = end + 3;
      continue;
    }
    size_t end = html.find('>', i);
    if (end == std::string::npos) break;
    bool closing = i + 1 < html.size() && html[i + 1] == '/';
    size_t n = i + (closing ? 2 : 1);
    std::string name;
    while (n < end && std::isalnum(static_cast<unsigned char>(html[n])))
      name += static_cast<char>(std::tolower(static_cast<unsigned char>(html[n++])));
    i = end + 1;
    // An empty name covers <!DOCTYPE> and a "<" followed by a blank.
    if (name.empty() || kFlat.count(name)) continue;
    if (closing) {
      // Surplus end tags stop at zero, so they cannot hide nesting that comes after them.
      depth = std::max(0, depth - 1);
    } else if (html[end - 1] != '/') {
      if (name == "script" || name == "style") {
        // Script and style text may contain "<" or whole tags in strings, so the search looks for
        // "</" followed by the same name, in either case.
        size_t close = i;
        while ((close = html.find("</", close)) != std::string::npos &&
               Lower(html.substr(close + 2, name.size())) != name)
          close += 2;
        if (close == std::string::npos) break;
        i = close;
        continue;
      }
      most = std::max(most, ++depth);
    }
  }
  return most;
}

// Blanks around the reference are trimmed first. With an empty base the reference is returned as
// it is, without being made absolute.
std::string ResolveUrl(const std::string& base, const std::string& ref) {
  std::string r = ref;
  r.erase(0, r.find_first_not_of(" \t\r\n"));
  r.erase(r.find_last_not_of(" \t\r\n") + 1);
  std::string resolved = base.empty() ? r : litehtml::resolve(litehtml::url(base), litehtml::url(r)).string();
  // The result also serves as the key of m_images and m_asked, so addresses that differ in the
  // fragment alone share one download and one bitmap.
  size_t hash = resolved.find('#');
  if (hash != std::string::npos) resolved.erase(hash);
  return resolved;
}

// The memory DC lets litehtml measure text during layout, when no window DC is being painted.
Painter::Painter(Host host) : m_host(std::move(host)), m_measure(CreateCompatibleDC(nullptr)) {}

// The painter owns the bitmaps handed to SetImage. Fonts are not freed here; they go back through
// delete_font.
Painter::~Painter() {
  for (auto& [url, image] : m_images)
    if (image.bitmap) DeleteObject(image.bitmap);
  DeleteDC(m_measure);
}

// Frees the old page's bitmaps, so pointers from FindImage end here. Clearing m_asked lets the new
// page request an address that the old one had already asked for.
void Painter::Reset(const std::string& baseUrl) {
  for (auto& [url, image] : m_images)
    if (image.bitmap) DeleteObject(image.bitmap);
  m_images.clear();
  m_asked.clear();
  m_baseUrl = baseUrl;
  m_cursor.clear();
}

// Takes over the bitmap: the caller must not delete it afterwards, nor pass the handle already
// stored, since the old one is deleted first. The URL must be the string given to requestImage, or
// FindImage will not find it. A null bitmap records a failed download.
void Painter::SetImage(const std::string& url, const Image& image) {
  Image& slot = m_images[url];
  if (slot.bitmap) DeleteObject(slot.bitmap);
  slot = image;
}

litehtml::uint_ptr Painter::create_font(const litehtml::tchar_t* faceName, int size, int weight,
                                        litehtml::font_style italic, unsigned int decoration,
                                        litehtml::font_metrics* fm) {
  LOGFONTA lf{};
  // A negative height asks GDI for the character height in pixels and not the cell height, which
  // matches a CSS font size. Zero would mean GDI's default size, so at least 1 is passed.
  lf.lfHeight = -std::clamp(size, 1, 500);
  lf.lfWeight = weight;
  lf.lfItalic = italic == litehtml::fontStyleItalic;
  lf.lfUnderline = (decoration & litehtml::font_decoration_underline) != 0;
  lf.lfStrikeOut = (decoration & litehtml::font_decoration_linethrough) != 0;
  lf.lfCharSet = GB2312_CHARSET;
  std::string face = FaceOf(faceName);
  // No terminator is copied; it comes from lf being zeroed at the start.
  std::memcpy(lf.lfFaceName, face.data(), face.size());
  HFONT font = CreateFontIndirectA(&lf);
  if (fm) {
    TEXTMETRICA tm{};
    HGDIOBJ old = SelectObject(m_measure, font);
    GetTextMetricsA(m_measure, &tm);
    // The font must be out of the DC before delete_font is called, since GDI does not delete a
    // selected object.
    SelectObject(m_measure, old);
    fm->ascent = tm.tmAscent;
    fm->descent = tm.tmDescent;
    fm->height = tm.tmHeight;
    // GDI's text metrics hold no x-height, so half the ascent stands in for it.
    fm->x_height = tm.tmAscent / 2;
    // Spaces need drawing when a line runs under or through them; otherwise an underlined phrase
    // would show gaps between its words.
    fm->draw_spaces = lf.lfItalic || decoration != 0;
  }
  return reinterpret_cast<litehtml::uint_ptr>(font);
}

void Painter::delete_font(litehtml::uint_ptr hFont) { DeleteObject(reinterpret_cast<HFONT>(hFont)); }

// Selects the font into m_measure just for the call. Null or empty text measures 0.
int Painter::text_width(const litehtml::tchar_t* text, litehtml::uint_ptr hFont) {
  std::u16string w = Utf8ToUtf16(text ? text : "");
  SIZE size{};
  HGDIOBJ old = SelectObject(m_measure, reinterpret_cast<HFONT>(hFont));
  GetTextExtentPoint32W(m_measure, reinterpret_cast<LPCWSTR>(w.c_str()), static_cast<int>(w.size()), &size);
  SelectObject(m_measure, old);
  return size.cx;
}

void Painter::draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr hFont,
                        litehtml::web_color color, const litehtml::position& pos) {
  HDC dc = reinterpret_cast<HDC>(hdc);
  std::u16string w = Utf8ToUtf16(text ? text : "");
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(hFont));
  SetTextColor(dc, ColorOf(color));
  SetBkMode(dc, TRANSPARENT);
  // The rectangle mainly sets the starting point: DT_NOCLIP lets text run past it, and DT_NOPREFIX
  // keeps "&" as a character instead of an underline mark.
  RECT r{pos.x, pos.y, pos.x + std::max(pos.width, 1), pos.y + std::max(pos.height, 1)};
  DrawTextW(dc, reinterpret_cast<LPCWSTR>(w.c_str()), static_cast<int>(w.size()), &r,
            DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
  SelectObject(dc, old);
}

// Assumes 96 pixels per inch, as get_media_features reports. The division truncates: 9 points give
// 12 pixels, 10 points give 13.
int Painter::pt_to_px(int pt) const { return pt * 96 / 72; }
int Painter::get_default_font_size() const { return 12; }  // 宋体 9 points
// FaceOf turns this generic name into 宋体.
const litehtml::tchar_t* Painter::get_default_font_name() const { return "serif"; }

void Painter::draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) {
  HDC dc = reinterpret_cast<HDC>(hdc);
  const litehtml::position& p = marker.pos;
  COLORREF color = ColorOf(marker.color);
  switch (marker.marker_type) {
    case litehtml::list_style_type_none: return;
    case litehtml::list_style_type_circle:
    case litehtml::list_style_type_disc: {
      bool disc = marker.marker_type == litehtml::list_style_type_disc;
      // A circle is a disc with nothing inside. Its hollow brush is a stock object, which is why
      // the deletion below applies to the disc's brush alone.
      HBRUSH brush = disc ? CreateSolidBrush(color) : static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
      HPEN pen = CreatePen(PS_SOLID, 1, color);
      HGDIOBJ oldBrush = SelectObject(dc, brush), oldPen = SelectObject(dc, pen);
      Ellipse(dc, p.x, p.y, p.x + p.width, p.y + p.height);
      // Both old objects go back into the DC before the pen and brush are deleted, because a
      // selected object cannot be freed.
      SelectObject(dc, oldBrush);
      SelectObject(dc, oldPen);
      DeleteObject(pen);
      if (disc) DeleteObject(brush);
      return;
    }
    case litehtml::list_style_type_square: Fill(dc, p.x, p.y, p.x + p.width, p.y + p.height, color); return;
    // Every remaining style, letters and roman numerals included, is drawn as a decimal number.
    default: {
      std::string number = std::to_string(marker.index) + ".";
      if (!marker.font) return;
      int width = text_width(number.c_str(), marker.font);
      // The number ends where the marker box begins: with p.x at 40 and a width of 18 it starts at
      // 22. Longer numbers therefore grow to the left, away from the item's text.
      draw_text(hdc, number.c_str(), marker.font, marker.color, {p.x - width, p.y, p.width, p.height});
      return;
    }
  }
}

void Painter::load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, bool) {
  if (!src || !*src) return;
  std::string url = ResolveUrl(baseurl && *baseurl ? baseurl : m_baseUrl, src);
  // The address is noted before the request goes out, so a picture used ten times is asked for
  // once, and a failed one is not asked for again until Reset. The answer comes back through
  // SetImage.
  if (m_asked.insert(url).second && m_host.requestImage) m_host.requestImage(url);
}

// Must resolve addresses exactly as load_image does, or the stored key will not match. A picture
// still loading and one that failed both give null. The pointer refers into m_images, so it should
// not be kept.
const Image* Painter::FindImage(const char* src, const char* baseurl) const {
  if (!src || !*src) return nullptr;
  auto it = m_images.find(ResolveUrl(baseurl && *baseurl ? baseurl : m_baseUrl, src));
  return it == m_images.end() || !it->second.bitmap ? nullptr : &it->second;
}

// The size is 0 by 0 until the bitmap has arrived, so a layout made before then reserves no
// natural size and has to be redone.
void Painter::get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, litehtml::size& sz) {
  const Image* image = FindImage(src, baseurl);
  sz.width = image ? image->width : 0;
  sz.height = image ? image->height : 0;
}

void Painter::DrawImage(HDC dc, const Image& image, int x, int y, int width, int height) {
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, image.bitmap);
  // Copies opaquely and scales to the target size; transparency was already settled against white
  // when the picture was decoded.
  StretchBlt(dc, x, y, width, height, mem, 0, 0, image.width, image.height, SRCCOPY);
  SelectObject(mem, old);
  DeleteDC(mem);
}

void Painter::draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) {
  HDC dc = reinterpret_cast<HDC>(hdc);
  const litehtml::position& c = bg.clip_box;
  // Alpha works as a switch: 0 paints nothing, and any other value paints the solid colour.
  if (bg.color.alpha > 0) Fill(dc, c.x, c.y, c.x + c.width, c.y + c.height, ColorOf(bg.color));
  const Image* image = bg.image.empty() ? nullptr : FindImage(bg.image.c_str(), bg.baseurl.c_str());
  if (!image) return;
  int w = bg.image_size.width > 0 ? bg.image_size.width : image->width;
  int h = bg.image_size.height > 0 ? bg.image_size.height : image->height;
  // The tiling below divides by w and h and advances by them, so zero would crash or loop forever.
  if (w <= 0 || h <= 0) return;
  // Tiles may overhang the box, so they are clipped to it; RestoreDC at the end brings back the
  // caller's clip.
  int saved = SaveDC(dc);
  IntersectClipRect(dc, c.x, c.y, c.x + c.width, c.y + c.height);
  bool repeatX = bg.repeat == litehtml::background_repeat_repeat || bg.repeat == litehtml::background_repeat_repeat_x;
  bool repeatY = bg.repeat == litehtml::background_repeat_repeat || bg.repeat == litehtml::background_repeat_repeat_y;
  int x0 = bg.position_x, y0 = bg.position_y;
  // Moves the first tile left of the box while keeping the pattern's phase. With c.x 10, x0 35 and
  // w 20, 25 / 20 + 1 is 2, so x0 becomes -5 and that tile covers -5 to 15. A start already left
  // of the box works too.
  if (repeatX) x0 -= ((x0 - c.x) / w + 1) * w;
  if (repeatY) y0 -= ((y0 - c.y) / h + 1) * h;
  // Without repetition the limit is one pixel past the start, so the loop runs exactly once on
  // that axis.
  int x1 = repeatX ? c.x + c.width : x0 + 1, y1 = repeatY ? c.y + c.height : y0 + 1;
  for (int y = y0; y < y1; y += h)
    for (int x = x0; x < x1; x += w) DrawImage(dc, *image, x, y, w, h);
  RestoreDC(dc, saved);
}

// Each side is a solid bar inside the box, whatever its line style, and corner radii are not used.
// Left and right are painted last, so their colours win in the corners.
void Painter::draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& b, const litehtml::position& p, bool) {
  HDC dc = reinterpret_cast<HDC>(hdc);
  auto visible = [](const litehtml::border& side) {
    return side.width > 0 && side.style != litehtml::border_style_none && side.style != litehtml::border_style_hidden &&
           side.color.alpha > 0;
  };
  int right = p.x + p.width, bottom = p.y + p.height;
  if (visible(b.top)) Fill(dc, p.x, p.y, right, p.y + b.top.width, ColorOf(b.top.color));
  if (visible(b.bottom)) Fill(dc, p.x, bottom - b.bottom.width, right, bottom, ColorOf(b.bottom.color));
  if (visible(b.left)) Fill(dc, p.x, p.y, p.x + b.left.width, bottom, ColorOf(b.left.color));
  if (visible(b.right)) Fill(dc, right - b.right.width, p.y, right, bottom, ColorOf(b.right.color));
}

void Painter::set_caption(const litehtml::tchar_t*) {}

// Resolves against the current base, so a relative <base href> works too. From then on it affects
// links and the pictures that come without a base of their own, until Reset.
void Painter::set_base_url(const litehtml::tchar_t* base_url) {
  if (base_url && *base_url) m_baseUrl = ResolveUrl(m_baseUrl, base_url);
}

void Painter::link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) {}

void Painter::on_anchor_click(const litehtml::tchar_t* url, const litehtml::element::ptr&) {
  // Nothing is loaded here; the host decides what a click does.
  if (url && *url && m_host.anchorClicked) m_host.anchorClicked(ResolveUrl(m_baseUrl, url));
}

// Just remembers the CSS name; the owner reads it through cursor().
void Painter::set_cursor(const litehtml::tchar_t* cursor) { m_cursor = cursor ? cursor : ""; }

// Changes ASCII letters alone; the bytes of multi-byte UTF-8 characters lie outside both ranges
// and pass through. Capitalizing treats the start of the text and each letter after a space as a
// word start: "new york" becomes "New York".
void Painter::transform_text(litehtml::tstring& text, litehtml::text_transform tt) {
  bool start = true;
  for (char& ch : text) {
    bool upper = tt == litehtml::text_transform_uppercase || (tt == litehtml::text_transform_capitalize && start);
    if (upper && ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
    if (tt == litehtml::text_transform_lowercase && ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
    start = ch == ' ';
  }
}

// Style sheets of other addresses are not fetched.
void Painter::import_css(litehtml::tstring& text, const litehtml::tstring&, litehtml::tstring&) { text.clear(); }

void Painter::set_clip(const litehtml::position& pos, const litehtml::border_radiuses&, bool valid_x, bool valid_y) {
  // This callback gets no DC, so it works on the one from SetDC, which must stay the same until
  // the matching del_clip. The saved index is valid for that DC only.
  if (!m_dc) return;
  m_clipSaves.push_back(SaveDC(m_dc));
  // An axis that is not valid gets bounds too wide to restrict anything. Their distance,
  // 0x7FFFFFFE, still fits in an int. Nested clips narrow each other because the regions
  // intersect.
  IntersectClipRect(m_dc, valid_x ? pos.x : -0x3FFFFFFF, valid_y ? pos.y : -0x3FFFFFFF,
                    valid_x ? pos.x + pos.width : 0x3FFFFFFF, valid_y ? pos.y + pos.height : 0x3FFFFFFF);
}

// Undoes the latest set_clip, last in, first out. A call with no clip pending does nothing.
void Painter::del_clip() {
  if (!m_dc || m_clipSaves.empty()) return;
  RestoreDC(m_dc, m_clipSaves.back());
  m_clipSaves.pop_back();
}

// The origin is fixed at 0, 0 and just the size comes from the host; without a clientRect function
// the area is empty.
void Painter::get_client_rect(litehtml::position& client) const {
  RECT r = m_host.clientRect ? m_host.clientRect() : RECT{0, 0, 0, 0};
  client = litehtml::position(0, 0, r.right - r.left, r.bottom - r.top);
}

namespace {

// A table cell whose spans stay within 1..1000: litehtml 0.6 lays out a span
// beyond int (rowspan=3555555555) out of its grid.
class BoundedCell : public litehtml::el_td {
 public:
  using litehtml::el_td::el_td;
  void set_attr(const litehtml::tchar_t* name, const litehtml::tchar_t* val) override {
    if (name && val && (litehtml::t_strcasecmp(name, "rowspan") == 0 || litehtml::t_strcasecmp(name, "colspan") == 0)) {
      // Text that is not a number gives 0 and becomes 1, as do negative spans; 3555555555 becomes
      // 1000 whether or not long can hold it.
      long n = std::strtol(val, nullptr, 10);
      litehtml::el_td::set_attr(name, std::to_string(std::clamp(n, 1L, 1000L)).c_str());
      return;
    }
    litehtml::el_td::set_attr(name, val);
  }
};

}  // namespace

std::shared_ptr<litehtml::element> Painter::create_element(const litehtml::tchar_t* tag_name,
                                                           const litehtml::string_map&,
                                                           const std::shared_ptr<litehtml::document>& doc) {
  // Header cells need the same bounds as data cells, since both take spans.
  if (tag_name && (litehtml::t_strcasecmp(tag_name, "td") == 0 || litehtml::t_strcasecmp(tag_name, "th") == 0))
    return std::make_shared<BoundedCell>(doc);
  return nullptr;  // litehtml's own elements; <script> is kept and never run
}

// Supplies the values CSS media queries are tested against: width and height follow the view, the
// device sizes follow the whole virtual screen.
void Painter::get_media_features(litehtml::media_features& media) const {
  litehtml::position client;
  get_client_rect(client);
  SIZE screen = GetVirtualScreenSize();
  media.type = litehtml::media_type_screen;
  media.width = client.width;
  media.height = client.height;
  media.device_width = screen.cx;
  media.device_height = screen.cy;
  media.color = 8;
  media.monochrome = 0;
  media.color_index = 256;
  media.resolution = 96;
}

void Painter::get_language(litehtml::tstring& language, litehtml::tstring& culture) const {
  language = "zh";
  culture = "zh-CN";
}

// Returns a string literal, so the caller must not free it. Sizes in em build on the 12-pixel
// default, which makes h1 24 pixels. The monospace rule ends up as 宋体 through FaceOf, so pre is
// set apart mainly by its white-space rule.
const char* DefaultStyleSheet() {
  return R"CSS(
html, address, blockquote, body, center, dd, div, dl, dt, fieldset, form, frame, frameset, h1, h2, h3, h4, h5, h6,
noframes, ol, p, ul, menu, dir, pre, hr, article, aside, footer, header, nav, section, main, figure, figcaption
  { display: block; }
head, script, style, title, meta, link, noscript, template, area, base, param { display: none; }
body { margin: 8px; color: black; background-color: white; }
li { display: list-item; }
img { display: inline-block; }
table { display: table; border-spacing: 2px; }
tr { display: table-row; }
thead { display: table-header-group; }
tbody { display: table-row-group; }
tfoot { display: table-footer-group; }
col { display: table-column; }
colgroup { display: table-column-group; }
td, th { display: table-cell; padding: 1px; vertical-align: inherit; }
th { font-weight: bold; text-align: center; }
caption { display: table-caption; text-align: center; }
h1 { font-size: 2em; margin: .67em 0; }
h2 { font-size: 1.5em; margin: .75em 0; }
h3 { font-size: 1.17em; margin: .83em 0; }
h4, p, blockquote, ul, fieldset, ol, dl, dir, menu { margin: 1.12em 0; }
h5 { font-size: .83em; margin: 1.5em 0; }
h6 { font-size: .75em; margin: 1.67em 0; }
h1, h2, h3, h4, h5, h6, b, strong { font-weight: bold; }
blockquote { margin-left: 40px; margin-right: 40px; }
i, cite, em, var, address { font-style: italic; }
pre, tt, code, kbd, samp { font-family: monospace; }
pre { white-space: pre; }
big { font-size: 1.17em; }
small, sub, sup { font-size: .83em; }
s, strike, del { text-decoration: line-through; }
u, ins { text-decoration: underline; }
hr { border: 1px solid gray; margin: .5em 0; }
ol, ul, dir, menu, dd { margin-left: 40px; }
ol { list-style-type: decimal; }
ul { list-style-type: disc; }
center { text-align: center; }
a[href] { color: #0000EE; text-decoration: underline; cursor: pointer; }
)CSS";
}

}  // namespace platform::html
