// The timing records of platform/kernel/trace.h: a scratch file MJ_TRACE names
// while the object lives (this process's records), and a reader of such files
// (also those the benchmarks' child processes write).
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/kernel/trace.h"

namespace tracefile {

struct Span {
  std::string what;
  uint64_t start = 0, end = 0;  // microseconds
};

// Every well-formed line of the file, in order; `what` empty: every kind.
inline std::vector<Span> Read(const std::string& path, const std::string& what = "") {
  std::vector<Span> out;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    Span s;
    if ((words >> s.what >> s.start >> s.end) && (what.empty() || s.what == what)) out.push_back(s);
  }
  return out;
}

class Scratch {
 public:
  explicit Scratch(const std::string& name)
      : path_((std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()) + ".trace"))
                  .string()) {
    std::remove(path_.c_str());
    ::setenv("MJ_TRACE", path_.c_str(), 1);
    platform::trace::Reopen();
  }
  ~Scratch() {
    ::unsetenv("MJ_TRACE");
    platform::trace::Reopen();
    std::remove(path_.c_str());
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  const std::string& Path() const { return path_; }
  std::vector<Span> Spans(const std::string& what = "") const { return Read(path_, what); }

 private:
  std::string path_;
};

}  // namespace tracefile
