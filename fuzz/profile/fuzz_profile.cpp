// Profile files come from outside (skin folders, the lobby's settings): any
// bytes must read without harm, and a value written must read back.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/kernel/profile.h"

namespace {

// The path is made on the first call and reused for the whole process, so each input overwrites
// the same file instead of leaving a new one behind.
const std::string& ScratchFile() {
  static const std::string* path = [] {
    const char* dir = std::getenv("TMPDIR");
    std::string tmpl = std::string(dir && *dir ? dir : "/tmp") + "/mj_fuzz_profile_XXXXXX";
    int fd = mkstemp(tmpl.data());
    if (fd >= 0) close(fd);
    // By the time the handler runs, the static is set, so this inner call just returns the stored
    // path.
    std::atexit([] { unlink(ScratchFile().c_str()); });
    return new std::string(tmpl);  // outlives the exit handler that removes the file
  }();
  return *path;
}

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = ScratchFile();
  int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return 0;
  // An empty input passes too: zero bytes written equals size 0, and the readers get an empty
  // file.
  bool written = write(fd, data, size) == static_cast<ssize_t>(size);
  close(fd);
  if (!written) return 0;

  char buf[64];
  DWORD n = GetPrivateProfileStringA("Game", "Name", "d", buf, sizeof buf, path.c_str());
  Check(n < sizeof buf && buf[n] == '\0' && std::strlen(buf) == n);
  // Five bytes force a cut: a longer path must come back as at most 4 characters and the NUL.
  n = GetPrivateProfileStringA("SKIN", "Path", "", buf, 5, path.c_str());
  Check(n < 5 && buf[n] == '\0');
  GetPrivateProfileIntA("game", "n", 7, path.c_str());

  Check(WritePrivateProfileStringA("Game", "Name", "v1", path.c_str()));
  Check(WritePrivateProfileStringA("New", "Key", "v2", path.c_str()));
  Check(WritePrivateProfileStringA("Game", "Added", "-12", path.c_str()));
  // The input may already hold this key, even several times; the read must still find the value
  // just written.
  GetPrivateProfileStringA("Game", "Name", "", buf, sizeof buf, path.c_str());
  Check(std::strcmp(buf, "v1") == 0);
  // Written as New/Key and read as new/KEY, since section and key names ignore case.
  GetPrivateProfileStringA("new", "KEY", "", buf, sizeof buf, path.c_str());
  Check(std::strcmp(buf, "v2") == 0);
  // The call returns an unsigned value, so -12 arrives as 4294967284 until the cast.
  Check(static_cast<INT>(GetPrivateProfileIntA("Game", "Added", 0, path.c_str())) == -12);
  return 0;
}
