/*
 * Prints an out-of-range index to stderr and aborts; size 0 prints 0..-1.
 */
#include <cstdio>
#include <cstdlib>

#include "platform/mfc/afxtempl.h"

namespace mfc_detail {

void BadIndex(const char* what, long long index, long long size) {
  std::fprintf(stderr, "%s: index %lld outside 0..%lld\n", what, index, size - 1);
  std::abort();
}

}  // namespace mfc_detail
