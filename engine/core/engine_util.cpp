/*
 * Supplies the stateless helpers that the rest of the engine leans on, and the block pool, which
 * does keep state. Text and path functions take null as empty text. The rotation and bounds
 * functions share one convention: a centre, degrees, and a screen y that grows downwards, flipped
 * before the trigonometry and flipped back after it. Both growing functions run through one
 * template and differ only in how they allocate and release. The pool chains its blocks in the
 * order made and frees them together.
 */
#include "engine/core/engine_util.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/engine_log.h"
#include "engine/script/resource_manager.h"
#include "platform/kernel/file.h"
#include "platform/kernel/path_map.h"
#include "platform/kernel/process.h"

namespace {
// Entity rotation has its own constant of the same value; keep the two equal, or points turned
// here drift from where entities are placed.
constexpr double kPi = 3.14159;  // the value the engine's rotations use
}

// Asked each time rather than kept: a test process points the program's path at
// one scratch folder after another.
std::string GetExeDir() {
  char path[4096] = "";
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  // A result as long as the buffer means the path was cut, so it counts as empty instead of
  // yielding a wrong folder.
  std::string s(path, n < sizeof path ? n : 0);
  size_t cut = s.rfind('\\');
  return cut == std::string::npos ? std::string() : s.substr(0, cut + 1);
}

std::string ExePath(const char* name) { return GetExeDir() + (name ? name : ""); }

BOOL FileExists(const char* name) { return GetFileAttributesA(ExePath(name).c_str()) != INVALID_FILE_ATTRIBUTES; }

// On failure `size` is left untouched, so test the returned pointer first. An empty file is no
// failure: it gives a block holding just the zero, with size 0.
std::unique_ptr<char[]> ReadWholeFile(const char* path, DWORD* size) {
  if (!path || !*path) return nullptr;
  std::string windowsPath = path;
  for (char& c : windowsPath)
    if (c == '/') c = '\\';
  FILE* f = platform::OpenFile(windowsPath.c_str(), "rb");
  if (!f) {
    WriteLog("文件%s 打开失败!", windowsPath.c_str());
    return nullptr;
  }
  std::fseek(f, 0, SEEK_END);
  long length = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  if (length < 0 || length > 0x7FFFFFFF) {
    std::fclose(f);
    return nullptr;
  }
  std::unique_ptr<char[]> data(new char[static_cast<size_t>(length) + 1]);
  size_t got = std::fread(data.get(), 1, static_cast<size_t>(length), f);
  std::fclose(f);
  // The zero goes after the bytes really read, which may be fewer than the measured length; the
  // extra byte allocated above leaves room for it.
  data[got] = '\0';
  if (size) *size = static_cast<DWORD>(got);
  return data;
}

void ToLowerGbk(char* text) {
  if (!text) return;
  for (unsigned char* p = reinterpret_cast<unsigned char*>(text); *p; ++p) {
    if (*p >= 0x80) {
      if (!p[1]) break;  // a lone lead byte at the end
      // Skips the second byte of a pair. It can have the same value as an ASCII capital, and
      // lowering it would turn the character into another one.
      ++p;
    } else if (*p >= 'A' && *p <= 'Z') {
      *p = static_cast<unsigned char>(*p - 'A' + 'a');
    }
  }
}

namespace {
size_t NameStart(const std::string& s) {
  size_t cut = s.find_last_of("\\/");
  return cut == std::string::npos ? 0 : cut + 1;
}
}  // namespace

std::string GetExtension(const char* path) {
  std::string s = path ? path : "";
  size_t dot = s.rfind('.');
  // A dot before the name belongs to a folder: "a.b\c" has no extension.
  if (dot == std::string::npos || dot < NameStart(s)) return "";
  return s.substr(dot);
}

std::string GetFileNamePart(const char* path) {
  std::string s = path ? path : "";
  std::string name = s.substr(NameStart(s));
  // Just the last dot cuts, so "pic\a.b.png" gives "a.b".
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string QuotedPart(const char* text) {
  std::string s = text ? text : "";
  size_t first = s.find('"');
  size_t last = s.rfind('"');
  if (first == std::string::npos || first == last) return s;
  return s.substr(first, last - first);
}

// Existing entries in the list are kept. "a,,b," appends "a", "" and "b" and returns 3: the text
// after the last comma is empty and adds nothing.
int SplitCommaList(const char* text, std::vector<std::string>& list) {
  if (!text || !*text) return 0;
  int n = 0;
  const char* start = text;
  for (const char* p = text;; ++p) {
    if (*p == ',') {
      list.emplace_back(start, p);
      ++n;
      start = p + 1;
    } else if (!*p) {
      if (p != start) {
        list.emplace_back(start, p);
        ++n;
      }
      break;
    }
  }
  return n;
}

int ToInt(const char* text) { return text ? std::atoi(text) : 0; }

// The multiplier itself changes after each byte, wrapping at 32 bits. Bytes count as signed, so
// one from 0x80 up is added as a negative number; reading it as unsigned would change the hash of
// every name with GBK text. The top bit is cleared at the end.
UINT HashName(const char* text) {
  UINT h = 0, a = 63689;
  for (const char* p = text; p && *p; ++p) {
    h = h * a + static_cast<UINT>(static_cast<int>(static_cast<signed char>(*p)));
    a *= 378551;
  }
  return h & 0x7FFFFFFF;
}

// Null and empty text return the seed itself, not 0. Bytes are signed here too.
UINT HashNameShiftXor(const char* text) {
  UINT h = 1315423911;
  for (const char* p = text; p && *p; ++p)
    h ^= (h << 5) + (h >> 2) + static_cast<UINT>(static_cast<int>(static_cast<signed char>(*p)));
  return h & 0x7FFFFFFF;
}

// Unlike the other two hashes, this one reads bytes as unsigned and keeps all 32 bits: "ab" gives
// 97 * 31 + 98 = 3105.
UINT HashNameMul31(const char* text) {
  UINT h = 0;
  for (const char* p = text; p && *p; ++p) h = h * 31 + static_cast<unsigned char>(*p);
  return h;
}

const char* GetPictureTypeName(UINT hash) {
  // "jpg" is spelt without its dot, so the hash of ".jpg" names no type here.
  static const char* const kTypes[] = {".pps", ".bmp", ".png", ".gif", "jpg",  ".ico",
                                       ".tga", ".tif", ".mng", ".pcx", ".wbmp", ".wmf"};
  // The hash cannot be reversed, so each known type is hashed and compared. The spelling in the
  // table, lower case included, decides what matches.
  for (const char* t : kTypes)
    if (HashName(t) == hash) return t;
  return "";
}

INT HalfDiagonal(INT width, INT height) {
  if (width < 1 || height < 1) return 0;
  // Widened to 64 bits so that adding 1 to the largest INT cannot overflow. A 5 by 7 size gives
  // halves 3 and 4, and so 5.
  const double hw = static_cast<double>((int64_t{width} + 1) / 2), hh = static_cast<double>((int64_t{height} + 1) / 2);
  return static_cast<INT>(std::sqrt(hh * hh + hw * hw) + 0.5);
}

INT RoundAway(double v) { return static_cast<INT>(v > 0 ? v + 0.5 : v - 0.5); }

// A turned geometry gets the square around its centre that holds it at any angle, larger than a
// tight box. A half diagonal already stored is used as it is, so it must be current;
// Entity::Commit renews it after a change of size.
RECT GeometryBounds(EntityGeometry& g) {
  if (g.angle != 0.0) {
    if (g.halfDiagonal < 1) g.halfDiagonal = HalfDiagonal(g.width, g.height);
    return RECT{g.x - g.halfDiagonal, g.y - g.halfDiagonal, g.x + g.halfDiagonal, g.y + g.halfDiagonal};
  }
  // The odd pixel goes to the left and top: x 10 with width 5 covers 7 to 12, the right edge being
  // left plus width.
  LONG left = g.x - (g.width + 1) / 2, top = g.y - (g.height + 1) / 2;
  return RECT{left, top, left + g.width, top + g.height};
}

// Turning (10, 0) about (0, 0) by 90 with direction 0 gives (0, -10), which is up on the screen.
// Angle 0 returns the point without any arithmetic.
POINT RotatePoint(INT x, INT y, INT cx, INT cy, double angle, int direction) {
  if (angle == 0.0) return POINT{x, y};
  double a = angle * kPi / 180.0;
  if (direction) a = -a;
  double dx = x - cx, dy = cy - y;  // screen y grows downwards
  double rx = dx * std::cos(a) - dy * std::sin(a);
  double ry = dy * std::cos(a) + dx * std::sin(a);
  return POINT{cx + RoundAway(rx), cy - RoundAway(ry)};
}

// Negating the angle undoes a turn of direction 0. The result stays fractional, so no precision is
// lost to rounding.
std::pair<double, double> RotatePointInverse(double x, double y, double cx, double cy, double angle) {
  double a = -angle * kPi / 180.0;
  double dx = x - cx, dy = cy - y;
  double rx = dx * std::cos(a) - dy * std::sin(a);
  double ry = dy * std::cos(a) + dx * std::sin(a);
  return {cx + rx, cy - ry};
}

namespace {
// The sign tells on which side of the line a-b the point lies. Tiny values become exactly 0,
// because the caller finds touching points by comparing with 0.
double Orient(double ax, double ay, double bx, double by, double px, double py) {
  double v = (bx - ax) * (py - ay) - (by - ay) * (px - ax);
  return std::fabs(v) < 1e-7 ? 0.0 : v;
}
// A collinear point lies on the segment when the dot product of the vectors
// to the ends is not positive.
bool Between(double ax, double ay, double bx, double by, double px, double py) {
  return (ax - px) * (bx - px) + (ay - py) * (by - py) <= 0;
}
}  // namespace

int SegmentsIntersect(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                      double* outX, double* outY) {
  double d1 = Orient(x3, y3, x4, y4, x1, y1), d2 = Orient(x3, y3, x4, y4, x2, y2);
  double d3 = Orient(x1, y1, x2, y2, x3, y3), d4 = Orient(x1, y1, x2, y2, x4, y4);
  // Each segment's ends lie strictly on opposite sides of the other's line. For (0,0)-(4,4) and
  // (0,4)-(4,0), d1 is -16 and d2 is 16, so t is 0.5 and the point (2,2).
  if (d1 * d2 < 0 && d3 * d4 < 0) {
    double t = d1 / (d1 - d2);
    if (outX) *outX = x1 + t * (x2 - x1);
    if (outY) *outY = y1 + t * (y2 - y1);
    return 1;
  }
  // An end on the other's line counts as touching only if it is within that segment too. The
  // output point is not written in this case.
  if ((d1 == 0 && Between(x3, y3, x4, y4, x1, y1)) || (d2 == 0 && Between(x3, y3, x4, y4, x2, y2)) ||
      (d3 == 0 && Between(x1, y1, x2, y2, x3, y3)) || (d4 == 0 && Between(x1, y1, x2, y2, x4, y4)))
    return 2;
  return 0;
}

// ---- memory -----------------------------------------------------------------------

namespace {

// The grown count, or 0 when it or its byte size does not fit.
UINT GrownCount(size_t elementSize, UINT count, UINT extra) {
  // Summed in 64 bits so that a count past 32 bits is seen and refused instead of wrapping to a
  // small one.
  uint64_t n = extra ? uint64_t{count} + extra : uint64_t{count} * 2;
  if (n == 0) n = 1;
  if (n > 0xFFFFFFFFu || (elementSize && n > SIZE_MAX / elementSize)) return 0;
  return static_cast<UINT>(n);
}

// The old block is released only after the new one exists and holds the copy, and the count
// changes last; that is what leaves both intact on failure. With a null block nothing is kept, yet
// the count still grows from its old value: 10 and extra 5 give 15 zeroed elements.
template <class Alloc, class Release>
void* Grow(void* block, size_t elementSize, UINT* count, UINT extra, Alloc alloc, Release release) {
  if (!count) return nullptr;
  const UINT n = GrownCount(elementSize, *count, extra);
  if (n == 0) return nullptr;
  const size_t bytes = elementSize * n;
  void* grown = alloc(bytes);
  if (!grown) return nullptr;
  const size_t kept = block ? elementSize * std::min(*count, n) : 0;
  if (block) {
    std::memcpy(grown, block, kept);
    release(block);
  }
  std::memset(static_cast<BYTE*>(grown) + kept, 0, bytes - kept);
  *count = n;
  return grown;
}

}  // namespace

void* GrowArray(void* block, size_t elementSize, UINT* count, UINT extra) {
  // malloc(0) may return null, which would look like a failure, so at least one byte is asked for.
  return Grow(
      block, elementSize, count, extra, [](size_t n) { return std::malloc(n ? n : 1); },
      [](void* b) { std::free(b); });
}

void* GrowMemRes(void* block, size_t elementSize, UINT* count, UINT extra) {
  ResourceManager* rm = ResourceManager::GetInstance();
  return Grow(
      block, elementSize, count, extra, [rm](size_t n) { return rm->NewMemRes(n); },
      [rm](void* b) { rm->FreeMemRes(b); });
}

BOOL BlockPool::Init(UINT elementSize, UINT count) {
  Free();
  const uint64_t size = (uint64_t{elementSize} + 8) * count;
  // The largest 32-bit value is refused as well, since MakeBlock reads it as "use the default". A
  // refusal leaves the pool empty with its earlier default sizes.
  if (size >= kDefaultSize) return FALSE;
  initialSize_ = defaultSize_ = static_cast<UINT>(size);
  return MakeBlock() ? TRUE : FALSE;
}

BlockPool::Block* BlockPool::MakeBlock(UINT size) {
  if (size == kDefaultSize) size = defaultSize_;
  // The data begins with two 4-byte values, so less than 8 bytes could not hold them, and size - 8
  // below would wrap.
  size = std::max<UINT>(size, 8);
  // Header and data are one allocation, so a single free releases both.
  void* memory = std::calloc(1, sizeof(Block) + size);
  if (!memory) return nullptr;
  auto* b = static_cast<Block*>(memory);
  b->size = size;
  b->data = reinterpret_cast<BYTE*>(b + 1);
  b->next = nullptr;
  const UINT freeSize = size - 8;
  std::memcpy(b->data, &freeSize, sizeof freeSize);  // and 0 after it, from calloc
  (last_ ? last_->next : first_) = b;
  last_ = b;
  ++count_;
  return b;
}

// The default sizes survive, so MakeBlock can fill the pool again without another Init.
void BlockPool::Free() {
  for (Block* b = first_; b;) {
    Block* next = b->next;
    std::free(b);
    b = next;
  }
  first_ = last_ = nullptr;
  count_ = 0;
}
