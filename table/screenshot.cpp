#include "table/screenshot.h"

#include <jpeglib.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "client/app/game_app_base.h"
#include "net/vek_log.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/path_map.h"
#include "platform/user/msgbox.h"
#include "platform/user/user.h"
#include "table/mahjong_table_game.h"

namespace screenshot {

const BYTE kFiveBitLevels[32] = {0x00, 0x10, 0x18, 0x20, 0x28, 0x30, 0x38, 0x40, 0x48, 0x50, 0x58,
                                 0x60, 0x68, 0x70, 0x78, 0x80, 0x88, 0x90, 0x98, 0xA0, 0xA8, 0xB0,
                                 0xB8, 0xC0, 0xC8, 0xD0, 0xD8, 0xE0, 0xE8, 0xF0, 0xF8, 0xFF};

size_t RgbRowStride(int width) { return (static_cast<size_t>(width) * 3 + 3) & ~static_cast<size_t>(3); }

size_t DibRowStride(int width, int bitsPerPixel) {
  return ((static_cast<size_t>(width) * static_cast<size_t>(bitsPerPixel) + 31) / 32) * 4;
}

namespace {

// Four pixels per step through 32-bit words: B, G, R, X in, R, G, B out.
void ConvertRow32(const BYTE* src, int width, BYTE* dst) {
  int x = 0;
  for (; x + 4 <= width; x += 4, src += 16, dst += 12) {
    uint32_t p[4];
    std::memcpy(p, src, 16);
    auto r = [](uint32_t v) { return (v >> 16) & 0xFF; };
    auto g = [](uint32_t v) { return (v >> 8) & 0xFF; };
    auto b = [](uint32_t v) { return v & 0xFF; };
    const uint32_t out[3] = {r(p[0]) | g(p[0]) << 8 | b(p[0]) << 16 | r(p[1]) << 24,
                             g(p[1]) | b(p[1]) << 8 | r(p[2]) << 16 | g(p[2]) << 24,
                             b(p[2]) | r(p[3]) << 8 | g(p[3]) << 16 | b(p[3]) << 24};
    std::memcpy(dst, out, 12);
  }
  for (; x < width; ++x, src += 4, dst += 3) {
    dst[0] = src[2];
    dst[1] = src[1];
    dst[2] = src[0];
  }
}

#if defined(__x86_64__)
// Four pixels per shuffle; each 16-byte store runs 4 bytes into the next
// group, so the last pixels of a row go the plain way.
__attribute__((target("ssse3"))) void ConvertRow32Ssse3(const BYTE* src, int width, BYTE* dst) {
  const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  int x = 0;
  for (; x + 6 <= width; x += 4, src += 16, dst += 12)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst),
                     _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src)), order));
  ConvertRow32(src, width - x, dst);
}

#endif

using RowConverter = void (*)(const BYTE* src, int width, BYTE* dst);

RowConverter Row32Converter() {
#if defined(__x86_64__)
  static const RowConverter best = __builtin_cpu_supports("ssse3") ? ConvertRow32Ssse3 : ConvertRow32;
  return best;
#else
  return ConvertRow32;
#endif
}

void ConvertRow16(const BYTE* src, int width, BYTE* dst) {
  for (int x = 0; x < width; ++x, src += 2, dst += 3) {
    const unsigned v = static_cast<unsigned>(src[0]) | static_cast<unsigned>(src[1]) << 8;
    dst[0] = kFiveBitLevels[(v >> 10) & 31];
    dst[1] = kFiveBitLevels[(v >> 5) & 31];
    dst[2] = kFiveBitLevels[v & 31];
  }
}

}  // namespace

bool ConvertDibRows(const BYTE* dib, int bitsPerPixel, int width, int height, BYTE* rgb) {
  if (bitsPerPixel != 32 && bitsPerPixel != 16) return false;
  const size_t inStride = DibRowStride(width, bitsPerPixel);
  const size_t outStride = RgbRowStride(width);
  const size_t used = static_cast<size_t>(width) * 3;
  const RowConverter convert = bitsPerPixel == 32 ? Row32Converter() : ConvertRow16;
  for (int y = 0; y < height; ++y) {
    const BYTE* src = dib + inStride * static_cast<size_t>(y);
    BYTE* dst = rgb + outStride * static_cast<size_t>(y);
    convert(src, width, dst);
    std::memset(dst + used, 0, outStride - used);
  }
  return true;
}

namespace {

// libjpeg's error exit would end the process (a full disk): jump back instead.
struct ReturningError {
  jpeg_error_mgr base;
  std::jmp_buf back;
};

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  char text[JMSG_LENGTH_MAX] = {};
  (*cinfo->err->format_message)(cinfo, text);
  VekLogPrintf("JpegFile: %s", text);
  std::longjmp(reinterpret_cast<ReturningError*>(cinfo->err)->back, 1);
}

void OutputMessage(j_common_ptr cinfo) {
  char text[JMSG_LENGTH_MAX] = {};
  (*cinfo->err->format_message)(cinfo, text);
  VekLogPrintf("JpegFile: %s", text);
}

// Creating the compress object may fail too (no memory): the jump needs its
// target before then. destroy is safe on an object whose creation failed.
bool Create(jpeg_compress_struct* cinfo, ReturningError* err) {
  if (setjmp(err->back)) return false;
  jpeg_create_compress(cinfo);
  return true;
}

// The compression proper, with no object of its own that a jump would skip.
// The caller owns the file and the compress object.
bool Compress(jpeg_compress_struct* cinfo, ReturningError* err, FILE* file, const BYTE* rgb, int width, int height,
              int quality) {
  if (setjmp(err->back)) return false;
  jpeg_stdio_dest(cinfo, file);
  cinfo->image_width = static_cast<JDIMENSION>(width);
  cinfo->image_height = static_cast<JDIMENSION>(height);
  cinfo->input_components = 3;
  cinfo->in_color_space = JCS_RGB;
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, quality, TRUE);
  jpeg_start_compress(cinfo, TRUE);
  // Row pointers into the bottom-up source: the top row first.
  auto rows = static_cast<JSAMPARRAY>(
      (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, sizeof(JSAMPROW) * height));
  const size_t stride = RgbRowStride(width);
  for (int r = 0; r < height; ++r)
    rows[r] = const_cast<JSAMPLE*>(rgb + stride * static_cast<size_t>(height - 1 - r));
  JDIMENSION done = 0;
  while (done < cinfo->image_height) done += jpeg_write_scanlines(cinfo, rows + done, cinfo->image_height - done);
  jpeg_finish_compress(cinfo);
  return true;
}

}  // namespace

int JpegFile(const char* path, const BYTE* rgb, int width, int height, int quality) {
  if (!rgb || !path) return 0;
  // Sizes libjpeg refuses anyway; kept out before any arithmetic on them.
  if (width <= 0 || height <= 0 || width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION) return 0;
  jpeg_compress_struct cinfo{};
  ReturningError err{};
  cinfo.err = jpeg_std_error(&err.base);
  err.base.error_exit = ErrorExit;
  err.base.output_message = OutputMessage;
  if (!Create(&cinfo, &err)) {
    jpeg_destroy_compress(&cinfo);
    return 0;
  }
  FILE* file = platform::OpenFile(path, "wb");
  if (!file) {
    jpeg_destroy_compress(&cinfo);
    CString text;
    text.Format("JpegFile :\nCan't open %s\n", path);
    ::MessageBoxA(nullptr, text, nullptr, MB_OK);
    return 0;
  }
  bool ok = Compress(&cinfo, &err, file, rgb, width, height, quality);
  jpeg_destroy_compress(&cinfo);
  // The last bytes reach the device only here: a full disk may show now.
  if (std::fflush(file) != 0 || std::ferror(file)) ok = false;
  if (std::fclose(file) != 0) ok = false;
  return ok ? 1 : 0;
}

BOOL CaptureScreenToJpeg(const char* path, int quality) {
  HDC screen = ::GetDC(nullptr);
  if (!screen) return FALSE;
  const int width = ::GetDeviceCaps(screen, HORZRES);
  const int height = ::GetDeviceCaps(screen, VERTRES);
  BOOL written = FALSE;
  HDC memory = ::CreateCompatibleDC(screen);
  HBITMAP bitmap = memory && width > 0 && height > 0 ? ::CreateCompatibleBitmap(screen, width, height) : nullptr;
  std::vector<BYTE> dib;
  if (bitmap) {
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
    ::SelectObject(memory, old);
    // Always 32 bits: whatever the screen's depth, its rows come out whole.
    BITMAPINFO info = ::platform::Dib32Info(width, height, true);
    dib.resize(DibRowStride(width, 32) * static_cast<size_t>(height));
    if (::GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), dib.data(), &info, DIB_RGB_COLORS) != height)
      dib.clear();
  }
  if (bitmap) ::DeleteObject(bitmap);
  if (memory) ::DeleteDC(memory);
  ::ReleaseDC(nullptr, screen);
  if (!dib.empty()) {
    std::vector<BYTE> rgb(RgbRowStride(width) * static_cast<size_t>(height));
    if (ConvertDibRows(dib.data(), 32, width, height, rgb.data()))
      written = JpegFile(path, rgb.data(), width, height, quality) ? TRUE : FALSE;
  }
  return written;
}

CString FileName(const char* app, int userId, const SYSTEMTIME& t) {
  CString name;
  name.Format("%s_%d_%d%d_%d.jpg", app ? app : "", userId, static_cast<int>(t.wYear),
              t.wMonth * 100 + t.wDay, t.wHour * 10000 + t.wMinute * 100 + t.wSecond);
  return name;
}

}  // namespace screenshot

// ---- the system bar's command ----

void MahjongTableGame::OnCmdScreenshot() {
  CGameAppBase* app = GetGameAppBase();
  if (!app) return;
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  // Two clicks in one second write the same file; "temp" must already exist.
  CString path = CGameAppBase::GetExeDir() + "temp\\" +
                 screenshot::FileName(app->GetAppName(), app->GetUserID(), now);
  CString line;
  if (screenshot::CaptureScreenToJpeg(path, 75))
    line.Format("<c=255>[系统]：<c=%d>游戏截图已保存到%s\r\n", 0xFF0000, path.GetString());
  else
    line.Format("<c=255>[系统]：<c=%d>游戏截图保存失败：%s\r\n", 0xFF0000, path.GetString());
  if (EngineHost* host = GetHost())
    host->AppendChatText(line);
  else
    ::AppendChatText(line);
}
