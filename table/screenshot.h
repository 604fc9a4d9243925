// The desktop screenshot: the capture of the virtual screen, its conversion
// to RGB rows and the JPEG writer, and the file name of a click.
#pragma once

#include <cstddef>

#include "platform/mfc/afx.h"
#include "platform/types.h"

namespace screenshot {

// The bytes of one RGB row as JpegFile reads it: width x 3 up to a multiple of 4.
size_t RgbRowStride(int width);
// The bytes of one DIB row of `bitsPerPixel`, padded to 4.
size_t DibRowStride(int width, int bitsPerPixel);

// 5-bit channel to 8 bits: 0, then 8 x (n + 1), and 0xFF for 31.
extern const BYTE kFiveBitLevels[32];

// Converts `height` DIB rows (32 bits B, G, R, X or 16 bits 5-5-5) into RGB
// rows of RgbRowStride(width), in the same row order; the padding is zeroed.
// False for any other depth, nothing written.
bool ConvertDibRows(const BYTE* dib, int bitsPerPixel, int width, int height, BYTE* rgb);

// Writes the bottom-up RGB rows (RgbRowStride apart) as a baseline JPEG.
// 1 when the whole file was written, 0 otherwise (a message box for a file
// that cannot be opened; a write error is returned, never fatal).
int JpegFile(const char* path, const BYTE* rgb, int width, int height, int quality);

// Captures the desktop at 32 bits and writes it with JpegFile; TRUE when the
// file was written.
BOOL CaptureScreenToJpeg(const char* path, int quality);

// "<app>_<user>_<year><month*100+day>_<hour*10000+minute*100+second>.jpg".
CString FileName(const char* app, int userId, const SYSTEMTIME& time);

}  // namespace screenshot
