/*
 * Builds BMP, WBMP and GIF files byte by byte in memory, and turns the output of several decoders
 * into forms that can be compared. The writers append to byte vectors, little-endian where the
 * format asks for it, and the GIF side can also write through giflib. For reading, CPicture,
 * stb_image and ImageMagick results become top-down RGBA for Diff, while giflib yields raw indices
 * and palettes per frame. No state is kept between calls, and the ImageMagick helpers pass data
 * through temporary files that they remove again.
 */
#include "tests/image/fixtures.h"

#include <gif_lib.h>
#include <stb/stb_image.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace fx {

// Keeps the low 16 bits only, low byte first, so 0x12345 is written as 45 23. Put32 relies on this
// to write its two halves in order.
void Put16(Bytes& b, uint32_t v) {
  b.push_back(v & 0xFF);
  b.push_back((v >> 8) & 0xFF);
}

void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// ---- BMP ------------------------------------------------------------------

namespace {

// Packs m.px into file rows padded to four bytes. At 24 bits a width of 3 needs 72 bits, (72 + 31)
// / 32 = 3 words, so 12 bytes with 3 of padding. px must hold width * height values.
Bytes PackRows(const Bmp& m) {
  const size_t rowBytes = ((static_cast<size_t>(m.width) * m.bpp + 31) / 32) * 4;
  // The 1-bit and 4-bit cases below OR pixels into place, so the rows must start out as zeros;
  // padding stays zero too.
  Bytes out(rowBytes * m.height, 0);
  for (int fy = 0; fy < m.height; fy++) {
    // File row fy holds image row (top-down) fy for top-down files, else height-1-fy.
    int iy = m.topDown ? fy : m.height - 1 - fy;
    uint8_t* row = &out[fy * rowBytes];
    for (int x = 0; x < m.width; x++) {
      uint32_t v = m.px[static_cast<size_t>(iy) * m.width + x];
      switch (m.bpp) {
        case 1: row[x / 8] |= static_cast<uint8_t>((v & 1) << (7 - x % 8)); break;
        // The even pixel goes in the high nibble: x = 0 shifts by 4, x = 1 by 0, both into byte 0.
        case 4: row[x / 2] |= static_cast<uint8_t>((v & 15) << ((x & 1) ? 0 : 4)); break;
        case 8: row[x] = static_cast<uint8_t>(v); break;
        case 16: row[2 * x] = v & 0xFF; row[2 * x + 1] = (v >> 8) & 0xFF; break;
        case 24:
          // A value 0xRRGGBB is stored blue first, so 0x112233 becomes 33 22 11.
          row[3 * x] = v & 0xFF;
          row[3 * x + 1] = (v >> 8) & 0xFF;
          row[3 * x + 2] = (v >> 16) & 0xFF;
          break;
        case 32:
          for (int i = 0; i < 4; i++) row[4 * x + i] = (v >> (8 * i)) & 0xFF;
          break;
      }
    }
  }
  return out;
}

}  // namespace

// Builds header, masks and palette in one buffer before the file header, because the data offset
// is that buffer's size plus 14. The palette is always written in full, even when clrUsed claims
// another count.
Bytes Encode(const Bmp& m) {
  Bytes pixels = m.pixelData.empty() ? PackRows(m) : m.pixelData;
  Bytes header;
  const uint32_t clrUsed = m.clrUsed >= 0 ? static_cast<uint32_t>(m.clrUsed) : static_cast<uint32_t>(m.palette.size());
  if (m.headerSize == 12) {
    Put32(header, 12);
    Put16(header, m.width);
    Put16(header, m.height);
    Put16(header, 1);
    Put16(header, m.bpp);
  } else {
    Put32(header, m.headerSize);
    Put32(header, m.width);
    // A negative height marks a top-down file. Converted to unsigned it wraps to two's complement,
    // so height 2 is stored as FE FF FF FF.
    Put32(header, m.topDown ? -m.height : m.height);
    Put16(header, 1);
    Put16(header, m.bpp);
    Put32(header, m.compression);
    Put32(header, m.zeroImageSize ? 0 : static_cast<uint32_t>(pixels.size()));
    Put32(header, 2835);
    Put32(header, 2835);
    Put32(header, clrUsed);
    Put32(header, 0);
    if (m.headerSize >= 52) {
      // From 52 bytes up the masks are part of the header, at offset 40. Their 12 bytes are zero
      // for other compressions, so that later fields keep their places.
      for (uint32_t mask : m.masks) Put32(header, m.compression == BI_BITFIELDS ? mask : 0);
    }
    header.resize(m.headerSize, 0);
    // A 40-byte header has no room for masks, so they follow it and precede the palette. This
    // comes after the resize, which would otherwise cut them off.
    if (m.headerSize == 40 && m.compression == BI_BITFIELDS)
      for (uint32_t mask : m.masks) Put32(header, mask);
  }
  for (const RGBQUAD& q : m.palette) {
    header.push_back(q.rgbBlue);
    header.push_back(q.rgbGreen);
    header.push_back(q.rgbRed);
    // Palette entries take three bytes after a 12-byte header and four after the larger ones.
    if (m.headerSize != 12) header.push_back(0);
  }
  Bytes out;
  if (m.fileHeader) {
    out.push_back('B');
    out.push_back('M');
    Put32(out, static_cast<uint32_t>(14 + header.size() + pixels.size()));
    Put32(out, 0);
    // With a 40-byte header and 4 palette entries the offset is 14 + 40 + 16 = 70.
    Put32(out, m.zeroOffset ? 0 : static_cast<uint32_t>(14 + header.size()));
  }
  out.insert(out.end(), header.begin(), header.end());
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}

// ---- WBMP -----------------------------------------------------------------

void PutMultiByte(Bytes& b, uint32_t v) {
  uint8_t groups[5];
  int n = 0;
  do {
    groups[n++] = v & 0x7F;
    v >>= 7;
  } while (v);
  for (int i = n - 1; i >= 0; i--) b.push_back(static_cast<uint8_t>(groups[i] | (i ? 0x80 : 0)));
}

// Rows are padded to whole bytes only, leftmost pixel in the top bit. At width 10 a row takes 2
// bytes, and pixel 9 sets 0x40 in the second.
Bytes Wbmp(int width, int height, const std::vector<uint8_t>& bits) {
  Bytes out;
  PutMultiByte(out, 0);
  PutMultiByte(out, 0);
  PutMultiByte(out, width);
  PutMultiByte(out, height);
  const int rowBytes = (width + 7) / 8;
  for (int y = 0; y < height; y++) {
    Bytes row(rowBytes, 0);
    for (int x = 0; x < width; x++)
      if (bits[static_cast<size_t>(y) * width + x]) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

// ---- GIF ------------------------------------------------------------------

namespace {

// Smallest number of bits, at least 1, that can index n entries: 16 gives 4, 5 gives 3, and 0 or 1
// gives 1.
int TableBits(size_t n) {
  int bits = 1;
  while ((1u << bits) < n) bits++;
  return bits;
}

// Reorders top-down rows into the four GIF passes, as neither writer does it while compressing.
// Height 10 gives rows 0, 8, 4, 2, 6, 1, 3, 5, 7, 9. idx must hold w * h entries.
std::vector<uint8_t> InterlaceOrder(const std::vector<uint8_t>& idx, int w, int h) {
  std::vector<uint8_t> out;
  static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
  for (int p = 0; p < 4; p++)
    for (int y = start[p]; y < h; y += step[p]) out.insert(out.end(), idx.begin() + y * w, idx.begin() + (y + 1) * w);
  return out;
}

// Adds no padding. The flags can only state a power of two, so with another size a reader would
// take the bytes that follow for colours.
void PutTable(Bytes& b, const std::vector<PicRGB>& t) {
  for (const PicRGB& c : t) {
    b.push_back(c.r);
    b.push_back(c.g);
    b.push_back(c.b);
  }
}

}  // namespace

GifFrame Frame(int left, int top, int width, int height, std::vector<uint8_t> indices) {
  GifFrame f;
  f.left = left;
  f.top = top;
  f.width = width;
  f.height = height;
  f.indices = std::move(indices);
  return f;
}

// Compresses indices to GIF LZW: the minimum code size byte, then data blocks and the closing zero
// block. Indices must be below 1 << minCodeSize. Empty input still gives an end code.
Bytes LzwBlocks(int minCodeSize, const std::vector<uint8_t>& indices, const LzwOptions& options) {
  Bytes codes;
  uint32_t acc = 0;
  int nbits = 0;
  int width = minCodeSize + 1;
  // For minCodeSize 2, codes 0 to 3 are pixels, 4 clears, 5 ends, 6 is the first free entry, and
  // codes start 3 bits wide.
  const int clear = 1 << minCodeSize, eoi = clear + 1;
  int next = eoi + 1;
  auto emit = [&](int code) {
    // Codes are packed from the low bit up. The 3-bit codes 4, 1, 1 give 4 + 8 + 64 = 76 as first
    // byte, with one bit left over. At most 7 bits wait here, so a 12-bit code fits easily.
    acc |= static_cast<uint32_t>(code) << nbits;
    nbits += width;
    while (nbits >= 8) {
      codes.push_back(acc & 0xFF);
      acc >>= 8;
      nbits -= 8;
    }
  };
  std::unordered_map<uint32_t, int> dict;
  int fullCodes = 0;
  if (options.leadingClear) emit(clear);
  if (!indices.empty()) {
    int prefix = indices[0];
    for (size_t i = 1; i < indices.size(); i++) {
      // A table string is its prefix code plus one more pixel. Prefixes stay below 4096, so each
      // pair has its own key.
      uint32_t key = (static_cast<uint32_t>(prefix) << 8) | indices[i];
      auto it = dict.find(key);
      if (it != dict.end()) {
        prefix = it->second;
        continue;
      }
      emit(prefix);
      if (next < 4096) {
        dict[key] = next++;
        // The decoder adds each entry one code later than this side, hence > and not >=. With
        // 3-bit codes, adding entry 7 makes next 8 and keeps the width; adding entry 8 makes it 9
        // and widens to 4.
        if (next > (1 << width) && width < 12) width++;
      } else if (options.deferClear < 0 || fullCodes++ < options.deferClear) {
        // A full table: codes go on at 12 bits and nothing is added.
      } else {
        fullCodes = 0;
        // The clear code must go out at the old width, before the reset, because the decoder only
        // narrows its codes after reading it.
        emit(clear);
        dict.clear();
        next = eoi + 1;
        width = minCodeSize + 1;
      }
      prefix = indices[i];
    }
    emit(prefix);
  }
  emit(eoi);
  if (nbits > 0) codes.push_back(acc & 0xFF);
  Bytes out{static_cast<uint8_t>(minCodeSize)};
  for (size_t i = 0; i < codes.size(); i += 255) {
    // A block's length must fit one byte, so 600 code bytes become blocks of 255, 255 and 90.
    size_t n = std::min<size_t>(255, codes.size() - i);
    out.push_back(static_cast<uint8_t>(n));
    out.insert(out.end(), codes.begin() + i, codes.begin() + i + n);
  }
  out.push_back(0);
  return out;
}

// Writes just what the fields say, without checking them, so tests can make damaged files. Frame
// bytes given in data are copied as they are, and the interlace flag then changes only the
// descriptor, not the row order.
Bytes Encode(const Gif& g) {
  Bytes out{'G', 'I', 'F', '8', '9', 'a'};
  Put16(out, g.width);
  Put16(out, g.height);
  // The low three bits hold the table's bit count less one, and 0x80 says a table follows: 256
  // colours give 0xF7, 4 give 0xF1.
  out.push_back(g.global.empty() ? 0x70 : static_cast<uint8_t>(0xF0 | (TableBits(g.global.size()) - 1)));
  out.push_back(static_cast<uint8_t>(g.background));
  out.push_back(0);
  PutTable(out, g.global);
  for (const GifFrame& f : g.frames) {
    if (f.gce) {
      out.insert(out.end(), {0x21, 0xF9, 0x04});
      // Disposal starts at bit 2 and bit 0 declares transparency, so disposal 2 with a transparent
      // index gives 9.
      out.push_back(static_cast<uint8_t>((f.disposal << 2) | (f.trans >= 0 ? 1 : 0)));
      Put16(out, f.delay);
      out.push_back(static_cast<uint8_t>(f.trans >= 0 ? f.trans : 0));
      out.push_back(0);
    }
    out.push_back(0x2C);
    Put16(out, f.left);
    Put16(out, f.top);
    Put16(out, f.width);
    Put16(out, f.height);
    uint8_t flags = f.interlaced ? 0x40 : 0;
    if (!f.local.empty()) flags |= static_cast<uint8_t>(0x80 | (TableBits(f.local.size()) - 1));
    out.push_back(flags);
    PutTable(out, f.local);
    if (!f.data.empty()) {
      out.insert(out.end(), f.data.begin(), f.data.end());
    } else {
      size_t n = f.local.empty() ? g.global.size() : f.local.size();
      // GIF requires a minimum code size of 2 or more, even for a two-colour image.
      int mcs = f.minCodeSize ? f.minCodeSize : std::max(2, TableBits(n));
      std::vector<uint8_t> idx = f.interlaced ? InterlaceOrder(f.indices, f.width, f.height) : f.indices;
      Bytes data = LzwBlocks(mcs, idx);
      out.insert(out.end(), data.begin(), data.end());
    }
  }
  out.insert(out.end(), g.beforeTrailer.begin(), g.beforeTrailer.end());
  if (g.trailer) out.push_back(0x3B);
  return out;
}

namespace {

// giflib's output callback: UserData is the vector given to EGifOpen, and returning n reports a
// full write.
int GifWrite(GifFileType* gif, const GifByteType* data, int n) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + n);
  return n;
}

struct ReadState {
  const Bytes* in;
  size_t pos;
};

// Clamps each read to what is left, so pos never passes the end and the subtraction cannot wrap. A
// truncated file shows up as a short count.
int GifRead(GifFileType* gif, GifByteType* data, int n) {
  auto* s = static_cast<ReadState*>(gif->UserData);
  size_t k = std::min<size_t>(n, s->in->size() - s->pos);
  memcpy(data, s->in->data() + s->pos, k);
  s->pos += k;
  return static_cast<int>(k);
}

// Null stands for "no table". Otherwise the caller owns the map and must free it, as giflib makes
// its own copy.
ColorMapObject* MapOf(const std::vector<PicRGB>& t) {
  if (t.empty()) return nullptr;
  std::vector<GifColorType> colors;
  for (const PicRGB& c : t) colors.push_back(GifColorType{c.r, c.g, c.b});
  return GifMakeMapObject(static_cast<int>(t.size()), colors.data());
}

}  // namespace

// Uses only geometry, colours, indices, interlacing and control values. The data, minCodeSize,
// beforeTrailer and trailer fields have no effect here. Returns empty bytes if giflib cannot open
// the output.
Bytes GiflibEncode(const Gif& g) {
  Bytes out;
  int err = 0;
  GifFileType* gif = EGifOpen(&out, GifWrite, &err);
  if (gif == nullptr) return {};
  // Has to come before the screen descriptor, since that call writes the signature.
  EGifSetGifVersion(gif, true);
  ColorMapObject* global = MapOf(g.global);
  EGifPutScreenDesc(gif, g.width, g.height, 8, g.background, global);
  GifFreeMapObject(global);
  for (const GifFrame& f : g.frames) {
    if (f.gce) {
      GraphicsControlBlock gcb{f.disposal, false, f.delay, f.trans};
      GifByteType ext[4];
      size_t len = EGifGCBToExtension(&gcb, ext);
      EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(len), ext);
    }
    ColorMapObject* local = MapOf(f.local);
    EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlaced, local);
    GifFreeMapObject(local);
    // giflib expects lines in stream order, so interlaced rows are sorted first. EGifPutLine also
    // takes a non-const pointer, which the copy allows.
    std::vector<uint8_t> idx = f.interlaced ? InterlaceOrder(f.indices, f.width, f.height) : f.indices;
    for (int y = 0; y < f.height; y++) EGifPutLine(gif, idx.data() + static_cast<size_t>(y) * f.width, f.width);
    // giflib keeps a copy of the frame's colour map that nothing frees.
    if (gif->Image.ColorMap != nullptr) {
      GifFreeMapObject(gif->Image.ColorMap);
      gif->Image.ColorMap = nullptr;
    }
  }
  EGifCloseFile(gif, &err);
  return out;
}

// Reads the whole file in one go, so damage in a late frame loses the earlier ones as well.
// Everything is copied out before the close, which frees giflib's images.
std::optional<GiflibFile> GiflibDecode(const Bytes& file) {
  ReadState state{&file, 0};
  int err = 0;
  GifFileType* gif = DGifOpen(&state, GifRead, &err);
  if (gif == nullptr) return std::nullopt;
  if (DGifSlurp(gif) != GIF_OK) {
    DGifCloseFile(gif, &err);
    return std::nullopt;
  }
  GiflibFile out;
  out.width = gif->SWidth;
  out.background = gif->SBackGroundColor;
  out.height = gif->SHeight;
  for (int i = 0; i < gif->ImageCount; i++) {
    const SavedImage& s = gif->SavedImages[i];
    GiflibFrame f;
    f.left = s.ImageDesc.Left;
    f.top = s.ImageDesc.Top;
    f.width = s.ImageDesc.Width;
    f.height = s.ImageDesc.Height;
    f.indices.assign(s.RasterBits, s.RasterBits + static_cast<size_t>(f.width) * f.height);
    const ColorMapObject* map = s.ImageDesc.ColorMap ? s.ImageDesc.ColorMap : gif->SColorMap;
    for (int c = 0; map != nullptr && c < map->ColorCount; c++)
      f.palette.push_back(PicRGB{map->Colors[c].Red, map->Colors[c].Green, map->Colors[c].Blue});
    GraphicsControlBlock gcb;
    // Fails for a frame without a control block, which then keeps the defaults, with trans at -1.
    if (DGifSavedExtensionToGCB(gif, i, &gcb) == GIF_OK) {
      f.disposal = gcb.DisposalMode;
      f.delay = gcb.DelayTime;
      f.trans = gcb.TransparentColor;
    }
    out.frames.push_back(std::move(f));
  }
  if (gif->Image.ColorMap != nullptr) {  // the same leak on this side
    GifFreeMapObject(gif->Image.ColorMap);
    gif->Image.ColorMap = nullptr;
  }
  DGifCloseFile(gif, &err);
  return out;
}

// ---- references -------------------------------------------------------------

Rgba FromPicture(const CPicture& pic) {
  Rgba r;
  r.w = static_cast<int>(pic.GetWidth());
  r.h = static_cast<int>(pic.GetHeight());
  r.px.resize(static_cast<size_t>(r.w) * r.h * 4);
  const RGBQUAD tc = pic.GetTransColor();
  for (int y = 0; y < r.h; y++) {
    const long py = r.h - 1 - y;
    for (int x = 0; x < r.w; x++) {
      RGBQUAD c = pic.GetPixelColor(x, py, false);
      uint8_t a = 255;
      if (pic.AlphaIsValid()) a = pic.AlphaGet(x, py);
      else if (pic.IsIndexed() && pic.IsTransparent() && pic.GetPixelIndex(x, py) == pic.GetTransIndex()) a = 0;
      else if (!pic.IsIndexed() && pic.IsTransparent() && c.rgbRed == tc.rgbRed && c.rgbGreen == tc.rgbGreen &&
               c.rgbBlue == tc.rgbBlue)
        a = 0;
      uint8_t* p = &r.px[(static_cast<size_t>(y) * r.w + x) * 4];
      p[0] = c.rgbRed;
      p[1] = c.rgbGreen;
      p[2] = c.rgbBlue;
      p[3] = a;
    }
  }
  return r;
}

std::optional<Rgba> Stb(const Bytes& file) {
  int w, h, comp;
  // The final 4 asks for RGBA whatever the file holds, which is why comp goes unused.
  unsigned char* p = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &w, &h, &comp, 4);
  if (p == nullptr) return std::nullopt;
  Rgba r{w, h, std::vector<uint8_t>(p, p + static_cast<size_t>(w) * h * 4)};
  stbi_image_free(p);
  return r;
}

// stb_image returns all frames in one block, one after another: at 24 x 18 each takes 1728 bytes.
// Delays are appended to the caller's vector, which is not cleared first. A failed decode gives an
// empty result.
std::vector<Rgba> StbGif(const Bytes& file, std::vector<int>* delays) {
  int* d = nullptr;
  int w, h, z, comp;
  unsigned char* p = stbi_load_gif_from_memory(file.data(), static_cast<int>(file.size()), &d, &w, &h, &z, &comp, 4);
  std::vector<Rgba> out;
  if (p == nullptr) return out;
  const size_t frame = static_cast<size_t>(w) * h * 4;
  for (int i = 0; i < z; i++) {
    out.push_back(Rgba{w, h, std::vector<uint8_t>(p + i * frame, p + (i + 1) * frame)});
    if (delays != nullptr) delays->push_back(d != nullptr ? d[i] : 0);
  }
  stbi_image_free(p);
  free(d);
  return out;
}

std::string MagickPath() {
  // The real binary; a wrapper of the same name elsewhere on PATH is not wanted.
  for (const char* p : {"/usr/bin/convert", "/usr/bin/convert-im6.q16"})
    if (access(p, X_OK) == 0) return p;
  return "";
}

// Raw RGBA output carries no dimensions, so the caller must supply them, and any other byte count
// gives nullopt: 2 x 2 has to yield exactly 16 bytes.
std::optional<Rgba> Magick(const Bytes& file, const char* format, int w, int h) {
  std::string convert = MagickPath();
  if (convert.empty()) return std::nullopt;
  char path[] = "/tmp/mj_image_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return std::nullopt;
  bool written = write(fd, file.data(), file.size()) == static_cast<ssize_t>(file.size());
  close(fd);
  std::optional<Rgba> result;
  if (written) {
    // The format prefix tells convert how to read the file, as the temporary name has no
    // extension.
    std::string cmd = convert + " " + format + ":" + path + " -depth 8 rgba:- 2>/dev/null";
    FILE* pipe = popen(cmd.c_str(), "r");
    if (pipe != nullptr) {
      Rgba r{w, h, {}};
      uint8_t buf[65536];
      size_t n;
      while ((n = fread(buf, 1, sizeof(buf), pipe)) > 0) r.px.insert(r.px.end(), buf, buf + n);
      // convert warns (and exits non-zero) when run-length data ends early; the
      // picture it wrote is still the reference.
      pclose(pipe);
      if (r.px.size() == static_cast<size_t>(w) * h * 4) result = std::move(r);
    }
  }
  unlink(path);
  return result;
}

// Stricter than Magick: a non-zero exit gives an empty result, since output is read only after
// success.
Bytes MagickConvert(const Bytes& file, const char* from, const char* to) {
  std::string convert = MagickPath();
  if (convert.empty()) return {};
  char in[] = "/tmp/mj_image_in_XXXXXX";
  char out[] = "/tmp/mj_image_out_XXXXXX";
  int fd = mkstemp(in);
  if (fd < 0) return {};
  bool written = write(fd, file.data(), file.size()) == static_cast<ssize_t>(file.size());
  close(fd);
  Bytes result;
  // This call only reserves a unique name; the descriptor is closed at once and convert writes to
  // the path.
  int ofd = mkstemp(out);
  if (ofd >= 0) {
    close(ofd);
    std::string cmd = convert + " " + from + ":" + in + " " + to + ":" + out + " 2>/dev/null";
    if (written && system(cmd.c_str()) == 0) {
      FILE* f = fopen(out, "rb");
      if (f != nullptr) {
        uint8_t buf[65536];
        size_t n;
        while ((n = fread(buf, 1, sizeof(buf), f)) > 0) result.insert(result.end(), buf, buf + n);
        fclose(f);
      }
    }
    unlink(out);
  }
  unlink(in);
  return result;
}

// Returns an empty string when the pictures match. The size check comes first because the loops
// index both pictures with got's dimensions. Without compareAlpha, alpha is ignored and colours
// must match even at transparent pixels.
std::string Diff(const Rgba& got, const Rgba& want, bool compareAlpha) {
  if (got.w != want.w || got.h != want.h)
    return "size " + std::to_string(got.w) + "x" + std::to_string(got.h) + " vs " + std::to_string(want.w) + "x" +
           std::to_string(want.h);
  for (int y = 0; y < got.h; y++)
    for (int x = 0; x < got.w; x++) {
      const uint8_t* a = got.at(x, y);
      const uint8_t* b = want.at(x, y);
      bool same;
      if (compareAlpha && a[3] == 0 && b[3] == 0) same = true;  // colour of a transparent pixel is free
      else same = a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && (!compareAlpha || a[3] == b[3]);
      if (!same) {
        char msg[160];
        snprintf(msg, sizeof(msg), "pixel (%d,%d) from the top: %d,%d,%d,%d vs %d,%d,%d,%d", x, y, a[0], a[1], a[2],
                 a[3], b[0], b[1], b[2], b[3]);
        return msg;
      }
    }
  return "";
}

}  // namespace fx
