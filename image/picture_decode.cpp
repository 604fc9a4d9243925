// The decoding entry: picks the format decoder by type code, or tries them all.
#include <cstring>

#include "image/picture.h"
#include "image/picture_bmp.h"
#include "image/picture_gif.h"
#include "image/picture_jas.h"
#include "image/picture_jpg.h"
#include "image/picture_ico.h"
#include "image/picture_png.h"
#include "image/picture_tga.h"
#include "image/picture_tif.h"
#include "image/picture_wbmp.h"

namespace {

enum class Outcome { kNotBuiltIn, kFailed, kDecoded };

// The order in which an unknown type is tried.
constexpr DWORD kTrialOrder[] = {
    CPICTURE_FORMAT_BMP, CPICTURE_FORMAT_JPG, CPICTURE_FORMAT_ICO,  CPICTURE_FORMAT_GIF, CPICTURE_FORMAT_PNG,
    CPICTURE_FORMAT_TIF, CPICTURE_FORMAT_TGA, CPICTURE_FORMAT_WBMP, CPICTURE_FORMAT_JP2,
};

}  // namespace

template <class D>
bool CPicture::DecodeWith(CPicFile* stream, DWORD type) {
  D tmp;
  tmp.CopyInfo(*this);
  tmp.info.type = type;
  // Every decode starts from what the file says: no frames, no transparency
  // left over from an earlier picture.
  tmp.info.numFrames = 0;
  tmp.info.transIndex = -1;
  memset(&tmp.info.transColor, 0, sizeof(tmp.info.transColor));
  tmp.info.dimensionsRead = 0;
  tmp.info.lastError[0] = '\0';
  bool ok = tmp.Decode(stream);
  // Success needs pixels, or the dimensions when only they were asked for.
  ok = ok && (tmp.IsValid() || (tmp.info.escape == -1 && tmp.info.dimensionsRead));
  if (ok) return Transfer(tmp, true);
  SetLastError(tmp.info.lastError);
  if (type == CPICTURE_FORMAT_GIF || type == CPICTURE_FORMAT_ICO || type == CPICTURE_FORMAT_TIF)
    info.numFrames = tmp.info.numFrames;
  return false;
}

bool CPicture::Decode(CPicFile* stream, DWORD type) {
  if (stream == nullptr) {
    SetLastError("null file handler");
    return false;
  }
  // JPEG-2000 tried for an unknown type is told type 0, which it keeps.
  const bool trying = type == CPICTURE_FORMAT_UNKNOWN;
  auto run = [&](DWORD t) -> Outcome {
    bool ok;
    switch (t) {
      case CPICTURE_FORMAT_BMP: ok = DecodeWith<CPictureBMP>(stream, t); break;
      case CPICTURE_FORMAT_GIF: ok = DecodeWith<CPictureGIF>(stream, t); break;
      case CPICTURE_FORMAT_JPG: ok = DecodeWith<CPictureJPG>(stream, t); break;
      case CPICTURE_FORMAT_WBMP: ok = DecodeWith<CPictureWBMP>(stream, t); break;
      case CPICTURE_FORMAT_PNG: ok = DecodeWith<CPicturePNG>(stream, t); break;
      case CPICTURE_FORMAT_ICO: ok = DecodeWith<CPictureICO>(stream, t); break;
      case CPICTURE_FORMAT_TGA: ok = DecodeWith<CPictureTGA>(stream, t); break;
      case CPICTURE_FORMAT_TIF: ok = DecodeWith<CPictureTIF>(stream, t); break;
      case CPICTURE_FORMAT_JP2:
      case CPICTURE_FORMAT_JPC: ok = DecodeWith<CPictureJAS>(stream, trying ? CPICTURE_FORMAT_UNKNOWN : t); break;
      default: return Outcome::kNotBuiltIn;
    }
    return ok ? Outcome::kDecoded : Outcome::kFailed;
  };

  if (type == CPICTURE_FORMAT_UNKNOWN) {
    const int64_t start = stream->Tell();
    for (DWORD t : kTrialOrder) {
      if (run(t) == Outcome::kDecoded) return true;
      stream->Seek(start, PICFILE_SEEK_SET);
    }
  } else {
    switch (run(type)) {
      case Outcome::kDecoded: return true;
      case Outcome::kFailed: return false;
      case Outcome::kNotBuiltIn: break;
    }
  }
  SetLastError("Decode: Unknown or wrong format");
  return false;
}

bool CPicture::Decode(const BYTE* buffer, DWORD size, DWORD type) {
  // The memory stream only reads here; the buffer stays the caller's.
  CPicMemFile file(const_cast<BYTE*>(buffer), size);
  return Decode(&file, type);
}
