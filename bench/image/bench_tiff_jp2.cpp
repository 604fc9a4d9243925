// TIFF decoding beside libtiff's own TIFFReadRGBAImage into a buffer, and
// JPEG-2000 beside a plain OpenJPEG decode, of the same files made here.
#include <benchmark/benchmark.h>
#include <openjpeg.h>
#include <tiffio.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "image/picture.h"
#include "tests/image/tiff_jp2_fixtures.h"

namespace {

using tfx::Bytes;

// A smooth value with a little noise, 0..255.
uint8_t Pattern(uint32_t x, uint32_t y, int c, uint32_t& seed) {
  seed = seed * 1103515245u + 12345u;
  const double s = std::sin((x + c * 40) * 0.013) + std::cos(y * 0.021) + std::sin((x + y) * 0.007);
  return static_cast<uint8_t>(static_cast<int>((s + 3) * 42) + ((seed >> 20) % 4 == 0 ? 1 : 0));
}

constexpr uint32_t kTiffW = 2048, kTiffH = 1536;

const Bytes& RgbTiff() {
  static const Bytes file = [] {
    tfx::TiffPage p = tfx::Page(kTiffW, kTiffH, 3, 8, PHOTOMETRIC_RGB);
    p.rowsPerStrip = 16;
    uint32_t seed = 3;
    for (uint32_t y = 0; y < kTiffH; y++)
      for (uint32_t x = 0; x < kTiffW; x++)
        for (int c = 0; c < 3; c++) p.data[(uint64_t{y} * kTiffW + x) * 3 + c] = Pattern(x, y, c, seed);
    return tfx::WriteTiff({p});
  }();
  return file;
}

// libtiff reading the bytes in memory, as our stream adapter serves them.
struct Memory {
  const Bytes* bytes;
  uint64_t position;
};
tmsize_t MemRead(thandle_t h, void* buffer, tmsize_t n) {
  auto* m = static_cast<Memory*>(h);
  const uint64_t left = m->position < m->bytes->size() ? m->bytes->size() - m->position : 0;
  const uint64_t k = std::min<uint64_t>(static_cast<uint64_t>(n), left);
  memcpy(buffer, m->bytes->data() + m->position, k);
  m->position += k;
  return static_cast<tmsize_t>(k);
}
tmsize_t MemWrite(thandle_t, void*, tmsize_t) { return 0; }
toff_t MemSeek(thandle_t h, toff_t offset, int whence) {
  auto* m = static_cast<Memory*>(h);
  m->position = whence == SEEK_SET ? offset : whence == SEEK_CUR ? m->position + offset : m->bytes->size() + offset;
  return m->position;
}
int MemClose(thandle_t) { return 0; }
toff_t MemSize(thandle_t h) { return static_cast<Memory*>(h)->bytes->size(); }
int MemMap(thandle_t h, void** base, toff_t* size) {
  auto* m = static_cast<Memory*>(h);
  *base = const_cast<uint8_t*>(m->bytes->data());
  *size = m->bytes->size();
  return 1;
}
void MemUnmap(thandle_t, void*, toff_t) {}

void OursTiff(benchmark::State& state) {
  const Bytes& file = RgbTiff();
  for (auto _ : state) {
    CPicture pic(file.data(), static_cast<DWORD>(file.size()), CPICTURE_FORMAT_TIF);
    benchmark::DoNotOptimize(pic.GetBits(0));
    if (!pic.IsValid()) state.SkipWithError("decode failed");
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kTiffW * kTiffH);
}

void LibtiffRgba(benchmark::State& state) {
  const Bytes& file = RgbTiff();
  for (auto _ : state) {
    Memory m{&file, 0};
    TIFF* tif = TIFFClientOpen("bench", "r", &m, MemRead, MemWrite, MemSeek, MemClose, MemSize, MemMap, MemUnmap);
    std::vector<uint32_t> raster(static_cast<size_t>(kTiffW) * kTiffH);
    if (tif == nullptr || !TIFFReadRGBAImage(tif, kTiffW, kTiffH, raster.data(), 1)) state.SkipWithError("libtiff failed");
    if (tif != nullptr) TIFFClose(tif);
    benchmark::DoNotOptimize(raster.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kTiffW * kTiffH);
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
    opj_image_t* image = nullptr;
    if (!opj_setup_decoder(codec, &p) || !opj_read_header(in, codec, &image) || !opj_decode(codec, in, image) ||
        !opj_end_decompress(codec, in))
      state.SkipWithError("OpenJPEG failed");
    benchmark::DoNotOptimize(image);
    opj_image_destroy(image);
    opj_stream_destroy(in);
    opj_destroy_codec(codec);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kJ2kW * kJ2kH);
}

}  // namespace

BENCHMARK(OursTiff)->Name("Ours/tiff_rgb_2048x1536_strips")->Unit(benchmark::kMillisecond);
BENCHMARK(LibtiffRgba)->Name("Libtiff/tiff_rgb_2048x1536_read_rgba_image")->Unit(benchmark::kMillisecond);
BENCHMARK(OursJp2)->Name("Ours/jp2_rgb_1024x768")->Unit(benchmark::kMillisecond);
BENCHMARK(OpenJpeg)->Name("OpenJPEG/jp2_rgb_1024x768")->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
