// The EXIF reader alone: a JPEG's marker walk (inputs that start with the
// start-of-image marker) or one APP1 block as it follows the length bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "image/pic_file.h"
#include "image/picture_exif.h"
#include "net/vek_log.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  VekLogInit(nullptr, VEK_LOG_CRLF);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFF) return 0;
  CPicExifInfo reader;
  if (size >= 2 && data[0] == 0xFF && data[1] == 0xD8) {
    CPicMemFile f(const_cast<BYTE*>(data), static_cast<DWORD>(size));
    reader.DecodeExif(&f, EXIF_READ_EXIF | EXIF_READ_IMAGE);
  } else {
    // A real block is at most 65533 bytes; the reader gets what the walk would give it.
    reader.ProcessExif(data, static_cast<uint32_t>(size < 65533 ? size : 65533));
  }
  const ExifSummary* s = reader.GetInfo();
  volatile size_t sum = strlen(s->comments) + strlen(s->cameraMake) + strlen(s->cameraModel);
  if (s->thumbnailPointer != nullptr && s->thumbnailSize > 0)
    sum = sum + s->thumbnailPointer[0] + s->thumbnailPointer[s->thumbnailSize - 1];
  (void)sum;
  return 0;
}
