// The picture operations engine objects offer the game: loading with a
// colour key, frame rectangles, a picture's record and releasing. Pictures
// are named by resource id and looked up at each call.
#pragma once

#include "platform/types.h"

struct ImageInfo;

// One frame of a picture: source x is 0, source y the frame's top, height
// the frame's height.
struct PictureRef {
  UINT pictureId = 0;
  INT sourceX = 0, sourceY = 0;
  INT width = 0, height = 0;
  const BYTE* pixels = nullptr;  // the picture's, not a copy
};

// What GetPictureInfo hands out of a picture's record: its numbers and the
// addresses of its buffers, which stay the picture's own.
struct PictureInfo {
  UINT resourceId = 0;
  INT width = 0, height = 0;
  BYTE* pixels = nullptr;
  UINT dataSize = 0;
  UINT colorKey = 0;
  INT frameCount = 0;
  UINT flags = 0;
  BYTE* palette = nullptr;
  INT paletteCount = 0;
  INT hotSpotX = 0, hotSpotY = 0;
};

namespace picture_ops {

// Makes the key colour transparent and every other pixel opaque: on colour
// pixels directly, on palettised ones through the palette entry nearest the
// key (whose index becomes the key). The key 0xFF00FF is left to the blitters.
void ApplyColorKey(ImageInfo& image, UINT colorKey);

UINT LoadPicture(const char* path, BOOL preload, const char* name, UINT colorKey, BOOL useBaseDirectory);
UINT FindOrLoadPicture(const char* path, const char* name, BOOL useBaseDirectory);
// The frame is taken modulo the frame count; a missing picture gives zeros.
PictureRef GetFrameRect(UINT pictureId, INT frame);
PictureRef GetFrameRectByName(const char* name, INT frame);
// FALSE (and `out` zeroed) unless the id names a loaded picture.
BOOL GetInfo(UINT pictureId, PictureInfo* out);
void ReleasePictures(const UINT* ids, INT from, INT to);

}  // namespace picture_ops
