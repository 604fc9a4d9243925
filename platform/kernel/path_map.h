// The path mapper: every open, find and stat of the project goes through it.
// Windows-style GBK paths become Linux UTF-8 paths: '\' becomes '/', doubled
// separators collapse, a drive prefix is dropped, and a component that does
// not exist as spelt matches an existing one case-insensitively (exact
// spelling first, then the first in sorted order). A missing component is kept
// as spelt, so a new file or folder is created with that name.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace platform {

std::string MapPath(std::string_view gbkPath);
// The same path as spelt, converted and with its separators mended but with no
// look-up: what MapPath gives wherever the path exists as spelt.
std::string SpeltPath(std::string_view gbkPath);

// Mapped stdio open ("rb", "wb", "a+", "at", …); text modes write bytes unchanged.
FILE* OpenFile(const char* gbkPath, const char* mode);

// Mapped open(2); returns the descriptor or -1 with errno set.
int OpenFd(const char* gbkPath, int flags, int mode = 0644);

namespace testing {

// A folder's listing, read to match a component in another case, answers
// again while the folder is unchanged, once the folder's last change is
// `settle` older than the reading (100 ms; a test that may count every folder
// as settled must change folders only in ways a stat sees). The count is of
// listings read.
void SetPathListingSettleTime(std::chrono::nanoseconds settle);
size_t PathListingsRead();

}  // namespace testing
}  // namespace platform
