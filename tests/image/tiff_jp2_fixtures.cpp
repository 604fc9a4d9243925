/*
 * Makes TIFF and JPEG-2000 files for the image tests with libtiff and OpenJPEG, and decodes
 * JPEG-2000 back to plain component samples for comparison. WriteTiff passes each page to
 * WritePage, which writes into a temporary file whose bytes are then read back. EncodeJ2k and
 * DecodeJ2k stay in memory: OpenJPEG calls the Sink functions to write and the Source functions to
 * read, each keeping its own position. A failed encode throws, while a failed decode returns no
 * components.
 */
#include "tests/image/tiff_jp2_fixtures.h"

#include <openjpeg.h>
#include <stdlib.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace tfx {

// Rows are padded to whole bytes: 10 one-bit samples give (10 + 7) / 8 = 2. Starting the product
// with a 64-bit factor keeps wide pages from overflowing.
uint64_t RowBytes(const TiffPage& page) {
  return (uint64_t{page.width} * page.samples * page.bits + 7) / 8;
}

TiffPage Page(uint32_t width, uint32_t height, uint16_t samples, uint16_t bits, uint16_t photometric,
              uint32_t seed) {
  TiffPage p;
  p.width = width;
  p.height = height;
  p.samples = samples;
  p.bits = bits;
  p.photometric = photometric;
  p.data.resize(RowBytes(p) * height);
  for (size_t i = 0; i < p.data.size(); i++) {
    // The same seed gives the same page on every run. The upper bits are used because the low bits
    // of such a generator repeat after short periods.
    seed = seed * 1103515245u + 12345u;
    p.data[i] = static_cast<uint8_t>((seed >> 16) ^ (i * 7));
  }
  return p;
}

namespace {

// The tags must precede the pixels, as libtiff derives its row, strip and tile sizes from them.
// Optional fields left at 0 or empty write no tag.
void WritePage(TIFF* t, const TiffPage& p) {
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, p.width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, p.height);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, p.samples);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, p.bits);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, p.photometric);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, p.compression);
  if (p.orientation != 0) TIFFSetField(t, TIFFTAG_ORIENTATION, p.orientation);
  if (p.extraAlpha != 0) {
    // Extra samples are part of p.samples: RGBA is 4 samples with extraAlpha 1.
    std::vector<uint16_t> kinds(p.extraAlpha, EXTRASAMPLE_ASSOCALPHA);
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, p.extraAlpha, kinds.data());
  }
  if (p.resolutionUnit != 0) {
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, p.resolutionUnit);
    TIFFSetField(t, TIFFTAG_XRESOLUTION, p.xResolution);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, p.yResolution);
  }
  if (!p.map.empty()) {
    // The map holds all reds, then all greens, then all blues. libtiff reads 2^bits entries from
    // each pointer, so an 8-bit page needs 768 values, and BITSPERSAMPLE has to be set before
    // this.
    const size_t n = p.map.size() / 3;
    TIFFSetField(t, TIFFTAG_COLORMAP, p.map.data(), p.map.data() + n, p.map.data() + 2 * n);
  }
  const uint64_t rowBytes = RowBytes(p);
  if (p.tileWidth != 0 && p.tileLength != 0) {
    TIFFSetField(t, TIFFTAG_TILEWIDTH, p.tileWidth);
    TIFFSetField(t, TIFFTAG_TILELENGTH, p.tileLength);
    const uint64_t tileRow = (uint64_t{p.tileWidth} * p.samples * p.bits + 7) / 8;
    std::vector<uint8_t> tile(tileRow * p.tileLength);
    for (uint32_t ty = 0; ty < p.height; ty += p.tileLength)
      for (uint32_t tx = 0; tx < p.width; tx += p.tileWidth) {
        // The buffer is reused, so clearing it keeps the previous tile out of the padding at the
        // right and bottom edges.
        std::fill(tile.begin(), tile.end(), 0);
        // TIFF tile widths are multiples of 16, so this offset falls on a whole byte even at one
        // bit per sample.
        const uint64_t at = uint64_t{tx} * p.samples * p.bits / 8;
        // The last column may be narrower: with 40-byte rows and 32-byte tiles, the second tile
        // starts at 32 and copies 8 bytes.
        const uint64_t n = std::min(tileRow, rowBytes - at);
        for (uint32_t r = 0; r < p.tileLength && ty + r < p.height; r++)
          memcpy(&tile[r * tileRow], &p.data[(ty + r) * rowBytes + at], n);
        if (TIFFWriteTile(t, tile.data(), tx, ty, 0, 0) < 0) throw std::runtime_error("TIFFWriteTile");
      }
  } else {
    // The default strip size depends on the dimensions and compression set above.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, p.rowsPerStrip != 0 ? p.rowsPerStrip : TIFFDefaultStripSize(t, 0));
    std::vector<uint8_t> row(rowBytes);
    for (uint32_t y = 0; y < p.height; y++) {
      // libtiff may alter the buffer it is given, so it gets a copy and the page stays unchanged.
      memcpy(row.data(), &p.data[y * rowBytes], rowBytes);
      if (TIFFWriteScanline(t, row.data(), y, 0) < 0) throw std::runtime_error("TIFFWriteScanline");
    }
  }
  // Ends this page; the next WritePage starts on a fresh directory.
  if (!TIFFWriteDirectory(t)) throw std::runtime_error("TIFFWriteDirectory");
}

}  // namespace

Bytes WriteTiff(const std::vector<TiffPage>& pages) {
  char path[] = "/tmp/mj_tiff_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) throw std::runtime_error("mkstemp");
  // The open descriptor keeps the file alive, and no name is left behind even if a write throws.
  unlink(path);
  // TIFFClose closes the descriptor it was given, so it gets a duplicate and fd remains usable for
  // reading back.
  TIFF* t = TIFFFdOpen(dup(fd), "fixture", "w");
  if (t == nullptr) throw std::runtime_error("TIFFFdOpen");
  for (const TiffPage& p : pages) WritePage(t, p);
  TIFFClose(t);
  Bytes out(static_cast<size_t>(lseek(fd, 0, SEEK_END)));
  if (pread(fd, out.data(), out.size(), 0) != static_cast<ssize_t>(out.size())) throw std::runtime_error("pread");
  close(fd);
  return out;
}

// ---- JPEG-2000 ----------------------------------------------------------------

namespace {

// The position is separate from the size because the encoder goes back to fill in lengths it only
// knows later.
struct Sink {
  Bytes bytes;
  size_t position = 0;
};

OPJ_SIZE_T SinkWrite(void* buffer, OPJ_SIZE_T n, void* user) {
  auto* s = static_cast<Sink*>(user);
  // Grows only when writing past the end: after a seek to 40 in 100 bytes, writing 4 replaces
  // bytes 40 to 43 and the size stays 100.
  if (s->position + n > s->bytes.size()) s->bytes.resize(s->position + n);
  memcpy(s->bytes.data() + s->position, buffer, n);
  s->position += n;
  return n;
}
OPJ_OFF_T SinkSkip(OPJ_OFF_T n, void* user) {
  auto* s = static_cast<Sink*>(user);
  s->position += static_cast<size_t>(n);
  // Skipped space becomes part of the file, filled with zeros.
  if (s->position > s->bytes.size()) s->bytes.resize(s->position);
  return n;
}
OPJ_BOOL SinkSeek(OPJ_OFF_T at, void* user) {
  static_cast<Sink*>(user)->position = static_cast<size_t>(at);
  return OPJ_TRUE;
}

using Source = J2kSource;
OPJ_SIZE_T SourceRead(void* buffer, OPJ_SIZE_T n, void* user) {
  auto* s = static_cast<Source*>(user);
  // OpenJPEG takes -1, not 0, as the end of the stream. The test also covers positions skipped
  // past the end, where the subtraction below would wrap.
  if (s->position >= s->bytes->size()) return static_cast<OPJ_SIZE_T>(-1);
  n = std::min<OPJ_SIZE_T>(n, s->bytes->size() - s->position);
  memcpy(buffer, s->bytes->data() + s->position, n);
  s->position += n;
  return n;
}
OPJ_OFF_T SourceSkip(OPJ_OFF_T n, void* user) {
  static_cast<Source*>(user)->position += static_cast<size_t>(n);
  return n;
}
OPJ_BOOL SourceSeek(OPJ_OFF_T at, void* user) {
  static_cast<Source*>(user)->position = static_cast<size_t>(at);
  return OPJ_TRUE;
}

}  // namespace

Bytes EncodeJ2k(const J2k& j) {
  std::vector<opj_image_cmptparm_t> parms(j.comps.size());
  for (size_t c = 0; c < j.comps.size(); c++) {
    opj_image_cmptparm_t& p = parms[c];
    memset(&p, 0, sizeof(p));
    p.dx = j.comps[c].dx;
    p.dy = j.comps[c].dy;
    // Subsampled sizes round up: width 5 with dx 2 gives 3 samples.
    p.w = (j.width + p.dx - 1) / p.dx;
    p.h = (j.height + p.dy - 1) / p.dy;
    p.prec = j.comps[c].prec;
    p.sgnd = j.comps[c].sgnd;
  }
  opj_image_t* image = opj_image_create(static_cast<OPJ_UINT32>(parms.size()), parms.data(),
                                        static_cast<OPJ_COLOR_SPACE>(j.colorSpace));
  if (image == nullptr) throw std::runtime_error("opj_image_create");
  image->x1 = j.width;
  image->y1 = j.height;
  // j.value receives coordinates in the component's own grid, not in the full image.
  for (size_t c = 0; c < parms.size(); c++)
    for (uint32_t y = 0; y < parms[c].h; y++)
      for (uint32_t x = 0; x < parms[c].w; x++)
        image->comps[c].data[y * parms[c].w + x] = j.value(static_cast<int>(c), x, y);

  opj_cparameters_t p;
  opj_set_default_encoder_parameters(&p);
  p.tcp_numlayers = 1;
  p.tcp_rates[0] = static_cast<float>(j.rate);
  p.cp_disto_alloc = 1;
  // A rate of 0 means lossless, which needs the reversible transform; other rates use the
  // irreversible one.
  p.irreversible = j.rate != 0;
  // The colour transform mixes the first three components sample by sample, so they must be equal
  // in size. A subsampled fourth one turns it off as well.
  bool equal = j.comps.size() >= 3;
  for (const J2kComponent& c : j.comps) equal = equal && c.dx == 1 && c.dy == 1;
  p.tcp_mct = equal ? 1 : 0;
  // One resolution more for each halving that leaves the shorter side above 0, up to 6: a side of
  // 5 goes 2, 1, 0 and gives 3.
  int levels = 1;
  while (levels < 6 && (std::min(j.width, j.height) >> levels) > 0) levels++;
  p.numresolution = levels;

  opj_codec_t* codec = opj_create_compress(j.jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
  Sink sink;
  opj_stream_t* out = opj_stream_create(1 << 16, OPJ_FALSE);
  opj_stream_set_user_data(out, &sink, nullptr);
  opj_stream_set_write_function(out, SinkWrite);
  opj_stream_set_skip_function(out, SinkSkip);
  opj_stream_set_seek_function(out, SinkSeek);
  const bool ok = opj_setup_encoder(codec, &p, image) && opj_start_compress(codec, image, out) &&
                  opj_encode(codec, out) && opj_end_compress(codec, out);
  // Everything is released before the throw, so a failed encode leaks nothing.
  opj_stream_destroy(out);
  opj_destroy_codec(codec);
  opj_image_destroy(image);
  if (!ok) throw std::runtime_error("OpenJPEG encode");
  return sink.bytes;
}

// The caller destroys the stream. It keeps only the pointer, so source and its bytes must outlive
// it.
opj_stream_t* OpenJ2kStream(J2kSource* source) {
  opj_stream_t* in = opj_stream_create(1 << 16, OPJ_TRUE);
  opj_stream_set_user_data(in, source, nullptr);
  opj_stream_set_user_data_length(in, source->bytes->size());
  opj_stream_set_read_function(in, SourceRead);
  opj_stream_set_skip_function(in, SourceSkip);
  opj_stream_set_seek_function(in, SourceSeek);
  return in;
}

J2kDecoded DecodeJ2k(const Bytes& file) {
  J2kDecoded d;
  // A JP2 file opens with a 12-byte signature box, whose big-endian length is 00 00 00 0C; a bare
  // codestream starts with FF 4F.
  const bool jp2 = file.size() > 4 && file[0] == 0 && file[3] == 0x0C;
  opj_codec_t* codec = opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
  J2kSource src{&file};
  opj_stream_t* in = OpenJ2kStream(&src);
  opj_dparameters_t p;
  opj_set_default_decoder_parameters(&p);
  // Stays null if the header cannot be read, which opj_image_destroy accepts.
  opj_image_t* image = nullptr;
  if (opj_setup_decoder(codec, &p) && opj_read_header(in, codec, &image) && opj_decode(codec, in, image) &&
      opj_end_decompress(codec, in)) {
    // The size comes from component 0; subsampled components hold fewer samples, each w * h of its
    // own.
    d.width = image->comps[0].w;
    d.height = image->comps[0].h;
    for (OPJ_UINT32 c = 0; c < image->numcomps; c++)
      d.comps.emplace_back(image->comps[c].data, image->comps[c].data + image->comps[c].w * image->comps[c].h);
  }
  opj_image_destroy(image);
  opj_stream_destroy(in);
  opj_destroy_codec(codec);
  return d;
}

}  // namespace tfx
