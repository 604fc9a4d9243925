// Files the sound tests play: generated WAVs and a silent MP3, in a fresh
// temporary folder.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace winmm_test {

inline bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// `frames` MPEG-1 layer III frames of silence (128 kbit/s, 44.1 kHz, stereo):
// zero side information decodes to zero samples, 1152 per frame.
inline std::vector<uint8_t> SilentMp3(int frames) {
  std::vector<uint8_t> out;
  for (int i = 0; i < frames; ++i) {
    const uint8_t header[4] = {0xFF, 0xFB, 0x90, 0x04};
    out.insert(out.end(), header, header + 4);
    out.insert(out.end(), 417 - 4, 0);
  }
  return out;
}

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/mj_winmm_XXXXXX";
    const char* p = mkdtemp(tmpl);
    path_ = p ? p : "";
  }
  ~TempDir() {
    if (!path_.empty()) std::system(("rm -rf '" + path_ + "'").c_str());
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  void MakeDir(const std::string& rel) const { ::mkdir((path_ + "/" + rel).c_str(), 0755); }
  bool Write(const std::string& rel, const std::vector<uint8_t>& bytes) const {
    return WriteBytes(path_ + "/" + rel, bytes);
  }
  // The Linux path `rel` below the folder as a Windows-style path.
  std::string Win(const std::string& rel) const {
    std::string p = path_ + "/" + rel;
    for (char& c : p)
      if (c == '/') c = '\\';
    return p;
  }

 private:
  std::string path_;
};

}  // namespace winmm_test
