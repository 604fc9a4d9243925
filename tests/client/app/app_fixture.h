// A test's own program folder, system folder and command line; message boxes
// answered and recorded, programs recorded instead of started.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/kernel/fakes.h"
#include "platform/kernel/gbk.h"
#include "platform/user/msgbox.h"

namespace client_test {

class AppFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/mj_client_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    std::filesystem::create_directories(root_ + "/bin");
    std::filesystem::create_directories(root_ + "/system");
    platform::fakes::SetModulePath(root_ + "/bin/mjclient");
    platform::fakes::SetSystemDirectory(root_ + "/system");
    platform::fakes::RecordSpawns(true);
    platform::testing::SetMessageBoxHook([this](const platform::testing::MessageBoxCall& call) {
      boxes_.push_back(call.text);
      return boxAnswer_;
    });
  }
  void TearDown() override {
    platform::testing::SetMessageBoxHook(nullptr);
    platform::fakes::RecordSpawns(false);
    platform::fakes::TakeSpawns();
    platform::fakes::SetModulePath("");
    platform::fakes::SetSystemDirectory("");
    platform::fakes::RestoreCommandLine();
    platform::fakes::SetAdapterSource(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  // The command line as the lobby gives it (the tests' literals are GBK already).
  void CommandLine(const std::string& gbk) { platform::fakes::SetCommandLine(gbk); }
  std::string Path(const std::string& rel) const { return root_ + "/" + rel; }
  // The same path with backslashes, as the program writes it.
  std::string Win(const std::string& rel) const {
    std::string p = Path(rel);
    for (char& c : p)
      if (c == '/') c = '\\';
    return p;
  }
  void Write(const std::string& rel, const std::string& bytes) const {
    std::filesystem::create_directories(std::filesystem::path(Path(rel)).parent_path());
    std::ofstream(Path(rel), std::ios::binary) << bytes;
  }
  std::string Read(const std::string& rel) const {
    std::ifstream in(Path(rel), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  std::string root_;
  std::vector<std::string> boxes_;  // texts, GBK
  int boxAnswer_ = IDNO;
};

}  // namespace client_test
