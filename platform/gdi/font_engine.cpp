// FreeType and fontconfig behind the text calls. Glyphs are rendered in
// FreeType's monochrome mode (the engine counts any non-zero pixel as ink)
// and cut to their cell, whose height is exactly the character height.
#include "platform/gdi/font_engine.h"

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include <sys/stat.h>
#include <unistd.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <atomic>
#include <compare>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>

#include "platform/gdi/testing.h"
#include "platform/kernel/gbk.h"
#include "platform/kernel/path_map.h"

namespace platform::gdi::font {
namespace {

constexpr int kMaxPixels = 1000;         // largest em or cell; bigger requests are cut to this
constexpr int kDefaultHeight = 16;       // what a height of 0 asks for
constexpr size_t kMaxGlyphs = 4096;      // per sized font; then its cache starts again
constexpr size_t kMaxIdleSized = 64;     // sized fonts kept while no font object holds them
constexpr char32_t kReference = 0x56FD;  // 国 fills the ideographic box
constexpr char32_t kReplacement = 0xFFFD;

enum FamilyId { kBoxes = -1, kCjk = 0, kKai = 1, kFamilyCount = 2 };

struct FaceFile {
  FT_Face face = nullptr;
  std::unique_ptr<FT_StreamRec> stream;
  std::vector<int> strikes;  // pixel sizes of embedded bitmap strikes
};

struct Family {
  bool ready = false;
  std::vector<FaceFile*> outlines;  // the face first; the others fill in what it lacks
  FaceFile* strikes = nullptr;      // bitmaps for small sizes
  int ascent = 4, descent = 1;      // design units of the cell (boxes: 4:1)
  int upem = 5;
};

struct Key {
  int family, em, xem;
  bool bold, italic;
  auto operator<=>(const Key&) const = default;
};

// A rendered glyph before it is placed: `top` rows above the baseline.
struct Raw {
  int left = 0, top = 0, w = 0, h = 0;
  std::vector<uint8_t> bits;
};

}  // namespace

class SizedFont {
 public:
  Key key{};
  Family* family = nullptr;
  Metrics m;
  int smear = 0;  // synthetic bold: pixels added to the right
  int strikeShift = -1, outlineShift = -1;  // wide glyphs moved down to fit; -1 until known
  std::unordered_map<uint32_t, std::shared_ptr<const Glyph>> glyphs;
};

namespace {

struct Engine {
  std::mutex mu;
  bool ftTried = false;
  FT_Library lib = nullptr;
  std::map<std::string, FaceFile*> files;  // "path|index"
  Family families[kFamilyCount];
  Family boxes;
  std::map<Key, std::shared_ptr<SizedFont>> sized;
  bool warned = false;
};

// Built on first use and never torn down: fonts are used before main and after exit.
Engine& E() {
  static Engine* e = [] {
    auto* n = new Engine;
    n->boxes.ready = true;
    return n;
  }();
  return *e;
}

std::atomic<bool> g_box{false};
std::atomic<unsigned> g_generation{1};

FT_Library Library() {
  Engine& e = E();
  if (!e.ftTried) {
    e.ftTried = true;
    if (FT_Init_FreeType(&e.lib) != 0) e.lib = nullptr;
  }
  return e.lib;
}

unsigned long ReadStream(FT_Stream s, unsigned long offset, unsigned char* buf, unsigned long count) {
  if (count == 0) return offset <= s->size ? 0 : 1;  // a seek: 0 is success
  ssize_t n = pread(static_cast<int>(s->descriptor.value), buf, count, static_cast<off_t>(offset));
  return n < 0 ? 0 : static_cast<unsigned long>(n);
}

FaceFile* OpenFace(const std::string& path, int index) {
  Engine& e = E();
  std::string key = path + "|" + std::to_string(index);
  auto it = e.files.find(key);
  if (it != e.files.end()) return it->second;
  FaceFile* result = nullptr;
  int fd = platform::OpenFd(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd >= 0 && fstat(fd, &st) == 0 && Library()) {
    auto ff = std::make_unique<FaceFile>();
    ff->stream = std::make_unique<FT_StreamRec>();
    std::memset(ff->stream.get(), 0, sizeof(FT_StreamRec));
    ff->stream->size = static_cast<unsigned long>(st.st_size);
    ff->stream->descriptor.value = fd;
    ff->stream->read = ReadStream;
    FT_Open_Args args{};
    args.flags = FT_OPEN_STREAM;
    args.stream = ff->stream.get();
    if (FT_Open_Face(Library(), &args, index, &ff->face) == 0) {
      for (int i = 0; i < ff->face->num_fixed_sizes; ++i)
        ff->strikes.push_back(static_cast<int>((ff->face->available_sizes[i].y_ppem + 32) >> 6));
      result = ff.release();  // kept for the life of the process, with its descriptor
      fd = -1;
    }
  }
  if (fd >= 0) close(fd);
  e.files.emplace(key, result);
  return result;
}

// The installed face of `family` (exact name), or, with no name, the best
// face that has Chinese characters.
FaceFile* FindFace(const char* family) {
  FcPattern* pat = FcPatternCreate();
  if (!pat) return nullptr;
  if (family) {
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  } else {
    FcPatternAddString(pat, FC_LANG, reinterpret_cast<const FcChar8*>("zh-cn"));
  }
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult res;
  FcPattern* m = FcFontMatch(nullptr, pat, &res);
  FcPatternDestroy(pat);
  if (!m) return nullptr;
  FaceFile* found = nullptr;
  FcChar8* file = nullptr;
  int index = 0;
  if (FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch) {
    FcPatternGetInteger(m, FC_INDEX, 0, &index);
    bool ok = false;
    if (family) {
      FcChar8* name = nullptr;
      for (int i = 0; !ok && FcPatternGetString(m, FC_FAMILY, i, &name) == FcResultMatch; ++i)
        ok = FcStrCmpIgnoreCase(name, reinterpret_cast<const FcChar8*>(family)) == 0;
    } else {
      FcCharSet* cs = nullptr;
      ok = FcPatternGetCharSet(m, FC_CHARSET, 0, &cs) == FcResultMatch && FcCharSetHasChar(cs, kReference);
    }
    if (ok) found = OpenFace(reinterpret_cast<const char*>(file), index);
  }
  FcPatternDestroy(m);
  return found;
}

void TakeCellMetrics(Family& f) {
  FT_Face face = f.outlines.front()->face;
  f.upem = std::max<int>(1, face->units_per_EM);
  // The typographic ascent and descent split the em square the way the
  // ideographs sit in it; the line ascent of these faces is far taller.
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (os2 && os2->version != 0xFFFF && os2->sTypoAscender > 0 && os2->sTypoDescender < 0) {
    f.ascent = os2->sTypoAscender;
    f.descent = -os2->sTypoDescender;
  } else if (face->ascender > 0 && face->descender < 0) {
    f.ascent = face->ascender;
    f.descent = -face->descender;
  } else {
    f.ascent = f.upem * 4 / 5;
    f.descent = f.upem - f.ascent;
  }
}

Family& GetFamily(FamilyId id) {
  Engine& e = E();
  Family& f = e.families[id];
  if (f.ready) return f;
  f.ready = true;
  if (!Library()) return f;
  if (id == kKai) {
    FaceFile* kai = FindFace("AR PL UKai CN");
    Family& cjk = GetFamily(kCjk);
    if (!kai) {
      f = cjk;
      return f;
    }
    f.outlines.push_back(kai);
    f.outlines.insert(f.outlines.end(), cjk.outlines.begin(), cjk.outlines.end());
  } else {
    FaceFile* face = FindFace("WenQuanYi Zen Hei Mono");
    if (!face) face = FindFace("WenQuanYi Zen Hei");
    if (!face) face = FindFace(nullptr);
    if (!face) return f;
    f.outlines.push_back(face);
    FaceFile* sharp = FindFace("WenQuanYi Zen Hei Sharp");
    if (sharp && !sharp->strikes.empty()) f.strikes = sharp;
  }
  TakeCellMetrics(f);
  return f;
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The face table: the names the client asks for. Anything else, "宋体" and
// "System" included, draws with the CJK face.
FamilyId FamilyOf(const char* face) {
  static const struct {
    const char8_t* name;
    FamilyId family;
  } kTable[] = {
      {u8"宋体", kCjk},      {u8"新宋体", kCjk},       {u8"system", kCjk},       {u8"simsun", kCjk},
      {u8"楷体_gb2312", kKai}, {u8"楷体", kKai}, {u8"kaiti_gb2312", kKai}, {u8"kaiti", kKai},
  };
  size_t n = strnlen(face, LF_FACESIZE);
  std::string name = Lower(platform::GbkToUtf8(std::string_view(face, n)));
  for (const auto& row : kTable)
    if (name == platform::FromU8(row.name)) return row.family;
  return kCjk;
}

int Clamp(long long v) { return static_cast<int>(std::clamp<long long>(v, 1, kMaxPixels)); }

Metrics MakeMetrics(const Family& f, int em, int xem, int height) {
  Metrics m;
  m.em = em;
  m.xem = xem;
  m.height = height;
  long long sum = static_cast<long long>(f.ascent) + f.descent;
  m.ascent = static_cast<int>((2LL * height * f.ascent + sum) / (2 * sum));  // rounded
  m.half = (xem + 1) / 2;
  m.full = xem;
  m.ulThickness = std::max(1, em / 20);
  int top = m.ascent + std::max(0, (height - m.ascent - m.ulThickness) / 2);
  m.ulTop = std::max(0, std::min(top, height - m.ulThickness));
  return m;
}

// ---- rendering -------------------------------------------------------------

bool IsBlank(char32_t cp) { return cp <= 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0xA0) || cp == 0x3000; }

Raw FromBitmap(const FT_GlyphSlot slot) {
  const FT_Bitmap& b = slot->bitmap;
  Raw r;
  r.left = slot->bitmap_left;
  r.top = slot->bitmap_top;
  r.w = static_cast<int>(b.width);
  r.h = static_cast<int>(b.rows);
  r.bits.assign(static_cast<size_t>(r.w) * static_cast<size_t>(r.h), 0);
  for (int y = 0; y < r.h; ++y) {
    // A negative pitch stores the rows bottom-up.
    const unsigned char* row = b.pitch >= 0 ? b.buffer + static_cast<ptrdiff_t>(y) * b.pitch
                                            : b.buffer + static_cast<ptrdiff_t>(r.h - 1 - y) * -b.pitch;
    uint8_t* out = r.bits.data() + static_cast<size_t>(y) * static_cast<size_t>(r.w);
    for (int x = 0; x < r.w; ++x) {
      if (b.pixel_mode == FT_PIXEL_MODE_MONO) {
        out[x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
      } else if (b.pixel_mode == FT_PIXEL_MODE_GRAY) {
        out[x] = row[x] * 2 >= std::max(1, b.num_grays - 1) ? 1 : 0;
      }
    }
  }
  return r;
}

bool UsesStrike(const SizedFont& f) {
  const Family& fam = *f.family;
  if (!fam.strikes || f.key.italic || f.m.em != f.m.xem) return false;
  return std::find(fam.strikes->strikes.begin(), fam.strikes->strikes.end(), f.m.em) != fam.strikes->strikes.end();
}

bool LoadStrike(const SizedFont& f, char32_t cp, Raw* out) {
  FT_Face face = f.family->strikes->face;
  FT_UInt gi = FT_Get_Char_Index(face, cp);
  if (!gi || FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(f.m.em)) != 0) return false;
  if (FT_Load_Glyph(face, gi, FT_LOAD_DEFAULT) != 0 || face->glyph->format != FT_GLYPH_FORMAT_BITMAP) return false;
  *out = FromBitmap(face->glyph);
  return true;
}

bool LoadOutline(const SizedFont& f, char32_t cp, Raw* out) {
  for (FaceFile* ff : f.family->outlines) {
    FT_Face face = ff->face;
    FT_UInt gi = FT_Get_Char_Index(face, cp);
    if (!gi) continue;
    if (FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(f.m.xem), static_cast<FT_UInt>(f.m.em)) != 0) continue;
    FT_Matrix slant{0x10000, 0x3333, 0, 0x10000};  // x += 0.2 y
    FT_Set_Transform(face, f.key.italic ? &slant : nullptr, nullptr);
    FT_Error err = FT_Load_Glyph(face, gi, FT_LOAD_NO_BITMAP | FT_LOAD_FORCE_AUTOHINT | FT_LOAD_TARGET_MONO);
    if (!err) err = FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO);
    FT_Set_Transform(face, nullptr, nullptr);
    if (err) continue;
    *out = FromBitmap(face->glyph);
    return true;
  }
  return false;
}

// How far wide glyphs of a source move down so that the ideographic box
// (taller than the typographic ascent in some faces) stays in the cell.
int WideShift(SizedFont& f, bool strike) {
  int& cached = strike ? f.strikeShift : f.outlineShift;
  if (cached >= 0) return cached;
  cached = 0;
  Raw r;
  if (strike ? LoadStrike(f, kReference, &r) : LoadOutline(f, kReference, &r)) {
    int over = r.top - f.m.ascent;                              // rows above the cell
    int room = f.m.height - r.h - (f.m.ascent - r.top);          // rows free below
    cached = std::max(0, std::min(over, room));
  }
  return cached;
}

Raw Replacement(const Metrics& m, int advance) {
  Raw r;
  int margin = std::max(1, advance / 8);
  r.w = std::max(2, advance - 2 * margin);
  r.h = std::max(2, std::min(m.ascent, m.em * 7 / 10));
  r.left = margin;
  r.top = r.h;
  int t = std::max(1, m.em / 16);
  r.bits.assign(static_cast<size_t>(r.w) * static_cast<size_t>(r.h), 0);
  for (int y = 0; y < r.h; ++y)
    for (int x = 0; x < r.w; ++x)
      if (y < t || y >= r.h - t || x < t || x >= r.w - t) r.bits[static_cast<size_t>(y) * r.w + x] = 1;
  return r;
}

void Smear(Raw& r, int by) {
  if (by <= 0 || r.w == 0) return;
  int w = r.w + by;
  std::vector<uint8_t> out(static_cast<size_t>(w) * static_cast<size_t>(r.h), 0);
  for (int y = 0; y < r.h; ++y)
    for (int x = 0; x < r.w; ++x)
      if (r.bits[static_cast<size_t>(y) * r.w + x])
        for (int k = 0; k <= by; ++k) out[static_cast<size_t>(y) * w + x + k] = 1;
  r.w = w;
  r.bits.swap(out);
}

void Crop(Raw& r, int w) {
  if (w >= r.w) return;
  if (w <= 0) {
    r.w = 0;
    r.bits.clear();
    return;
  }
  std::vector<uint8_t> out(static_cast<size_t>(w) * static_cast<size_t>(r.h));
  for (int y = 0; y < r.h; ++y)
    std::copy_n(r.bits.begin() + static_cast<ptrdiff_t>(y) * r.w, w, out.begin() + static_cast<ptrdiff_t>(y) * w);
  r.w = w;
  r.bits.swap(out);
}

// Into cell coordinates. A glyph that would stick out of its cell (hinting
// widens some, emboldening adds a column, a few descend below the descent) is
// moved the least distance that brings it in; only what is larger than the
// cell is cut. Slanted glyphs (advance 0) overhang to the right as they are.
std::shared_ptr<const Glyph> Place(Raw& r, const Metrics& m, int advance) {
  auto g = std::make_shared<Glyph>();
  if (advance > 0 && r.w > advance) {
    r.left = 0;
    Crop(r, advance);
  } else if (advance > 0) {
    r.left = std::clamp(r.left, 0, advance - r.w);
  }
  int y0 = m.ascent - r.top;
  if (r.h <= m.height) y0 = std::clamp(y0, 0, m.height - r.h);
  int first = std::max(0, -y0), last = std::min(r.h, m.height - y0);
  g->x = r.left;
  if (last <= first || r.w <= 0) return g;
  g->y = y0 + first;
  g->width = r.w;
  g->height = last - first;
  g->bits.assign(r.bits.begin() + static_cast<ptrdiff_t>(first) * r.w, r.bits.begin() + static_cast<ptrdiff_t>(last) * r.w);
  return g;
}

std::shared_ptr<const Glyph> Render(SizedFont& f, char32_t cp, bool wide) {
  const Metrics& m = f.m;
  int advance = wide ? m.full : m.half;
  if (IsBlank(cp)) return std::make_shared<Glyph>();
  if (f.key.family == kBoxes) {
    auto g = std::make_shared<Glyph>();
    g->width = advance;
    g->height = m.height;
    g->bits.assign(static_cast<size_t>(advance) * static_cast<size_t>(m.height), 1);
    return g;
  }
  Raw r;
  bool found = false;
  if (cp != kReplacement && UsesStrike(f) && LoadStrike(f, cp, &r)) {
    if (wide) {
      r.top -= WideShift(f, true);
      found = true;
    } else if (r.w <= m.half) {
      // Narrow bitmaps are proportional: centred in the half cell, as a
      // fixed-pitch face draws them.
      r.left = (m.half - r.w) / 2;
      found = true;
    }
  }
  if (!found && cp != kReplacement && LoadOutline(f, cp, &r)) {
    if (wide) r.top -= WideShift(f, false);
    found = true;
  }
  if (!found) r = Replacement(m, advance);
  Smear(r, f.smear);
  return Place(r, m, f.key.italic ? 0 : advance);
}

}  // namespace

std::unique_lock<std::mutex> EngineLock() { return std::unique_lock<std::mutex>(E().mu); }

unsigned Generation() { return g_generation.load(); }

std::shared_ptr<SizedFont> Resolve(const LOGFONTA& lf) {
  Engine& e = E();
  FamilyId id = kBoxes;
  Family* fam = &e.boxes;
  if (!g_box.load()) {
    FamilyId want = FamilyOf(lf.lfFaceName);
    Family& f = GetFamily(want);
    if (!f.outlines.empty()) {
      id = want;
      fam = &f;
    } else if (!e.warned) {
      e.warned = true;
      std::fprintf(stderr, "gdi: no CJK font is installed; text is drawn as boxes\n");
    }
  }
  long long h = lf.lfHeight;
  int em, height;
  if (h < 0) {
    em = height = Clamp(-h);
  } else if (h > 0) {
    height = Clamp(h);
    long long sum = static_cast<long long>(fam->ascent) + fam->descent;
    em = Clamp((2LL * height * fam->upem + sum) / (2 * sum));
  } else {
    em = height = kDefaultHeight;
  }
  long long w = lf.lfWidth;
  // A width is the average advance, which is half the em in these faces.
  int xem = w == 0 ? em : Clamp(2 * (w < 0 ? -w : w));
  Key key{id, em, xem, lf.lfWeight >= FW_SEMIBOLD, lf.lfItalic != 0};
  auto it = e.sized.find(key);
  if (it != e.sized.end()) return it->second;
  auto s = std::make_shared<SizedFont>();
  s->key = key;
  s->family = fam;
  s->m = MakeMetrics(*fam, em, xem, height);
  s->smear = key.bold && id != kBoxes ? std::max(1, em / 32) : 0;
  e.sized.emplace(key, s);
  if (e.sized.size() > kMaxIdleSized) {
    for (auto i = e.sized.begin(); i != e.sized.end();) i = i->second.use_count() == 1 ? e.sized.erase(i) : std::next(i);
  }
  return s;
}

const Metrics& MetricsOf(const SizedFont& f) { return f.m; }

std::shared_ptr<const Glyph> GlyphOf(SizedFont& f, char32_t cp, bool wide) {
  uint32_t key = static_cast<uint32_t>(cp) | (wide ? 0x80000000u : 0u);
  auto it = f.glyphs.find(key);
  if (it != f.glyphs.end()) return it->second;
  if (f.glyphs.size() >= kMaxGlyphs) f.glyphs.clear();
  auto g = Render(f, cp, wide);
  f.glyphs.emplace(key, g);
  return g;
}

}  // namespace platform::gdi::font

namespace platform::testing {

void UseBoxGlyphs(bool on) {
  auto lock = platform::gdi::font::EngineLock();
  platform::gdi::font::g_box = on;
  ++platform::gdi::font::g_generation;
}

}  // namespace platform::testing

// fontconfig 2.14 loses a few blocks while parsing its configuration files,
// once per process; without this every program that draws text would fail
// the leak check of the sanitizer builds. SDL's X11 video keeps a D-Bus
// connection whose buffer libdbus never frees, likewise once per process.
// libcurl's TLS library keeps per-thread state that a download thread frees
// only when it ends, which may be after the process has begun to exit.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libdbus-1.so\nleak:libcrypto.so\n";
}
