// The rich edit control over the document of richtext.h: messages, painting
// with the layer's fonts, the window's vertical scroll bar, the mouse and links.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>

#include "platform/kernel/gbk.h"
#include "platform/user/controls/common.h"
#include "platform/user/controls/richedit_ole.h"
#include "platform/user/controls/richtext.h"
#include "platform/user/richedit_testing.h"
#include "platform/user/input.h"
#include "platform/user/internal.h"
#include "platform/user/scrollbar.h"
#include "platform/user/testing.h"

namespace platform::controls {
namespace {

// Runs a rich edit window from its messages: Handle turns them into edits of a Document, which
// calls back through Measurer for the text sizes it needs to break lines. Edits only mark the
// scroll position stale and invalidate the window; Laid and ScrollY bring width, layout and
// position up to date when a later paint, scroll or query asks. The selection, the pending format
// and the cached fonts are shared by the keyboard, mouse and paint code. A COM object handed to
// callers forwards picture insertion to the control until the control's destructor detaches it.
constexpr int kMargin = 1;
// Reaching this many fonts empties the whole cache instead of evicting one entry, so fonts still
// in use are created again on demand.
constexpr size_t kMaxFonts = 64;

using rich::Document;
using rich::Measurer;

// A created font with the widths measured so far. single is indexed by byte and holds -1 until
// that byte is measured; doubles fills up as two-byte characters appear.
struct Font {
  HFONT font{};
  Measurer::Metrics metrics{};
  std::array<int, 256> single{};
  std::unordered_map<uint16_t, int> doubles;
};

}  // namespace

// The control is its own Measurer and passes *this to the document's layout calls. hwnd is set on
// entry to Handle and Paint, and the geometry methods rely on it.
struct RichEdit final : ControlState, Measurer {
  Document doc;
  // Used for insertions into an empty document and for WM_SETTEXT. WM_SETFONT replaces it, and
  // EM_SETCHARFORMAT without a scope flag changes it.
  rich::Format defaultFmt;
  std::optional<rich::Format> pending;  // set on an empty selection, for the next insertion there
  // The anchor stays where a selection began while the caret moves, so either may be the larger;
  // use SelMin and SelMax for an ordered range.
  LONG anchor = 0, caret = 0;
  // The first document pixel row shown; read through ScrollY(), which first
  // clamps it to the document as it stands after the latest changes.
  int scrollY = 0;
  bool scrollStale = false;
  bool hideSel = false;
  bool focused = false;
  bool autoUrl = false;
  bool dragging = false;
  DWORD eventMask = 0;
  COLORREF background = 0;
  bool systemBackground = true;
  // First byte of a two-byte character whose second byte has not arrived yet; 0 when none is
  // waiting.
  unsigned char lead = 0;
  HWND hwnd{};
  HDC mdc{};
  // Map nodes do not move on insertion, so the pointers in recent and the references FontFor
  // returns stay valid until DropFonts.
  std::map<std::string, Font> fonts;
  struct Recent {
    rich::Format key;
    bool underline = false;
    Font* font = nullptr;
  };
  std::array<Recent, 4> recent{};
  size_t nextRecent = 0;
  // Holds the control's own reference, taken when EM_GETOLEINTERFACE is first sent and released in
  // the destructor.
  IRichEditOle* ole = nullptr;

  RichEdit() { defaultFmt.SetFace(rich::kDefaultFace); }
  ~RichEdit() override;

  // ---- fonts ------------------------------------------------------------------
  Font& FontFor(const rich::Format& f, bool underline) {
    // Alternating runs of a line ask for a few formats in turn: look in the
    // recently used ones before building a key.
    for (Recent& r : recent)
      if (r.font && r.underline == underline && r.key == f) return *r.font;
    // Must run before the slot is written: it may drop all fonts and clear recent with them.
    Font& e = FontByKey(f, underline);
    recent[nextRecent] = Recent{f, underline, &e};
    nextRecent = (nextRecent + 1) % recent.size();
    return e;
  }
  // The size check precedes the lookup, so a full cache is emptied even if the key is in it.
  // References returned earlier die then, which is why callers finish with one Font before asking
  // for the next.
  Font& FontByKey(const rich::Format& f, bool underline) {
    // Faces and sizes come from remote text: keep the number of fonts bounded.
    if (fonts.size() >= kMaxFonts) DropFonts();
    char key[96];
    // Counts 15 height units to a pixel and rounds to the nearest: 200 gives 207 / 15 = 13. The
    // minimum of 1 avoids a height of 0, which CreateFontA takes as a request for its default
    // size.
    int px = std::max(1, static_cast<int>((f.height + 7) / 15));
    std::snprintf(key, sizeof key, "%d/%u/%d/%s", px, static_cast<unsigned>(f.effects & 0xF) | (underline ? 4u : 0u),
                  f.charset, f.face.data());
    auto [it, fresh] = fonts.try_emplace(key);
    Font& e = it->second;
    if (fresh) {
      // A negative height asks for the character height without internal leading; a positive one
      // would mean the whole cell.
      e.font = CreateFontA(-px, 0, 0, 0, (f.effects & CFE_BOLD) ? FW_BOLD : FW_NORMAL, (f.effects & CFE_ITALIC) ? 1 : 0,
                           underline ? 1 : 0, (f.effects & CFE_STRIKEOUT) ? 1 : 0, f.charset, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, f.pitch, f.Face().empty() ? rich::kDefaultFace : f.face.data());
      // 0 is a possible width, so -1 marks the bytes not measured yet.
      e.single.fill(-1);
      HGDIOBJ old = SelectObject(Dc(), e.font);
      TEXTMETRICA tm{};
      GetTextMetricsA(Dc(), &tm);
      SelectObject(Dc(), old);
      // If GetTextMetricsA fails, tm stays zero and the height still comes out as 1.
      e.metrics = {std::max<int>(1, tm.tmHeight), std::max<int>(0, tm.tmAscent)};
    }
    return e;
  }
  // recent points into the map, so both are cleared together. The fonts can be deleted because
  // measuring and painting put the previous font back into the DC each time.
  void DropFonts() {
    for (auto& [key, f] : fonts) DeleteObject(f.font);
    fonts.clear();
    recent.fill(Recent{});
  }
  HDC Dc() {
    if (!mdc) mdc = CreateCompatibleDC(nullptr);
    return mdc;
  }
  // Returns the width in pixels, or 0 when the measurement fails, since sz starts at zero.
  int Measure(Font& e, std::string_view s) {
    HGDIOBJ old = SelectObject(Dc(), e.font);
    SIZE sz{};
    GetTextExtentPoint32A(Dc(), s.data(), static_cast<int>(s.size()), &sz);
    SelectObject(Dc(), old);
    return sz.cx;
  }
  Metrics FontMetrics(const rich::Format& f) override { return FontFor(f, false).metrics; }
  // Each character is measured once per font and then served from the cache. ch must hold one byte
  // or a two-byte character; an empty view would be read past its end.
  int CharWidth(const rich::Format& f, std::string_view ch) override {
    Font& e = FontFor(f, false);
    if (ch.size() == 1) {
      auto c = static_cast<unsigned char>(ch[0]);
      int& w = e.single[c];
      // A tab has a fixed width of four spaces, not a tab stop: with a 4-pixel space it is 16
      // pixels wherever it stands.
      if (w < 0) w = c == '\t' ? 4 * Measure(e, " ") : Measure(e, ch);
      return w;
    }
    // Bytes 0xB0 0xA1 give key 0xB0A1. The casts to unsigned char keep a negative char from
    // spreading its sign over the upper bits.
    uint16_t key = static_cast<uint16_t>((static_cast<unsigned char>(ch[0]) << 8) | static_cast<unsigned char>(ch[1]));
    auto it = e.doubles.find(key);
    if (it != e.doubles.end()) return it->second;
    int w = Measure(e, ch);
    e.doubles.emplace(key, w);
    return w;
  }

  // ---- geometry -----------------------------------------------------------------
  // With WS_VSCROLL the bar always shows (greyed while everything fits).
  bool HasBar() const { return (StyleOf(hwnd) & WS_VSCROLL) != 0; }
  RECT View() const {
    RECT c;
    GetClientRect(hwnd, &c);
    return c;
  }
  int ViewHeight() const {
    RECT v = View();
    return std::max<int>(0, v.bottom - v.top);
  }
  // 0 when everything fits; a 300-pixel document in a 120-pixel view can scroll to 180.
  int MaxScroll() { return std::max(0, Laid().Height(*this) - ViewHeight()); }
  // Changes only mark what is stale: a burst of inserts and format calls is
  // laid out once, when it is next painted, scrolled, measured or queried.
  void Relayout() { scrollStale = true; }
  // The document laid out at the view's width as it is now.
  Document& Laid() {
    RECT v = View();
    // The margin is taken off both sides, so a 200-pixel view wraps text at 198.
    doc.SetWidth(static_cast<int>(v.right - v.left) - 2 * kMargin);
    return doc;
  }
  int ScrollY() {
    if (scrollStale) {
      scrollStale = false;
      // Pulls the position back after text went away: scrollY 300 with a new maximum of 180
      // becomes 180.
      scrollY = std::clamp(scrollY, 0, MaxScroll());
    }
    return scrollY;
  }
  // Callers may pass any row, since it is clamped here. The bar is synchronised even if the
  // position stays, because the document's height may have changed.
  void ScrollTo(int y) {
    y = std::clamp(y, 0, MaxScroll());
    if (y != ScrollY()) {
      scrollY = y;
      InvalidateRect(hwnd, nullptr, TRUE);
    }
    SyncBar();
  }
  // The bar's range is the document's pixel rows, its page the view's.
  void SyncBar() {
    if (HasBar())
      platform::user::SetScrollBar(hwnd, SB_VERT, 0, Laid().Height(*this) - 1, ViewHeight(), ScrollY());
  }
  int FirstVisibleLine() {
    auto [para, line] = Laid().LineAtY(*this, ScrollY());
    return doc.Para(para).firstLine + line;
  }
  // A negative n scrolls up. The sum is 64-bit so that a huge count from EM_LINESCROLL cannot
  // overflow before it is clamped to the existing lines.
  void ScrollLines(int n) {
    int64_t target = std::clamp<int64_t>(int64_t{FirstVisibleLine()} + n, 0, Laid().LineCount(*this) - 1);
    ScrollTo(Laid().LineTop(*this, static_cast<int>(target)));
  }

  // ---- selection and changes ------------------------------------------------------
  LONG SelMin() const { return std::min(anchor, caret); }
  LONG SelMax() const { return std::max(anchor, caret); }
  bool ReadOnly() const { return (StyleOf(hwnd) & ES_READONLY) != 0; }
  // On a document of length 10, (0, -1) gives anchor 0 and caret 10. A start behind the end is
  // kept as given, so (5, 2) leaves the caret in front of the anchor.
  void Select(LONG a, LONG b) {
    LONG len = doc.Length();
    if (a < 0) {
      a = b = caret;  // -1 start: no selection, caret kept
    } else if (b < 0 || b > len) {
      b = len;
    }
    // Taken before the selection changes, so that a call which alters nothing visible causes no
    // repaint.
    auto before = SelectionLook();
    anchor = doc.Clamp(a);
    caret = doc.Clamp(b);
    // The pending format belonged to the old insertion point.
    pending.reset();
    if (SelectionLook() != before) InvalidateRect(hwnd, nullptr, TRUE);
  }
  // What the selection puts on screen: a highlighted range, a caret or nothing.
  std::array<LONG, 3> SelectionLook() const {
    if (ShowSelection()) return {1, SelMin(), SelMax()};
    if (focused && anchor == caret && !ReadOnly()) return {2, caret, caret};
    return {0, 0, 0};
  }
  // EN_CHANGE goes out only if the parent asked for it with ENM_CHANGE.
  void Changed() {
    InvalidateRect(hwnd, nullptr, TRUE);
    if (eventMask & ENM_CHANGE) NotifyCommand(hwnd, EN_CHANGE);
  }
  // Typing, deleting (with empty text), WM_CLEAR, EM_REPLACESEL and WM_SETTEXT all come through
  // here. It does not look at ES_READONLY; the keyboard and WM_CLEAR paths test that first.
  void ReplaceSelection(std::string_view text) {
    LONG a = SelMin(), b = SelMax();
    // A format set on the empty selection wins, then the default for an empty document, then the
    // format found at the start of the replaced range.
    rich::Format fmt = pending ? *pending : (doc.Length() == 0 ? defaultFmt : doc.FormatAt(a));
    LONG end = doc.Replace(a, b, text, fmt);
    // Switching EM_AUTOURLDETECT on does not scan existing text; detection happens here, on
    // insertion.
    if (autoUrl) doc.DetectUrls(a, end);
    anchor = caret = end;
    pending.reset();
    Relayout();
    // Comes last, so an EN_CHANGE handler that queries the control finds the new selection and the
    // stale mark in place.
    Changed();
  }
  // REO_CP_SELECTION replaces the selection. Any other position first collapses the selection
  // there, so no text is overwritten. The caret ends at the position ReplaceWithObject returns.
  void InsertPicture(std::shared_ptr<rich::Object> picture, LONG cp) {
    if (cp != REO_CP_SELECTION) anchor = caret = doc.Clamp(cp);
    LONG a = SelMin(), b = SelMax();
    rich::Format fmt = pending ? *pending : (doc.Length() == 0 ? defaultFmt : doc.FormatAt(a));
    anchor = caret = doc.ReplaceWithObject(a, b, std::move(picture), fmt);
    pending.reset();
    Relayout();
    Changed();
  }
  // Returns 0 for a null or undersized structure and 1 otherwise. SCF_ALL is tested first,
  // SCF_WORD is handled like SCF_SELECTION, and no scope flag means the default format.
  LRESULT SetCharFormat(WPARAM w, const CHARFORMATA* cf) {
    if (!cf || cf->cbSize < sizeof(CHARFORMATA)) return 0;
    if (w & SCF_ALL) {
      doc.SetFormat(0, doc.Length(), *cf, true);
    } else if (w & (SCF_SELECTION | SCF_WORD)) {
      if (anchor == caret) {
        // Starting from pending lets calls add up: bold followed by italic on the same empty
        // selection leaves both set. The document is untouched, so no layout is needed.
        rich::Format f = pending ? *pending : (doc.Length() == 0 ? defaultFmt : doc.FormatAt(caret));
        rich::Apply(f, *cf);
        pending = f;
        return 1;
      }
      doc.SetFormat(SelMin(), SelMax(), *cf);
    } else {
      rich::Apply(defaultFmt, *cf);
      // An empty document takes the change as well, as it does in WM_SETFONT.
      if (doc.Length() == 0) doc.SetFormat(0, 0, *cf, true);
    }
    Relayout();
    InvalidateRect(hwnd, nullptr, TRUE);
    return 1;
  }

  // ---- painting -----------------------------------------------------------------
  COLORREF Background() const { return systemBackground ? GetSysColor(COLOR_WINDOW) : background; }
  // Without focus a selection shows only under ES_NOHIDESEL, and EM_HIDESELECTION overrides even
  // that.
  bool ShowSelection() const {
    return !hideSel && anchor != caret && (focused || (StyleOf(hwnd) & ES_NOHIDESEL));
  }

  // Walks the lines from the first visible one down to the bottom of the view. Each line is split
  // into atoms, and neighbouring atoms of the same run and selection state are drawn together.
  void Paint(HWND h, HDC dc) override {
    hwnd = h;
    RECT client;
    GetClientRect(h, &client);
    RECT view = View();
    FillColor(dc, view, Background());
    // Clip region, background mode and text colour are changed below and come back with RestoreDC.
    int saved = SaveDC(dc);
    IntersectClipRect(dc, view.left, view.top, view.right, view.bottom);
    SetBkMode(dc, TRANSPARENT);
    bool sel = ShowSelection();
    LONG sa = SelMin(), sb = SelMax();
    // The stale mark forces ScrollY through MaxScroll and Laid. Without it ScrollY could return at
    // once, and the direct doc calls below would work with an old width.
    Relayout();
    int y0 = ScrollY();  // fits the document to the view first
    auto [para, line] = doc.LineAtY(*this, y0);
    // Top of the first line relative to the view, negative when the line is partly scrolled off: a
    // line starting at row 20 with y0 25 gives -5.
    int top = doc.LineTop(*this, doc.Para(para).firstLine + line) - y0;
    HDC pic = CreateCompatibleDC(dc);
    while (top < view.bottom && para < doc.ParagraphCount()) {
      const rich::Paragraph& p = doc.Para(para);
      const rich::Line& l = p.lines[static_cast<size_t>(line)];
      std::vector<rich::Atom> atoms = doc.Atoms(*this, para, line);
      int baseline = top + l.ascent;
      for (size_t i = 0; i < atoms.size();) {
        const rich::Atom& a = atoms[i];
        LONG cp = p.cp + a.pos;
        // The end is exclusive: a selection from 2 to 4 covers positions 2 and 3.
        bool on = sel && cp >= sa && cp < sb;
        int x = view.left + kMargin + a.x;
        if (a.run->object) {
          const rich::Object& o = *a.run->object;
          // A bitmap can be selected into only one DC at a time, so it is taken out again right
          // after the copy.
          HGDIOBJ old = SelectObject(pic, o.bitmap);
          BitBlt(dc, x, baseline - o.size.cy, o.size.cx, o.size.cy, pic, 0, 0, SRCCOPY);
          SelectObject(pic, old);
          // A selected picture is framed in the highlight colour, since filling behind it would
          // not show.
          if (on) {
            RECT r{x, baseline - o.size.cy, x + o.size.cx, baseline};
            FrameRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
          }
          ++i;
          continue;
        }
        // A segment: the following characters of the same run and selection state.
        size_t j = i + 1;
        while (j < atoms.size() && atoms[j].run == a.run && (sel && p.cp + atoms[j].pos >= sa && p.cp + atoms[j].pos < sb) == on) ++j;
        const rich::Run& r = *a.run;
        const rich::Atom& lastAtom = atoms[j - 1];
        // From the left edge of the first atom to the right edge of the last: x 10 to x 30 with
        // width 8 makes 28.
        int width = lastAtom.x + lastAtom.width - a.x;
        if (on) FillColor(dc, RECT{x, top, x + width, top + l.height}, GetSysColor(COLOR_HIGHLIGHT));
        Font& f = FontFor(r.fmt, r.IsLink() || (r.fmt.effects & CFE_UNDERLINE));
        COLORREF color = on ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                            : (r.fmt.effects & CFE_AUTOCOLOR) ? GetSysColor(COLOR_WINDOWTEXT) : r.fmt.color;
        SetTextColor(dc, color);
        HGDIOBJ old = SelectObject(dc, f.font);
        // A positive offset raises the text, 15 units to a pixel: 60 moves it up 4 rows.
        int rise = static_cast<int>(r.fmt.offset / 15);
        std::string_view text(r.text);
        size_t from = a.offset, to = lastAtom.offset + static_cast<size_t>(lastAtom.len);
        // Tabs draw nothing; the rest in one call per stretch between them.
        int cx = x;
        // k and e are byte offsets into the run, n the matching atom. For "ab", tab, "c" the first
        // pass draws "ab", moves cx past it and the tab, and sets k to 3; the loop's ++n steps
        // over the tab's atom, and the second pass draws "c".
        for (size_t k = from, n = i; k < to; ++n) {
          size_t e = k;
          int w = 0;
          while (e < to && text[e] != '\t') {
            w += atoms[n].width;
            e += static_cast<size_t>(atoms[n].len);
            ++n;
          }
          // Subtracting each font's own ascent puts runs of different sizes on one baseline.
          if (e > k) TextOutA(dc, cx, baseline - f.metrics.ascent - rise, text.data() + k, static_cast<int>(e - k));
          cx += w;
          if (e < to) cx += atoms[n].width;
          k = e + (e < to ? 1 : 0);
        }
        SelectObject(dc, old);
        i = j;
      }
      // Tried on each painted line; DrawCaret returns without drawing unless the caret is on it.
      if (focused && !ReadOnly() && anchor == caret) DrawCaret(dc, p, l, atoms, top, view.left + kMargin);
      top += l.height;
      if (++line >= static_cast<int>(p.lines.size())) {
        line = 0;
        ++para;
      }
    }
    DeleteDC(pic);
    RestoreDC(dc, saved);
  }
  // l must be the element of p.lines itself, not a copy, because the last line is recognised by
  // its address.
  void DrawCaret(HDC dc, const rich::Paragraph& p, const rich::Line& l, const std::vector<rich::Atom>& atoms, int top,
                 int left) {
    LONG off = caret - p.cp;
    // At a wrap the caret belongs to the start of the next line.
    bool lastLine = &l == &p.lines.back();
    if (off < l.start || off > l.end || (off == l.end && !lastLine)) return;
    int x = left;
    // The last atom in front of the caret sets x; at the start of a line, or on an empty one, it
    // stays at the left margin.
    for (const rich::Atom& a : atoms)
      if (a.pos < off) x = left + a.x + a.width;
    FillColor(dc, RECT{x, top, x + 1, top + l.height}, GetSysColor(COLOR_WINDOWTEXT));
  }

  // ---- mouse ------------------------------------------------------------------
  LONG Hit(LPARAM l, LONG* under) {
    // Turns client into document coordinates: point (11, 5) with the view scrolled by 40 becomes
    // (10, 45).
    int x = GET_X_LPARAM(l) - kMargin, y = GET_Y_LPARAM(l) + ScrollY();
    return Laid().HitTest(*this, x, y, under);
  }
  // EN_LINK for a mouse message over a link; true when the parent handled it.
  bool LinkNotice(UINT m, WPARAM w, LPARAM l) {
    if (!(eventMask & ENM_LINK)) return false;
    POINT pt{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
    // The lParam of WM_SETCURSOR holds a hit-test code and a message number, not a position, so
    // the cursor is asked instead.
    if (m == WM_SETCURSOR) {
      GetCursorPos(&pt);
      ScreenToClient(hwnd, &pt);
    }
    LONG under = -1;
    CHARRANGE range{};
    RECT v = View();
    // While the mouse is captured the pointer can lie outside the view, where adding the scroll
    // position would reach text that is not on screen.
    if (!PtInRect(&v, pt)) return false;
    Hit(MAKELPARAM(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y)), &under);
    if (under < 0 || !doc.LinkAt(under, &range)) return false;
    ENLINK link{};
    // The original message and its parameters travel along, so the parent can tell a click from a
    // move.
    link.msg = m;
    link.wParam = w;
    link.lParam = l;
    link.chrg = range;
    return NotifyParent(hwnd, &link.nmhdr, EN_LINK) != 0;
  }
  // Does not depend on ENM_LINK, so the hand cursor appears even if the parent wants no link
  // notices.
  bool OverLink() {
    POINT pt;
    GetCursorPos(&pt);
    ScreenToClient(hwnd, &pt);
    RECT v = View();
    if (!PtInRect(&v, pt)) return false;
    LONG under = -1;
    Hit(MAKELPARAM(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y)), &under);
    return under >= 0 && doc.LinkAt(under, nullptr);
  }
  // ---- keyboard -------------------------------------------------------------------
  void OnChar(unsigned char c) {
    if (ReadOnly()) return;
    if (c == 0x08) {
      lead = 0;
      if (anchor == caret) {
        if (caret == 0) return;
        // Backspace without a selection selects what precedes the caret, so one deletion path
        // serves both cases.
        anchor = doc.Clamp(caret - 1);
      }
      return ReplaceSelection("");
    }
    if (lead) {
      char pair[2] = {static_cast<char>(lead), static_cast<char>(c)};
      // Cleared before the trail test: if c does not complete a pair, the waiting byte is dropped
      // and c is handled as a character of its own.
      lead = 0;
      if (IsTrailByte(c)) return ReplaceSelection(std::string_view(pair, 2));
    }
    if (IsGbkLead(c)) {
      lead = c;
      return;
    }
    if (c == '\r') return ReplaceSelection("\r");
    // Other control characters, such as line feed or the codes of Ctrl combinations, insert
    // nothing.
    if (c < 0x20 && c != '\t') return;
    char one = static_cast<char>(c);
    ReplaceSelection(std::string_view(&one, 1));
  }

  LRESULT Handle(HWND h, UINT m, WPARAM w, LPARAM l) override;
};

// Guards Live(), which changes whenever a RichEditOle is created or destroyed.
std::mutex& LiveMutex() {
  static std::mutex m;
  return m;
}
// The set is never deleted, so objects still alive at exit remain listed in it.
std::set<void*>& Live() {
  static auto* s = new std::set<void*>();
  return *s;
}

// The IRichEditOle the control hands out; it outlives the control while
// someone holds it, failing every call once the control is gone.
class RichEditOle final : public RefCounted<IRichEditOle> {
 public:
  explicit RichEditOle(RichEdit* owner) : RefCounted(IID_IRichEditOle), owner_(owner) {
    std::lock_guard<std::mutex> lk(LiveMutex());
    Live().insert(this);
  }
  // A reference a caller never gave back (the framework's GetIRichEditOle
  // hands one out) stays reachable here rather than counting as a leak.
  ~RichEditOle() override {
    std::lock_guard<std::mutex> lk(LiveMutex());
    Live().erase(this);
  }
  // Called from the control's destructor. Callers may keep this object longer, so the methods
  // using owner_ test it first.
  void Detach() { owner_ = nullptr; }
  HRESULT STDMETHODCALLTYPE GetClientSite(LPOLECLIENTSITE* site) override {
    if (!site) return E_POINTER;
    *site = nullptr;
    if (!owner_) return E_FAIL;
    *site = new ClientSite();
    return S_OK;
  }
  LONG STDMETHODCALLTYPE GetObjectCount() override { return owner_ ? owner_->doc.ObjectCount() : 0; }
  HRESULT STDMETHODCALLTYPE InsertObject(REOBJECT* reo) override {
    if (!owner_) return E_FAIL;
    if (!reo || reo->cbStruct < sizeof(REOBJECT) || !reo->poleobj) return E_INVALIDARG;
    // Only objects made by OleCreateStaticFromData answer with a picture; others are refused with
    // E_INVALIDARG.
    HBITMAP picture = StaticObjectPicture(reo->poleobj);
    if (!picture) return E_INVALIDARG;
    // A static object's picture never changes: the control shares it.
    reo->poleobj->AddRef();
    // Owns the reference added above. As long as the document holds the picture, the OLE object
    // lives and so does the bitmap it owns.
    std::shared_ptr<void> keeper(reo->poleobj, [](void* o) { static_cast<IOleObject*>(o)->Release(); });
    owner_->InsertPicture(std::make_shared<rich::Object>(picture, std::move(keeper)), reo->cp);
    return S_OK;
  }

 private:
  // Borrowed, not counted; null after Detach.
  RichEdit* owner_;
};

// Detach comes before Release because a caller's reference may keep the OLE object alive after
// this control is gone.
RichEdit::~RichEdit() {
  if (ole) {
    static_cast<RichEditOle*>(ole)->Detach();
    ole->Release();
  }
  DropFonts();
  if (mdc) DeleteDC(mdc);
}

LRESULT RichEdit::Handle(HWND h, UINT m, WPARAM w, LPARAM l) {
  hwnd = h;
  switch (m) {
    case WM_CREATE: {
      Relayout();
      auto* cs = reinterpret_cast<CREATESTRUCTA*>(l);
      if (cs && cs->lpszName && *cs->lpszName) {
        // The window title becomes the first text. Going straight to the document sends no
        // EN_CHANGE during creation.
        doc.Replace(0, 0, cs->lpszName, defaultFmt);
        Relayout();
      }
      return 0;
    }
    case WM_SIZE: Relayout(); return 0;
    case WM_PAINT:
      SyncBar();  // the layout a change left, shown before the text is drawn
      return PaintMessage(h);
    case WM_SETFONT: {
      font = reinterpret_cast<HFONT>(w);
      LOGFONTA lf{};
      // Text already present keeps its formats; only the default changes, and with it the format
      // of an empty document.
      if (font && GetObjectA(font, sizeof lf, &lf)) {
        defaultFmt = rich::FromLogFont(lf);
        if (doc.Length() == 0) {
          CHARFORMATA cf = rich::ToCharFormat(defaultFmt);
          doc.SetFormat(0, 0, cf, true);
        }
        Relayout();
      }
      if (l) InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    case WM_SETTEXT:
      // Selecting everything makes this an ordinary replacement, with EN_CHANGE and link
      // detection.
      anchor = 0;
      caret = doc.Length();
      // Without this the new text would take the format of the old text's first character.
      pending = defaultFmt;
      ReplaceSelection(l ? reinterpret_cast<const char*>(l) : "");
      anchor = caret = 0;
      scrollY = 0;
      // Row 0 is valid for a document of any height, so nothing is left to clamp.
      scrollStale = false;
      return TRUE;
    case WM_GETTEXT: return static_cast<LRESULT>(CopyOut(doc.Text(0, doc.Length()), reinterpret_cast<char*>(l), w));
    case WM_GETTEXTLENGTH: return doc.Length();
    case WM_ENABLE: return DefaultAndRedraw(h, m, w, l);
    case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    case EM_GETSEL: {
      DWORD a = static_cast<DWORD>(SelMin()), b = static_cast<DWORD>(SelMax());
      if (w) *reinterpret_cast<DWORD*>(w) = a;
      if (l) *reinterpret_cast<DWORD*>(l) = b;
      // The pointers receive full 32-bit positions, while the packed result caps each half: 10 to
      // 70000 returns 10 and 65535.
      return static_cast<LRESULT>(
          MAKELONG(static_cast<WORD>(std::min<DWORD>(a, 0xFFFF)), static_cast<WORD>(std::min<DWORD>(b, 0xFFFF))));
    }
    case EM_SETSEL: Select(static_cast<LONG>(w), static_cast<LONG>(l)); return 0;
    case EM_EXGETSEL:
      if (l) *reinterpret_cast<CHARRANGE*>(l) = CHARRANGE{SelMin(), SelMax()};
      return 0;
    case EM_EXSETSEL:
      if (l) {
        auto* r = reinterpret_cast<const CHARRANGE*>(l);
        Select(r->cpMin, r->cpMax);
      }
      return caret;
    case EM_REPLACESEL: ReplaceSelection(l ? reinterpret_cast<const char*>(l) : ""); return 0;
    case EM_SETCHARFORMAT: return SetCharFormat(w, reinterpret_cast<const CHARFORMATA*>(l));
    case EM_GETCHARFORMAT: {
      auto* cf = reinterpret_cast<CHARFORMATA*>(l);
      if (!cf || cf->cbSize < sizeof(CHARFORMATA)) return 0;
      // A format waiting at an empty selection is reported before the document's, so a caller
      // reads back what it has just set.
      CHARFORMATA got = w == SCF_DEFAULT ? rich::ToCharFormat(defaultFmt)
                        : anchor == caret && pending ? rich::ToCharFormat(*pending)
                                                     : doc.CommonFormat(SelMin(), SelMax());
      // The assignment overwrites the whole structure, so the caller's own cbSize is kept and put
      // back.
      UINT size = cf->cbSize;
      *cf = got;
      cf->cbSize = size;
      return cf->dwMask;
    }
    case EM_GETSELTEXT: {
      std::string s = doc.Text(SelMin(), SelMax());
      // The message carries no buffer size: the caller's buffer must hold the selected text and
      // its terminating zero.
      if (l) std::memcpy(reinterpret_cast<char*>(l), s.c_str(), s.size() + 1);
      return static_cast<LRESULT>(s.size());
    }
    case EM_HIDESELECTION: {
      auto before = SelectionLook();
      hideSel = w != 0;
      if (SelectionLook() != before) InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    case EM_SETREADONLY: {
      DWORD st = StyleOf(h);
      // The window style is the only place this state is kept; ReadOnly() reads it back from
      // there.
      st = w ? (st | ES_READONLY) : (st & ~static_cast<DWORD>(ES_READONLY));
      SetWindowLongPtrA(h, GWL_STYLE, static_cast<LONG_PTR>(static_cast<LONG>(st)));
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case WM_CLEAR:
      if (!ReadOnly() && anchor != caret) ReplaceSelection("");
      return 0;
    case EM_GETLINECOUNT: return Laid().LineCount(*this);
    case EM_GETFIRSTVISIBLELINE: return FirstVisibleLine();
    // lParam counts lines; the horizontal amount in wParam is ignored.
    case EM_LINESCROLL: ScrollLines(static_cast<int>(static_cast<LONG>(l))); return TRUE;
    case EM_LINEINDEX: {
      int line = static_cast<int>(static_cast<intptr_t>(w));
      // A negative index means the line with the caret.
      if (line < 0) line = Laid().LineOfCp(*this, caret);
      if (line >= Laid().LineCount(*this)) return -1;
      auto [para, k] = Laid().LineAt(*this, line);
      // Line starts count from their paragraph: a paragraph at 20 with a line starting at 12 gives
      // 32.
      return doc.Para(para).cp + doc.Para(para).lines[static_cast<size_t>(k)].start;
    }
    case EM_LINEFROMCHAR:
      return Laid().LineOfCp(*this, static_cast<intptr_t>(w) < 0 ? caret : static_cast<LONG>(w));
    case EM_EXLINEFROMCHAR: return Laid().LineOfCp(*this, static_cast<LONG>(l));
    case WM_VSCROLL: {
      // A line is a line of text, whatever its height.
      int to;
      if (LOWORD(w) == SB_LINEUP || LOWORD(w) == SB_LINEDOWN)
        ScrollLines(LOWORD(w) == SB_LINEUP ? -1 : 1);
      else if (platform::user::ScrollTarget(h, SB_VERT, w, ScrollY(), 0, ViewHeight(), MaxScroll(), &to))
        ScrollTo(to);
      return 0;
    }
    // Three lines for each 120 of wheel delta: 120 scrolls up three lines, -240 down six.
    case WM_MOUSEWHEEL: ScrollLines(-3 * static_cast<SHORT>(HIWORD(w)) / 120); return 0;
    case EM_AUTOURLDETECT: autoUrl = w != 0; return 0;
    case EM_SETEVENTMASK: {
      DWORD old = eventMask;
      eventMask = static_cast<DWORD>(l);
      return old;
    }
    case EM_GETEVENTMASK: return eventMask;
    case EM_SETBKGNDCOLOR: {
      // Read before the fields change, so the caller gets the colour that was in effect, system
      // colour included.
      COLORREF old = Background();
      systemBackground = w != 0;
      background = static_cast<COLORREF>(l) & 0xFFFFFF;
      InvalidateRect(h, nullptr, TRUE);
      return old;
    }
    case EM_GETOLEINTERFACE: {
      auto** out = reinterpret_cast<IRichEditOle**>(l);
      if (!out) return FALSE;
      // One object serves all requests. The reference from new belongs to the control, and the
      // AddRef below is the caller's.
      if (!ole) ole = new RichEditOle(this);
      ole->AddRef();
      *out = ole;
      return TRUE;
    }
    case WM_SETFOCUS:
      focused = true;
      // Both the caret and the highlight depend on focus.
      InvalidateRect(h, nullptr, TRUE);
      NotifyCommand(h, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      focused = false;
      // A half-received character must not pair with a byte typed after focus returns.
      lead = 0;
      InvalidateRect(h, nullptr, TRUE);
      NotifyCommand(h, EN_KILLFOCUS);
      return 0;
    case WM_CHAR: OnChar(static_cast<unsigned char>(w)); return 0;
    case WM_KEYDOWN:
      if (w == VK_DELETE && !ReadOnly()) {
        if (anchor == caret) {
          std::string next = doc.Text(caret, caret + 2);
          if (next.empty()) return 0;
          // A two-byte character is removed whole: the caret moves over both bytes, and
          // ReplaceSelection deletes up to it.
          caret += next.size() == 2 && IsGbkLead(static_cast<unsigned char>(next[0])) ? 2 : 1;
        }
        ReplaceSelection("");
        return 0;
      }
      return DefWindowProcA(h, m, w, l);
    case WM_SETCURSOR:
      // The parent is asked first; the hand cursor is set only if it declines.
      if (LinkNotice(m, w, l)) return TRUE;
      if (OverLink()) {
        SetCursor(LoadCursorA(nullptr, IDC_HAND));
        return TRUE;
      }
      return DefWindowProcA(h, m, w, l);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // A click the parent handles moves neither focus nor caret.
      if (LinkNotice(m, w, l)) return 0;
      if (GetFocus() != h) SetFocus(h);
      caret = Hit(l, nullptr);
      // With Shift held the anchor stays, so the click extends the selection.
      if (!(w & MK_SHIFT)) anchor = caret;
      pending.reset();
      dragging = true;
      SetCapture(h);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_MOUSEMOVE:
      // Only the caret follows the pointer, so the selection grows from the anchor set at button
      // down.
      if (dragging && GetCapture() == h) {
        caret = Hit(l, nullptr);
        InvalidateRect(h, nullptr, TRUE);
        return 0;
      }
      LinkNotice(m, w, l);
      return 0;
    case WM_LBUTTONUP:
      if (!dragging && LinkNotice(m, w, l)) return 0;
      if (dragging) {
        dragging = false;
        // The parent hears of the release that ends a drag, but its answer is ignored so that the
        // capture is given up either way.
        LinkNotice(m, w, l);
      }
      if (GetCapture() == h) ReleaseCapture();
      return 0;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
      if (LinkNotice(m, w, l)) return 0;
      return DefWindowProcA(h, m, w, l);
    case WM_CAPTURECHANGED:
      // Another window may take the capture without a button-up arriving here.
      dragging = false;
      return 0;
    default: return Default(h, m, w, l);
  }
}

// Its address also identifies the class: RichEditOf compares a window's procedure with it.
LRESULT CALLBACK RichEditWndProc(HWND h, UINT m, WPARAM w, LPARAM l) { return ControlProc<RichEdit>(h, m, w, l); }

namespace {

// The rich edit behind a window of its class, else null (other windows'
// extra bytes are not ours to read).
RichEdit* RichEditOf(HWND h) {
  {
    // The lock covers the lookup and the class check and is released before StateOf runs.
    user::Lock lk(user::S().mu);
    user::Window* w = user::Find(h);
    if (!w || !w->cls || w->cls->proc != RichEditWndProc) return nullptr;
  }
  return dynamic_cast<RichEdit*>(StateOf(h));
}

}  // namespace
}  // namespace platform::controls

namespace platform::testing {

// Lists the document's runs with their positions, or nothing if the window is not a rich edit.
std::vector<RichRun> RichEditRuns(HWND richEdit) {
  std::vector<RichRun> out;
  controls::RichEdit* re = controls::RichEditOf(richEdit);
  if (!re) return out;
  re->doc.Length();
  for (int i = 0; i < re->doc.ParagraphCount(); ++i) {
    const controls::rich::Paragraph& p = re->doc.Para(i);
    LONG at = p.cp;
    for (const controls::rich::Run& r : p.runs) {
      RichRun run;
      run.cpMin = at;
      run.cpMax = at + r.Length();
      run.text = r.text;
      run.format = controls::rich::ToCharFormat(r.fmt);
      // Detected links are flagged on the run, not in its format, so the effect is added for the
      // report.
      if (r.autoLink) run.format.dwEffects |= CFE_LINK;
      run.autoLink = r.autoLink;
      if (r.object) {
        run.object = true;
        run.objectSize = r.object->size;
        run.bitmap = r.object->bitmap;
      }
      out.push_back(run);
      at = run.cpMax;
    }
    // Every paragraph but the last is followed by an entry for its break: "ab" and "c" give 0 to
    // 2, 2 to 3 for the break, and 3 to 4.
    if (i + 1 < re->doc.ParagraphCount()) {
      RichRun brk;
      brk.cpMin = at;
      brk.cpMax = at + 1;
      brk.text = "\r";
      brk.format = controls::rich::ToCharFormat(p.endFormat);
      out.push_back(brk);
    }
  }
  return out;
}

// Reads the pixel from the window at the top of the WS_CHILD chain, going through screen
// coordinates: (1, 2) in a child placed at (30, 40) is read at (31, 42).
uint32_t ClientPixel(HWND hwnd, int x, int y) {
  POINT pt{x, y};
  ClientToScreen(hwnd, &pt);
  HWND top = hwnd;
  while (GetParent(top) && (GetWindowLongPtrA(top, GWL_STYLE) & WS_CHILD)) top = GetParent(top);
  POINT origin{0, 0};
  ClientToScreen(top, &origin);
  return PixelAt(top, pt.x - origin.x, pt.y - origin.y);
}

}  // namespace platform::testing
