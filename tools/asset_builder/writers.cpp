/*
 * Turns a canvas into the bytes of a BMP, PNG, ICO or sprite file, all in memory; WriteFileBytes
 * then puts such bytes on disk. The BMP and ICO headers are laid out by hand with Put, while PNG
 * goes through libpng and sprites through ppsw. The encoders that take a key compare it with the
 * whole pixel value: an equal pixel gets alpha 0 but keeps its colour, and every other pixel is
 * opaque.
 */
#include "tools/asset_builder/writers.h"

#include <png.h>

#include <cstdio>

#include "engine/render/image_info.h"
#include "tests/engine/pps_writer.h"

namespace assets {
namespace {

// Low byte first, as BMP and ICO want: Put(b, 54, 4) gives 54, 0, 0, 0.
void Put(Bytes& b, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// libpng hands over output in pieces; the io pointer is the Bytes given to png_set_write_fn.
void PngWrite(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
void PngFlush(png_structp) {}

}  // namespace

Bytes EncodeBmp24(const Canvas& c) {
  // BMP rows are padded to four bytes: a width of 5 gives 15 bytes, stride 16.
  const uint32_t stride = (static_cast<uint32_t>(c.Width()) * 3 + 3) & ~3u;
  const uint32_t image = stride * static_cast<uint32_t>(c.Height());
  Bytes b;
  b.push_back('B');
  b.push_back('M');
  Put(b, 54 + image, 4);
  Put(b, 0, 4);
  Put(b, 54, 4);
  Put(b, 40, 4);
  Put(b, static_cast<uint32_t>(c.Width()), 4);
  Put(b, static_cast<uint32_t>(c.Height()), 4);  // bottom-up rows
  Put(b, 1, 2);
  Put(b, 24, 2);
  Put(b, 0, 4);
  Put(b, image, 4);
  Put(b, 2835, 4);
  Put(b, 2835, 4);
  Put(b, 0, 4);
  Put(b, 0, 4);
  for (int y = c.Height() - 1; y >= 0; --y) {
    const size_t start = b.size();
    for (int x = 0; x < c.Width(); ++x) {
      const COLORREF p = c.Get(x, y);
      b.push_back(GetBValue(p));
      b.push_back(GetGValue(p));
      b.push_back(GetRValue(p));
    }
    // Adds the padding, so each row takes exactly the stride counted in the header.
    b.resize(start + stride, 0);
  }
  return b;
}

Bytes EncodePng(const Canvas& c, COLORREF key) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return out;
  png_infop info = png_create_info_struct(png);
  std::vector<png_byte> row(static_cast<size_t>(c.Width()) * 4);
  // A libpng error jumps back here. The row buffer is built before this point, so the jump skips
  // no destructor, and the partial output is dropped.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return {};
  }
  png_set_write_fn(png, &out, PngWrite, PngFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(c.Width()), static_cast<png_uint_32>(c.Height()), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 9);
  png_write_info(png, info);
  for (int y = 0; y < c.Height(); ++y) {
    for (int x = 0; x < c.Width(); ++x) {
      const COLORREF p = c.Get(x, y);
      png_byte* o = &row[static_cast<size_t>(x) * 4];
      o[0] = GetRValue(p), o[1] = GetGValue(p), o[2] = GetBValue(p), o[3] = p == key ? 0 : 255;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

Bytes EncodeIco(const Canvas& c, COLORREF key) {
  const uint32_t w = static_cast<uint32_t>(c.Width()), h = static_cast<uint32_t>(c.Height());
  // One bit per pixel, rounded up to 32 bits: 48 pixels take 8 bytes a row.
  const uint32_t maskStride = ((w + 31) / 32) * 4;
  const uint32_t image = 40 + w * h * 4 + maskStride * h;
  Bytes b;
  Put(b, 0, 2);
  Put(b, 1, 2);  // icon
  Put(b, 1, 2);  // one image
  // One byte each: a size of 256 is stored as 0, which the format reads as 256.
  b.push_back(static_cast<uint8_t>(w));
  b.push_back(static_cast<uint8_t>(h));
  Put(b, 0, 2);
  Put(b, 1, 2);
  Put(b, 32, 2);
  Put(b, image, 4);
  // The image starts after the 6-byte header and one 16-byte entry.
  Put(b, 22, 4);
  Put(b, 40, 4);
  Put(b, w, 4);
  Put(b, h * 2, 4);  // colour and mask
  Put(b, 1, 2);
  Put(b, 32, 2);
  for (int i = 0; i < 6; ++i) Put(b, 0, 4);
  for (int y = c.Height() - 1; y >= 0; --y)
    for (int x = 0; x < c.Width(); ++x) {
      const COLORREF p = c.Get(x, y);
      b.push_back(GetBValue(p));
      b.push_back(GetGValue(p));
      b.push_back(GetRValue(p));
      b.push_back(p == key ? 0 : 255);
    }
  // A set mask bit means transparent, leftmost pixel in the high bit: x = 10 sets 0x20 in byte 1.
  for (int y = c.Height() - 1; y >= 0; --y) {
    Bytes row(maskStride, 0);
    for (int x = 0; x < c.Width(); ++x)
      if (c.Get(x, y) == key) row[static_cast<size_t>(x) / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    b.insert(b.end(), row.begin(), row.end());
  }
  return b;
}

Bytes EncodePps(const std::vector<const Canvas*>& frames, COLORREF key) {
  ppsw::Sprite s;
  s.method = 5;
  s.flags = IMAGE_KEYED | IMAGE_ALPHA;
  // The first frame gives the size for all, so the list must not be empty.
  s.width = static_cast<uint16_t>(frames.front()->Width());
  s.height = static_cast<uint16_t>(frames.front()->Height());
  s.colorKey = key;
  for (const Canvas* f : frames) {
    ppsw::Bytes plane, alpha;
    for (int y = 0; y < f->Height(); ++y)
      for (int x = 0; x < f->Width(); ++x) {
        const COLORREF p = f->Get(x, y);
        plane.push_back(GetBValue(p));
        plane.push_back(GetGValue(p));
        plane.push_back(GetRValue(p));
        alpha.push_back(p == key ? 0 : 255);
      }
    s.frames.push_back(ppsw::Pack(5, false, plane, alpha, static_cast<uint32_t>(alpha.size() * 4)));
  }
  return ppsw::Write(s);
}

bool WriteFileBytes(const std::string& path, const Bytes& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Closes even after a short write, and a failed close also counts as failure.
  return std::fclose(f) == 0 && ok;
}

}  // namespace assets
