#include "fuzz/common/image_fuzz.h"
#include "net/vek_log.h"

// libtiff's errors and warnings go to the library log, which keeps to memory here.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  VekLogInit(nullptr, VEK_LOG_CRLF);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_image::Run(data, size, CPICTURE_FORMAT_TIF);
  return 0;
}
