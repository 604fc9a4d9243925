// A temporary folder for one test, removed afterwards, with helpers to write
// and read raw files in it and to name it the Windows way.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/kernel/gbk.h"

namespace kernel_test {

class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/mj_kernel_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(root_, ec);
  }
  // `rel` (Linux form, UTF-8) under the root.
  std::string Path(const std::string& rel) const { return root_ + "/" + rel; }
  // The same path with backslashes, as the program writes it.
  std::string Win(const std::string& rel) const {
    std::string p = Path(rel);
    for (char& c : p)
      if (c == '/') c = '\\';
    return p;
  }
  // A Windows path given in UTF-8 source text, as GBK bytes.
  std::string WinGbk(const std::string& rel) const { return platform::Utf8ToGbk(Win(rel)); }
  void Write(const std::string& rel, const std::string& bytes) const {
    std::ofstream(Path(rel), std::ios::binary) << bytes;
  }
  std::string Read(const std::string& rel) const {
    std::ifstream in(Path(rel), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  bool Exists(const std::string& rel) const { return std::filesystem::exists(Path(rel)); }

  std::string root_;
};

}  // namespace kernel_test
