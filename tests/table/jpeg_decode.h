// A JPEG file read back with libjpeg, for checking what a screenshot holds.
#pragma once

#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "platform/types.h"

namespace jpegtest {

struct Decoded {
  int width = 0, height = 0;
  std::vector<BYTE> rgb;  // top row first, width x 3 per row
};

struct DecodeError {
  // Must stay the first member: libjpeg hands back only a pointer to base, and error_exit casts
  // that to DecodeError to reach back.
  jpeg_error_mgr base;
  jmp_buf back;
};

inline bool Decode(const std::string& path, Decoded* out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  jpeg_decompress_struct d{};
  DecodeError err{};
  d.err = jpeg_std_error(&err.base);
  // libjpeg's default error_exit ends the process; jumping out instead turns a fatal decode error
  // into a false return.
  err.base.error_exit = [](j_common_ptr c) { longjmp(reinterpret_cast<DecodeError*>(c->err)->back, 1); };
  jpeg_create_decompress(&d);
  if (setjmp(err.back)) {
    jpeg_destroy_decompress(&d);
    std::fclose(f);
    return false;
  }
  jpeg_stdio_src(&d, f);
  jpeg_read_header(&d, TRUE);
  jpeg_start_decompress(&d);
  out->width = static_cast<int>(d.output_width);
  out->height = static_cast<int>(d.output_height);
  out->rgb.assign(static_cast<size_t>(out->width) * 3 * out->height, 0);
  while (d.output_scanline < d.output_height) {
    // jpeg_read_scanlines advances output_scanline, which ends the loop; at width 4, scanline 2
    // starts at byte 24.
    JSAMPROW row = out->rgb.data() + static_cast<size_t>(d.output_scanline) * out->width * 3;
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  std::fclose(f);
  // A grayscale file has one component, so it gives false although out is already filled.
  return d.out_color_components == 3 || d.output_components == 3;
}

}  // namespace jpegtest
