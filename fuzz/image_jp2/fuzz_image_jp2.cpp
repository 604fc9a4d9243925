#include "fuzz/common/image_fuzz.h"
#include "net/vek_log.h"

// OpenJPEG's errors go to the library log, which keeps to memory here.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  VekLogInit(nullptr, VEK_LOG_CRLF);
  return 0;
}

// JP2 files and raw code streams alike: the decoder tells them apart.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_image::Run(data, size, CPICTURE_FORMAT_JP2);
  return 0;
}
