// A small reader of our own for the two picture files the program loads: BMP
// (1-32 bits per pixel, palettes, bit fields; RLE refused) and ICO (DIB or PNG
// images). Every length and offset in a file is checked against its size.
#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/gdi/gdi_internal.h"
#include "platform/gdi/icon_alpha.h"
#include "platform/gdi/icon.h"
#include "platform/gdi/testing.h"
#include "platform/gdi/icon_internal.h"
#include "platform/kernel/error.h"
#include "platform/kernel/path_map.h"
#include "platform/kernel/resource.h"
#include "platform/kernel/settle.h"
#include "platform/user/resources.h"

namespace platform::gdi {
namespace {

constexpr size_t kMaxFile = 64u << 20;
constexpr png_uint_32 kMaxIconSide = 1024;

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
int32_t I32(const uint8_t* p) { return static_cast<int32_t>(U32(p)); }

std::atomic<size_t> g_fileReads{0};

// `read` receives what the descriptor that was read said of its file.
bool ReadWhole(const char* path, std::vector<uint8_t>* out, struct stat* read = nullptr) {
  if (!path) return false;
  int fd = OpenFd(path, O_RDONLY);
  if (fd < 0) return false;
  g_fileReads.fetch_add(1, std::memory_order_relaxed);
  out->clear();
  // A regular file comes in one read of its size and a byte more; a short
  // read of one is its end.
  struct stat st {};
  bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (read) {
    *read = {};
    if (regular) *read = st;
  }
  size_t chunk = regular ? std::min(static_cast<size_t>(st.st_size), kMaxFile) + 1 : 65536;
  bool ok = true;
  for (;;) {
    size_t at = out->size();
    out->resize(at + chunk);
    ssize_t n = ::read(fd, out->data() + at, chunk);
    out->resize(at + static_cast<size_t>(std::max<ssize_t>(n, 0)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    if (out->size() > kMaxFile) {
      ok = false;
      break;
    }
    if (regular && static_cast<size_t>(n) < chunk) break;
  }
  ::close(fd);
  return ok;
}

// One channel of a bit-field mask: where it sits and how wide it is.
struct Field {
  int shift = 0;
  int bits = 0;
  explicit Field(uint32_t mask = 0) {
    if (!mask) return;
    while (!((mask >> shift) & 1)) ++shift;
    while (shift + bits < 32 && ((mask >> (shift + bits)) & 1)) ++bits;
  }
  uint32_t Get(uint32_t v) const {
    if (!bits) return 0;
    uint32_t x = (v >> shift) & ((bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1));
    if (bits >= 8) return x >> (bits - 8);
    // Widen by repeating the bits, so full scale stays 255.
    uint32_t r = 0;
    for (int got = 0; got < 8; got += bits) r = (r << bits) | x;
    return (r >> (((8 + bits - 1) / bits) * bits - 8)) & 0xFF;
  }
};

// The pixel layout of a DIB header (core or info, any later version).
struct Dib {
  int width = 0;
  int height = 0;  // as stored (an ICO's covers picture and mask)
  int bpp = 0;
  bool topDown = false;
  std::vector<uint32_t> palette;  // 0x00RRGGBB
  Field r, g, b, a;
  bool bitfields = false;
};

// Parses the header at `p` (n bytes to the end of the file); on success
// `*used` is the header plus its masks and palette. A palette longer than the
// room before the pixels (`room` bytes from `p`) is cut to what fits, as
// writers of the short core header often leave out unused entries.
bool ParseDibHeader(const uint8_t* p, size_t n, size_t room, Dib* d, size_t* used) {
  if (n < 12) return false;
  uint32_t hs = U32(p);
  size_t paletteEntry = 4;
  uint32_t compression = BI_RGB, colorsUsed = 0;
  if (hs == 12) {
    d->width = U16(p + 4);
    d->height = static_cast<int16_t>(U16(p + 6));
    if (U16(p + 8) != 1) return false;
    d->bpp = U16(p + 10);
    paletteEntry = 3;
  } else {
    if (hs < 40 || hs > n) return false;
    int32_t w = I32(p + 4), h = I32(p + 8);
    if (U16(p + 12) != 1) return false;
    d->bpp = U16(p + 14);
    compression = U32(p + 16);
    colorsUsed = U32(p + 32);
    if (w <= 0 || w > 32767 || h == 0 || h < -32767 || h > 65534) return false;
    d->width = w;
    d->height = h < 0 ? -h : h;
    d->topDown = h < 0;
  }
  if (hs == 12 && (d->width <= 0 || d->height <= 0)) return false;
  size_t at = hs;
  if (compression == BI_BITFIELDS) {
    if (d->bpp != 16 && d->bpp != 32) return false;
    // The masks follow a 40-byte header and sit inside longer ones.
    const uint8_t* m = p + 40;
    if (n < 52) return false;
    if (at < 52) at = 52;
    d->r = Field(U32(m));
    d->g = Field(U32(m + 4));
    d->b = Field(U32(m + 8));
    if (hs >= 56) d->a = Field(U32(m + 12));
    d->bitfields = true;
  } else if (compression != BI_RGB) {
    return false;  // RLE, JPEG and PNG bitmaps are refused
  }
  switch (d->bpp) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return false;
  }
  if (d->bpp <= 8) {
    size_t count = colorsUsed ? colorsUsed : (1u << d->bpp);
    if (count > 256) return false;
    room = std::min(room, n);
    if (at > room) return false;
    count = std::min(count, (room - at) / paletteEntry);
    d->palette.resize(count);
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* q = p + at + i * paletteEntry;
      d->palette[i] = (static_cast<uint32_t>(q[2]) << 16) | (static_cast<uint32_t>(q[1]) << 8) | q[0];
    }
    at += count * paletteEntry;
  } else if (d->bpp == 16 && !d->bitfields) {
    d->r = Field(0x7C00);
    d->g = Field(0x03E0);
    d->b = Field(0x001F);
  }
  *used = at;
  return true;
}

size_t Stride(int width, int bpp) { return ((static_cast<size_t>(width) * bpp + 31) / 32) * 4; }

// Reads `rows` rows of pixels starting at `bits` (n bytes available) into the
// top `rows` rows of `out`; `alpha` receives the 32-bit images' alpha bytes.
bool DecodeRows(const Dib& d, const uint8_t* bits, size_t n, int rows, Picture* out, std::vector<uint8_t>* alpha) {
  size_t stride = Stride(d.width, d.bpp);
  if (rows <= 0 || stride * static_cast<size_t>(rows) > n) return false;
  if (alpha) alpha->assign(static_cast<size_t>(d.width) * rows, 0);
  for (int s = 0; s < rows; ++s) {
    const uint8_t* row = bits + stride * static_cast<size_t>(s);
    int y = d.topDown ? s : rows - 1 - s;
    if (d.bpp == 24) {  // the commonest rows, without a choice per pixel
      uint32_t* o = &out->C(0, y);
      for (int x = 0; x < d.width; ++x) {
        const uint8_t* q = row + x * 3;
        o[x] = (static_cast<uint32_t>(q[2]) << 16) | (static_cast<uint32_t>(q[1]) << 8) | q[0];
      }
      continue;
    }
    for (int x = 0; x < d.width; ++x) {
      uint32_t px = 0;
      switch (d.bpp) {
        case 1: case 4: case 8: {
          size_t bit = static_cast<size_t>(x) * d.bpp;
          unsigned idx = (row[bit / 8] >> (8 - d.bpp - bit % 8)) & ((1u << d.bpp) - 1);
          px = idx < d.palette.size() ? d.palette[idx] : 0;  // an index past the palette is black
          break;
        }
        case 16: {
          uint32_t v = U16(row + x * 2);
          px = (d.r.Get(v) << 16) | (d.g.Get(v) << 8) | d.b.Get(v);
          break;
        }
        case 24: {
          const uint8_t* q = row + x * 3;
          px = (static_cast<uint32_t>(q[2]) << 16) | (static_cast<uint32_t>(q[1]) << 8) | q[0];
          break;
        }
        case 32: {
          uint32_t v = U32(row + x * 4);
          if (d.bitfields) {
            px = (d.r.Get(v) << 16) | (d.g.Get(v) << 8) | d.b.Get(v);
            if (alpha && d.a.bits) (*alpha)[static_cast<size_t>(y) * d.width + x] = static_cast<uint8_t>(d.a.Get(v));
          } else {
            px = v & 0x00FFFFFF;
            if (alpha) (*alpha)[static_cast<size_t>(y) * d.width + x] = static_cast<uint8_t>(v >> 24);
          }
          break;
        }
      }
      out->C(x, y) = px;
    }
  }
  return true;
}

bool ParsePng(const uint8_t* data, size_t size, Picture* out) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, data, size)) return false;
  img.format = PNG_FORMAT_BGRA;
  // Icons are small: a huge size from a few bytes is refused before anything is allocated.
  if (img.width > kMaxIconSide || img.height > kMaxIconSide ||
      !MakePicture(static_cast<int>(img.width), static_cast<int>(img.height), out)) {
    png_image_free(&img);
    return false;
  }
  std::vector<uint8_t> buf(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, buf.data(), 0, nullptr)) {
    png_image_free(&img);
    return false;
  }
  for (int y = 0; y < out->height; ++y)
    for (int x = 0; x < out->width; ++x) {
      const uint8_t* q = buf.data() + (static_cast<size_t>(y) * out->width + x) * 4;
      bool clear = q[3] < 128;
      out->M(x, y) = clear ? 1 : 0;
      out->C(x, y) = clear ? 0 : (static_cast<uint32_t>(q[2]) << 16) | (static_cast<uint32_t>(q[1]) << 8) | q[0];
    }
  return true;
}

}  // namespace

bool IconHasAlpha(const uint8_t* alpha, size_t count, size_t step) {
  for (size_t i = 0; i < count; ++i)
    if (alpha[i * step] != 0) return true;
  return false;
}

bool ParseIconImage(const uint8_t* p, size_t n, Picture* out) {
  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (n >= 8 && std::memcmp(p, kPng, 8) == 0) return ParsePng(p, n, out);
  Dib d;
  size_t used = 0;
  if (!ParseDibHeader(p, n, n, &d, &used) || d.topDown || d.height < 2) return false;
  int h = d.height / 2;  // the stored height covers the colour rows and the mask rows
  const size_t colorBytes = Stride(d.width, d.bpp) * static_cast<size_t>(h);
  if (colorBytes > n - used || !MakePicture(d.width, h, out)) return false;
  std::vector<uint8_t> alpha;
  if (!DecodeRows(d, p + used, n - used, h, out, d.bpp == 32 ? &alpha : nullptr)) return false;
  size_t maskStride = Stride(d.width, 1);
  bool hasMask = n - used - colorBytes >= maskStride * static_cast<size_t>(h);
  if (hasMask) {
    const uint8_t* m = p + used + colorBytes;
    for (int s = 0; s < h; ++s)
      for (int x = 0; x < d.width; ++x)
        out->M(x, h - 1 - s) = (m[maskStride * static_cast<size_t>(s) + x / 8] >> (7 - x % 8)) & 1;
  } else if (d.bpp != 32) {
    return false;  // only an image with alpha may leave out its mask
  }
  // A 32-bit image with alpha: the alpha decides what shows.
  if (IconHasAlpha(alpha.data(), alpha.size())) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < d.width; ++x)
        if (alpha[static_cast<size_t>(y) * d.width + x] < 128) {
          out->M(x, y) = 1;
          out->C(x, y) = 0;
        } else {
          out->M(x, y) = 0;
        }
  }
  return true;
}

namespace {

// How far an image of w x h and bpp bits is from the size asked: nearest
// first, the deepest colour on a tie.
long long Distance(int w, int h, int bpp, int wantW, int wantH) {
  return (static_cast<long long>(std::abs(w - wantW)) + std::abs(h - wantH)) * 64 - bpp;
}

// The entry of an icon directory (a file's 16-byte entries or a resource
// group's 14-byte ones) nearest the size asked, the deepest colour on a tie;
// entries `usable` turns down are passed over. Null when there is none.
template <class Usable>
const uint8_t* NearestIconEntry(const uint8_t* dir, size_t size, size_t entrySize, int wantW, int wantH,
                                Usable usable) {
  if (size < 6 || U16(dir) != 0 || U16(dir + 2) != 1) return nullptr;
  const size_t count = U16(dir + 4);
  if (count == 0 || 6 + count * entrySize > size) return nullptr;
  if (wantW <= 0) wantW = 32;
  if (wantH <= 0) wantH = wantW;
  const uint8_t* best = nullptr;
  long long bestScore = 0;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* e = dir + 6 + i * entrySize;
    if (!usable(e)) continue;
    const long long score = Distance(e[0] ? e[0] : 256, e[1] ? e[1] : 256, U16(e + 6), wantW, wantH);
    if (!best || score < bestScore) {
      best = e;
      bestScore = score;
    }
  }
  return best;
}

}  // namespace

bool ParseBmp(const uint8_t* data, size_t size, Picture* out) {
  if (size < 14 + 12 || data[0] != 'B' || data[1] != 'M') return false;
  uint32_t offBits = U32(data + 10);
  Dib d;
  size_t used = 0;
  if (offBits < 14 || !ParseDibHeader(data + 14, size - 14, offBits - 14, &d, &used)) return false;
  if (offBits < 14 + used || offBits >= size) return false;
  // The pixels must be there before memory is taken for them.
  if (Stride(d.width, d.bpp) * static_cast<size_t>(d.height) > size - offBits) return false;
  if (!MakePicture(d.width, d.height, out)) return false;
  return DecodeRows(d, data + offBits, size - offBits, d.height, out, nullptr);
}

namespace {

// The pixels of `d` (bitsSize bytes at bits) as a 32-bit bitmap.
HBITMAP DibBitmap(const Dib& d, const uint8_t* bits, size_t bitsSize) {
  if (Stride(d.width, d.bpp) * static_cast<size_t>(d.height) > bitsSize) return nullptr;
  Picture p;
  if (!MakePicture(d.width, d.height, &p) || !DecodeRows(d, bits, bitsSize, d.height, &p, nullptr)) return nullptr;
  return NewColorBitmap(p.width, p.height, p.color);
}

}  // namespace

HBITMAP BitmapFromPackedDib(const uint8_t* data, size_t size) {
  Dib d;
  size_t used = 0;
  if (!data || !ParseDibHeader(data, size, size, &d, &used)) return nullptr;
  return DibBitmap(d, data + used, size - used);
}

bool ParseIco(const uint8_t* data, size_t size, int wantW, int wantH, Picture* out) {
  // Only entries whose image lies inside the file.
  const uint8_t* e = NearestIconEntry(data, size, 16, wantW, wantH, [size](const uint8_t* entry) {
    const uint32_t bytes = U32(entry + 8), off = U32(entry + 12);
    return off < size && bytes <= size - off && bytes != 0;
  });
  if (!e) return false;
  return ParseIconImage(data + U32(e + 12), U32(e + 8), out);
}

bool LoadIconResource(HINSTANCE instance, LPCSTR name, int wantW, int wantH, Picture* out) {
  HRSRC group = FindResourceA(instance, name, RT_GROUP_ICON);
  if (!group) return false;
  const auto* p = static_cast<const uint8_t*>(LockResource(LoadResource(instance, group)));
  const size_t n = SizeofResource(instance, group);
  if (!p) return false;
  // The group's entries name RT_ICON images by id; the nearest one is taken.
  const uint8_t* e = NearestIconEntry(p, n, 14, wantW, wantH, [](const uint8_t*) { return true; });
  if (!e) return false;
  HRSRC image = FindResourceA(instance, MAKEINTRESOURCEA(U16(e + 12)), RT_ICON);
  if (!image) return false;
  const auto* bytes = static_cast<const uint8_t*>(LockResource(LoadResource(instance, image)));
  return bytes && ParseIconImage(bytes, SizeofResource(instance, image), out);
}

bool ReadBmpFile(const char* path, Picture* out) {
  std::vector<uint8_t> bytes;
  return ReadWhole(path, &bytes) && ParseBmp(bytes.data(), bytes.size(), out);
}

namespace {

// Bitmap files decoded once while they stay unchanged: a chat line with an
// emoticon would otherwise open, read and decode its file every time. A file
// counts as unchanged while one stat finds the same inode, size, mtime and
// ctime, once its change has settled (platform/kernel/settle.h).
constexpr size_t kMaxCachedPixels = 512 * 512;
constexpr size_t kMaxCachePixels = 4u << 20;
constexpr size_t kMaxCacheEntries = 1024;

struct FileId {
  dev_t dev;
  ino_t ino;
  off_t size;
  struct timespec mtime, ctime;
  bool operator==(const FileId& o) const {
    return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
  }
};

FileId IdOf(const struct stat& st) { return FileId{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim}; }

struct BmpCache {
  std::mutex mu;
  std::unordered_map<std::string, std::pair<FileId, std::shared_ptr<const Picture>>> entries;
  size_t pixels = 0;
  std::chrono::nanoseconds settle = kDefaultSettle;
};

BmpCache& Cache() {
  static auto* c = new BmpCache();  // pictures load before main and after exit
  return *c;
}

// The mapped path of an existing regular file, as the open in ReadWhole would find it.
bool StatMapped(const char* path, std::string* found, struct stat* st) {
  *found = SpeltPath(path);
  if (::stat(found->c_str(), st) != 0) {
    if (errno != ENOENT && errno != ENOTDIR) return false;
    *found = MapPath(path);
    if (::stat(found->c_str(), st) != 0) return false;
  }
  return S_ISREG(st->st_mode);
}

}  // namespace

std::shared_ptr<const Picture> BmpFilePicture(const char* path) {
  if (!path) return nullptr;
  std::string found;
  struct stat now {};
  const bool known = StatMapped(path, &found, &now);
  BmpCache& c = Cache();
  std::chrono::nanoseconds settle;
  {
    std::lock_guard<std::mutex> lk(c.mu);
    settle = c.settle;
    if (known) {
      auto it = c.entries.find(found);
      if (it != c.entries.end()) {
        if (it->second.first == IdOf(now)) return it->second.second;
        c.pixels -= it->second.second->color.size();
        c.entries.erase(it);
      }
    }
  }
  const struct timespec before = ReadingStart();
  std::vector<uint8_t> bytes;
  struct stat read {};
  auto picture = std::make_shared<Picture>();
  if (!ReadWhole(path, &bytes, &read) || !ParseBmp(bytes.data(), bytes.size(), picture.get())) return nullptr;
  if (known && S_ISREG(read.st_mode) && ChangeSettled(read, before, settle) &&
      picture->color.size() <= kMaxCachedPixels) {
    std::lock_guard<std::mutex> lk(c.mu);
    if (c.pixels + picture->color.size() > kMaxCachePixels || c.entries.size() >= kMaxCacheEntries) {
      c.entries.clear();
      c.pixels = 0;
    }
    auto [it, fresh] = c.entries.try_emplace(found, IdOf(read), picture);
    if (fresh) c.pixels += picture->color.size();
  }
  return picture;
}

bool ReadIcoFile(const char* path, int wantW, int wantH, Picture* out) {
  std::vector<uint8_t> bytes;
  return ReadWhole(path, &bytes) && ParseIco(bytes.data(), bytes.size(), wantW, wantH, out);
}

}  // namespace platform::gdi

namespace platform::testing {

void SetPictureFileSettleTime(std::chrono::nanoseconds settle) {
  gdi::BmpCache& c = gdi::Cache();
  std::lock_guard<std::mutex> lk(c.mu);
  c.settle = settle;
}

size_t PictureFileReads() { return gdi::g_fileReads.load(); }

}  // namespace platform::testing

using namespace platform::gdi;

HBITMAP CreateDIBitmap(HDC, const BITMAPINFOHEADER* header, DWORD init, const void* bits, const BITMAPINFO* info,
                       UINT usage) {
  if (!header || header->biWidth <= 0 || header->biWidth > 32767 || header->biHeight == 0 ||
      header->biHeight < -32767 || header->biHeight > 32767) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const int height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
  if (!(init & CBM_INIT)) {
    return NewColorBitmap(header->biWidth, height,
                          std::vector<uint32_t>(static_cast<size_t>(header->biWidth) * height, 0));
  }
  if (!bits || !info || usage != DIB_RGB_COLORS || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The header, its masks and its colour table, as far as the header says they go.
  const BITMAPINFOHEADER& h = info->bmiHeader;
  size_t infoSize = h.biSize;
  if (h.biCompression == BI_BITFIELDS && h.biSize < 52) infoSize = 52;
  if (h.biBitCount <= 8)
    infoSize += 4 * static_cast<size_t>(h.biClrUsed ? std::min<DWORD>(h.biClrUsed, 256) : 1u << h.biBitCount);
  Dib d;
  size_t used = 0;
  if (!ParseDibHeader(reinterpret_cast<const uint8_t*>(info), infoSize, infoSize, &d, &used)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  const size_t bitsSize = Stride(d.width, d.bpp) * static_cast<size_t>(d.height);
  HBITMAP bitmap = DibBitmap(d, static_cast<const uint8_t*>(bits), bitsSize);
  if (!bitmap) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return bitmap;
}

HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int cx, int cy, UINT flags) {
  if (cx < 0 || cy < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!(flags & LR_LOADFROMFILE)) {
    const int w = cx ? cx : (flags & LR_DEFAULTSIZE) ? 32 : 0, h = cy ? cy : (flags & LR_DEFAULTSIZE) ? 32 : 0;
    if (type == IMAGE_ICON && !instance) {
      // No module: the system's own icons.
      HICON shared = LoadIconA(nullptr, name);
      if (shared && w == 0 && h == 0) return shared;
      std::shared_ptr<const Picture> p = shared ? IconPicture(shared) : nullptr;
      return p ? NewIcon(ScalePicture(*p, w ? w : p->width, h ? h : p->height)) : nullptr;
    }
    if (type == IMAGE_ICON) {
      Picture p;
      if (!LoadIconResource(instance, name, w, h, &p)) return nullptr;  // the finder said why
      return NewIcon(ScalePicture(p, w ? w : p.width, h ? h : p.height));
    }
    if (type == IMAGE_BITMAP) {
      HBITMAP bm = LoadBitmapA(instance, name);
      if (!bm || (cx == 0 && cy == 0)) return bm;
      int bw = 0, bh = 0;
      std::vector<uint32_t> px;
      if (!ReadBitmapPixels(bm, &bw, &bh, &px)) return bm;
      DeleteObject(bm);
      Picture p;
      if (!MakePicture(bw, bh, &p)) return nullptr;
      p.color = std::move(px);
      p = ScalePicture(p, cx ? cx : bw, cy ? cy : bh);
      return p.Valid() ? NewColorBitmap(p.width, p.height, p.color) : nullptr;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!name || IS_INTRESOURCE(name)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Picture p;
  if (type == IMAGE_BITMAP) {
    std::shared_ptr<const Picture> file = BmpFilePicture(name);
    if (!file) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return nullptr;
    }
    if ((cx && cx != file->width) || (cy && cy != file->height)) {
      p = ScalePicture(*file, cx ? cx : file->width, cy ? cy : file->height);
      file = nullptr;
    }
    const Picture& shown = file ? *file : p;
    if (!shown.Valid()) return nullptr;
    return NewColorBitmap(shown.width, shown.height, shown.color);
  }
  if (type == IMAGE_ICON) {
    int want = (flags & LR_DEFAULTSIZE) ? 32 : 0;
    if (!ReadIcoFile(name, cx ? cx : want, cy ? cy : want, &p)) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return nullptr;
    }
    int w = cx ? cx : (flags & LR_DEFAULTSIZE) ? 32 : p.width;
    int h = cy ? cy : (flags & LR_DEFAULTSIZE) ? 32 : p.height;
    return NewIcon(ScalePicture(p, w, h));
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

