// The rich edit's document: paragraphs of runs (GBK text with one format, or
// one embedded bitmap), positions over them, and each paragraph's line
// layout cached until the paragraph or the width changes, so appending lays
// out only what was appended.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/user/richedit.h"

namespace platform::controls::rich {

// A run's character format, always within bounds (see Apply).
struct Format {
  DWORD effects = CFE_AUTOCOLOR;  // CFE_ bits
  LONG height = 180;              // twips
  LONG offset = 0;
  COLORREF color = 0;
  BYTE charset = GB2312_CHARSET;
  BYTE pitch = 0;
  std::array<char, LF_FACESIZE> face{};  // zero-terminated GBK
  bool operator==(const Format&) const = default;
  std::string_view Face() const { return std::string_view(face.data()); }
  void SetFace(std::string_view f);
};

constexpr LONG kMinTwips = 20;      // 1 point
constexpr LONG kMaxTwips = 15000;   // 1000 pixels, the font engine's largest
inline constexpr const char* kDefaultFace = "宋体";

// Copies the fields cf's mask names onto f. Heights are clamped to
// [kMinTwips, kMaxTwips], an empty face keeps f's, an unknown charset becomes
// GB2312; a cbSize below CHARFORMATA's is refused (false).
bool Apply(Format& f, const CHARFORMATA& cf);
CHARFORMATA ToCharFormat(const Format& f);
// The format of a font's LOGFONT (pixels to twips at 96 dpi).
Format FromLogFont(const LOGFONTA& lf);

// An embedded picture: the document owns the bitmap, or shares it with
// `keeper` (an object whose pictures never change), which then frees it.
struct Object {
  HBITMAP bitmap{};
  SIZE size{};
  std::shared_ptr<void> keeper;
  explicit Object(HBITMAP b, std::shared_ptr<void> keeper = nullptr);
  ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
};

struct Run {
  std::string text;  // GBK, whole characters, no line breaks; empty for an object
  Format fmt;
  bool autoLink = false;  // a detected address: shown and reported as a link
  std::shared_ptr<Object> object;
  LONG Length() const { return object ? 1 : static_cast<LONG>(text.size()); }
  bool IsLink() const { return autoLink || (fmt.effects & CFE_LINK); }
};

struct Line {
  LONG start = 0, end = 0;  // paragraph-relative; the break is not part of any line
  int height = 0, ascent = 0;
};

struct Paragraph {
  std::vector<Run> runs;
  Format endFormat;  // the paragraph mark's (an empty paragraph's height)
  // Derived: valid while the document says so.
  LONG length = 0;
  LONG cp = 0;
  int top = 0;
  int firstLine = 0;
  int height = 0;
  int layoutWidth = -1;  // -1: lay out again
  std::vector<Line> lines;
};

// Font measures the layout and the painter share.
class Measurer {
 public:
  virtual ~Measurer() = default;
  struct Metrics {
    int height, ascent;
  };
  virtual Metrics FontMetrics(const Format& f) = 0;
  // Advance of one character (1 or 2 bytes; a tab is four blanks).
  virtual int CharWidth(const Format& f, std::string_view ch) = 0;
};

// One drawable piece of a line: a character or an object.
struct Atom {
  LONG pos;  // paragraph-relative
  int len;   // bytes (1 or 2), 1 for an object
  int x, width;
  const Run* run;
  size_t offset;  // within the run's text
};

class Document {
 public:
  Document() { paras_.emplace_back(); }

  LONG Length();
  int ParagraphCount() const { return static_cast<int>(paras_.size()); }
  const Paragraph& Para(int i) const { return paras_[static_cast<size_t>(i)]; }
  // cp within [0, Length()], moved back to a character's start.
  LONG Clamp(LONG cp);

  // Replaces [a, b) by text ("\r\n", "\n" and "\r" start paragraphs) in fmt;
  // returns the position after the inserted text.
  LONG Replace(LONG a, LONG b, std::string_view text, const Format& fmt);
  LONG ReplaceWithObject(LONG a, LONG b, std::shared_ptr<Object> obj, const Format& fmt);
  // Applies cf to [a, b) (and to paragraph marks inside it); all: also the last mark.
  void SetFormat(LONG a, LONG b, const CHARFORMATA& cf, bool all = false);
  // The format text typed at cp would get: the character before it, else the one after.
  Format FormatAt(LONG cp);
  // The common format of [a, b): mask bits only where every character agrees.
  CHARFORMATA CommonFormat(LONG a, LONG b);
  // GBK text of [a, b): paragraph breaks as "\r", objects as "?".
  std::string Text(LONG a, LONG b);
  // Marks web addresses (http://, https://, www.) that overlap [a, b) as links.
  void DetectUrls(LONG a, LONG b);
  // The contiguous link around the character at cp; false when it is no link.
  bool LinkAt(LONG cp, CHARRANGE* range);
  int ObjectCount() const;

  // Layout at `width` pixels; queries below lay out what is stale first.
  void SetWidth(int width);
  int LineCount(Measurer& m);
  int Height(Measurer& m);
  // The paragraph holding line `line` (clamped), and the line's index within it.
  std::pair<int, int> LineAt(Measurer& m, int line);
  // The paragraph and line at document y (clamped to the document).
  std::pair<int, int> LineAtY(Measurer& m, int y);
  int LineOfCp(Measurer& m, LONG cp);
  int LineTop(Measurer& m, int line);
  // The atoms of a laid-out line, x from the line's left.
  std::vector<Atom> Atoms(Measurer& m, int para, int line);
  // The position nearest to (x, y) in document pixels, and the character under it (-1: none).
  LONG HitTest(Measurer& m, int x, int y, LONG* under);

 private:
  struct Where {
    int para;
    LONG offset;
  };
  void EnsurePositions();
  void EnsureLayout(Measurer& m);
  void LayOut(Paragraph& p, Measurer& m);
  Where Find(LONG cp);
  void Touch(int para);
  // Splits runs so one starts at offset; the index of that run.
  static size_t SplitAt(Paragraph& p, LONG offset);
  static void Merge(Paragraph& p);
  void InsertRuns(Where w, std::vector<Run> runs);
  void Erase(LONG a, LONG b);
  template <class Fn>
  void EachRun(LONG a, LONG b, Fn fn);
  std::vector<Atom> MakeAtoms(const Paragraph& p, Measurer& m, LONG from, LONG to);

  std::vector<Paragraph> paras_;
  size_t validCp_ = 0;      // paragraphs below this have a valid cp and length
  size_t validLayout_ = 0;  // ... valid top and firstLine
  int width_ = 100;
};

// Replaces bad double-byte sequences (a lead byte without a trail byte) by '?'.
std::string NormaliseGbk(std::string_view s);

}  // namespace platform::controls::rich
