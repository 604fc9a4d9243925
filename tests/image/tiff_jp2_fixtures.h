// Fixtures of the TIFF and JPEG-2000 tests: files written by libtiff and
// encoded losslessly by OpenJPEG, from a table of pages or components.
#pragma once

#include <openjpeg.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace tfx {

using Bytes = std::vector<uint8_t>;

// ---- TIFF through libtiff ----------------------------------------------------
struct TiffPage {
  uint32_t width = 1, height = 1;
  uint16_t samples = 1, bits = 8, photometric = 1;  // 1: black is zero
  uint32_t rowsPerStrip = 0;                        // 0: libtiff's choice
  uint32_t tileWidth = 0, tileLength = 0;           // both set: tiled
  uint16_t orientation = 0;                         // 0: no tag
  uint16_t extraAlpha = 0;                          // samples that are alpha
  uint16_t resolutionUnit = 0;                      // 0: no resolution tags
  float xResolution = 0, yResolution = 0;
  uint16_t compression = 1;
  // Top-down rows packed as the file holds them (16-bit samples in host order).
  Bytes data;
  std::vector<uint16_t> map;  // red, green, blue arrays of 2^bits entries each
};
uint64_t RowBytes(const TiffPage& page);
// A page whose sample bytes come from a pattern.
TiffPage Page(uint32_t width, uint32_t height, uint16_t samples, uint16_t bits, uint16_t photometric,
              uint32_t seed = 1);
Bytes WriteTiff(const std::vector<TiffPage>& pages);

// ---- JPEG-2000 through OpenJPEG ---------------------------------------------
struct J2kComponent {
  uint32_t dx = 1, dy = 1;  // subsampling
  uint32_t prec = 8;
  bool sgnd = false;
};
struct J2k {
  uint32_t width = 1, height = 1;
  bool jp2 = true;   // the JP2 file format, else a raw code stream
  int colorSpace = 1;  // an OPJ_COLOR_SPACE value
  std::vector<J2kComponent> comps;
  // Value of component c at (x, y) of that component's grid (top-down).
  std::function<int32_t(int c, uint32_t x, uint32_t y)> value;
  int rate = 0;  // 0: lossless, else a compression ratio (irreversible)
};
Bytes EncodeJ2k(const J2k& j);

// OpenJPEG's own decode: per component, its samples top-down.
struct J2kDecoded {
  uint32_t width = 0, height = 0;
  std::vector<std::vector<int32_t>> comps;
};
J2kDecoded DecodeJ2k(const Bytes& file);

// An OpenJPEG read stream over bytes in memory; `source` must outlive the stream.
struct J2kSource {
  const Bytes* bytes;
  size_t position = 0;
};
opj_stream_t* OpenJ2kStream(J2kSource* source);

}  // namespace tfx
