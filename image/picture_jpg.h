// JPEG through libjpeg: colour to 24-bit blue-green-red, grey to 8 bits with a
// grey palette, CMYK to 24 bits; resolution from EXIF, else from JFIF.
#pragma once

#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE

#include <jpeglib.h>

#include "image/picture.h"
#include "image/picture_exif.h"

// libjpeg's source and destination managers over a library stream; the
// buffer is part of the object, so an error's longjmp leaks nothing.
struct JpegStreamAdapter {
  jpeg_destination_mgr dest;
  jpeg_source_mgr src;
  CPicFile* stream;
  JOCTET buffer[4096];
  boolean startOfFile;
};
void JpegStreamAdapterInit(JpegStreamAdapter* adapter, CPicFile* stream);

// libjpeg's error manager that jumps back to the decode instead of exiting,
// leaving the message in a text buffer; warnings go to the library log.
struct JpegErrorManager {
  jpeg_error_mgr pub;
  jmp_buf jump;
  char* text;
  size_t textSize;
};
jpeg_error_mgr* JpegErrorManagerInit(JpegErrorManager* err, char* text, size_t textSize);

// Decoder option bits of the JPG codec option word.
enum : DWORD {
  JPG_OPTION_GRAYSCALE = 0x80,
  JPG_OPTION_QUANTIZE = 0x100,  // the JPEG quality is the number of colours wanted
  JPG_OPTION_DITHER = 0x200,
  JPG_OPTION_ONEPASS = 0x400,
  JPG_OPTION_NOSMOOTH = 0x800,  // no fancy upsampling
};

class CPictureJPG : public CPicture {
 public:
  CPictureJPG();
  ~CPictureJPG() override;
  CPictureJPG(const CPictureJPG&) = delete;
  CPictureJPG& operator=(const CPictureJPG&) = delete;

  bool Decode(CPicFile* stream);
  // Runs the EXIF reader over the stream and puts the position back.
  bool ReadExif(CPicFile* stream);

  const ExifSummary& GetExifInfo() const { return m_exifinfo; }
  const CPicExifInfo* GetExifReader() const { return m_exif; }
  void SetDitherMode(int mode) { m_nDither = mode < 0 || mode > 2 ? 2 : mode; }

 private:
  bool DecodeScan(jpeg_decompress_struct* cinfo);
  bool ReadRows(jpeg_decompress_struct* cinfo, bool quantize);
  void ApplyResolution(int densityUnit, unsigned xDensity, unsigned yDensity);

  CPicExifInfo* m_exif;
  ExifSummary m_exifinfo;
  int m_nDither;
};
