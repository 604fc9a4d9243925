// The engine's in-memory picture and its own sprite format (.pps): frames of
// equal size, palettised or 24-bit colour, each with an optional alpha plane,
// packed with the engine's run-length code or zlib. Sizes in a file are
// checked against the file and the buffers before use; a file that does not
// fit is refused whole.
#pragma once

#include <cstddef>

#include "platform/types.h"

constexpr UINT IMAGE_KEYED = 1;           // the colour key applies
constexpr UINT IMAGE_GLOBAL_PALETTE = 2;  // palette points into a global Palette
constexpr UINT IMAGE_OWN_PALETTE = 4;     // palette is the picture's own
constexpr UINT IMAGE_ALPHA = 8;           // every pixel carries alpha
constexpr UINT IMAGE_DELAYS = 16;         // delay table present
constexpr UINT IMAGE_HOT_SPOT = 32;       // hot spot present

constexpr UINT kDefaultColorKey = 0xFF00FF;
constexpr UINT kNoTransparentIndex = 256;

struct ImageInfo {
  UINT resourceId = 0;
  WORD width = 0;   // of one frame
  WORD height = 0;
  // All frames one below the other, rows top to bottom: palette index,
  // (index, alpha) or (blue, green, red, alpha) per pixel.
  BYTE* pixels = nullptr;
  UINT dataSize = 0;
  UINT colorKey = kDefaultColorKey;  // 0x00BBGGRR, or a palette index
  WORD frameCount = 0;
  UINT flags = 0;
  // Red, green, blue per entry. An own palette always has room for 256
  // entries, so any index byte stays inside it.
  BYTE* palette = nullptr;
  WORD paletteCount = 0;
  UINT* delays = nullptr;  // ms per frame, with IMAGE_DELAYS
  WORD hotSpot[2] = {0, 0};
  // The global palette a sprite names (zero-terminated) until it is resolved.
  char paletteName[32] = {};

  ImageInfo() = default;
  ImageInfo(const ImageInfo&) = delete;
  ImageInfo& operator=(const ImageInfo&) = delete;
  // Takes the other's buffers; the other is left empty.
  ImageInfo& operator=(ImageInfo&& other) noexcept;
  ~ImageInfo();
};

// Bytes per pixel of the layout the flags select: 1, 2 or 4.
UINT ImageBytesPerPixel(UINT flags);
bool ImageIsPalettised(UINT flags);

// Frees the delay table, an own palette and the pixels, and zeroes the record.
void FreeImageInfo(ImageInfo& info);

// ---- .pps ---------------------------------------------------------------------------

constexpr size_t kPpsHeaderSize = 32;
constexpr size_t kPpsFrameHeaderSize = 20;

constexpr UINT PPS_FRAME_INDEXED = 1;  // part A holds palette indexes
constexpr UINT PPS_FRAME_ALPHA = 4;    // part B holds an alpha plane
constexpr UINT PPS_FRAME_ZLIB = 32;    // method 6: part A is zlib-packed

struct PpsHeader {
  BYTE method = 0;
  UINT flags = 0;
  WORD frameCount = 0;
  WORD width = 0;
  WORD height = 0;
  UINT colorKey = 0;
  UINT totalSize = 0;
  WORD paletteCount = 0;
};

struct PpsFrameHeader {
  UINT flags = 0;
  UINT delay = 0;
  UINT sizeA = 0;
  UINT sizeB = 0;
  UINT decodedSize = 0;
};

// Fills `info` from a .pps file image: the total decoded size, or 0 when the
// file is refused (the record is then left as it was; `why` names the fault).
// A global palette's name is left in paletteName for the caller to resolve.
UINT ParsePps(const BYTE* file, size_t size, ImageInfo& info, const char** why = nullptr);

// Decodes one frame whose parts A and B follow each other at `partA` into
// `out`. The caller has checked the parts against the file and the frame's
// decoded size against `out`. False when a run-length stream would leave its
// part or its plane.
bool DecodePpsFrame(const BYTE* partA, BYTE* out, const PpsHeader& file, const PpsFrameHeader& frame);

// Part A of method 6: zlib with PPS_FRAME_ZLIB, else the run-length code in
// byte units for indexed frames and three-byte units for colour ones.
bool DecodeRle(const BYTE* source, BYTE* destination, size_t sourceSize, size_t capacity, UINT frameFlags);
// The run-length code in byte or three-byte units; false when a code would
// read past the source or write past the capacity.
bool DecodeRle8(const BYTE* source, BYTE* destination, size_t sourceSize, size_t capacity);
bool DecodeRle24(const BYTE* source, BYTE* destination, size_t sourceSize, size_t capacity);
// bits 32: three plane bytes then alpha per pixel; bits 8: index, alpha.
void MergeAlphaPlane(const BYTE* plane, const BYTE* alpha, BYTE* out, size_t pixels, int bits);
