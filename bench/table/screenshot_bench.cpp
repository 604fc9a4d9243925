// A 1920 x 1080 screenshot: the JPEG writer beside libjpeg-turbo compressing
// the same rows to the same kind of file, and the DIB conversion's rate.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/net/ratios.h"
#include "table/screenshot.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kQuality = 75;

// Desktop-like rows: flat areas, gradients and some fine detail.
const std::vector<BYTE>& Dib32() {
  static const std::vector<BYTE> dib = [] {
    std::vector<BYTE> d(screenshot::DibRowStride(kWidth, 32) * kHeight);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        // Rows are addressed as width * 4 bytes with no gap, which fits because 32-bit DIB rows
        // are DWORD aligned already: 1920 pixels take 7680 bytes.
        BYTE* p = &d[(static_cast<size_t>(y) * kWidth + x) * 4];
        // Cells of 64 x 48 pixels, one in five of them detail: x = 0, y = 240 gives 0 + 5,
        // divisible by 5, so detail; x = 64, y = 0 gives 1, so a gradient.
        const bool detail = (x / 64 + y / 48) % 5 == 0;
        // The gradients stay inside a byte (1919 / 8 = 239, 1079 / 5 = 215); the detail terms
        // outgrow it and the cast keeps their low eight bits.
        p[0] = static_cast<BYTE>(detail ? (x * 7 ^ y * 13) : x / 8);
        p[1] = static_cast<BYTE>(detail ? (x * y) >> 4 : y / 5);
        p[2] = static_cast<BYTE>(x < kWidth / 3 ? 40 : 180);
        p[3] = 0;
      }
    return d;
  }();
  return dib;
}

const std::vector<BYTE>& Rgb() {
  static const std::vector<BYTE> rgb = [] {
    std::vector<BYTE> r(screenshot::RgbRowStride(kWidth) * kHeight);
    screenshot::ConvertDibRows(Dib32().data(), 32, kWidth, kHeight, r.data());
    return r;
  }();
  return rgb;
}

// In memory where there is a tmpfs, so the disk's delays stay out of both figures.
std::string OutPath(const char* name) {
  const char* dir = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  return std::string(dir) + "/mj_bench_shot_" + std::to_string(::getpid()) + name;
}

void BM_JpegFile_Ours(benchmark::State& state) {
  const std::string path = OutPath("_ours.jpg");
  for (auto _ : state)
    if (!screenshot::JpegFile(path.c_str(), Rgb().data(), kWidth, kHeight, kQuality)) state.SkipWithError("not written");
  std::remove(path.c_str());
}
BENCHMARK(BM_JpegFile_Ours)->Unit(benchmark::kMillisecond);

// libjpeg-turbo alone: the same settings, rows and destination.
void BM_JpegFile_Libjpeg(benchmark::State& state) {
  const std::string path = OutPath("_libjpeg.jpg");
  const size_t stride = screenshot::RgbRowStride(kWidth);
  std::vector<JSAMPROW> rows(kHeight);
  // The buffer keeps the DIB's bottom-up order and libjpeg wants the top row first, so r = 0
  // points at row 1079 in memory. The cast is needed because JSAMPROW is not const; compression
  // just reads the rows.
  for (int r = 0; r < kHeight; ++r)
    rows[r] = const_cast<JSAMPLE*>(Rgb().data() + stride * static_cast<size_t>(kHeight - 1 - r));
  for (auto _ : state) {
    // Opened and closed in each iteration, because JpegFile takes a path and its file handling is
    // timed too.
    FILE* f = std::fopen(path.c_str(), "wb");
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    // The error manager must be in place before jpeg_create_compress, which reports through it.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = kWidth;
    c.image_height = kHeight;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // Reads in_color_space, so that field is set first; it also sets a default quality, so
    // jpeg_set_quality has to follow.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, kQuality, TRUE);
    jpeg_start_compress(&c, TRUE);
    jpeg_write_scanlines(&c, rows.data(), kHeight);
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(f);
  }
  std::remove(path.c_str());
}
BENCHMARK(BM_JpegFile_Libjpeg)->Unit(benchmark::kMillisecond);

void BM_Convert32(benchmark::State& state) {
  std::vector<BYTE> rgb(screenshot::RgbRowStride(kWidth) * kHeight);
  for (auto _ : state) {
    screenshot::ConvertDibRows(Dib32().data(), 32, kWidth, kHeight, rgb.data());
    benchmark::DoNotOptimize(rgb.data());
  }
  // One iteration is 2,073,600 pixels, so 4 ms each would give about 518 million per second,
  // printed as 518 MP/s.
  state.counters["per_second"] =
      benchmark::Counter(static_cast<double>(kWidth) * kHeight * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Convert32)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchratio::Initialize(argc, argv);
  return benchratio::RunAndPrint([](const benchratio::Figures& t) {
    std::printf("\n");
    benchratio::PrintRatio("1920x1080 JpegFile / libjpeg-turbo direct", t("BM_JpegFile_Ours"),
                           t("BM_JpegFile_Libjpeg"), "<= 1.2");
    const double rate = t.Rate("BM_Convert32");
    if (rate > 0) std::printf("%-58s %6.0f MP/s  (target >= 500)\n", "32-bit DIB rows to RGB rows", rate / 1e6);
  });
}
