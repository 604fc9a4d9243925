/*
 * Builds the JPEG files and EXIF blocks that tests feed to the decoder, and decodes files with
 * plain libjpeg for comparison. Encode compresses the pixels of a Jpeg description, or a Pattern
 * if it has none, and Reference turns a file back into top-down samples. Build lays out a TIFF
 * structure from a table of directories, with overrides for writing wrong counts, offsets and
 * links. WithSegment joins the two halves by placing such a block in an encoded file.
 */
#include "tests/image/jpeg_fixtures.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <jpeglib.h>

namespace jfx {

Jpeg Make(int width, int height, int components, bool progressive, bool subsample, int quality) {
  Jpeg j;
  j.width = width;
  j.height = height;
  j.components = components;
  j.progressive = progressive;
  j.subsample = subsample;
  j.quality = quality;
  return j;
}

// The noise comes from a fixed generator, so equal arguments give equal bytes. With seed 1 the
// first step yields noise 8, and as both ramps are 0 at the origin, the first sample is 8.
Bytes Pattern(int width, int height, int components, uint32_t seed) {
  Bytes v(static_cast<size_t>(width) * height * components);
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++)
      for (int c = 0; c < components; c++) {
        seed = seed * 1103515245u + 12345u;
        // Smooth ramps with a little noise, different per channel.
        int s = (x * (37 + 11 * c) + y * (23 + 7 * c)) / 3 + static_cast<int>((seed >> 16) % 9);
        v[(static_cast<size_t>(y) * width + x) * components + c] = static_cast<uint8_t>(s & 0xFF);
      }
  return v;
}

Bytes Encode(const Jpeg& j) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  // The error manager must be in place before the create call, which can already report errors.
  // The standard one ends the process on a fatal error, so there is no failure result to check.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // Given a null buffer, libjpeg allocates one itself and may replace it as the file grows. The
  // caller owns the final one and must free it.
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = static_cast<JDIMENSION>(j.width);
  c.image_height = static_cast<JDIMENSION>(j.height);
  c.input_components = j.components;
  c.in_color_space = j.components == 1 ? JCS_GRAYSCALE : j.components == 4 ? JCS_CMYK : JCS_RGB;
  // This call reads in_color_space, so that is set first. It also resets the other parameters, so
  // quality, sampling, progression and density must follow it.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, j.quality, TRUE);
  if (j.components == 3) {
    // The defaults leave chroma at 1 x 1, so luma at 2 x 2 means 4:2:0 and at 1 x 1 means 4:4:4.
    c.comp_info[0].h_samp_factor = c.comp_info[0].v_samp_factor = j.subsample ? 2 : 1;
  }
  if (j.progressive) jpeg_simple_progression(&c);
  // JFIF covers grey and YCbCr but not CMYK. The density fields are stored in this header, so
  // without it they have no effect.
  c.write_JFIF_header = j.jfif && j.components != 4;
  c.density_unit = static_cast<UINT8>(j.densityUnit);
  c.X_density = static_cast<UINT16>(j.xDensity);
  c.Y_density = static_cast<UINT16>(j.yDensity);
  jpeg_start_compress(&c, TRUE);
  // Pixels supplied by a test must number width * height * components, since the loop below reads
  // that many unchecked.
  const Bytes px = j.pixels.empty() ? Pattern(j.width, j.height, j.components) : j.pixels;
  const size_t stride = static_cast<size_t>(j.width) * j.components;
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(px.data() + c.next_scanline * stride);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  // The buffer pointer and size are final only once compression has finished.
  Bytes file(out, out + size);
  jpeg_destroy_compress(&c);
  free(out);
  return file;
}

Decoded Reference(const Bytes& file, int outSpace) {
  jpeg_decompress_struct d;
  jpeg_error_mgr err;
  d.err = jpeg_std_error(&err);
  // Only the printing is replaced; a fatal error still ends the process, now without a message.
  err.output_message = [](j_common_ptr) {};  // cut files warn; the tests look at pixels
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&d, TRUE);
  // Reading the header sets the default output space, and starting the decoder fixes it, so the
  // choice has to be made between the two.
  if (outSpace != 0) d.out_color_space = static_cast<J_COLOR_SPACE>(outSpace);
  jpeg_start_decompress(&d);
  Decoded r;
  r.width = static_cast<int>(d.output_width);
  r.height = static_cast<int>(d.output_height);
  r.components = d.output_components;
  const size_t stride = static_cast<size_t>(r.width) * r.components;
  r.samples.resize(stride * r.height);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = r.samples.data() + d.output_scanline * stride;
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return r;
}

Bytes WithSegment(const Bytes& jpeg, int marker, const Bytes& data) {
  Bytes out(jpeg.begin(), jpeg.begin() + 2);
  // The length field counts its own two bytes but not the marker: 10 data bytes give 12, stored as
  // 00 0C. Data may therefore be at most 65533 bytes.
  const size_t len = data.size() + 2;
  out.push_back(0xFF);
  out.push_back(static_cast<uint8_t>(marker));
  out.push_back(static_cast<uint8_t>(len >> 8));
  out.push_back(static_cast<uint8_t>(len & 0xFF));
  out.insert(out.end(), data.begin(), data.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

namespace {

// Bytes per value, indexed by Format, so a format used here must lie within 0 to 12.
constexpr int kSize[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};

struct Writer {
  bool motorola;
  Bytes b;
  // Writes the low bytes of v in the chosen order: 0x2A in two bytes is 00 2A for Motorola and 2A
  // 00 otherwise. Higher bytes are dropped.
  void Put(uint64_t v, int bytes) {
    for (int i = 0; i < bytes; i++) {
      const int shift = motorola ? 8 * (bytes - 1 - i) : 8 * i;
      b.push_back(static_cast<uint8_t>(v >> shift));
    }
  }
};

// An entry's value bytes in the writer's order.
Bytes ValueBytes(const Entry& e, bool motorola) {
  Writer w{motorola, {}};
  if (e.format == kAscii || e.format == kUndefined) {
    w.b.assign(e.text.begin(), e.text.end());
    return w.b;
  }
  for (double n : e.nums) {
    switch (e.format) {
      case kFloat: {
        float f = static_cast<float>(n);
        uint32_t u;
        memcpy(&u, &f, 4);
        w.Put(u, 4);
        break;
      }
      case kDouble: {
        uint64_t u;
        memcpy(&u, &n, 8);
        w.Put(u, 8);
        break;
      }
      case kRational:
      // A rational is two numbers of four bytes each, so nums must hold pairs. Going through
      // int64_t keeps negatives in two's complement: -5 becomes FF FF FF FB in Motorola order.
      case kSRational: w.Put(static_cast<uint64_t>(static_cast<int64_t>(n)), 4); break;
      default: w.Put(static_cast<uint64_t>(static_cast<int64_t>(n)), kSize[e.format]); break;
    }
  }
  return w.b;
}

}  // namespace

// Works in two passes, because entries and links may point to directories that come later: the
// first fixes every directory's offset, the second writes.
Bytes Build(const Exif& e, std::vector<uint32_t>* dirOffsets) {
  Writer w{e.motorola, {}};
  std::vector<uint32_t> offsets;
  uint32_t at = 8 + e.gapBeforeFirst;
  for (const Dir& d : e.dirs) {
    offsets.push_back(at);
    // A directory takes 2 bytes of count, 12 per entry and 4 of link. With one entry and no gap,
    // directory 0 starts at 8 and the values at 26.
    at += 2 + 12 * static_cast<uint32_t>(d.entries.size()) + 4;
  }
  uint32_t valueAt = at;
  Bytes values;

  w.b.push_back(e.motorola ? 'M' : 'I');
  w.b.push_back(e.motorola ? 'M' : 'I');
  w.Put(0x2A, 2);
  w.Put(e.rawFirstOffset >= 0 ? static_cast<uint64_t>(e.rawFirstOffset) : offsets.empty() ? 0 : offsets[0], 4);
  w.b.resize(w.b.size() + e.gapBeforeFirst);
  for (const Dir& d : e.dirs) {
    w.Put(d.entries.size(), 2);
    for (const Entry& en : d.entries) {
      Bytes v = en.sub >= 0 ? Bytes() : ValueBytes(en, e.motorola);
      int64_t count = en.format == kAscii || en.format == kUndefined ? static_cast<int64_t>(en.text.size())
                      : en.format == kRational || en.format == kSRational ? static_cast<int64_t>(en.nums.size() / 2)
                                                                           : static_cast<int64_t>(en.nums.size());
      int format = en.format;
      if (en.sub >= 0) {
        // A sub-directory entry is written as one LONG holding the directory's offset, whatever
        // its format and nums say. An index outside the table makes at() throw.
        format = kLong;
        count = 1;
        Writer s{e.motorola, {}};
        s.Put(offsets.at(en.sub), 4);
        v = s.b;
      }
      // The count changes alone; the value bytes stay as they are, so the two can disagree.
      if (en.count >= 0) count = en.count;
      w.Put(en.tag, 2);
      w.Put(format, 2);
      w.Put(static_cast<uint64_t>(count), 4);
      if (en.rawOffset >= 0) {
        w.Put(static_cast<uint64_t>(en.rawOffset), 4);
      } else if (v.size() <= 4) {
        // Values of up to four bytes sit in the entry itself, left-aligned and padded with zeros:
        // a Motorola SHORT of 2 becomes 00 02 00 00.
        v.resize(4);
        w.b.insert(w.b.end(), v.begin(), v.end());
      } else {
        w.Put(valueAt + values.size(), 4);
        values.insert(values.end(), v.begin(), v.end());
      }
    }
    const uint64_t link = d.rawNext >= 0 ? static_cast<uint64_t>(d.rawNext) : d.next >= 0 ? offsets.at(d.next) : 0;
    w.Put(link, 4);
  }
  w.b.insert(w.b.end(), values.begin(), values.end());
  if (dirOffsets) *dirOffsets = offsets;
  // The prefix is added last because offsets count from the byte order mark, not from the start of
  // the APP1 data.
  Bytes out = {'E', 'x', 'i', 'f', 0, 0};
  out.insert(out.end(), w.b.begin(), w.b.end());
  return out;
}

}  // namespace jfx
