// Started by the process tests: writes what it was given to "child.txt" in its
// current folder: the command line read during static construction, the one
// read in main, and the number of arguments.
#include <cstdio>

#include "platform/kernel/path_map.h"
#include "platform/kernel/process.h"

namespace {
const char* g_early = GetCommandLineA();
}

int main(int argc, char**) {
  std::FILE* f = platform::OpenFile("child.txt", "wb");
  if (!f) return 1;
  std::fprintf(f, "%s\n%s\n%d", g_early, GetCommandLineA(), argc);
  std::fclose(f);
  return 0;
}
