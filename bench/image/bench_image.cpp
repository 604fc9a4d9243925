// Decoding speed of the image library beside stb_image and giflib on the same
// files, made here (640 × 480 pictures with smooth areas and detail), each side
// producing the same output; and the time, resident peak and reserved memory
// of a GIF memory bomb.
#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <malloc.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/net/ratios.h"
#include "engine/render/picture_loader.h"
#include "image/picture.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int kW = 640, kH = 480;

void Put16(Bytes& b, uint32_t v) {
  b.push_back(v & 0xFF);
  b.push_back((v >> 8) & 0xFF);
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// A smooth pattern with some noise: index (0..255) per pixel, top-down.
std::vector<uint8_t> Pattern(int w, int h, int phase) {
  std::vector<uint8_t> v(static_cast<size_t>(w) * h);
  uint32_t seed = 12345 + phase;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      seed = seed * 1103515245u + 12345u;
      double s = std::sin((x + phase * 7) * 0.03) + std::cos(y * 0.05) + std::sin((x + y) * 0.02);
      int q = static_cast<int>((s + 3) * 40) + ((seed >> 20) % 3 == 0 ? 1 : 0);
      v[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(q & 0xFF);
    }
  return v;
}

Bytes Bmp(int bpp, uint32_t compression, const Bytes& data) {
  Bytes out{'B', 'M'};
  const uint32_t palette = bpp == 8 ? 1024 : 0;
  Put32(out, 54 + palette + static_cast<uint32_t>(data.size()));
  Put32(out, 0);
  Put32(out, 54 + palette);
  Put32(out, 40);
  Put32(out, kW);
  Put32(out, kH);
  Put16(out, 1);
  Put16(out, bpp);
  Put32(out, compression);
  Put32(out, static_cast<uint32_t>(data.size()));
  Put32(out, 2835);
  Put32(out, 2835);
  Put32(out, bpp == 8 ? 256 : 0);
  Put32(out, 0);
  for (uint32_t i = 0; i < palette / 4; i++) Put32(out, (i * 0x010203u) & 0xFFFFFF);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

const Bytes& Bmp24() {
  static const Bytes file = [] {
    auto idx = Pattern(kW, kH, 0);
    Bytes data;
    for (int y = kH - 1; y >= 0; y--)
      for (int x = 0; x < kW; x++) {
        uint8_t v = idx[static_cast<size_t>(y) * kW + x];
        data.insert(data.end(), {v, static_cast<uint8_t>(v * 3), static_cast<uint8_t>(255 - v)});
      }
    return Bmp(24, BI_RGB, data);
  }();
  return file;
}

const Bytes& Bmp8() {
  static const Bytes file = [] {
    auto idx = Pattern(kW, kH, 0);
    Bytes data;
    for (int y = kH - 1; y >= 0; y--) data.insert(data.end(), idx.begin() + y * kW, idx.begin() + (y + 1) * kW);
    return Bmp(8, BI_RGB, data);
  }();
  return file;
}

const Bytes& BmpRle8() {
  static const Bytes file = [] {
    auto idx = Pattern(kW, kH, 0);
    Bytes data;
    for (int y = kH - 1; y >= 0; y--) {
      const uint8_t* row = &idx[static_cast<size_t>(y) * kW];
      int x = 0;
      while (x < kW) {
        int n = 1;
        while (x + n < kW && n < 255 && row[x + n] == row[x]) n++;
        if (n >= 3) {
          data.insert(data.end(), {static_cast<uint8_t>(n), row[x]});
          x += n;
          continue;
        }
        // Literal stretch up to the next run of three.
        int m = 0;
        while (x + m < kW && m < 255 && !(x + m + 2 < kW && row[x + m] == row[x + m + 1] && row[x + m] == row[x + m + 2]))
          m++;
        if (m < 3) {
          for (int i = 0; i < m; i++) data.insert(data.end(), {1, row[x + i]});
        } else {
          data.insert(data.end(), {0, static_cast<uint8_t>(m)});
          data.insert(data.end(), row + x, row + x + m);
          if (m & 1) data.push_back(0);
        }
        x += m;
      }
      data.insert(data.end(), {0, 0});
    }
    data.insert(data.end(), {0, 1});
    return Bmp(8, BI_RLE8, data);
  }();
  return file;
}

int GifWrite(GifFileType* gif, const GifByteType* data, int n) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + n);
  return n;
}

// Frames of the whole screen, or smaller ones moving over it.
Bytes Gif(int frames) {
  Bytes out;
  int err;
  GifFileType* gif = EGifOpen(&out, GifWrite, &err);
  EGifSetGifVersion(gif, true);
  std::vector<GifColorType> colors(256);
  for (int i = 0; i < 256; i++) colors[i] = GifColorType{static_cast<GifByteType>(i), static_cast<GifByteType>(i * 3), static_cast<GifByteType>(255 - i)};
  ColorMapObject* map = GifMakeMapObject(256, colors.data());
  EGifPutScreenDesc(gif, kW, kH, 8, 0, map);
  GifFreeMapObject(map);
  for (int f = 0; f < frames; f++) {
    const int w = f == 0 ? kW : 320, h = f == 0 ? kH : 240;
    const int left = f == 0 ? 0 : (f * 13) % (kW - w), top = f == 0 ? 0 : (f * 7) % (kH - h);
    GraphicsControlBlock gcb{1, false, 5, 0};
    GifByteType ext[4];
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(EGifGCBToExtension(&gcb, ext)), ext);
    EGifPutImageDesc(gif, left, top, w, h, false, nullptr);
    auto idx = Pattern(w, h, f);
    for (int y = 0; y < h; y++) EGifPutLine(gif, &idx[static_cast<size_t>(y) * w], w);
  }
  EGifCloseFile(gif, &err);
  return out;
}

const Bytes& Gif1() {
  static const Bytes file = Gif(1);
  return file;
}

const Bytes& Gif20() {
  static const Bytes file = Gif(20);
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

// The floor of a BMP decode whose rows are stored as they are held: one copy
// of the file's pixel bytes into a new block.
void PlainCopy(benchmark::State& state, const Bytes& file) {
  uint32_t offset;
  memcpy(&offset, file.data() + 10, 4);
  const size_t n = file.size() - offset;
  for (auto _ : state) {
    auto* block = new uint8_t[n];
    memcpy(block, file.data() + offset, n);
    benchmark::DoNotOptimize(block);
    delete[] block;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kW * kH);
}

// The picture's bottom-up rows (BGR, or palette indices) turned into the
// top-down RGBA that stb_image gives.
void ToRgba(const CPicture& pic, uint8_t* out) {
  const long h = static_cast<long>(pic.GetHeight()), w = static_cast<long>(pic.GetWidth());
  uint32_t table[256];
  if (pic.GetBpp() == 8) {
    const RGBQUAD* pal = pic.GetPalette();
    for (int i = 0; i < 256; i++)
      table[i] = pal[i].rgbRed | pal[i].rgbGreen << 8 | pal[i].rgbBlue << 16 | 0xFF000000u;
  }
  for (long y = 0; y < h; y++) {
    const BYTE* s = pic.GetBits(static_cast<DWORD>(h - 1 - y));
    uint8_t* o = out + static_cast<size_t>(y) * w * 4;
    if (pic.GetBpp() == 8) {
      for (long x = 0; x < w; x++) memcpy(o + 4 * x, &table[s[x]], 4);
    } else {
      for (long x = 0; x < w; x++) {
        o[4 * x] = s[3 * x + 2];
        o[4 * x + 1] = s[3 * x + 1];
        o[4 * x + 2] = s[3 * x];
        o[4 * x + 3] = 0xFF;
      }
    }
  }
}

void OursRgba(benchmark::State& state, const Bytes& file) {
  for (auto _ : state) {
    CPicture pic(file.data(), static_cast<DWORD>(file.size()), CPICTURE_FORMAT_BMP);
    if (!pic.IsValid()) state.SkipWithError(pic.GetLastError());
    auto* rgba = new uint8_t[static_cast<size_t>(kW) * kH * 4];
    ToRgba(pic, rgba);
    benchmark::DoNotOptimize(rgba);
    delete[] rgba;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kW * kH);
}

void StbRgba(benchmark::State& state, const Bytes& file) {
  for (auto _ : state) {
    int w, h, c;
    unsigned char* p = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &w, &h, &c, 4);
    if (p == nullptr) state.SkipWithError("stb_image failed");
    benchmark::DoNotOptimize(p);
    stbi_image_free(p);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kW * kH);
}

struct Reader {
  const Bytes* in;
  size_t pos;
};

int GifRead(GifFileType* gif, GifByteType* data, int n) {
  auto* r = static_cast<Reader*>(gif->UserData);
  size_t k = std::min<size_t>(n, r->in->size() - r->pos);
  memcpy(data, r->in->data() + r->pos, k);
  r->pos += k;
  return static_cast<int>(k);
}

// giflib's decode: one frame's palette indices, as ours keeps them.
void Giflib(benchmark::State& state, const Bytes& file) {
  for (auto _ : state) {
    Reader r{&file, 0};
    int err;
    GifFileType* gif = DGifOpen(&r, GifRead, &err);
    if (gif == nullptr || DGifSlurp(gif) != GIF_OK || gif->ImageCount != 1) state.SkipWithError("giflib failed");
    benchmark::DoNotOptimize(gif->SavedImages[0].RasterBits);
    DGifCloseFile(gif, &err);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kW * kH);
}

// giflib's decode with every frame composed over the screen and the composed
// screen kept per frame, as ours keeps them (the frames here replace the
// pixels they cover and leave the rest).
void GiflibAllFrames(benchmark::State& state, const Bytes& file) {
  for (auto _ : state) {
    Reader r{&file, 0};
    int err;
    GifFileType* gif = DGifOpen(&r, GifRead, &err);
    if (gif == nullptr || DGifSlurp(gif) != GIF_OK) {
      state.SkipWithError("giflib failed");
      break;
    }
    const size_t sw = static_cast<size_t>(gif->SWidth), sh = static_cast<size_t>(gif->SHeight);
    std::vector<uint8_t> canvas(sw * sh, static_cast<uint8_t>(gif->SBackGroundColor));
    std::vector<std::vector<uint8_t>> kept;
    kept.reserve(static_cast<size_t>(gif->ImageCount));
    for (int i = 0; i < gif->ImageCount; i++) {
      const GifImageDesc& d = gif->SavedImages[i].ImageDesc;
      const GifByteType* raster = gif->SavedImages[i].RasterBits;
      for (int y = 0; y < d.Height; y++)
        memcpy(&canvas[static_cast<size_t>(d.Top + y) * sw + d.Left], raster + static_cast<size_t>(y) * d.Width,
               static_cast<size_t>(d.Width));
      kept.push_back(canvas);
    }
    benchmark::DoNotOptimize(kept.back().data());
    DGifCloseFile(gif, &err);
  }
}

void OursAllFrames(benchmark::State& state, const Bytes& file) {
  for (auto _ : state) {
    CPicture pic;
    pic.SetRetrieveAllFrames(true);
    pic.SetFrame(19);
    if (!pic.Decode(file.data(), static_cast<DWORD>(file.size()), CPICTURE_FORMAT_GIF) || pic.GetNumFrames() != 20)
      state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(pic.GetFrame(19));
  }
}

// The memory bomb: a 16384 x 16383 logical screen with a 256-colour table and
// `frames` frames of 1 x 1 pixel, no extensions. Two frames make 816 bytes.
Bytes ScreenBomb(int frames) {
  Bytes out{'G', 'I', 'F', '8', '9', 'a'};
  Put16(out, 16384);
  Put16(out, 16383);
  out.push_back(0xF7);  // global table of 256 entries
  out.push_back(0);
  out.push_back(0);
  for (int i = 0; i < 256; i++) out.insert(out.end(), {static_cast<uint8_t>(i), 0, static_cast<uint8_t>(255 - i)});
  for (int f = 0; f < frames; f++) {
    out.push_back(0x2C);
    Put16(out, static_cast<uint32_t>(f));
    Put16(out, 0);
    Put16(out, 1);
    Put16(out, 1);
    out.push_back(0);
    // Minimum code size 8; 9-bit codes clear (256), pixel f, end (257).
    const uint32_t bits = 256u | (static_cast<uint32_t>(f) << 9) | (257u << 18);
    out.insert(out.end(), {8, 4, static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
                           static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24), 0});
  }
  out.push_back(0x3B);
  return out;
}

long StatusKb(const char* field) {
  FILE* f = fopen("/proc/self/status", "r");
  if (f == nullptr) return -1;
  char line[256];
  long kb = -1;
  const size_t n = strlen(field);
  while (fgets(line, sizeof line, f) != nullptr)
    if (strncmp(line, field, n) == 0) kb = atol(line + n + 1);
  fclose(f);
  return kb;
}

// What the decode reserves: the blocks this binary's code takes from malloc
// (the link wraps malloc, calloc, realloc and free), counted while a bomb
// decodes. Untouched pages of a big block are reserved without being
// resident, so the resident peak alone misses them.
std::atomic<bool> g_counting{false};
std::atomic<int64_t> g_held{0}, g_heldPeak{0};

void NoteBlock(int64_t bytes) {
  if (!g_counting.load(std::memory_order_relaxed)) return;
  const int64_t now = g_held.fetch_add(bytes, std::memory_order_relaxed) + bytes;
  int64_t peak = g_heldPeak.load(std::memory_order_relaxed);
  while (now > peak && !g_heldPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
}

void StartCounting() {
  g_held = 0;
  g_heldPeak = 0;
  g_counting = true;
}

// The most held at once since StartCounting, in MB.
double StopCounting() {
  g_counting = false;
  return static_cast<double>(g_heldPeak.load()) / (1024.0 * 1024.0);
}

// Resets the process's peak resident size to what it holds now.
bool ResetPeak() {
  FILE* f = fopen("/proc/self/clear_refs", "w");
  if (f == nullptr) return false;
  const bool ok = fputs("5", f) >= 0;
  return fclose(f) == 0 && ok;
}

// The bomb through the library's all-frames decode, as the engine's picture
// loader decodes an animation, or, with allFrames false, through the loader
// itself, whose first look (the size and frame count) refuses a picture its
// record could not hold at a byte a pixel before anything is decoded. Reports
// the time, the peak of resident memory the decode added and the most it
// reserved, in MB.
void GifBomb(benchmark::State& state, int frames, bool allFrames) {
  const Bytes file = ScreenBomb(frames);
  double peakMb = 0, reservedMb = 0;
  bool decoded = false;
  for (auto _ : state) {
    state.PauseTiming();
    const long before = StatusKb("VmRSS:");
    const bool reset = ResetPeak();
    StartCounting();
    state.ResumeTiming();
    if (allFrames) {
      CPicture pic;
      pic.SetRetrieveAllFrames(true);
      pic.SetFrame(frames - 1);
      decoded = pic.Decode(file.data(), static_cast<DWORD>(file.size()), CPICTURE_FORMAT_GIF);
      benchmark::DoNotOptimize(pic.GetDIB());
    } else {
      ImageInfo record;
      decoded = PictureLoader().LoadMemory(file.data(), file.size(), ".gif", record) == 1;
      benchmark::DoNotOptimize(record.pixels);
    }
    state.PauseTiming();
    reservedMb = std::max(reservedMb, StopCounting());
    if (!reset) state.SkipWithError("no /proc/self/clear_refs: peak unknown");
    peakMb = std::max(peakMb, static_cast<double>(StatusKb("VmHWM:") - before) / 1024.0);
    state.ResumeTiming();
  }
  state.counters["file_bytes"] = static_cast<double>(file.size());
  state.counters["peak_MB"] = peakMb;
  state.counters["reserved_MB"] = reservedMb;
  state.counters["decoded"] = decoded ? 1 : 0;
}

}  // namespace

extern "C" {
void* __real_malloc(size_t n);
void* __real_calloc(size_t n, size_t size);
void* __real_realloc(void* p, size_t n);
void __real_free(void* p);

void* __wrap_malloc(size_t n) {
  void* p = __real_malloc(n);
  if (p) NoteBlock(static_cast<int64_t>(malloc_usable_size(p)));
  return p;
}
void* __wrap_calloc(size_t n, size_t size) {
  void* p = __real_calloc(n, size);
  if (p) NoteBlock(static_cast<int64_t>(malloc_usable_size(p)));
  return p;
}
void* __wrap_realloc(void* p, size_t n) {
  const int64_t old = p ? static_cast<int64_t>(malloc_usable_size(p)) : 0;
  void* q = __real_realloc(p, n);
  if (q) NoteBlock(static_cast<int64_t>(malloc_usable_size(q)) - old);
  else if (n == 0) NoteBlock(-old);
  return q;
}
void __wrap_free(void* p) {
  if (p) NoteBlock(-static_cast<int64_t>(malloc_usable_size(p)));
  __real_free(p);
}
}

BENCHMARK_CAPTURE(GifBomb, all_frames_2, 2, true)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(GifBomb, all_frames_8, 8, true)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(GifBomb, first_look_2, 2, false)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_CAPTURE(Ours, bmp24, Bmp24(), CPICTURE_FORMAT_BMP);
BENCHMARK_CAPTURE(PlainCopy, bmp24, Bmp24());
BENCHMARK_CAPTURE(OursRgba, bmp24, Bmp24());
BENCHMARK_CAPTURE(StbRgba, bmp24, Bmp24());
BENCHMARK_CAPTURE(Ours, bmp8, Bmp8(), CPICTURE_FORMAT_BMP);
BENCHMARK_CAPTURE(PlainCopy, bmp8, Bmp8());
BENCHMARK_CAPTURE(OursRgba, bmp8, Bmp8());
BENCHMARK_CAPTURE(StbRgba, bmp8, Bmp8());
BENCHMARK_CAPTURE(Ours, bmp_rle8, BmpRle8(), CPICTURE_FORMAT_BMP);
BENCHMARK_CAPTURE(Ours, gif_640x480, Gif1(), CPICTURE_FORMAT_GIF);
BENCHMARK_CAPTURE(Giflib, gif_640x480, Gif1());
BENCHMARK_CAPTURE(OursAllFrames, gif_20_frames, Gif20());
BENCHMARK_CAPTURE(GiflibAllFrames, gif_20_frames, Gif20());

int main(int argc, char** argv) {
  benchratio::Initialize(argc, argv);
  return benchratio::RunAndPrint([](const benchratio::Figures& t) {
    using benchratio::PrintRatio;
    benchratio::PrintRatiosHeading();
    PrintRatio("BMP 24-bit to top-down RGBA / stb_image RGBA", t("OursRgba/bmp24"), t("StbRgba/bmp24"), "<= 1.2");
    PrintRatio("BMP 8-bit to top-down RGBA / stb_image RGBA", t("OursRgba/bmp8"), t("StbRgba/bmp8"), "<= 1.2");
    PrintRatio("BMP 24-bit decode / plain copy of its pixels", t("Ours/bmp24"), t("PlainCopy/bmp24"), "report");
    PrintRatio("BMP 8-bit decode / plain copy of its pixels", t("Ours/bmp8"), t("PlainCopy/bmp8"), "report");
    PrintRatio("GIF 640x480 to indices / giflib", t("Ours/gif_640x480"), t("Giflib/gif_640x480"), "report");
    PrintRatio("GIF 20 frames, each composed and kept / giflib the same", t("OursAllFrames/gif_20_frames"),
               t("GiflibAllFrames/gif_20_frames"), "report");
  });
}
