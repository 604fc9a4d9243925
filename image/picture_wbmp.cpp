/*
 * Decodes a wireless bitmap from a stream: four variable-length integers are read and checked,
 * then the 1-bit rows go straight into the picture's own buffer. Failed checks break out of a
 * one-pass loop to a shared error exit.
 */
#include "image/picture_wbmp.h"

// The bytes 0x81 0x20 give (1 << 7) | 0x20 = 160. A stream that ends before a byte with bit 7
// clear gives false.
bool CPictureWBMP::ReadMultiByteInt(CPicFile* stream, DWORD* value) {
  *value = 0;
  while (!stream->Eof()) {
    int c = stream->GetC();
    if (c < 0) return false;
    *value = (*value << 7) | static_cast<DWORD>(c & 0x7F);
    if (!(c & 0x80)) return true;
  }
  return false;
}

bool CPictureWBMP::Decode(CPicFile* stream) {
  if (stream == nullptr) return false;
  const char* error = nullptr;
  do {
    DWORD type = 0, fixHeader = 0, width = 0, height = 0;
    ReadMultiByteInt(stream, &type);
    ReadMultiByteInt(stream, &fixHeader);
    ReadMultiByteInt(stream, &width);
    ReadMultiByteInt(stream, &height);
    if (stream->Eof()) {
      error = "Not a WBMP";
      break;
    }
    if (type != 0) {
      error = "Unsupported WBMP type";
      break;
    }
    head.biWidth = static_cast<LONG>(width);
    head.biHeight = static_cast<LONG>(height);
    if (head.biWidth <= 0 || head.biHeight <= 0) {
      error = "Corrupted WBMP";
      break;
    }
    // An escape of -1 asks for the dimensions alone, so no pixel memory is created.
    if (info.escape == -1) {
      info.type = CPICTURE_FORMAT_WBMP;
      info.dimensionsRead = 1;
      return true;
    }
    Create(width, height, 1, CPICTURE_FORMAT_WBMP);
    if (!IsValid()) {
      error = "WBMP Create failed";
      break;
    }
    SetGrayPalette();
    const size_t lineBytes = (static_cast<size_t>(width) + 7) / 8;
    // The file starts with the top row, which has the highest y here.
    for (long y = GetHeight() - 1; y >= 0; y--) {
      if (stream->Read(GetBits(y), lineBytes, 1) != 1) break;  // the rest stays black
    }
    return true;
  } while (false);
  SetLastError(error);
  return false;
}
