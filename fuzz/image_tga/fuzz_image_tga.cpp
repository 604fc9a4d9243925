/*
 * Feeds each fuzz input whole to the shared image runner as a TGA picture.
 */
#include "fuzz/common/image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_image::Run(data, size, CPICTURE_FORMAT_TGA);
  return 0;
}
