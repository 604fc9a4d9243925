// A top window, a scratch folder of emoticon bitmaps and a reading of the
// rich edit's runs, for the chat display, pane and picker tests.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/kernel/clock.h"
#include "platform/mfc/afxwin.h"
#include "platform/user/richedit_testing.h"
#include "platform/user/testing.h"
#include "tests/client/ui/ui_test_util.h"

namespace client_test {

// "text|height|colour|effects" per run; "[obj WxH]" for a picture, "\r" for a break.
inline std::vector<std::string> RunsOf(HWND richEdit) {
  std::vector<std::string> out;
  for (const platform::testing::RichRun& r : platform::testing::RichEditRuns(richEdit)) {
    if (r.object) {
      out.push_back("[obj " + std::to_string(r.objectSize.cx) + "x" + std::to_string(r.objectSize.cy) + "]");
      continue;
    }
    out.push_back(r.text + "|" + std::to_string(r.format.yHeight) + "|" + std::to_string(r.format.crTextColor) + "|" +
                  std::to_string(r.format.dwEffects & 0x27));
  }
  return out;
}

class ChatFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/mj_chat_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    faceDir_ = dir_ + "/";
    LPCTSTR cls = AfxRegisterWndClass(0, nullptr, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    ASSERT_TRUE(top_.CreateEx(0, cls, "", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr));
  }
  void TearDown() override {
    top_.DestroyWindow();
    platform::testing::RunUntilIdle();
    std::filesystem::remove_all(dir_);
  }
  void Face(const std::string& name, int w = 20, int h = 20, COLORREF c = 0x0000FF) {
    WriteSolidBmp(faceDir_ + name, w, h, c);
  }

  std::string dir_, faceDir_;
  CWnd top_;
};

}  // namespace client_test
