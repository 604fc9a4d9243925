// asset_sounds: the program's WAV resources as a C++ source (--resources
// FILE), or the voices and the music below OUT/game/sound (--out OUT).
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/asset_builder/sounds.h"

namespace {

// The return value doubles as the exit status: 0 when help was asked for on stdout, 2 when usage
// goes to stderr after a bad command line.
int Usage(FILE* to) {
  std::fputs("usage: asset_sounds --resources FILE | --out DIR\n"
             "  --resources FILE  writes the WAV resources 29000-29015, 29100-29108 as C++ source\n"
             "  --out DIR         speaks the voices (espeak-ng) and encodes the music (lame) into DIR/game/sound\n",
             to);
  return to == stdout ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string resources, out;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--help")) return Usage(stdout);
    // An option given last, without a value, fails the i + 1 test and is reported as an unknown
    // argument.
    if (!std::strcmp(argv[i], "--resources") && i + 1 < argc) {
      resources = argv[++i];
    } else if (!std::strcmp(argv[i], "--out") && i + 1 < argc) {
      out = argv[++i];
    } else {
      std::fprintf(stderr, "asset_sounds: unknown argument %s\n", argv[i]);
      return Usage(stderr);
    }
  }
  // Equal emptiness means both options were given or neither, so exactly one mode runs; an empty
  // value counts as not given.
  if (resources.empty() == out.empty()) return Usage(stderr);
  std::string error;
  if (!resources.empty()) {
    const std::string text = assets::ResourcesSource();
    // The source is written beside its destination and renamed at the end, so a failed write
    // leaves an existing file untouched.
    const std::string temp = resources + ".tmp";
    FILE* f = std::fopen(temp.c_str(), "wb");
    const bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // Closing comes before the test of ok, so a short write still closes the file; a failed close
    // counts as a failed write, and the rename is reached only after both succeed.
    if (!f || std::fclose(f) != 0 || !ok || std::rename(temp.c_str(), resources.c_str()) != 0) {
      std::fprintf(stderr, "asset_sounds: cannot write %s\n", resources.c_str());
      return 1;
    }
    return 0;
  }
  if (!assets::BuildSounds(out, &error)) {
    std::fprintf(stderr, "asset_sounds: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
