// The GDI table tests' canvas: a skin folder of the test's own, loaded as the
// current skin before the table takes its named bitmaps, and an 800 x 600
// colour memory DC filled grey for the table to paint into.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/mfc/afxwin.h"
#include "platform/skin/skin.h"

namespace table_v1_test {

constexpr uint32_t kCanvasRgb = 0x808080;

inline COLORREF Ref(uint32_t rgb) { return RGB(rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF); }

template <class Table>
class V1SkinFixture : public ::testing::Test {
 protected:
  // Writes the skin's bitmaps with Put; skin.ini is there already.
  virtual void WriteBitmaps() = 0;

  void SetUp() override {
    char tmpl[] = "/tmp/mj_v1_XXXXXX";
    root_ = mkdtemp(tmpl);
    Put("skin.ini", "[SKIN]\r\nName=V1\r\n");
    WriteBitmaps();
    ASSERT_TRUE(qxSkinOrdinal3((root_ + "/skin.ini").c_str(), 1));
    t_.LoadTableBitmaps();
    HDC screen = ::GetDC(nullptr);
    HDC dc = ::CreateCompatibleDC(screen);
    bitmap_ = ::CreateCompatibleBitmap(screen, 800, 600);  // colour, unlike a fresh memory DC's
    ::ReleaseDC(nullptr, screen);
    old_ = ::SelectObject(dc, bitmap_);
    dc_.Attach(dc);
    Clear();
  }
  void TearDown() override {
    ::SelectObject(dc_.m_hDC, old_);
    dc_.DeleteDC();
    ::DeleteObject(bitmap_);
    qxSkinOrdinal2();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  void Put(const std::string& name, const std::string& bytes) {
    std::ofstream(std::filesystem::path(root_) / name, std::ios::binary) << bytes;
  }
  void Clear() {
    const RECT all{0, 0, 800, 600};
    HBRUSH grey = ::CreateSolidBrush(Ref(kCanvasRgb));
    ::FillRect(dc_.m_hDC, &all, grey);
    ::DeleteObject(grey);
  }
  COLORREF At(int x, int y) { return ::GetPixel(dc_.m_hDC, x, y); }

  std::string root_;
  Table t_;
  CDC dc_;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

}  // namespace table_v1_test
