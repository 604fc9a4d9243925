// Engine pictures beside their peers: a 40-frame zlib sprite decoded by
// ParsePps beside zlib's uncompress of the same parts, and PictureLoader on a
// 744 x 710 BMP (24-bit and 32-bit with alpha) and PNG beside the image
// library's decode alone of the same file. The decode stops at the library's
// 24-bit rows (and, for 32 bits, its alpha plane), while the loader writes the
// engine's 32-bit record; each BMP is also set beside one plain write of a
// fresh record that size, the least any loader of it can do, and every file
// beside stb_image's decode of it to 32-bit pixels, a decoder of its own.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/net/ratios.h"
#include "engine/render/image_info.h"
#include "engine/render/picture_loader.h"
#include "image/picture.h"
#include "tests/engine/picture_files.h"

#define STBI_NO_STDIO
#include <stb/stb_image.h>

namespace {

using ppsw::Bytes;

constexpr int kFrames = 40;
constexpr uint16_t kSide = 96;
constexpr size_t kPixels = size_t{kSide} * kSide;

// A sprite of soft gradients with some noise, colour with alpha, method 5.
const ppsw::Sprite& Sprite() {
  static const ppsw::Sprite s = [] {
    ppsw::Sprite sp;
    sp.method = 5;
    sp.flags = 8 | 16;
    sp.width = sp.height = kSide;
    uint32_t seed = 1;
    for (int f = 0; f < kFrames; ++f) {
      Bytes colour, alpha;
      for (size_t i = 0; i < kPixels; ++i) {
        seed = seed * 1103515245 + 12345;
        const int x = static_cast<int>(i % kSide), y = static_cast<int>(i / kSide);
        colour.insert(colour.end(), {static_cast<uint8_t>(x * 2 + f), static_cast<uint8_t>(y * 2),
                                     static_cast<uint8_t>((x + y + ((seed >> 16) & 7)))});
        alpha.push_back(static_cast<uint8_t>((x - 48) * (x - 48) + (y - 48) * (y - 48) < 2000 ? 255 : 0));
      }
      sp.frames.push_back(ppsw::Pack(5, false, colour, alpha, static_cast<uint32_t>(kPixels * 4), 50));
    }
    return sp;
  }();
  return s;
}

void BM_Pps_Parse(benchmark::State& state) {
  const Bytes file = ppsw::Write(Sprite());
  for (auto _ : state) {
    ImageInfo info;
    benchmark::DoNotOptimize(ParsePps(file.data(), file.size(), info));
    benchmark::DoNotOptimize(info.pixels);
  }
}
BENCHMARK(BM_Pps_Parse)->Unit(benchmark::kMicrosecond);

void BM_Pps_ZlibParts(benchmark::State& state) {
  const ppsw::Sprite& s = Sprite();
  std::vector<uint8_t> colour(kPixels * 3), alpha(kPixels);
  for (auto _ : state) {
    for (const ppsw::Frame& f : s.frames) {
      uLongf n = colour.size();
      uncompress(colour.data(), &n, f.partA.data(), f.partA.size());
      n = alpha.size();
      uncompress(alpha.data(), &n, f.partB.data(), f.partB.size());
      benchmark::DoNotOptimize(colour.data());
      benchmark::DoNotOptimize(alpha.data());
    }
  }
}
BENCHMARK(BM_Pps_ZlibParts)->Unit(benchmark::kMicrosecond);

constexpr int kPicW = 744, kPicH = 710;

uint8_t Channel(int x, int y, int c) { return static_cast<uint8_t>((x * (c + 1) + y * (3 - c) + (x * y >> 6)) & 0xFF); }

// A BMP, bottom-up, of a busy picture: 24 bits, or 32 with an alpha channel.
Bytes WriteBmp(int bits) {
  const uint32_t row = (kPicW * bits / 8 + 3) & ~3u, data = row * kPicH;
  Bytes out = {'B', 'M'};
  ppsw::Put32(out, 54 + data);
  ppsw::Put32(out, 0);
  ppsw::Put32(out, 54);
  ppsw::Put32(out, 40);
  ppsw::Put32(out, kPicW);
  ppsw::Put32(out, kPicH);
  ppsw::Put16(out, 1);
  ppsw::Put16(out, static_cast<uint16_t>(bits));
  for (int i = 0; i < 6; ++i) ppsw::Put32(out, 0);
  for (int y = kPicH - 1; y >= 0; --y) {
    const size_t start = out.size();
    for (int x = 0; x < kPicW; ++x) {
      out.insert(out.end(), {Channel(x, y, 2), Channel(x, y, 1), Channel(x, y, 0)});
      if (bits == 32) out.push_back(static_cast<uint8_t>(x ^ y));
    }
    out.resize(start + row, 0);
  }
  return out;
}
const Bytes& Bmp() {
  static const Bytes b = WriteBmp(24);
  return b;
}
const Bytes& Bmp32() {
  static const Bytes b = WriteBmp(32);
  return b;
}

const Bytes& Png() {
  static const Bytes b = [] {
    picfiles::Png p;
    p.width = kPicW;
    p.height = kPicH;
    p.colorType = PNG_COLOR_TYPE_RGB;
    for (int y = 0; y < kPicH; ++y)
      for (int x = 0; x < kPicW; ++x) p.samples.insert(p.samples.end(), {Channel(x, y, 0), Channel(x, y, 1), Channel(x, y, 2)});
    return picfiles::WritePng(p);
  }();
  return b;
}

void Loader(benchmark::State& state, const Bytes& file, const char* extension) {
  for (auto _ : state) {
    ImageInfo info;
    info.colorKey = kDefaultColorKey;
    info.flags = IMAGE_KEYED;
    benchmark::DoNotOptimize(PictureLoader().LoadMemory(file.data(), file.size(), extension, info));
    benchmark::DoNotOptimize(info.pixels);
  }
}
void Library(benchmark::State& state, const Bytes& file, DWORD type) {
  for (auto _ : state) {
    CPicture pic(file.data(), static_cast<DWORD>(file.size()), type);
    benchmark::DoNotOptimize(pic.GetBits());
  }
}
void BM_RecordWrite(benchmark::State& state) {
  for (auto _ : state) {
    const size_t n = size_t{kPicW} * kPicH;
    std::unique_ptr<uint32_t[]> record(new uint32_t[n]);
    std::fill_n(record.get(), n, 0xFF000000u);
    benchmark::DoNotOptimize(record.get());
    benchmark::ClobberMemory();
  }
}
// An independent decoder of the same file to 32-bit pixels, as the loader's record holds them.
void Stb(benchmark::State& state, const Bytes& file) {
  for (auto _ : state) {
    int w = 0, h = 0, n = 0;
    stbi_uc* px = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &w, &h, &n, 4);
    benchmark::DoNotOptimize(px);
    stbi_image_free(px);
  }
}
void BM_Loader_Bmp(benchmark::State& s) { Loader(s, Bmp(), ".bmp"); }
void BM_Stb_Bmp(benchmark::State& s) { Stb(s, Bmp()); }
void BM_Stb_Bmp32(benchmark::State& s) { Stb(s, Bmp32()); }
void BM_Stb_Png(benchmark::State& s) { Stb(s, Png()); }
void BM_Library_Bmp(benchmark::State& s) { Library(s, Bmp(), CPICTURE_FORMAT_BMP); }
void BM_Loader_Png(benchmark::State& s) { Loader(s, Png(), ".png"); }
void BM_Library_Png(benchmark::State& s) { Library(s, Png(), CPICTURE_FORMAT_PNG); }
void BM_Loader_Bmp32(benchmark::State& s) { Loader(s, Bmp32(), ".bmp"); }
void BM_Library_Bmp32(benchmark::State& s) { Library(s, Bmp32(), CPICTURE_FORMAT_BMP); }
BENCHMARK(BM_Loader_Bmp)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Library_Bmp)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Loader_Bmp32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Library_Bmp32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecordWrite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Loader_Png)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Library_Png)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Stb_Bmp)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Stb_Bmp32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Stb_Png)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchratio::Initialize(argc, argv);
  return benchratio::RunAndPrint([](const benchratio::Figures& t) {
    using benchratio::PrintRatio;
    benchratio::PrintRatiosHeading();
    PrintRatio("40-frame zlib sprite / zlib uncompress of its parts", t("BM_Pps_Parse"), t("BM_Pps_ZlibParts"),
               "<= 1.3");
    PrintRatio("PictureLoader 744x710 BMP / library decode", t("BM_Loader_Bmp"), t("BM_Library_Bmp"), "<= 1.5");
    PrintRatio("PictureLoader 744x710 BMP / plain record write", t("BM_Loader_Bmp"), t("BM_RecordWrite"), "floor 1");
    PrintRatio("PictureLoader 744x710 32-bit BMP / library decode", t("BM_Loader_Bmp32"), t("BM_Library_Bmp32"),
               "<= 1.5");
    PrintRatio("PictureLoader 744x710 32-bit BMP / plain record write", t("BM_Loader_Bmp32"), t("BM_RecordWrite"),
               "floor 1");
    PrintRatio("PictureLoader 744x710 PNG / library decode", t("BM_Loader_Png"), t("BM_Library_Png"), "<= 1.5");
    // The library's PNG decode is libpng's: stb_image is a decoder of its own.
    PrintRatio("PictureLoader 744x710 BMP / stb_image to 32 bits", t("BM_Loader_Bmp"), t("BM_Stb_Bmp"), "report");
    PrintRatio("PictureLoader 744x710 32-bit BMP / stb_image to 32 bits", t("BM_Loader_Bmp32"), t("BM_Stb_Bmp32"),
               "report");
    PrintRatio("PictureLoader 744x710 PNG / stb_image to 32 bits", t("BM_Loader_Png"), t("BM_Stb_Png"), "report");
  });
}
