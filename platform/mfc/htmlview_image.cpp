// Web images through stb_image, kept private to this file (the tests carry
// their own copy as a reference decoder).
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_GIF
#define STBI_ONLY_BMP
#include <stb/stb_image.h>

#include <cstring>
#include <string>

#include "platform/mfc/htmlview_render.h"

namespace platform::html {

HBITMAP DecodeImage(const std::string& bytes, int* width, int* height) {
  *width = *height = 0;
  if (bytes.empty() || bytes.size() > (1u << 30)) return nullptr;
  auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  int len = static_cast<int>(bytes.size());
  int w = 0, h = 0, channels = 0;
  if (!stbi_info_from_memory(data, len, &w, &h, &channels) || w <= 0 || h <= 0 || w > 4096 || h > 4096)
    return nullptr;
  stbi_uc* rgba = stbi_load_from_memory(data, len, &w, &h, &channels, 4);
  if (!rgba) return nullptr;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap && bits) {
    auto* out = static_cast<uint8_t*>(bits);
    size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
    for (size_t i = 0; i < n; ++i) {
      const stbi_uc* p = rgba + i * 4;
      unsigned a = p[3];
      // Over white: the page behind an image is white unless it says otherwise.
      auto over = [a](unsigned c) { return static_cast<uint8_t>((c * a + 255 * (255 - a) + 127) / 255); };
      out[i * 4 + 0] = over(p[2]);
      out[i * 4 + 1] = over(p[1]);
      out[i * 4 + 2] = over(p[0]);
      out[i * 4 + 3] = 0;
    }
    *width = w;
    *height = h;
  }
  stbi_image_free(rgba);
  return bitmap;
}

}  // namespace platform::html
