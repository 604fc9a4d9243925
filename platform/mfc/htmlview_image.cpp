// A page's pictures come from any server: they are decoded by the system's
// libpng, libjpeg-turbo and giflib (BMP by the layer's own fuzzed file
// reader), and each file's own lengths and sizes are checked against the
// bytes received and the pixel budget before a decoder allocates anything.
#include <gif_lib.h>
#include <png.h>
// jpeglib.h needs size_t and FILE declared first.
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "platform/gdi/icon_internal.h"
#include "platform/mfc/htmlview_image.h"

namespace platform::html {
namespace {

constexpr int kMaxJpegScans = 1000;  // a progressive file's scans each cost a pass over the whole picture

uint32_t Be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}
uint32_t Be16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 8 | p[1]; }

bool SizeFits(int64_t w, int64_t h, int64_t maxPixels) {
  return w > 0 && h > 0 && w <= kMaxPictureSide && h <= kMaxPictureSide && w * h <= maxPixels;
}

// A 32-bit top-down DIB section of w x h; its bits are where a decoder writes
// RGBA, turned into the page's pixels by OverWhite.
struct Canvas {
  HBITMAP bitmap = nullptr;
  uint8_t* bits = nullptr;
  int w = 0, h = 0;

  bool Make(int width, int height) {
    const BITMAPINFO info = platform::Dib32Info(width, height);
    void* p = nullptr;
    bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
    if (bitmap && !p) Drop();
    bits = static_cast<uint8_t*>(p);
    w = width;
    h = height;
    return bitmap != nullptr;
  }
  void Drop() {
    if (bitmap) DeleteObject(bitmap);
    bitmap = nullptr;
    bits = nullptr;
  }
  uint8_t* Row(int y) { return bits + static_cast<size_t>(y) * static_cast<size_t>(w) * 4; }

  // RGBA in place to the bitmap's BGR, composed over white: the page behind a
  // picture is white unless it says otherwise.
  HBITMAP OverWhite() {
    const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
    for (size_t i = 0; i < n; ++i) {
      uint8_t* p = bits + i * 4;
      const unsigned a = p[3];
      auto over = [a](unsigned c) { return static_cast<uint8_t>((c * a + 255 * (255 - a) + 127) / 255); };
      const uint8_t r = p[0];
      p[0] = over(p[2]);
      p[1] = over(p[1]);
      p[2] = over(r);
      p[3] = 0;
    }
    HBITMAP out = bitmap;
    bitmap = nullptr;
    return out;
  }
};

// ---- PNG ----------------------------------------------------------------------------------------

// Every chunk up to IEND lies within the bytes (a file may end after its data
// without IEND); the header comes first and gives the size.
bool PngChunksFit(const uint8_t* p, size_t n, int64_t* w, int64_t* h) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (n < 8 + 25 || std::memcmp(p, kSignature, 8) != 0) return false;
  if (Be32(p + 8) != 13 || std::memcmp(p + 12, "IHDR", 4) != 0) return false;
  *w = Be32(p + 16);
  *h = Be32(p + 20);
  size_t at = 8;
  bool data = false;
  while (n - at >= 12) {
    const uint32_t length = Be32(p + at);
    if (length > 0x7FFFFFFFu || length > n - at - 12) return false;
    const uint8_t* type = p + at + 4;
    if (std::memcmp(type, "IEND", 4) == 0) return data;
    data = data || std::memcmp(type, "IDAT", 4) == 0;
    at += 12 + length;
  }
  return data && at == n;
}

HBITMAP DecodePng(const uint8_t* p, size_t n, int64_t maxPixels, int* width, int* height) {
  int64_t w = 0, h = 0;
  if (!PngChunksFit(p, n, &w, &h) || !SizeFits(w, h, maxPixels)) return nullptr;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, p, n)) return nullptr;
  Canvas canvas;
  if (image.width != w || image.height != h || !canvas.Make(static_cast<int>(w), static_cast<int>(h))) {
    png_image_free(&image);
    return nullptr;
  }
  image.format = PNG_FORMAT_RGBA;
  if (!png_image_finish_read(&image, nullptr, canvas.bits, 0, nullptr)) {
    png_image_free(&image);
    canvas.Drop();
    return nullptr;
  }
  *width = canvas.w;
  *height = canvas.h;
  return canvas.OverWhite();
}

// ---- JPEG ---------------------------------------------------------------------------------------

bool IsFrameMarker(int m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; }

// Every marker segment lies within the bytes, and the scans are few enough.
// The entropy-coded data after a scan header runs to the next marker.
bool JpegSegmentsFit(const uint8_t* p, size_t n) {
  if (n < 4 || p[0] != 0xFF || p[1] != 0xD8) return false;
  size_t at = 2;
  int scans = 0;
  bool frame = false;
  while (at < n) {
    if (p[at] != 0xFF) {  // stray bytes: the decoder skips to the next marker too
      ++at;
      continue;
    }
    while (at < n && p[at] == 0xFF) ++at;
    if (at >= n) break;
    const int marker = p[at++];
    if (marker == 0xD9) break;
    if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
    if (n - at < 2) return false;
    const uint32_t length = Be16(p + at);
    if (length < 2 || length > n - at) return false;
    frame = frame || IsFrameMarker(marker);
    at += length;
    if (marker != 0xDA) continue;
    if (++scans > kMaxJpegScans) return false;
    while (at + 1 < n && !(p[at] == 0xFF && p[at + 1] != 0x00 && !(p[at + 1] >= 0xD0 && p[at + 1] <= 0xD7))) ++at;
    if (at + 1 >= n) break;
  }
  return frame && scans > 0;
}

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

[[noreturn]] void JpegFail(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}
void JpegQuiet(j_common_ptr) {}

// The state lives on the heap, so what the decoder changed is still sound
// after a longjmp back here.
struct JpegJob {
  jpeg_decompress_struct cinfo{};
  JpegError error{};
  Canvas canvas;
};

HBITMAP DecodeJpeg(const uint8_t* p, size_t n, int64_t maxPixels, int* width, int* height) {
  if (!JpegSegmentsFit(p, n)) return nullptr;
  auto job = std::make_unique<JpegJob>();
  JpegJob* j = job.get();
  j->cinfo.err = jpeg_std_error(&j->error.mgr);
  j->error.mgr.error_exit = JpegFail;
  j->error.mgr.output_message = JpegQuiet;
  if (setjmp(j->error.jump)) {
    jpeg_destroy_decompress(&j->cinfo);
    j->canvas.Drop();
    return nullptr;
  }
  jpeg_create_decompress(&j->cinfo);
  jpeg_mem_src(&j->cinfo, p, static_cast<unsigned long>(n));
  jpeg_read_header(&j->cinfo, TRUE);
  if (!SizeFits(j->cinfo.image_width, j->cinfo.image_height, maxPixels)) {
    jpeg_destroy_decompress(&j->cinfo);
    return nullptr;
  }
  const bool cmyk = j->cinfo.jpeg_color_space == JCS_CMYK || j->cinfo.jpeg_color_space == JCS_YCCK;
  j->cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  jpeg_start_decompress(&j->cinfo);
  if (j->cinfo.output_components != 4 || !j->canvas.Make(static_cast<int>(j->cinfo.output_width),
                                                        static_cast<int>(j->cinfo.output_height))) {
    jpeg_destroy_decompress(&j->cinfo);
    return nullptr;
  }
  while (j->cinfo.output_scanline < j->cinfo.output_height) {
    JSAMPROW row = j->canvas.Row(static_cast<int>(j->cinfo.output_scanline));
    jpeg_read_scanlines(&j->cinfo, &row, 1);
  }
  // Adobe's files store the inks inverted; others as they are.
  const bool inverted = j->cinfo.saw_Adobe_marker;
  jpeg_finish_decompress(&j->cinfo);
  jpeg_destroy_decompress(&j->cinfo);
  if (cmyk) {
    const size_t count = static_cast<size_t>(j->canvas.w) * static_cast<size_t>(j->canvas.h);
    for (size_t i = 0; i < count; ++i) {
      uint8_t* px = j->canvas.bits + i * 4;
      const unsigned k = inverted ? px[3] : 255u - px[3];
      for (int c = 0; c < 3; ++c) px[c] = static_cast<uint8_t>(((inverted ? px[c] : 255u - px[c]) * k + 127) / 255);
      px[3] = 255;
    }
  }
  *width = j->canvas.w;
  *height = j->canvas.h;
  return j->canvas.OverWhite();
}

// ---- GIF ----------------------------------------------------------------------------------------

struct GifSource {
  const uint8_t* p;
  size_t n, at;
};

int GifRead(GifFileType* gif, GifByteType* out, int want) {
  auto* s = static_cast<GifSource*>(gif->UserData);
  const size_t k = std::min(static_cast<size_t>(std::max(want, 0)), s->n - s->at);
  std::memcpy(out, s->p + s->at, k);
  s->at += k;
  return static_cast<int>(k);
}

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};

// The first frame on a canvas of the logical screen (grown to hold the
// frame, as browsers do); the frames after it are never read.
HBITMAP DecodeGif(const uint8_t* p, size_t n, int64_t maxPixels, int* width, int* height) {
  GifSource source{p, n, 0};
  int error = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&source, GifRead, &error));
  if (!gif) return nullptr;
  int transparent = -1;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return nullptr;
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) return nullptr;
      if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) transparent = (block[1] & 1) ? block[4] : -1;
      while (block)
        if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) return nullptr;
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) return nullptr;  // the end before any picture
    break;
  }
  if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return nullptr;
  const GifImageDesc& frame = gif->Image;
  const ColorMapObject* map = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
  const int64_t w = std::max<int64_t>(gif->SWidth, int64_t{frame.Left} + frame.Width);
  const int64_t h = std::max<int64_t>(gif->SHeight, int64_t{frame.Top} + frame.Height);
  if (!map || frame.Width <= 0 || frame.Height <= 0 || !SizeFits(w, h, maxPixels)) return nullptr;
  Canvas canvas;
  if (!canvas.Make(static_cast<int>(w), static_cast<int>(h))) return nullptr;
  std::memset(canvas.bits, 0, static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  std::unique_ptr<GifPixelType[]> line(new GifPixelType[static_cast<size_t>(frame.Width)]);
  static constexpr int kPassStart[4] = {0, 4, 2, 1}, kPassStep[4] = {8, 8, 4, 2};
  const int passes = frame.Interlace ? 4 : 1;
  for (int pass = 0; pass < passes; ++pass) {
    const int step = frame.Interlace ? kPassStep[pass] : 1;
    for (int y = frame.Interlace ? kPassStart[pass] : 0; y < frame.Height; y += step) {
      if (DGifGetLine(gif.get(), line.get(), frame.Width) == GIF_ERROR) {
        canvas.Drop();
        return nullptr;
      }
      uint8_t* out = canvas.Row(frame.Top + y) + static_cast<size_t>(frame.Left) * 4;
      for (int x = 0; x < frame.Width; ++x, out += 4) {
        const int index = line[static_cast<size_t>(x)];
        if (index == transparent || index >= map->ColorCount) continue;  // stays transparent
        const GifColorType& c = map->Colors[index];
        out[0] = c.Red;
        out[1] = c.Green;
        out[2] = c.Blue;
        out[3] = 255;
      }
    }
  }
  *width = canvas.w;
  *height = canvas.h;
  return canvas.OverWhite();
}

// ---- BMP ----------------------------------------------------------------------------------------

HBITMAP DecodeBmp(const uint8_t* p, size_t n, int64_t maxPixels, int* width, int* height) {
  if (n < 26) return nullptr;
  const uint32_t header = static_cast<uint32_t>(p[14]) | p[15] << 8 | p[16] << 16 | static_cast<uint32_t>(p[17]) << 24;
  auto le32 = [p](size_t at) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[at]) | p[at + 1] << 8 | p[at + 2] << 16 |
                                static_cast<uint32_t>(p[at + 3]) << 24);
  };
  int64_t w = 0, h = 0;
  if (header == 12) {
    w = p[18] | p[19] << 8;
    h = static_cast<int16_t>(p[20] | p[21] << 8);
  } else {
    w = le32(18);
    h = le32(22);
  }
  if (!SizeFits(w, h < 0 ? -h : h, maxPixels)) return nullptr;
  gdi::Picture picture;
  Canvas canvas;
  if (!gdi::ParseBmp(p, n, &picture) || !canvas.Make(picture.width, picture.height)) return nullptr;
  for (int y = 0; y < picture.height; ++y) {
    uint8_t* out = canvas.Row(y);
    for (int x = 0; x < picture.width; ++x, out += 4) {
      const uint32_t c = picture.C(x, y);
      out[0] = static_cast<uint8_t>(c >> 16);
      out[1] = static_cast<uint8_t>(c >> 8);
      out[2] = static_cast<uint8_t>(c);
      out[3] = picture.M(x, y) ? 0 : 255;
    }
  }
  *width = canvas.w;
  *height = canvas.h;
  return canvas.OverWhite();
}

}  // namespace

HBITMAP DecodeImage(const std::string& bytes, int64_t maxPixels, int* width, int* height) {
  *width = *height = 0;
  if (bytes.size() < 4 || bytes.size() > kMaxPictureBytes || maxPixels <= 0) return nullptr;
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const size_t n = bytes.size();
  if (p[0] == 0x89 && p[1] == 'P') return DecodePng(p, n, maxPixels, width, height);
  if (p[0] == 0xFF && p[1] == 0xD8) return DecodeJpeg(p, n, maxPixels, width, height);
  if (std::memcmp(p, "GIF8", 4) == 0) return DecodeGif(p, n, maxPixels, width, height);
  if (p[0] == 'B' && p[1] == 'M') return DecodeBmp(p, n, maxPixels, width, height);
  return nullptr;
}

HBITMAP DecodeImage(const std::string& bytes, int* width, int* height) {
  return DecodeImage(bytes, int64_t{kMaxPictureSide} * kMaxPictureSide, width, height);
}

}  // namespace platform::html
