// TIFF decoding beside libtiff, and JPEG-2000 beside a plain OpenJPEG decode,
// of the same files made here. Plain 8-bit RGB strips, which the library
// reads straight, go beside libtiff's TIFFReadEncodedStrip; tiles, which it
// reads through libtiff's RGBA converter, beside TIFFReadRGBAImage. Both
// sides end with the same picture: 24-bit rows, blue first, bottom row first.
#include <benchmark/benchmark.h>
#include <openjpeg.h>
#include <tiffio.h>

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/net/ratios.h"
#include "image/picture.h"
#include "tests/image/tiff_jp2_fixtures.h"

namespace {

using tfx::Bytes;

// A smooth value with a little noise, 0..255.
uint8_t Pattern(uint32_t x, uint32_t y, int c, uint32_t& seed) {
  // The seed is carried by reference from call to call, so the noise depends on the order of the
  // calls: change the loop order and the file changes.
  seed = seed * 1103515245u + 12345u;
  // The three waves sum to between -3 and 3, so (s + 3) * 42 runs from 0 to 252; with the noise of
  // 1, added about one time in four, the result still fits a byte.
  const double s = std::sin((x + c * 40) * 0.013) + std::cos(y * 0.021) + std::sin((x + y) * 0.007);
  return static_cast<uint8_t>(static_cast<int>((s + 3) * 42) + ((seed >> 20) % 4 == 0 ? 1 : 0));
}

constexpr uint32_t kTiffW = 2048, kTiffH = 1536;

// A tileSide of 0 asks for strips: 16 rows each, 1536 / 16 = 96 of them. 256 gives 8 by 6 = 48
// tiles. The seed starts at 3 both ways, so the two files hold the same pixels.
Bytes RgbTiff(uint32_t tileSide) {
  tfx::TiffPage p = tfx::Page(kTiffW, kTiffH, 3, 8, PHOTOMETRIC_RGB);
  if (tileSide) {
    p.tileWidth = p.tileLength = tileSide;
  } else {
    p.rowsPerStrip = 16;
  }
  uint32_t seed = 3;
  for (uint32_t y = 0; y < kTiffH; y++)
    for (uint32_t x = 0; x < kTiffW; x++)
      for (int c = 0; c < 3; c++) p.data[(uint64_t{y} * kTiffW + x) * 3 + c] = Pattern(x, y, c, seed);
  return tfx::WriteTiff({p});
}
const Bytes& StripTiff() {
  static const Bytes file = RgbTiff(0);
  return file;
}
const Bytes& TiledTiff() {
  static const Bytes file = RgbTiff(256);
  return file;
}

// The picture both sides end with: rows of kTiffW blue, green, red, bottom row
// first. Neither side clears its buffers: each writes every byte it keeps.
constexpr size_t kRowBytes = (kTiffW * 3 + 3) & ~size_t{3};
// kRowBytes rounds up to a multiple of 4; 2048 * 3 = 6144 is one already, so the rows carry no
// padding. The memory comes uninitialised.
std::unique_ptr<uint8_t[]> NewPicture() { return std::make_unique_for_overwrite<uint8_t[]>(kRowBytes * kTiffH); }

// libtiff reading the bytes in memory, as our stream adapter serves them.
struct Memory {
  // Borrowed: the vector must outlive the TIFF opened on it.
  const Bytes* bytes;
  uint64_t position;
};
// Reads are cut at the end of the file: at position 90 of 100 a request for 20 returns 10, and a
// position at or past the end returns 0.
tmsize_t MemRead(thandle_t h, void* buffer, tmsize_t n) {
  auto* m = static_cast<Memory*>(h);
  const uint64_t left = m->position < m->bytes->size() ? m->bytes->size() - m->position : 0;
  const uint64_t k = std::min<uint64_t>(static_cast<uint64_t>(n), left);
  memcpy(buffer, m->bytes->data() + m->position, k);
  m->position += k;
  return static_cast<tmsize_t>(k);
}
tmsize_t MemWrite(thandle_t, void*, tmsize_t) { return 0; }
// toff_t is unsigned, so a negative offset arrives as a huge number and the sum wraps back to the
// right place. The position isn't held within the file; past the end, MemRead returns 0.
toff_t MemSeek(thandle_t h, toff_t offset, int whence) {
  auto* m = static_cast<Memory*>(h);
  m->position = whence == SEEK_SET ? offset : whence == SEEK_CUR ? m->position + offset : m->bytes->size() + offset;
  return m->position;
}
int MemClose(thandle_t) { return 0; }
toff_t MemSize(thandle_t h) { return static_cast<Memory*>(h)->bytes->size(); }
// Returning 1 offers the whole vector as a mapping, so libtiff can take bytes from it directly
// instead of through MemRead. The const_cast relies on the file being opened for reading.
int MemMap(thandle_t h, void** base, toff_t* size) {
  auto* m = static_cast<Memory*>(h);
  *base = const_cast<uint8_t*>(m->bytes->data());
  *size = m->bytes->size();
  return 1;
}
void MemUnmap(thandle_t, void*, toff_t) {}

TIFF* OpenMemory(Memory* m) {
  return TIFFClientOpen("bench", "r", m, MemRead, MemWrite, MemSeek, MemClose, MemSize, MemMap, MemUnmap);
}

void OursTiff(benchmark::State& state, const Bytes& file) {
  for (auto _ : state) {
    CPicture pic(file.data(), static_cast<DWORD>(file.size()), CPICTURE_FORMAT_TIF);
    benchmark::DoNotOptimize(pic.GetBits(0));
    if (!pic.IsValid()) state.SkipWithError("decode failed");
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kTiffW * kTiffH);
}

// libtiff opening the file and `read` filling the picture from it, every iteration.
template <class Read>
void Libtiff(benchmark::State& state, const Bytes& file, Read read) {
  for (auto _ : state) {
    // A new Memory and a new TIFF each pass, so opening the file is timed too. m has to live until
    // TIFFClose, since the callbacks use it.
    Memory m{&file, 0};
    TIFF* tif = OpenMemory(&m);
    std::unique_ptr<uint8_t[]> picture = NewPicture();
    // SkipWithError doesn't leave the body: the rest of the pass still runs, which is why the
    // close below tests for null again.
    if (tif == nullptr || !read(tif, picture.get())) state.SkipWithError("libtiff failed");
    if (tif != nullptr) TIFFClose(tif);
    benchmark::DoNotOptimize(picture.get());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kTiffW * kTiffH);
}

void LibtiffStrips(benchmark::State& state, const Bytes& file) {
  Libtiff(state, file, [](TIFF* tif, uint8_t* picture) {
    const auto strip = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(TIFFStripSize(tif)));
    uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    // A step of 0 would keep the loop below at y0 = 0 for ever.
    if (rowsPerStrip == 0) return false;
    for (uint32_t y0 = 0; y0 < kTiffH; y0 += rowsPerStrip) {
      // The last strip may be short: 1000 rows per strip would leave 536 for the second. The
      // strips made here divide evenly, 16 rows and 98,304 bytes each.
      const uint32_t rows = std::min(rowsPerStrip, kTiffH - y0);
      const tmsize_t want = static_cast<tmsize_t>(rows) * kTiffW * 3;
      if (TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, y0, 0), strip.get(), want) != want) return false;
      for (uint32_t r = 0; r < rows; r++) {
        const uint8_t* from = strip.get() + static_cast<size_t>(r) * kTiffW * 3;
        // Flips the rows: y0 = 0, r = 0 lands in row 1535, and y0 = 1520, r = 15 in row 0.
        uint8_t* to = picture + kRowBytes * (kTiffH - 1 - y0 - r);
        for (uint32_t x = 0; x < kTiffW; x++, from += 3, to += 3) to[0] = from[2], to[1] = from[1], to[2] = from[0];
      }
    }
    return true;
  });
}

void LibtiffRgba(benchmark::State& state, const Bytes& file) {
  Libtiff(state, file, [](TIFF* tif, uint8_t* picture) {
    const auto raster = std::make_unique_for_overwrite<uint32_t[]>(static_cast<size_t>(kTiffW) * kTiffH);
    // The closing 1 makes libtiff stop at a read error, so a damaged file fails instead of
    // yielding a partial raster.
    if (!TIFFReadRGBAImage(tif, kTiffW, kTiffH, raster.get(), 1)) return false;
    // The raster's rows come bottom row first already.
    for (uint32_t y = 0; y < kTiffH; y++) {
      const uint32_t* from = raster.get() + static_cast<size_t>(y) * kTiffW;
      uint8_t* to = picture + kRowBytes * y;
      for (uint32_t x = 0; x < kTiffW; x++, to += 3)
        to[0] = static_cast<uint8_t>(TIFFGetB(from[x])), to[1] = static_cast<uint8_t>(TIFFGetG(from[x])),
        to[2] = static_cast<uint8_t>(TIFFGetR(from[x]));
    }
    return true;
  });
}

constexpr uint32_t kJ2kW = 1024, kJ2kH = 768;

const Bytes& PhotoJp2() {
  static const Bytes file = [] {
    std::vector<uint8_t> px(static_cast<size_t>(kJ2kW) * kJ2kH * 3);
    uint32_t seed = 5;
    for (uint32_t y = 0; y < kJ2kH; y++)
      for (uint32_t x = 0; x < kJ2kW; x++)
        for (int c = 0; c < 3; c++) px[(uint64_t{y} * kJ2kW + x) * 3 + c] = Pattern(x, y, c, seed);
    tfx::J2k j;
    j.width = kJ2kW;
    j.height = kJ2kH;
    j.comps.assign(3, tfx::J2kComponent{});
    j.rate = 20;
    // The capture copies px, so j carries its own samples. The callback picks one component out of
    // the interleaved triples: c = 2 at x = 1, y = 0 is px[5].
    j.value = [px](int c, uint32_t x, uint32_t y) { return static_cast<int32_t>(px[(uint64_t{y} * kJ2kW + x) * 3 + c]); };
    return tfx::EncodeJ2k(j);
  }();
  return file;
}


void OursJp2(benchmark::State& state) {
  const Bytes& file = PhotoJp2();
  for (auto _ : state) {
    CPicture pic(file.data(), static_cast<DWORD>(file.size()), CPICTURE_FORMAT_JP2);
    benchmark::DoNotOptimize(pic.GetBits(0));
    if (!pic.IsValid()) state.SkipWithError("decode failed");
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kJ2kW * kJ2kH);
}

void OpenJpeg(benchmark::State& state) {
  const Bytes& file = PhotoJp2();
  for (auto _ : state) {
    tfx::J2kSource src{&file};
    opj_codec_t* codec = opj_create_decompress(OPJ_CODEC_JP2);
    opj_stream_t* in = tfx::OpenJ2kStream(&src);
    opj_dparameters_t p;
    opj_set_default_decoder_parameters(&p);
    // Starts null so that opj_image_destroy has nothing to free if the header can't be read. The
    // chain stops at the first failing step, and the releases below still run.
    opj_image_t* image = nullptr;
    if (!opj_setup_decoder(codec, &p) || !opj_read_header(in, codec, &image) || !opj_decode(codec, in, image) ||
        !opj_end_decompress(codec, in))
      state.SkipWithError("OpenJPEG failed");
    // Decoding ends at OpenJPEG's own image of separate component planes; no 24-bit rows are built
    // from it here.
    benchmark::DoNotOptimize(image);
    opj_image_destroy(image);
    opj_stream_destroy(in);
    opj_destroy_codec(codec);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kJ2kW * kJ2kH);
}

}  // namespace

// The names must match the strings looked up in main: function, slash, capture name.
BENCHMARK_CAPTURE(OursTiff, tiff_rgb_strips, StripTiff())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LibtiffStrips, tiff_rgb_strips, StripTiff())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OursTiff, tiff_rgb_tiles, TiledTiff())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LibtiffRgba, tiff_rgb_tiles, TiledTiff())->Unit(benchmark::kMillisecond);
BENCHMARK(OursJp2)->Name("OursJp2/jp2_rgb_1024x768")->Unit(benchmark::kMillisecond);
BENCHMARK(OpenJpeg)->Name("OpenJpeg/jp2_rgb_1024x768")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchratio::Initialize(argc, argv);
  return benchratio::RunAndPrint([](const benchratio::Figures& t) {
    using benchratio::PrintRatio;
    benchratio::PrintRatiosHeading();
    PrintRatio("TIFF 2048x1536 RGB strips / TIFFReadEncodedStrip, same rows", t("OursTiff/tiff_rgb_strips"),
               t("LibtiffStrips/tiff_rgb_strips"), "report");
    PrintRatio("TIFF 2048x1536 RGB tiles / TIFFReadRGBAImage, same rows", t("OursTiff/tiff_rgb_tiles"),
               t("LibtiffRgba/tiff_rgb_tiles"), "report");
    PrintRatio("JPEG-2000 1024x768 / OpenJPEG decode (ours wraps OpenJPEG)", t("OursJp2/jp2_rgb_1024x768"),
               t("OpenJpeg/jp2_rgb_1024x768"), "report");
  });
}
