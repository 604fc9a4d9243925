// asset_builder: draws every picture, sprite and skin file of the inventory
// into OUT/game and OUT/lobby. The tree is made beside the old one and
// swapped in only when every file was written, so a failed run leaves the
// previous tree as it was.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/asset_builder/build.h"

namespace {

int Usage(FILE* to) {
  std::fputs("usage: asset_builder --out DIR\n"
             "  draws the table's and the lobby's pictures, sprites and skin files into DIR/game and DIR/lobby\n",
             to);
  return to == stdout ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--help")) return Usage(stdout);
    if (!std::strcmp(argv[i], "--out") && i + 1 < argc) {
      out = argv[++i];
      continue;
    }
    std::fprintf(stderr, "asset_builder: unknown argument %s\n", argv[i]);
    return Usage(stderr);
  }
  if (out.empty()) return Usage(stderr);
  std::string error;
  if (!assets::BuildPictures(out, &error)) {
    std::fprintf(stderr, "asset_builder: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
