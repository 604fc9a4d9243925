// PNG decoding beside libpng's simplified API (ours wraps libpng) and
// stb_image, TGA beside stb_image, reading the same files, made here:
// 1024 × 768 pictures with smooth areas and detail.
#include <benchmark/benchmark.h>
#include <png.h>
#include <stb/stb_image.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "image/picture.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int kW = 1024, kH = 768;

// A smooth value with some noise, 0..255, per pixel and channel.
uint8_t Pattern(int x, int y, int c, uint32_t& seed) {
  seed = seed * 1103515245u + 12345u;
  const double s = std::sin((x + c * 40) * 0.013) + std::cos(y * 0.021) + std::sin((x + y) * 0.007);
  return static_cast<uint8_t>(static_cast<int>((s + 3) * 42) + ((seed >> 20) % 4 == 0 ? 1 : 0));
}

void WriteBytes(png_structp png, png_bytep data, size_t n) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
void Flush(png_structp) {}

const Bytes& PngRgba() {
  static const Bytes file = [] {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, WriteBytes, Flush);
    png_set_IHDR(png, info, kW, kH, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    Bytes row(kW * 4);
    uint32_t seed = 1;
    for (int y = 0; y < kH; y++) {
      for (int x = 0; x < kW; x++)
        for (int c = 0; c < 4; c++) row[x * 4 + c] = Pattern(x, y, c, seed);
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
  }();
  return file;
}

// Run-length 24-bit TGA: runs where the pattern stays, literals where it moves.
const Bytes& TgaRle24() {
  static const Bytes file = [] {
    Bytes out = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, kW & 0xFF, kW >> 8, kH & 0xFF, kH >> 8, 24, 0};
    std::vector<uint32_t> px;
    uint32_t seed = 2;
    for (int y = 0; y < kH; y++)
      for (int x = 0; x < kW; x++) {
        // Coarser steps than the PNG's, so that runs happen.
        uint32_t v = 0;
        for (int c = 0; c < 3; c++) v |= static_cast<uint32_t>(Pattern(x, y, c, seed) & 0xF0) << (8 * c);
        px.push_back(v);
      }
    auto put = [&](uint32_t v) { out.insert(out.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16)}); };
    size_t i = 0;
    while (i < px.size()) {
      size_t run = 1;
      while (i + run < px.size() && run < 128 && px[i + run] == px[i]) run++;
      if (run >= 2) {
        out.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
        put(px[i]);
        i += run;
        continue;
      }
      size_t n = 1;
      while (i + n < px.size() && n < 128 && !(i + n + 1 < px.size() && px[i + n] == px[i + n + 1])) n++;
      out.push_back(static_cast<uint8_t>(n - 1));
      for (size_t k = 0; k < n; k++) put(px[i + k]);
      i += n;
    }
    return out;
  }();
  return file;
}

void Ours(benchmark::State& state, const Bytes& file, DWORD type) {
  for (auto _ : state) {
    CPicture pic(file.data(), static_cast<DWORD>(file.size()), type);
    if (!pic.IsValid()) state.SkipWithError(pic.GetLastError());
    benchmark::DoNotOptimize(pic.GetBits(0));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kW * kH);
}

// The whole picture as 8-bit RGBA, as ours holds colour and alpha; into new
// memory each time, as every decode of ours (and stb_image's) makes a new picture.
void LibpngSimplified(benchmark::State& state, const Bytes& file) {
  for (auto _ : state) {
    std::unique_ptr<uint8_t[]> buf(new uint8_t[static_cast<size_t>(kW) * kH * 4]);
    png_image img;
    memset(&img, 0, sizeof(img));
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, file.data(), file.size())) state.SkipWithError("libpng failed");
    img.format = PNG_FORMAT_RGBA;
    if (!png_image_finish_read(&img, nullptr, buf.get(), 0, nullptr)) state.SkipWithError("libpng failed");
    benchmark::DoNotOptimize(buf.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kW * kH);
}

void Stb(benchmark::State& state, const Bytes& file) {
  for (auto _ : state) {
    int w, h, c;
    unsigned char* p = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &w, &h, &c, 0);
    if (p == nullptr) state.SkipWithError("stb_image failed");
    benchmark::DoNotOptimize(p);
    stbi_image_free(p);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kW * kH);
}

}  // namespace

BENCHMARK_CAPTURE(Ours, png_rgba_1024x768, PngRgba(), CPICTURE_FORMAT_PNG);
BENCHMARK_CAPTURE(LibpngSimplified, png_rgba_1024x768, PngRgba());
// Ours wraps libpng: stb_image is a decoder of its own.
BENCHMARK_CAPTURE(Stb, png_rgba_1024x768, PngRgba());
BENCHMARK_CAPTURE(Ours, tga_rle24_1024x768, TgaRle24(), CPICTURE_FORMAT_TGA);
BENCHMARK_CAPTURE(Stb, tga_rle24_1024x768, TgaRle24());

BENCHMARK_MAIN();
