// Fixtures of the JPEG and EXIF tests: files written by libjpeg itself, its
// own plain decode to compare with, and EXIF blocks laid out from a table of
// tags in either byte order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace jfx {

using Bytes = std::vector<uint8_t>;

// ---- JPEG through libjpeg ----------------------------------------------------
struct Jpeg {
  int width = 16, height = 16;
  int components = 3;       // 1 grey, 3 colour, 4 CMYK
  bool progressive = false;
  bool subsample = true;    // 4:2:0 for colour, else 4:4:4
  int quality = 90;
  bool jfif = true;
  int densityUnit = 0, xDensity = 1, yDensity = 1;
  Bytes pixels;             // top-down samples; empty: a pattern
};
Jpeg Make(int width, int height, int components, bool progressive = false, bool subsample = true, int quality = 90);
Bytes Pattern(int width, int height, int components, uint32_t seed = 1);
Bytes Encode(const Jpeg& j);

// libjpeg's own decode: top-down samples in the colour space asked for.
struct Decoded {
  int width = 0, height = 0, components = 0;
  Bytes samples;
};
// outSpace: a J_COLOR_SPACE value; 0 keeps libjpeg's default.
Decoded Reference(const Bytes& file, int outSpace = 0);

// A marker segment (0xFF, marker, length, data) put right after the SOI.
Bytes WithSegment(const Bytes& jpeg, int marker, const Bytes& data);

// ---- EXIF blocks ----------------------------------------------------------------
enum Format { kByte = 1, kAscii, kShort, kLong, kRational, kSByte, kUndefined, kSShort, kSLong, kSRational,
              kFloat, kDouble };

struct Entry {
  int tag = 0;
  int format = kShort;
  std::vector<double> nums;  // numbers; rationals as numerator, denominator pairs
  std::string text;          // ASCII or undefined bytes
  int sub = -1;              // a directory of the table this entry points to
  int64_t count = -1;        // written instead of the natural count
  int64_t rawOffset = -1;    // written instead of the value's offset or value
};
struct Dir {
  std::vector<Entry> entries;
  int next = -1;             // the directory linked after this one
  int64_t rawNext = -1;      // written instead of the link
};
struct Exif {
  std::vector<Dir> dirs;     // directory 0 is the first
  bool motorola = false;
  uint32_t gapBeforeFirst = 0;  // bytes between the TIFF header and directory 0
  int64_t rawFirstOffset = -1;
};
// The APP1 data: "Exif\0\0", the TIFF header, the directories, then the
// values; dirOffsets receives each directory's offset in the TIFF structure.
Bytes Build(const Exif& e, std::vector<uint32_t>* dirOffsets = nullptr);

}  // namespace jfx
