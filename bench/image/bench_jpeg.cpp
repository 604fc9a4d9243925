// JPEG decoding beside libjpeg-turbo's own plain decode to RGB of the same
// file, and the EXIF walk of a block the size a camera writes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

#include "image/pic_file.h"
#include "image/picture.h"
#include "image/picture_exif.h"
#include "tests/image/jpeg_fixtures.h"

namespace {

using jfx::Bytes;
constexpr int kW = 1600, kH = 1200;

// Smooth areas with edges and a little noise, like a photograph.
const Bytes& Photo() {
  // The file is encoded once, on the first call, and kept until the program ends, so both decoders
  // read the same bytes and the encoding stays out of the timed loops.
  static const Bytes file = [] {
    jfx::Jpeg j = jfx::Make(kW, kH, 3, false, true, 90);
    j.pixels.resize(static_cast<size_t>(kW) * kH * 3);
    uint32_t seed = 7;
    for (int y = 0; y < kH; y++)
      for (int x = 0; x < kW; x++)
        for (int c = 0; c < 3; c++) {
          // The fixed starting seed makes the noise repeat from run to run; seed >> 29 below keeps
          // the top three bits, 0 to 7.
          seed = seed * 1103515245u + 12345u;
          // The integer divisions make a checkerboard of 97 by 61 pixel cells: x = 97, y = 0 gives
          // 1 and adds 40, while x = 97, y = 61 gives 2 and adds nothing. The 0.8 applied below
          // leaves edges of 32 levels.
          double s = std::sin(x * (0.004 + 0.001 * c)) * 90 + std::cos(y * 0.006) * 60 + ((x / 97 + y / 61) % 2) * 40;
          j.pixels[(static_cast<size_t>(y) * kW + x) * 3 + c] = static_cast<uint8_t>(std::lround(128 + s * 0.8) + (seed >> 29));
        }
    return jfx::Encode(j);
  }();
  return file;
}

void Ours(benchmark::State& state) {
  const Bytes& file = Photo();
  for (auto _ : state) {
    CPicture pic(file.data(), static_cast<DWORD>(file.size()), CPICTURE_FORMAT_JPG);
    benchmark::DoNotOptimize(pic.GetBits(0));
    if (!pic.IsValid()) state.SkipWithError("decode failed");
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kW * kH);
}

void Libjpeg(benchmark::State& state) {
  const Bytes& file = Photo();
  for (auto _ : state) {
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    // The error manager has to be in place before jpeg_create_decompress, which may already report
    // through it. The standard one ends the process on a fatal error.
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&d, TRUE);
    jpeg_start_decompress(&d);
    // The output size is set by jpeg_start_decompress, so it can't be read earlier. Three
    // components at 1600 pixels make a stride of 4800 bytes.
    const size_t stride = static_cast<size_t>(d.output_width) * d.output_components;
    std::vector<uint8_t> out(stride * d.output_height);
    // jpeg_read_scanlines moves output_scanline on itself, so the row address is worked out from
    // it again on each turn; jpeg_finish_decompress needs all rows to have been read.
    while (d.output_scanline < d.output_height) {
      JSAMPROW row = out.data() + d.output_scanline * stride;
      jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kW * kH);
}

// About 40 KiB: two directories of tags, a maker note and a thumbnail.
Bytes CameraApp1() {
  jfx::Exif e;
  e.dirs.resize(3);
  for (int t = 0; t < 40; t++) e.dirs[0].entries.push_back(jfx::Entry{0x0100 + t, jfx::kRational, {1.0 * t, 3}, {}, -1, -1, -1});
  e.dirs[0].entries.push_back(jfx::Entry{0x010F, jfx::kAscii, {}, "Maker Co", -1, -1, -1});
  e.dirs[0].entries.push_back(jfx::Entry{0x8769, jfx::kLong, {}, {}, 1, -1, -1});
  for (int t = 0; t < 60; t++) e.dirs[1].entries.push_back(jfx::Entry{0x9200 + t, jfx::kSRational, {-1.0 * t, 7}, {}, -1, -1, -1});
  e.dirs[1].entries.push_back(jfx::Entry{0x927C, jfx::kUndefined, {}, std::string(24000, 'm'), -1, -1, -1});
  // The length is given because the text holds zero bytes: a plain C string would end after ASCII.
  // The 18 are 5 letters, 3 zeros, 9 characters and the closing zero.
  e.dirs[1].entries.push_back(jfx::Entry{0x9286, jfx::kUndefined, {}, std::string("ASCII\0\0\0A comment", 18) + std::string(200, ' '), -1, -1, -1});
  e.dirs[0].next = 2;
  e.dirs[2].entries.push_back(jfx::Entry{0x0201, jfx::kLong, {100}, {}, -1, -1, -1});
  e.dirs[2].entries.push_back(jfx::Entry{0x0202, jfx::kLong, {12000}, {}, -1, -1, -1});
  e.dirs[2].entries.push_back(jfx::Entry{0xC000, jfx::kUndefined, {}, std::string(14000, 't'), -1, -1, -1});
  return jfx::Build(e);
}

void ExifWalk(benchmark::State& state) {
  const Bytes block = CameraApp1();
  for (auto _ : state) {
    // A new reader for each walk, so nothing kept from the last pass can affect this one.
    CPicExifInfo reader;
    benchmark::DoNotOptimize(reader.ProcessExif(block.data(), static_cast<uint32_t>(block.size())));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(block.size()));
}

}  // namespace

BENCHMARK(Ours)->Name("Ours/jpeg_1600x1200")->Unit(benchmark::kMillisecond);
BENCHMARK(Libjpeg)->Name("Libjpeg/jpeg_1600x1200_rgb")->Unit(benchmark::kMillisecond);
BENCHMARK(ExifWalk)->Name("Ours/exif_walk_camera_app1")->Unit(benchmark::kMicrosecond);
