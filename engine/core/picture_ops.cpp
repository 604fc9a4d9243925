/*
 * Turns picture ids into image records, and works on those records to key colours, cut frame
 * rectangles and copy out picture details. Lookups by id go through FindPicture, which yields null
 * for anything but an image, so callers fall back to zeros, FALSE or no keying. Keying edits the
 * resource manager's shared record in place, so later users of the same id see the changed alpha
 * and key. The pixel and palette pointers handed out still belong to that record.
 */
#include "engine/core/picture_ops.h"

#include <string>

#include "engine/core/engine_util.h"
#include "engine/render/image_info.h"
#include "engine/render/palette.h"
#include "engine/script/resource_manager.h"

namespace picture_ops {

namespace {

// The picture an id names, loaded on first use; null for an id that names no
// picture (another type's bytes are never read as a picture).
ImageInfo* FindPicture(UINT id) {
  ResourceManager* rm = ResourceManager::GetInstance();
  if (!id || !rm->IsIdUsed(id)) return nullptr;
  ResourceRecord* r = rm->GetRecord(id);
  if (!r || r->typeHash != GetResourceTypes().image) return nullptr;
  return static_cast<ImageInfo*>(r->data);
}

// Only alpha 0 is raised to 255, so partial alpha survives. Keying again with a different key
// makes the earlier key's pixels opaque.
void KeyColourPixels(ImageInfo& image, UINT key) {
  image.flags |= IMAGE_KEYED | IMAGE_ALPHA;
  image.colorKey = key;
  if (!image.pixels) return;
  for (UINT at = 0; at + 4 <= image.dataSize; at += 4) {
    BYTE* p = image.pixels + at;  // blue, green, red, alpha
    // Packs the bytes as 0x00BBGGRR to match the key: blue 255, green 0, red 16 gives 0xFF0010.
    const UINT colour = static_cast<UINT>(p[0]) << 16 | static_cast<UINT>(p[1]) << 8 | p[2];
    if (colour == key)
      p[3] = 0;
    else if (p[3] == 0)
      p[3] = 255;
  }
}

void KeyPalettisedPixels(ImageInfo& image, UINT key) {
  Palette palette;
  if (image.palette) palette.Set(image.palette, image.paletteCount, "");
  const UINT index = palette.FindNearest(key);
  // The key becomes a palette index even when there is no alpha byte to edit, so this precedes the
  // early return.
  image.colorKey = index;
  if (!(image.flags & IMAGE_ALPHA) || !image.pixels) return;
  for (UINT at = 0; at + 2 <= image.dataSize; at += 2) {
    BYTE* p = image.pixels + at;  // index, alpha
    if (p[0] == index)
      p[1] = 0;
    else if (p[1] == 0)
      p[1] = 255;
  }
}

}  // namespace

void ApplyColorKey(ImageInfo& image, UINT colorKey) {
  image.flags |= IMAGE_KEYED;
  if (ImageIsPalettised(image.flags))
    KeyPalettisedPixels(image, colorKey);
  else
    KeyColourPixels(image, colorKey);
}

UINT LoadPicture(const char* path, BOOL preload, const char* name, UINT colorKey, BOOL useBaseDirectory) {
  const UINT id = ResourceManager::GetInstance()->RegisterFile(path, name, ".imge", preload, useBaseDirectory);
  if (id == 0 || colorKey == kDefaultColorKey) return id;
  // A key other than the default forces the lookup even without preload, because the pixels must
  // be there to edit.
  if (ImageInfo* image = FindPicture(id)) ApplyColorKey(*image, colorKey);
  return id;
}

UINT FindOrLoadPicture(const char* path, const char* name, BOOL useBaseDirectory) {
  if (!path) return 0;
  ResourceManager* rm = ResourceManager::GetInstance();
  const std::string shortName = name ? std::string(name) : GetFileNamePart(path);
  // A name match wins without comparing paths.
  if (UINT id = rm->FindImageId(shortName.c_str())) return id;
  return rm->RegisterFile(path, name, ".imge", TRUE, useBaseDirectory);
}

PictureRef GetFrameRect(UINT pictureId, INT frame) {
  const ImageInfo* image = FindPicture(pictureId);
  if (!image) return PictureRef{};
  const INT count = image->frameCount > 0 ? image->frameCount : 1;
  // Adding count keeps negative frames in range: with 4 frames, -1 gives 3, and at height 32 the
  // source y is 96.
  const INT f = ((frame % count) + count) % count;
  return PictureRef{pictureId, 0, f * image->height, image->width, image->height, image->pixels};
}

PictureRef GetFrameRectByName(const char* name, INT frame) {
  return GetFrameRect(name ? ResourceManager::GetInstance()->FindImageId(name) : 0, frame);
}

BOOL GetInfo(UINT pictureId, PictureInfo* out) {
  if (!out) return FALSE;
  *out = PictureInfo{};
  const ImageInfo* image = FindPicture(pictureId);
  if (!image) return FALSE;
  out->resourceId = image->resourceId;
  out->width = image->width;
  out->height = image->height;
  out->pixels = image->pixels;
  out->dataSize = image->dataSize;
  out->colorKey = image->colorKey;
  out->frameCount = image->frameCount;
  out->flags = image->flags;
  out->palette = image->palette;
  out->paletteCount = image->paletteCount;
  out->hotSpotX = image->hotSpot[0];
  out->hotSpotY = image->hotSpot[1];
  return TRUE;
}

void ReleasePictures(const UINT* ids, INT from, INT to) {
  if (!ids) return;
  // The range excludes `to`: 0 to 3 releases entries 0, 1 and 2, skipping zero ids.
  for (INT i = from < 0 ? 0 : from; i < to; ++i)
    if (ids[i]) ResourceManager::GetInstance()->RemoveResource(ids[i]);
}

}  // namespace picture_ops
