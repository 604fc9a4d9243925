/*
 * Holds the text model behind a rich edit: edits on byte positions, character formats, web address
 * detection and line layout. An edit turns a position into a paragraph and offset, splits runs so
 * that a run boundary falls there, changes the run list, merges equal neighbours again and marks
 * the paragraph stale. Two watermarks, validCp_ and validLayout_, say how many leading paragraphs
 * still have correct positions and tops. Edits lower them through Touch, and EnsurePositions and
 * EnsureLayout bring the rest up to date when a query needs it. Lines are stored relative to their
 * paragraph, so an edit leaves the wrapped lines of other paragraphs usable.
 */
#include "platform/user/controls/richtext.h"

#include <algorithm>
#include <cstring>

#include "platform/kernel/gbk.h"
#include "platform/user/controls/common.h"

namespace platform::controls::rich {

// Keeps the part of f before its first zero byte, at most face.size() - 1 bytes so that a
// terminator remains. FloorBoundary moves the cut back so a double-byte character is not halved.
void Format::SetFace(std::string_view f) {
  // The whole array is cleared, not just terminated: Format's operator== compares all its bytes,
  // and leftovers of a longer old name would make equal formats differ and stop Merge from joining
  // their runs.
  face.fill('\0');
  size_t n = FloorBoundary(f.substr(0, std::min(f.size(), f.find('\0'))), face.size() - 1);
  std::memcpy(face.data(), f.data(), n);
}

namespace {

bool KnownCharset(BYTE c) {
  static constexpr BYTE kKnown[] = {0, 1, 2, 77, 128, 129, 130, 134, 136, 161, 162, 163, 177, 178, 186, 204, 222, 238, 255};
  return std::find(std::begin(kKnown), std::end(kKnown), c) != std::end(kKnown);
}

// Used both as mask bits and as effect bits, which relies on CFM_ and CFE_ having the same values
// for these six. CFE_AUTOCOLOR is left out because it travels with CFM_COLOR.
constexpr DWORD kEffectBits = CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE | CFE_STRIKEOUT | CFE_PROTECTED | CFE_LINK;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

// Fields outside the mask keep their values in f. A larger structure passes the size check, but
// nothing beyond CHARFORMATA's own fields is read.
bool Apply(Format& f, const CHARFORMATA& cf) {
  if (cf.cbSize < sizeof(CHARFORMATA)) return false;
  DWORD m = cf.dwMask;
  DWORD bits = m & kEffectBits;
  // With mask BOLD|ITALIC and effects BOLD, bold is set, italic is cleared and underline stays as
  // it was.
  f.effects = (f.effects & ~bits) | (cf.dwEffects & bits);
  if (m & CFM_COLOR) {
    f.effects = (f.effects & ~static_cast<DWORD>(CFE_AUTOCOLOR)) | (cf.dwEffects & CFE_AUTOCOLOR);
    // The top byte is dropped so that colours differing only there compare equal, both in Merge
    // and in CommonFormat.
    f.color = cf.crTextColor & 0x00FFFFFF;
  }
  if (m & CFM_SIZE) f.height = std::clamp<LONG>(cf.yHeight, kMinTwips, kMaxTwips);
  if (m & CFM_OFFSET) f.offset = std::clamp<LONG>(cf.yOffset, -kMaxTwips, kMaxTwips);
  if (m & CFM_CHARSET) f.charset = KnownCharset(cf.bCharSet) ? cf.bCharSet : GB2312_CHARSET;
  if (m & CFM_FACE) {
    // The name may fill the array without a terminator, so the scan is bounded by the array's
    // size.
    std::string_view face(cf.szFaceName, strnlen(cf.szFaceName, sizeof cf.szFaceName));
    if (!face.empty()) {
      f.SetFace(face);
      // The pitch has no mask bit of its own here; it changes together with the face, or not at
      // all.
      f.pitch = cf.bPitchAndFamily;
    }
  }
  return true;
}

CHARFORMATA ToCharFormat(const Format& f) {
  CHARFORMATA cf{};
  cf.cbSize = sizeof cf;
  cf.dwMask = CFM_ALL;
  cf.dwEffects = f.effects;
  cf.yHeight = f.height;
  cf.yOffset = f.offset;
  cf.crTextColor = f.color;
  cf.bCharSet = f.charset;
  cf.bPitchAndFamily = f.pitch;
  std::memcpy(cf.szFaceName, f.face.data(), sizeof cf.szFaceName);
  return cf;
}

// The sign of lfHeight is ignored, and zero counts as 12 pixels. One pixel at 96 dpi is 1440 / 96
// = 15 twips, so -16 becomes 240 twips, and the 12 pixel fallback gives 180, the same as Format's
// default height.
Format FromLogFont(const LOGFONTA& lf) {
  Format f;
  LONG px = lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight;
  if (px == 0) px = 12;
  f.height = std::clamp<LONG>(px * 15, kMinTwips, kMaxTwips);
  auto bit = [](bool on, DWORD b) { return on ? b : DWORD{0}; };
  f.effects = CFE_AUTOCOLOR | bit(lf.lfWeight >= FW_SEMIBOLD, CFE_BOLD) | bit(lf.lfItalic, CFE_ITALIC) |
              bit(lf.lfUnderline, CFE_UNDERLINE) | bit(lf.lfStrikeOut, CFE_STRIKEOUT);
  f.charset = KnownCharset(lf.lfCharSet) ? lf.lfCharSet : GB2312_CHARSET;
  f.pitch = lf.lfPitchAndFamily;
  std::string_view face(lf.lfFaceName, strnlen(lf.lfFaceName, sizeof lf.lfFaceName));
  f.SetFace(face.empty() ? kDefaultFace : face);
  return f;
}

// The size stays 0 by 0 when the handle is null or GetObjectA fails, so layout then gives the
// picture no room.
Object::Object(HBITMAP b, std::shared_ptr<void> k) : bitmap(b), keeper(std::move(k)) {
  BITMAP bm{};
  if (b && GetObjectA(b, sizeof bm, &bm)) size = SIZE{bm.bmWidth, bm.bmHeight};
}
Object::~Object() {
  // With a keeper the bitmap belongs to it, and deleting it here would free it twice.
  if (bitmap && !keeper) DeleteObject(bitmap);
}

// The result has as many bytes as the input, since a bad lead byte is overwritten in place. The
// byte after it is then examined on its own.
std::string NormaliseGbk(std::string_view s) {
  std::string out(s);
  for (size_t i = 0; i < out.size(); ++i) {
    if (!IsGbkLead(static_cast<unsigned char>(out[i]))) continue;
    if (i + 1 < out.size() && IsTrailByte(static_cast<unsigned char>(out[i + 1]))) {
      // The trail byte is skipped because its value may also lie in the lead range; reading it as
      // a lead would pair it with the next character.
      ++i;
    } else {
      out[i] = '?';
    }
  }
  return out;
}

// ---- positions -------------------------------------------------------------------

void Document::EnsurePositions() {
  for (size_t i = validCp_; i < paras_.size(); ++i) {
    Paragraph& p = paras_[i];
    p.length = 0;
    for (const Run& r : p.runs) p.length += r.Length();
    p.cp = i == 0 ? 0 : paras_[i - 1].cp + paras_[i - 1].length + 1;
  }
  validCp_ = paras_.size();
}

// The last paragraph's mark is not counted: for "ab", "" and "c" the length is 4 + 1 = 5. The
// constructor adds one paragraph and the edits keep at least one, so back() is valid.
LONG Document::Length() {
  EnsurePositions();
  const Paragraph& last = paras_.back();
  return last.cp + last.length;
}

// Picks the last paragraph whose cp is not above the position. A position on a mark belongs to the
// paragraph it ends: with "ab" and "c", 2 gives paragraph 0 offset 2, and 3 gives paragraph 1
// offset 0. The offset may still fall inside a double-byte character; Clamp deals with that.
Document::Where Document::Find(LONG cp) {
  EnsurePositions();
  cp = std::clamp<LONG>(cp, 0, Length());
  auto it = std::upper_bound(paras_.begin(), paras_.end(), cp, [](LONG v, const Paragraph& p) { return v < p.cp; });
  int i = static_cast<int>(it - paras_.begin()) - 1;
  return {std::max(0, i), cp - paras_[static_cast<size_t>(std::max(0, i))].cp};
}

// In a run holding a one-byte character followed by a two-byte one, offset 2 moves back to 1. The
// edits pass their ends through here before splitting, which keeps whole characters in each run.
LONG Document::Clamp(LONG cp) {
  Where w = Find(cp);
  const Paragraph& p = paras_[static_cast<size_t>(w.para)];
  // Step over the runs to the character boundary at or before the offset.
  LONG at = 0;
  for (const Run& r : p.runs) {
    LONG n = r.Length();
    if (w.offset < at + n) {
      if (!r.object) at += static_cast<LONG>(FloorBoundary(r.text, static_cast<size_t>(w.offset - at)));
      return p.cp + at;
    }
    at += n;
  }
  return p.cp + w.offset;
}

// Call after any change to a paragraph's runs or end format. Just this paragraph is wrapped again;
// those after it keep their lines and get new cp, top and firstLine values, which is why the
// watermarks drop to its index.
void Document::Touch(int para) {
  paras_[static_cast<size_t>(para)].layoutWidth = -1;
  validCp_ = std::min(validCp_, static_cast<size_t>(para));
  validLayout_ = std::min(validLayout_, static_cast<size_t>(para));
}

// An offset on a run boundary cuts nothing, and one at or past the end returns runs.size(). An
// object has length 1, so no offset falls inside it. Indices at or before the cut stay valid, so
// callers needing two cuts in one paragraph make the lower one first.
size_t Document::SplitAt(Paragraph& p, LONG offset) {
  LONG at = 0;
  for (size_t i = 0; i < p.runs.size(); ++i) {
    LONG n = p.runs[i].Length();
    if (offset == at) return i;
    if (offset < at + n) {
      // The copy carries the format and the autoLink flag over to the second half.
      Run tail = p.runs[i];
      size_t cut = static_cast<size_t>(offset - at);
      tail.text.erase(0, cut);
      p.runs[i].text.resize(cut);
      p.runs.insert(p.runs.begin() + static_cast<ptrdiff_t>(i) + 1, std::move(tail));
      return i + 1;
    }
    at += n;
  }
  return p.runs.size();
}

// Restores the normal form after an edit: no empty text runs, and no neighbouring text runs with
// the same format and autoLink flag. Objects are kept apart even when their formats match. An
// empty paragraph ends up with no runs at all.
void Document::Merge(Paragraph& p) {
  std::vector<Run> out;
  out.reserve(p.runs.size());
  for (Run& r : p.runs) {
    if (!r.object && r.text.empty()) continue;
    if (!out.empty() && !r.object && !out.back().object && out.back().fmt == r.fmt && out.back().autoLink == r.autoLink) {
      out.back().text += r.text;
    } else {
      out.push_back(std::move(r));
    }
  }
  p.runs = std::move(out);
}

// Both places are looked up before anything is cut. Across paragraphs, the first one takes what
// follows b in the last one, and the paragraphs after the first up to that last one are removed.
// Expects ends that are already clamped, as the callers pass them.
void Document::Erase(LONG a, LONG b) {
  if (a >= b) return;
  Where wa = Find(a), wb = Find(b);
  Paragraph& pa = paras_[static_cast<size_t>(wa.para)];
  if (wa.para == wb.para) {
    size_t i = SplitAt(pa, wa.offset), j = SplitAt(pa, wb.offset);
    pa.runs.erase(pa.runs.begin() + static_cast<ptrdiff_t>(i), pa.runs.begin() + static_cast<ptrdiff_t>(j));
  } else {
    Paragraph& pb = paras_[static_cast<size_t>(wb.para)];
    size_t j = SplitAt(pb, wb.offset);
    std::vector<Run> tail(std::make_move_iterator(pb.runs.begin() + static_cast<ptrdiff_t>(j)),
                          std::make_move_iterator(pb.runs.end()));
    Format endFormat = pb.endFormat;
    size_t i = SplitAt(pa, wa.offset);
    pa.runs.resize(i);
    for (Run& r : tail) pa.runs.push_back(std::move(r));
    // The mark that survives is the one of the last paragraph touched, since the marks before it
    // lie inside the erased range.
    pa.endFormat = endFormat;
    paras_.erase(paras_.begin() + wa.para + 1, paras_.begin() + wb.para + 1);
  }
  Merge(pa);
  Touch(wa.para);
}

void Document::InsertRuns(Where w, std::vector<Run> runs) {
  Paragraph& p = paras_[static_cast<size_t>(w.para)];
  size_t i = SplitAt(p, w.offset);
  p.runs.insert(p.runs.begin() + static_cast<ptrdiff_t>(i), std::make_move_iterator(runs.begin()),
                std::make_move_iterator(runs.end()));
  Merge(p);
  Touch(w.para);
}

// A CR LF pair counts as one position, so the result can be less than a plus the text's size:
// "ab\r\ncd" put at 10 gives 12 after the first piece, then 12 + 1 + 2 = 15.
LONG Document::Replace(LONG a, LONG b, std::string_view text, const Format& fmt) {
  a = Clamp(a);
  b = Clamp(b);
  if (a > b) std::swap(a, b);
  Erase(a, b);
  // Cleaning comes before the cutting. GBK trail bytes start at 0x40, so a CR or LF byte found
  // below is a real break and not half of a character.
  std::string clean = NormaliseGbk(text);
  // Cut into paragraphs at CR LF, LF or CR.
  std::vector<std::string> pieces(1);
  for (size_t i = 0; i < clean.size(); ++i) {
    char c = clean[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < clean.size() && clean[i + 1] == '\n') ++i;
      pieces.emplace_back();
    } else {
      pieces.back() += c;
    }
  }
  Where w = Find(a);
  auto runOf = [&](std::string s) {
    std::vector<Run> v;
    if (!s.empty()) v.push_back(Run{std::move(s), fmt, false, nullptr});
    return v;
  };
  InsertRuns(w, runOf(pieces[0]));
  LONG end = a + static_cast<LONG>(pieces[0].size());
  if (pieces.size() == 1) return end;
  // Split the paragraph after the first piece; the rest of it follows the last piece.
  Paragraph& first = paras_[static_cast<size_t>(w.para)];
  // The cut is looked up afresh because InsertRuns merges, and the first piece may now share a run
  // with the text around it.
  size_t cut = SplitAt(first, w.offset + static_cast<LONG>(pieces[0].size()));
  Paragraph rest;
  rest.runs.assign(std::make_move_iterator(first.runs.begin() + static_cast<ptrdiff_t>(cut)),
                   std::make_move_iterator(first.runs.end()));
  rest.endFormat = first.endFormat;
  first.runs.resize(cut);
  // The first paragraph now ends at an inserted break, so its mark takes fmt; the original mark
  // moves to the last piece along with the rest of the text.
  first.endFormat = fmt;
  std::vector<Paragraph> added;
  for (size_t k = 1; k < pieces.size(); ++k) {
    Paragraph p;
    p.runs = runOf(pieces[k]);
    p.endFormat = fmt;
    end += 1 + static_cast<LONG>(pieces[k].size());
    added.push_back(std::move(p));
  }
  Paragraph& last = added.back();
  for (Run& r : rest.runs) last.runs.push_back(std::move(r));
  last.endFormat = rest.endFormat;
  Merge(last);
  // The insertion may move the vector's storage, so the reference `first` must not be used from
  // here on.
  paras_.insert(paras_.begin() + w.para + 1, std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
  Touch(w.para);
  return end;
}

// The object takes exactly one position whatever its size in pixels, hence a + 1.
LONG Document::ReplaceWithObject(LONG a, LONG b, std::shared_ptr<Object> obj, const Format& fmt) {
  a = Clamp(a);
  b = Clamp(b);
  if (a > b) std::swap(a, b);
  Erase(a, b);
  std::vector<Run> v;
  v.push_back(Run{std::string(), fmt, false, std::move(obj)});
  InsertRuns(Find(a), std::move(v));
  return a + 1;
}

// Cuts the runs at both ends so fn sees runs lying wholly inside the range, then merges, since fn
// may have made neighbours equal. The places are computed once, so fn must not change a run's
// length.
template <class Fn>
void Document::EachRun(LONG a, LONG b, Fn fn) {
  if (a >= b) return;
  Where wa = Find(a), wb = Find(b);
  for (int i = wa.para; i <= wb.para; ++i) {
    Paragraph& p = paras_[static_cast<size_t>(i)];
    LONG from = i == wa.para ? wa.offset : 0;
    LONG to = i == wb.para ? wb.offset : p.length;
    if (from < to) {
      size_t x = SplitAt(p, from), y = SplitAt(p, to);
      for (size_t k = x; k < y; ++k) fn(p.runs[k]);
      Merge(p);
      Touch(i);
    }
  }
}

void Document::SetFormat(LONG a, LONG b, const CHARFORMATA& cf, bool all) {
  a = Clamp(a);
  b = Clamp(b);
  if (a > b) std::swap(a, b);
  EachRun(a, b, [&](Run& r) { Apply(r.fmt, cf); });
  // Paragraph marks inside the range take the format too.
  Where wa = Find(a), wb = Find(b);
  for (int i = wa.para; i < wb.para; ++i) {
    Apply(paras_[static_cast<size_t>(i)].endFormat, cf);
    Touch(i);
  }
  // The last mark has no position of its own, so no range can reach it; this flag is the way to
  // format it.
  if (all) {
    Apply(paras_.back().endFormat, cf);
    Touch(ParagraphCount() - 1);
  }
}

// The test takes the run that ends at or after the offset, so a position between two runs gets the
// left one's format. At offset 0 there is nothing to the left and the first run answers; a
// paragraph without runs answers with its mark's format.
Format Document::FormatAt(LONG cp) {
  Where w = Find(Clamp(cp));
  const Paragraph& p = paras_[static_cast<size_t>(w.para)];
  LONG at = 0;
  for (const Run& r : p.runs) {
    at += r.Length();
    if (w.offset <= at && at > 0) return r.fmt;
  }
  return p.runs.empty() ? p.endFormat : p.runs.back().fmt;
}

// The first run overlapping the range supplies the values, and each later one clears the mask bits
// where it differs. Values whose bit was cleared are still the first run's, so readers must check
// the mask.
CHARFORMATA Document::CommonFormat(LONG a, LONG b) {
  a = Clamp(a);
  b = Clamp(b);
  if (a > b) std::swap(a, b);
  if (a == b) return ToCharFormat(FormatAt(a));
  CHARFORMATA out{};
  bool first = true;
  Where wa = Find(a), wb = Find(b);
  for (int i = wa.para; i <= wb.para; ++i) {
    const Paragraph& p = paras_[static_cast<size_t>(i)];
    LONG from = i == wa.para ? wa.offset : 0, to = i == wb.para ? wb.offset : p.length;
    LONG at = 0;
    for (const Run& r : p.runs) {
      LONG n = r.Length();
      if (at < to && at + n > from) {
        CHARFORMATA c = ToCharFormat(r.fmt);
        if (first) {
          out = c;
          first = false;
        } else {
          // XOR marks the differing effects and its complement the agreeing ones: bold against
          // bold and italic keeps the bold bit and clears the italic one.
          DWORD same = ~(out.dwEffects ^ c.dwEffects) & kEffectBits;
          DWORD mask = (out.dwMask & ~kEffectBits) | (out.dwMask & same);
          if (out.yHeight != c.yHeight) mask &= ~static_cast<DWORD>(CFM_SIZE);
          if (out.crTextColor != c.crTextColor || ((out.dwEffects ^ c.dwEffects) & CFE_AUTOCOLOR))
            mask &= ~static_cast<DWORD>(CFM_COLOR);
          if (std::strcmp(out.szFaceName, c.szFaceName) != 0) mask &= ~static_cast<DWORD>(CFM_FACE);
          if (out.bCharSet != c.bCharSet) mask &= ~static_cast<DWORD>(CFM_CHARSET);
          if (out.yOffset != c.yOffset) mask &= ~static_cast<DWORD>(CFM_OFFSET);
          out.dwMask = mask;
        }
      }
      at += n;
    }
  }
  // No run overlaps when the range covers nothing but paragraph marks; the format at a then stands
  // in.
  return first ? ToCharFormat(FormatAt(a)) : out;
}

// Marks and objects give one byte each, so the result has exactly b - a bytes after clamping, and
// an index into it maps straight back to a position.
std::string Document::Text(LONG a, LONG b) {
  a = Clamp(a);
  b = Clamp(b);
  if (a > b) std::swap(a, b);
  std::string out;
  if (a == b) return out;
  Where wa = Find(a), wb = Find(b);
  for (int i = wa.para; i <= wb.para; ++i) {
    const Paragraph& p = paras_[static_cast<size_t>(i)];
    LONG from = i == wa.para ? wa.offset : 0, to = i == wb.para ? wb.offset : p.length;
    LONG at = 0;
    for (const Run& r : p.runs) {
      LONG n = r.Length();
      LONG s = std::max(from, at), e = std::min(to, at + n);
      if (s < e) {
        if (r.object) out += '?';
        else out.append(r.text, static_cast<size_t>(s - at), static_cast<size_t>(e - s));
      }
      at += n;
    }
    if (i < wb.para) out += '\r';
  }
  return out;
}

namespace {

// Just s is lowered, so the prefix must be given in lower case.
bool StartsNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// An address runs to a blank, a control character, a non-ASCII byte or a quote/bracket.
bool UrlChar(unsigned char c) { return c > 0x20 && c < 0x7F && c != '"' && c != '<' && c != '>'; }

bool WordChar(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

// Scans the touched paragraphs from their start, because an address overlapping the range may
// begin before it. A prefix counts only where no ASCII letter or digit comes before it, so
// "xwww.a" is no address.
void Document::DetectUrls(LONG a, LONG b) {
  a = Clamp(a);
  b = Clamp(b);
  if (a >= b) return;
  Where wa = Find(a), wb = Find(b);
  struct Span {
    LONG from, to;
  };
  std::vector<Span> found;
  for (int i = wa.para; i <= wb.para; ++i) {
    const Paragraph& p = paras_[static_cast<size_t>(i)];
    // Objects become a separator so no address runs through them.
    std::string flat;
    flat.reserve(static_cast<size_t>(p.length));
    // One byte stands for an object, the same as its length in positions, so an index into flat is
    // also a paragraph offset.
    for (const Run& r : p.runs) flat += r.object ? std::string(1, '\x01') : r.text;
    LONG from = i == wa.para ? wa.offset : 0, to = i == wb.para ? wb.offset : p.length;
    bool afterWord = false;  // the character before k is an ASCII letter or digit
    for (size_t k = 0; k < flat.size();) {
      // Moving by whole characters keeps a trail byte that looks like a letter from being taken
      // for one.
      size_t n = CharLen(flat, k);
      bool atWord = !afterWord;
      afterWord = n == 1 && WordChar(static_cast<unsigned char>(flat[k]));
      std::string_view rest(flat.data() + k, flat.size() - k);
      size_t prefix = 0;
      if (atWord) {
        if (StartsNoCase(rest, "http://")) prefix = 7;
        else if (StartsNoCase(rest, "https://")) prefix = 8;
        else if (StartsNoCase(rest, "www.")) prefix = 4;
      }
      if (!prefix) {
        k += n;
        continue;
      }
      size_t e = k;
      while (e < flat.size() && UrlChar(static_cast<unsigned char>(flat[e]))) ++e;
      while (e > k + prefix && std::strchr(".,;:!?)]'", flat[e - 1])) --e;
      if (e > k + prefix && static_cast<LONG>(k) < to && static_cast<LONG>(e) > from)
        found.push_back({p.cp + static_cast<LONG>(k), p.cp + static_cast<LONG>(e)});
      if (e > k + 1) afterWord = WordChar(static_cast<unsigned char>(flat[e - 1]));
      k = std::max(e, k + 1);
    }
  }
  // Marking waits until the scan is over because EachRun rebuilds the run lists being read. It
  // shifts no positions, so the collected spans stay right.
  for (const Span& s : found) EachRun(s.from, s.to, [](Run& r) {
      if (!r.object) r.autoLink = true;
    });
}

// Neighbouring link runs are joined even when their formats differ, so a partly bold address comes
// back whole. A position on a paragraph mark lies in no run and gives false, and range is then
// left unwritten.
bool Document::LinkAt(LONG cp, CHARRANGE* range) {
  Where w = Find(cp);
  const Paragraph& p = paras_[static_cast<size_t>(w.para)];
  LONG at = 0;
  for (size_t i = 0; i < p.runs.size(); ++i) {
    LONG n = p.runs[i].Length();
    if (w.offset >= at && w.offset < at + n) {
      if (!p.runs[i].IsLink()) return false;
      LONG s = at, e = at + n;
      for (size_t k = i; k-- > 0 && p.runs[k].IsLink();) s -= p.runs[k].Length();
      for (size_t k = i + 1; k < p.runs.size() && p.runs[k].IsLink(); ++k) e += p.runs[k].Length();
      if (range) *range = CHARRANGE{p.cp + s, p.cp + e};
      return true;
    }
    at += n;
  }
  return false;
}

int Document::ObjectCount() const {
  int n = 0;
  for (const Paragraph& p : paras_)
    for (const Run& r : p.runs) n += r.object ? 1 : 0;
  return n;
}

// ---- layout ------------------------------------------------------------------------

void Document::SetWidth(int width) {
  width = std::max(1, width);
  if (width == width_) return;
  width_ = width;
  for (Paragraph& p : paras_) p.layoutWidth = -1;
  validLayout_ = 0;
}

// Atoms starting outside [from, to) are skipped without advancing x, so the first one returned is
// at x 0. They point into p.runs and must be dropped before the paragraph is edited.
std::vector<Atom> Document::MakeAtoms(const Paragraph& p, Measurer& m, LONG from, LONG to) {
  std::vector<Atom> atoms;
  LONG at = 0;
  int x = 0;
  for (const Run& r : p.runs) {
    LONG n = r.Length();
    if (at + n > from && at < to) {
      if (r.object) {
        atoms.push_back({at, 1, x, static_cast<int>(r.object->size.cx), &r, 0});
        x += static_cast<int>(r.object->size.cx);
      } else {
        for (size_t k = 0; k < r.text.size();) {
          size_t len = CharLen(r.text, k);
          LONG pos = at + static_cast<LONG>(k);
          if (pos >= from && pos < to) {
            int w = m.CharWidth(r.fmt, std::string_view(r.text).substr(k, len));
            atoms.push_back({pos, static_cast<int>(len), x, w, &r, k});
            x += w;
          }
          k += len;
        }
      }
    }
    at += n;
  }
  return atoms;
}

// Greedy wrapping that relies on p.length, so positions must be current. Blanks may hang past the
// right edge. At width 50 with 10 pixel characters, "ab cdef" overflows at "e" and goes back to
// the break before "c", giving "ab " and "cdef"; "abcdefg" has no break and is cut after "e".
void Document::LayOut(Paragraph& p, Measurer& m) {
  p.lines.clear();
  std::vector<Atom> atoms = MakeAtoms(p, m, 0, 0x7FFFFFFF);
  auto wide = [&](size_t i) { return atoms[i].len == 2 || atoms[i].run->object; };
  auto blank = [&](size_t i) { return !atoms[i].run->object && IsBlank(atoms[i].run->text[atoms[i].offset]); };
  auto addLine = [&](size_t s, size_t e) {
    Line line;
    line.start = s < atoms.size() ? atoms[s].pos : p.length;
    line.end = e < atoms.size() ? atoms[e].pos : p.length;
    int ascent = 0, descent = 0;
    for (size_t i = s; i < e; ++i) {
      const Run& r = *atoms[i].run;
      if (r.object) {
        // A picture stands on the baseline, so its whole height counts as ascent.
        ascent = std::max(ascent, static_cast<int>(r.object->size.cy));
      } else {
        Measurer::Metrics mt = m.FontMetrics(r.fmt);
        ascent = std::max(ascent, mt.ascent);
        descent = std::max(descent, mt.height - mt.ascent);
      }
    }
    if (s == e) {
      Measurer::Metrics mt = m.FontMetrics(p.endFormat);
      ascent = mt.ascent;
      descent = mt.height - mt.ascent;
    }
    line.ascent = ascent;
    line.height = std::max(1, ascent + descent);
    p.lines.push_back(line);
  };
  size_t i = 0;
  if (atoms.empty()) addLine(0, 0);
  while (i < atoms.size()) {
    size_t start = i, k = i, lastBreak = start;
    int x = 0;
    for (; k < atoms.size(); ++k) {
      // A line may break after a group of blanks and on either side of a double-byte character or
      // object. This comes before the width test so that the atom that overflows can itself start
      // the next line.
      if (k > start && ((blank(k - 1) && !blank(k)) || wide(k - 1) || wide(k))) lastBreak = k;
      // Requiring k > start puts at least one atom on a line, so the outer loop advances even when
      // an atom is wider than the document.
      if (k > start && !blank(k) && x + atoms[k].width > width_) break;
      x += atoms[k].width;
    }
    size_t end = k == atoms.size() ? k : (lastBreak > start ? lastBreak : k);
    addLine(start, end);
    i = end;
  }
  p.height = 0;
  for (const Line& l : p.lines) p.height += l.height;
  p.layoutWidth = width_;
}

// Wraps just the paragraphs whose layoutWidth differs from the current width, but renews top and
// firstLine for all from the watermark on, as each builds on the one before. The Measurer is not
// part of the test, so cached lines are kept when a different one is passed.
void Document::EnsureLayout(Measurer& m) {
  EnsurePositions();
  for (size_t i = validLayout_; i < paras_.size(); ++i) {
    Paragraph& p = paras_[i];
    if (p.layoutWidth != width_) LayOut(p, m);
    if (i == 0) {
      p.top = 0;
      p.firstLine = 0;
    } else {
      const Paragraph& q = paras_[i - 1];
      p.top = q.top + q.height;
      p.firstLine = q.firstLine + static_cast<int>(q.lines.size());
    }
  }
  validLayout_ = paras_.size();
}

int Document::LineCount(Measurer& m) {
  EnsureLayout(m);
  const Paragraph& p = paras_.back();
  return p.firstLine + static_cast<int>(p.lines.size());
}

int Document::Height(Measurer& m) {
  EnsureLayout(m);
  return paras_.back().top + paras_.back().height;
}

std::pair<int, int> Document::LineAt(Measurer& m, int line) {
  // The upper bound is at least 0, because LayOut gives even an empty paragraph one line.
  line = std::clamp(line, 0, LineCount(m) - 1);
  auto it = std::upper_bound(paras_.begin(), paras_.end(), line, [](int v, const Paragraph& p) { return v < p.firstLine; });
  int i = std::max(0, static_cast<int>(it - paras_.begin()) - 1);
  return {i, line - paras_[static_cast<size_t>(i)].firstLine};
}

// A y above the document gives the first line, one below it the last. Line heights are at least 1,
// so tops strictly increase and the search has a single answer.
std::pair<int, int> Document::LineAtY(Measurer& m, int y) {
  EnsureLayout(m);
  auto it = std::upper_bound(paras_.begin(), paras_.end(), y, [](int v, const Paragraph& p) { return v < p.top; });
  int i = std::max(0, static_cast<int>(it - paras_.begin()) - 1);
  const Paragraph& p = paras_[static_cast<size_t>(i)];
  int top = p.top;
  for (size_t k = 0; k < p.lines.size(); ++k) {
    if (y < top + p.lines[k].height || k + 1 == p.lines.size()) return {i, static_cast<int>(k)};
    top += p.lines[k].height;
  }
  return {i, 0};
}

// A position where a line wraps counts as the start of the lower line, not the end of the upper
// one.
int Document::LineOfCp(Measurer& m, LONG cp) {
  EnsureLayout(m);
  Where w = Find(Clamp(cp));
  const Paragraph& p = paras_[static_cast<size_t>(w.para)];
  int k = 0;
  while (k + 1 < static_cast<int>(p.lines.size()) && w.offset >= p.lines[static_cast<size_t>(k) + 1].start) ++k;
  return p.firstLine + k;
}

int Document::LineTop(Measurer& m, int line) {
  auto [para, k] = LineAt(m, line);
  const Paragraph& p = paras_[static_cast<size_t>(para)];
  int top = p.top;
  for (int i = 0; i < k; ++i) top += p.lines[static_cast<size_t>(i)].height;
  return top;
}

std::vector<Atom> Document::Atoms(Measurer& m, int para, int line) {
  EnsureLayout(m);
  const Paragraph& p = paras_[static_cast<size_t>(para)];
  const Line& l = p.lines[static_cast<size_t>(line)];
  return MakeAtoms(p, m, l.start, l.end);
}

// A point right of the text gives the line's end, and one below the document gives its length.
LONG Document::HitTest(Measurer& m, int x, int y, LONG* under) {
  if (under) *under = -1;
  if (y < 0) return 0;
  if (y >= Height(m)) return Length();
  auto [para, line] = LineAtY(m, y);
  const Paragraph& p = paras_[static_cast<size_t>(para)];
  std::vector<Atom> atoms = Atoms(m, para, line);
  LONG pos = p.lines[static_cast<size_t>(line)].end;
  int x0 = atoms.empty() ? 0 : atoms.front().x;
  for (const Atom& a : atoms) {
    int ax = a.x - x0;
    if (x < ax + a.width) {
      if (x >= ax && under) *under = p.cp + a.pos;
      // The nearer side wins: for a character at 20 with width 10, x 24 gives the position before
      // it and x 25 the one after it.
      pos = x < ax + a.width / 2 ? a.pos : a.pos + a.len;
      break;
    }
  }
  return p.cp + pos;
}

}  // namespace platform::controls::rich
