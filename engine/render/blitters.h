// Drawing a picture, or part of it, into a 32-bit pixel buffer: scaled to the
// entity's size, keyed or alpha-blended, tinted, rotated about the entity's
// centre and clipped. BlitImage picks the loop by pixel layout, angle and
// draw flags; every loop is integer arithmetic over the clipped area only.
#pragma once

#include <vector>

#include "engine/core/engine_types.h"
#include "engine/render/image_info.h"

// 4 bytes per pixel: blue, green, red, alpha (0 = nothing drawn yet).
struct PixelBuffer {
  BYTE* pixels = nullptr;
  INT width = 0;
  INT height = 0;
  INT bytesPerPixel = 4;
};

// Draw flags of an entity's geometry.
constexpr UINT DRAW_HIT_PIXEL = 2;    // hit tests look at the pixel
constexpr UINT DRAW_SMOOTH = 8;       // bilinear rotation
constexpr UINT DRAW_CLIP = 16;        // clip to the geometry's clip rectangle
constexpr UINT DRAW_OVERLAY = 64;     // only over opaque destination pixels
constexpr UINT DRAW_IN_VIEW = 0x10000000;

constexpr UINT kNoTint = 0xFF00FF;
constexpr double kDegreesToRadians = 3.14159 / 180;

RECT ClipBlitRect(const PixelBuffer& target, const EntityGeometry& geometry);

// Draws (sx, sy, sw, sh) of the picture at the geometry; alpha 0..1, tint
// 0x00BBGGRR or kNoTint. Computes the geometry's half diagonal when it is
// below 1 and the picture is rotated.
void BlitImage(PixelBuffer& target, EntityGeometry& geometry, const ImageInfo& image, INT sx, INT sy, INT sw,
               INT sh, double alpha, UINT tint);

// Nearest-neighbour resampling of a part of a picture to newWidth x newHeight:
// 1 or 2 bytes per pixel by the picture flags (IMAGE_ALPHA), or 4. Empty when
// a new side is 0 or the part lies outside the picture.
std::vector<BYTE> ScalePal8Part(const BYTE* pixels, INT pictureWidth, INT rows, INT x, INT y, INT width, INT height,
                                INT newWidth, INT newHeight, UINT pictureFlags);
std::vector<BYTE> ScaleImage32(const BYTE* pixels, INT pictureWidth, INT rows, INT x, INT y, INT width, INT height,
                               INT newWidth, INT newHeight);

inline BYTE* PixelAt(const PixelBuffer& buffer, INT x, INT y) {
  return buffer.pixels + (static_cast<size_t>(y) * buffer.width + x) * 4;
}

struct PointBlock;
// One pixel per point at (x - view left, y - view top) inside the clip
// rectangle; alpha 0..1 scales the points' own alpha.
void PlotPoints(PixelBuffer& target, POINT viewOrigin, const RECT& clip, const PointBlock& points, double alpha);

// The smooth rotation's rule: `a` weighs the source over the destination.
void BlendPixel(BYTE* destination, const BYTE* source, INT a);
