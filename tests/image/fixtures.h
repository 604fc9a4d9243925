// Fixtures for the image tests: small encoders that write the files the tests
// decode, and the independent decoders they are compared with (stb_image,
// giflib, ImageMagick), all reduced to top-down RGBA.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "image/picture.h"

namespace fx {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, uint32_t v);
void Put32(Bytes& b, uint32_t v);

// ---- BMP ------------------------------------------------------------------
struct Bmp {
  int width = 1, height = 1, bpp = 24;
  // Top-down: a palette index (up to 8 bits), the raw 16- or 32-bit value, or 0xRRGGBB (24 bits).
  std::vector<uint32_t> px;
  std::vector<RGBQUAD> palette;
  int headerSize = 40;  // 12, 40, 52, 56, 64, 108, 124
  uint32_t compression = BI_RGB;
  uint32_t masks[3] = {0, 0, 0};  // written for compression 3
  bool topDown = false;
  bool fileHeader = true;
  int64_t clrUsed = -1;     // the header field; -1: the palette's size
  Bytes pixelData;          // replaces the packed rows (run-length data)
  bool zeroImageSize = false;
  bool zeroOffset = false;  // data offset 0 in the file header
};
Bytes Encode(const Bmp& bmp);

// ---- WBMP -----------------------------------------------------------------
void PutMultiByte(Bytes& b, uint32_t v);
Bytes Wbmp(int width, int height, const std::vector<uint8_t>& bits /* top-down, 0 or 1 */);

// ---- GIF (own writer, for exact control and damaged files) ----------------
struct GifFrame {
  int left = 0, top = 0, width = 0, height = 0;
  std::vector<uint8_t> indices;  // top-down, natural row order
  std::vector<PicRGB> local;     // power-of-two size, or empty
  bool interlaced = false;
  bool gce = false;
  int disposal = 0, delay = 0, trans = -1;
  int minCodeSize = 0;           // 0: from the palette size
  Bytes data;                    // replaces minimum code size and data blocks when not empty
};
GifFrame Frame(int left, int top, int width, int height, std::vector<uint8_t> indices);
struct Gif {
  int width = 0, height = 0;
  int background = 0;            // the screen's background colour index
  std::vector<PicRGB> global;    // power-of-two size, or empty
  std::vector<GifFrame> frames;
  Bytes beforeTrailer;
  bool trailer = true;
};
// How the encoder meets a full table and begins: a clear code right away
// (deferClear 0), after that many more codes, or never (-1).
struct LzwOptions {
  bool leadingClear = true;
  int deferClear = 0;
};
Bytes LzwBlocks(int minCodeSize, const std::vector<uint8_t>& indices, const LzwOptions& options = {});
Bytes Encode(const Gif& gif);

// The same through giflib's encoder.
Bytes GiflibEncode(const Gif& gif);

// ---- references -------------------------------------------------------------
struct Rgba {
  int w = 0, h = 0;
  std::vector<uint8_t> px;  // top-down RGBA
  const uint8_t* at(int x, int y) const { return &px[(static_cast<size_t>(y) * w + x) * 4]; }
};

// The picture as RGBA: alpha from the alpha plane, else 0 at the transparent index.
Rgba FromPicture(const CPicture& pic);

std::optional<Rgba> Stb(const Bytes& file);
std::vector<Rgba> StbGif(const Bytes& file, std::vector<int>* delays);

// giflib's frames: raw indices, geometry, colour maps and control blocks.
struct GiflibFrame {
  int left, top, width, height;
  std::vector<uint8_t> indices;  // top-down, de-interlaced
  std::vector<PicRGB> palette;   // local, else global
  int disposal = 0, delay = 0, trans = -1;
};
struct GiflibFile {
  int width = 0, height = 0;
  int background = 0;
  std::vector<GiflibFrame> frames;
};
std::optional<GiflibFile> GiflibDecode(const Bytes& file);

// ImageMagick's convert, or empty when it is not installed.
std::string MagickPath();
std::optional<Rgba> Magick(const Bytes& file, const char* format, int w, int h);
// The file rewritten by convert in another format ("BMP"), or empty.
Bytes MagickConvert(const Bytes& file, const char* from, const char* to);

// Compares two pictures pixel by pixel; the message names the first difference.
std::string Diff(const Rgba& got, const Rgba& want, bool compareAlpha = true);

}  // namespace fx
