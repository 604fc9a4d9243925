// The HTML view against pages of a loopback server: what a page draws, a
// click on a link through OnBeforeNavigate2, pages that cannot be shown, and
// the automation values Navigate takes.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/gdi/testing.h"
#include "platform/mfc/afxwin.h"
#include "platform/mfc/htmlview.h"
#include "platform/mfc/htmlview_image.h"
#include "platform/mfc/htmlview_testing.h"
#include "platform/mfc/internet_fetch.h"
#include "platform/user/testing.h"
#include "tests/platform/web/held_lookup.h"
#include "tests/platform/web/http_peer.h"
#include "tests/common/heap_probe.h"
#include "tests/common/shots.h"
#include "tests/common/thread_state.h"
#include "tests/engine/picture_files.h"
#include "tests/image/fixtures.h"
#include "tests/image/jpeg_fixtures.h"
#include "tests/platform/bmp_file.h"

namespace {

using platform::testing::HtmlViewState;

// Records what OnBeforeNavigate2 sees and cancels while asked to.
class RecordingView : public CHtmlView {
 public:
  struct Seen {
    std::string url, target, headers, post;
    DWORD flags;
  };
  std::vector<Seen> seen;
  BOOL cancel = FALSE;

  void OnBeforeNavigate2(LPCTSTR url, DWORD flags, LPCTSTR target, CByteArray& post, LPCTSTR headers,
                         BOOL* pbCancel) override {
    std::string bytes(reinterpret_cast<const char*>(post.GetData()), static_cast<size_t>(post.GetSize()));
    seen.push_back({url, target ? target : "", headers ? headers : "", bytes, flags});
    *pbCancel = cancel;
  }
  IWebBrowser2* Browser() { return m_pBrowserApp; }
};

std::string Str(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A w x h RGB(A) PNG whose pixel (x, y) is rgba(x, y) = 0xRRGGBBAA.
template <class Rgba>
std::string Png(int w, int h, Rgba rgba) {
  picfiles::Png p;
  p.width = w;
  p.height = h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t v = rgba(x, y);
      p.samples.insert(p.samples.end(), {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                                         static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
    }
  return Str(picfiles::WritePng(p));
}

// Heading 0-40, red block 40-70, GBK paragraph 70-86, blue picture 86-96, yellow link 96-116.
const char kPage[] =
    "<html><head><title>t</title></head><body style=\"margin:0\">"
    "<h1 style=\"margin:0;height:40px;font-size:24px;color:#000080\">Head</h1>"
    "<div style=\"background-color:#ff0000;width:100px;height:30px\"></div>"
    "<p style=\"margin:0;color:#008000;font-size:16px;line-height:16px\">中文段落</p>"
    "<img style=\"display:block\" src=\"blue pic.png\" width=\"20\" height=\"10\">"
    "<a href=\"next.html\" style=\"display:block;width:100px;height:20px;background-color:#ffff00\"></a>"
    "</body></html>";

constexpr int kViewX = 10, kViewY = 20;  // the view inside its top-level window at (0, 0)

class HtmlViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::testing::UseBoxGlyphs(true);
    ASSERT_GT(peer.port(), 0);
    ASSERT_TRUE(top.CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS), "", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                             nullptr));
    view = new RecordingView;
    ASSERT_TRUE(view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(kViewX, kViewY, 310, 270), &top, 1));
  }
  void TearDown() override {
    top.DestroyWindow();  // the view goes with it and deletes itself
    platform::testing::RunUntilIdle();
    platform::testing::UseBoxGlyphs(false);
    platform::testing::SetFetchTimeouts({});
  }

  // Runs the loop until cond holds; false after 20 s (a broken build, not a timing).
  template <class F>
  bool WaitFor(F cond) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      platform::testing::RunUntilIdle();
      if (cond()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
    }
  }
  bool Settled(int pages) {
    return WaitFor([&] {
      auto s = HtmlViewState(view);
      return s.pendingDone() && s.pagesShown >= pages;
    });
  }
  // A pixel of the view, 0xRRGGBB.
  uint32_t Pixel(int x, int y) { return platform::testing::PixelAt(top.m_hWnd, kViewX + x, kViewY + y); }

  void PutPage() {
    peer.Put("page.gbk.html", kPage);
    peer.Put("blue pic.png", Png(2, 2, [](int, int) { return 0x0000FFFFu; }));  // asked for as "blue%20pic.png"
    peer.Put("next.html", "<html><body style=\"background-color:#00ff00\"></body></html>");
  }

  webtest::HttpPeer peer;
  CWnd top;
  RecordingView* view = nullptr;
};

TEST_F(HtmlViewTest, PageIsDrawnIntoTheWindow) {
  PutPage();
  view->Navigate(peer.Url("/page.gbk.html").c_str());
  ASSERT_TRUE(Settled(1));
  EXPECT_EQ(HtmlViewState(view).imagesArrived, 1);
  struct Probe {
    int x, y;
    uint32_t rgb;
    const char* what;
  } probes[] = {
      {3, 10, 0x000080, "heading text"},
      {200, 10, 0xFFFFFF, "right of the heading"},
      {50, 55, 0xFF0000, "block"},
      {150, 55, 0xFFFFFF, "right of the block"},
      {8, 78, 0x008000, "first GBK character"},
      {56, 78, 0x008000, "fourth GBK character"},
      {70, 78, 0xFFFFFF, "after four characters (not eight replacement ones)"},
      {10, 90, 0x0000FF, "picture, stretched"},
      {25, 90, 0xFFFFFF, "right of the picture"},
      {50, 106, 0xFFFF00, "link"},
      {50, 200, 0xFFFFFF, "below the page"},
  };
  for (const Probe& p : probes) EXPECT_EQ(Pixel(p.x, p.y), p.rgb) << p.what;
  EXPECT_EQ(view->seen.size(), 1u);
}

TEST_F(HtmlViewTest, Utf8PageByItsMetaCharset) {
  std::string page = std::string("<html><head><meta charset=\"utf-8\"></head><body style=\"margin:0\">") +
                     "<p style=\"margin:0;color:#008000;font-size:16px\">" + platform::FromU8(u8"中文段落") +
                     "</p></body></html>";
  peer.Put("utf8.html", page);
  view->Navigate(peer.Url("/utf8.html").c_str());
  ASSERT_TRUE(Settled(1));
  EXPECT_EQ(Pixel(56, 8), 0x008000u);
  EXPECT_EQ(Pixel(70, 8), 0xFFFFFFu);
}

TEST_F(HtmlViewTest, LinkClickGoesThroughBeforeNavigateAndTrueKeepsThePage) {
  PutPage();
  view->Navigate(peer.Url("/page.gbk.html").c_str());
  ASSERT_TRUE(Settled(1));

  view->cancel = TRUE;
  platform::testing::Click(kViewX + 50, kViewY + 106);
  platform::testing::RunUntilIdle();
  ASSERT_EQ(view->seen.size(), 2u);
  EXPECT_EQ(view->seen[1].url, peer.Url("/next.html"));  // resolved against the page
  EXPECT_EQ(HtmlViewState(view).navigations.size(), 1u);
  EXPECT_EQ(HtmlViewState(view).location, peer.Url("/page.gbk.html"));
  EXPECT_EQ(Pixel(50, 106), 0xFFFF00u);

  view->cancel = FALSE;
  platform::testing::Click(kViewX + 50, kViewY + 106);
  ASSERT_TRUE(Settled(2));
  EXPECT_EQ(view->seen.size(), 3u);
  EXPECT_EQ(HtmlViewState(view).location, peer.Url("/next.html"));
  EXPECT_EQ(Pixel(50, 106), 0x00FF00u);
}

TEST_F(HtmlViewTest, BadPagesGiveABlankOrPartialPage) {
  peer.Put("broken.html",
           "<html><body style=\"margin:0\"><div style=\"background-color:#ff0000;height:10px;padding:1px\">"
           "<p>unclosed <b><i>"
           "</div></table>&#xFFFFFFFF;&#0;<img src=\"missing.png\"><img src=\"junk.png\"><img src=\"\">"
           "<script>while(1){}</script><a href=\"javascript:alert(1)\">x</a>");
  peer.Put("junk.png", "\x89PNG\r\n\x1a\n not really");
  // Nesting deep enough to overflow a recursive layout: not laid out at all.
  std::string deep = "<html><body style=\"margin:0\"><div style=\"background:#ff0000;height:10px\">";
  for (int i = 0; i < 50000; ++i) deep += "<div>";
  peer.Put("deep.html", deep);
  // A span beyond int once threw litehtml's table layout out of its grid.
  peer.Put("span.html",
           "<html><body style=\"margin:0\"><table style=\"background:#ff0000\"><td rowspan=3555555555 "
           "colspan=-7>x</td></table>");
  struct Case {
    std::string path;
    uint32_t at00;  // pixel (0, 0) once shown
  } cases[] = {
      {"/broken.html", 0xFF0000},
      {"/missing.html", 0x0000FF},  // the server's own 404 page
      {"/status/500", 0xFFFFFF},
      {"/echo\x01\x02", 0xFFFFFF},
      {"/deep.html", 0xFFFFFF},
      {"/span.html", 0xFF0000},
  };
  int pages = 0;
  for (const Case& c : cases) {
    view->Navigate(peer.Url(c.path).c_str());
    ASSERT_TRUE(Settled(++pages)) << c.path;
    EXPECT_EQ(Pixel(0, 0), c.at00) << c.path;
  }
  EXPECT_EQ(HtmlViewState(view).imagesArrived, 2);  // the missing and the junk picture, both failed
}

// 0xRRGGBB of a colour with alpha a drawn over the page's white.
uint32_t OverWhite(uint32_t rgb, unsigned a) {
  uint32_t out = 0;
  for (int shift = 16; shift >= 0; shift -= 8) {
    const unsigned c = (rgb >> shift) & 0xFF;
    out |= ((c * a + 255 * (255 - a) + 127) / 255) << shift;
  }
  return out;
}

// 0xRRGGBB of libjpeg's own decode of a file.
std::function<uint32_t(int, int)> JpegPixels(const std::vector<uint8_t>& file) {
  const jfx::Decoded d = jfx::Reference(file);
  return [d](int x, int y) {
    const uint8_t* p = &d.samples[(static_cast<size_t>(y) * d.width + x) * d.components];
    if (d.components == 4) {  // inks stored inverted, as Adobe's files do (and browsers read them)
      uint32_t rgb = 0;
      for (int c = 0; c < 3; ++c) rgb = rgb << 8 | (p[c] * p[3] + 127u) / 255u;
      return rgb;
    }
    return d.components == 1 ? p[0] * 0x010101u : (p[0] << 16 | p[1] << 8 | p[2]);
  };
}

// A PNG of 1 x 1 whose data chunk claims 2 GB of the 63 bytes there are.
std::string LyingPng() {
  std::string good = Png(1, 1, [](int, int) { return 0xFF0000FFu; });
  std::string png = good.substr(0, 33);  // signature and header
  const char idat[] = {0x7F, static_cast<char>(0xFF), static_cast<char>(0xFF), static_cast<char>(0xF0), 'I', 'D', 'A', 'T'};
  png.append(idat, sizeof idat);
  png.append(22, '\x78');
  return png;
}

// Every kind of picture a page may hold, each in a 20 x 10 box of its own row:
// a good one is drawn with its own pixels, a bad one leaves its box white,
// and no picture makes the view ask for a large block before it is refused.
TEST_F(HtmlViewTest, PicturesAreDrawnByKindAndABadOneLeavesItsBoxWhite) {
  constexpr int kW = 20, kH = 10;
  const auto white = [](int, int) { return 0xFFFFFFu; };
  const auto rgba = [](int x, int y) { return static_cast<uint32_t>(x * 12) << 24 | (y * 25) << 16 | 200u << 8 | ((x + y) % 2 ? 255u : 90u); };

  // The first frame (interlaced, placed inside the screen, index 0 transparent) is drawn; the second never.
  fx::Gif twoFrames;
  twoFrames.width = kW;
  twoFrames.height = kH;
  twoFrames.global = {{0, 0, 0}, {255, 0, 0}, {0, 128, 0}, {0, 0, 255}};
  std::vector<uint8_t> indices;
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 10; ++x) indices.push_back(static_cast<uint8_t>((x + 2 * y) % 4));
  fx::GifFrame first = fx::Frame(5, 2, 10, 6, indices);
  first.interlaced = true;
  first.gce = true;
  first.trans = 0;
  twoFrames.frames = {first, fx::Frame(0, 0, kW, kH, std::vector<uint8_t>(kW * kH, 3))};
  const auto gifPixel = [indices](int x, int y) {
    if (x < 5 || x >= 15 || y < 2 || y >= 8) return 0xFFFFFFu;
    static const uint32_t kColours[4] = {0xFFFFFF, 0xFF0000, 0x008000, 0x0000FF};
    return kColours[indices[static_cast<size_t>((y - 2) * 10 + (x - 5))]];
  };
  fx::Gif bomb;  // a screen of 16384 x 16383 in a few hundred bytes
  bomb.width = 16384;
  bomb.height = 16383;
  bomb.global = twoFrames.global;
  bomb.frames = {fx::Frame(0, 0, 1, 1, {1})};
  fx::Gif hugeFrame = bomb;
  hugeFrame.width = kW;
  hugeFrame.height = kH;
  hugeFrame.frames = {fx::Frame(0, 0, 5000, 1, std::vector<uint8_t>(5000, 1))};

  jfx::Jpeg colour = jfx::Make(kW, kH, 3);
  jfx::Jpeg progressive = jfx::Make(kW, kH, 3, true, false);
  jfx::Jpeg grey = jfx::Make(kW, kH, 1);
  jfx::Jpeg cmyk = jfx::Make(kW, kH, 4);
  const std::vector<uint8_t> colourJpeg = jfx::Encode(colour), progressiveJpeg = jfx::Encode(progressive),
                             greyJpeg = jfx::Encode(grey), cmykJpeg = jfx::Encode(cmyk);
  std::ifstream in(FUZZ_SEED_DIR "/image_jpeg/d09582d004d5802c1b3ef1b3f669b6417b27f9ff", std::ios::binary);
  const std::string seed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(seed.empty());
  const std::string goodPng = Png(kW, kH, rgba);

  struct Case {
    const char* name;
    std::string bytes;
    std::function<uint32_t(int, int)> pixel;
  } cases[] = {
      {"rgba.png", goodPng, [&](int x, int y) { return OverWhite(rgba(x, y) >> 8, rgba(x, y) & 0xFF); }},
      {"colour.jpg", Str(colourJpeg), JpegPixels(colourJpeg)},
      {"progressive.jpg", Str(progressiveJpeg), JpegPixels(progressiveJpeg)},
      {"grey.jpg", Str(greyJpeg), JpegPixels(greyJpeg)},
      {"cmyk.jpg", Str(cmykJpeg), JpegPixels(cmykJpeg)},
      {"frames.gif", Str(fx::Encode(twoFrames)), gifPixel},
      {"huffman.jpg", seed, white},  // its code counts overrun the tables
      {"lying.png", LyingPng(), white},
      {"truncated.png", goodPng.substr(0, goodPng.size() / 2), white},
      {"wide.png", Png(4097, 1, [](int, int) { return 0xFF0000FFu; }), white},
      {"bomb.gif", Str(fx::Encode(bomb)), white},
      {"frame.gif", Str(fx::Encode(hugeFrame)), white},
      {"blue.bmp", test_bmp::SolidBmp(kW, kH, 0x0000FF), [](int, int) { return 0x0000FFu; }},
      {"tall.bmp", test_bmp::SolidBmp(1, 5000, 0x0000FF), white},
  };
  ASSERT_EQ(LyingPng().size(), 63u);
  std::string page = "<html><body style=\"margin:0\">";
  for (const Case& c : cases) {
    peer.Put(c.name, c.bytes);
    page += std::string("<img style=\"display:block\" width=\"20\" height=\"10\" src=\"") + c.name + "\">";
  }
  peer.Put("pictures.html", page + "</body></html>");

  heapprobe::LargestBlock largest;
  view->Navigate(peer.Url("/pictures.html").c_str());
  ASSERT_TRUE(Settled(1));
  EXPECT_EQ(HtmlViewState(view).imagesArrived, static_cast<int>(std::size(cases)));
  shots::Save(top.m_hWnd, "web/pictures");
  if (heapprobe::kAvailable) {
    EXPECT_LT(largest.bytes(), 16u << 20);
  }
  for (size_t row = 0; row < std::size(cases); ++row) {
    int wrong = 0;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const uint32_t got = Pixel(x, static_cast<int>(row) * kH + y), want = cases[row].pixel(x, y);
        if (got != want && ++wrong == 1) {
          ADD_FAILURE() << cases[row].name << " at " << x << "," << y << ": " << std::hex << got << " not " << want;
        }
      }
    }
    EXPECT_EQ(wrong, 0) << cases[row].name;
  }
  EXPECT_EQ(Pixel(kW, 0), 0xFFFFFFu);  // right of the pictures
}

// The page's pixel budget: a picture larger than what is left is refused before it is decoded.
TEST(HtmlViewPictures, BudgetAndSideAreCheckedBeforeDecoding) {
  const std::string png = Png(100, 50, [](int, int) { return 0x00FF00FFu; });
  struct Case {
    int64_t budget;
    int width;
  } cases[] = {{5000, 100}, {4999, 0}, {0, 0}, {-1, 0}, {int64_t{1} << 40, 100}};
  for (const Case& c : cases) {
    int w = -1, h = -1;
    HBITMAP bitmap = platform::html::DecodeImage(png, c.budget, &w, &h);
    EXPECT_EQ(bitmap != nullptr, c.width != 0) << c.budget;
    EXPECT_EQ(w, c.width) << c.budget;
    EXPECT_EQ(h, c.width ? 50 : 0) << c.budget;
    if (bitmap) DeleteObject(bitmap);
  }
  int w = 0, h = 0;
  EXPECT_EQ(platform::html::DecodeImage(Png(4097, 1, [](int, int) { return 0xFFu; }), &w, &h), nullptr);
  EXPECT_EQ(platform::html::DecodeImage(std::string(platform::html::kMaxPictureBytes + 1, '\xFF'), &w, &h), nullptr);
}

TEST_F(HtmlViewTest, UnreachableAndOtherAddressesShowABlankPage) {
  PutPage();
  view->Navigate(peer.Url("/page.gbk.html").c_str());
  ASSERT_TRUE(Settled(1));
  const char* urls[] = {"http://127.0.0.1:1/x.html", "about:blank", "ftp://127.0.0.1/", "not a url"};
  int pages = 1;
  for (const char* url : urls) {
    view->Navigate(url);
    ASSERT_TRUE(Settled(++pages)) << url;
    EXPECT_EQ(Pixel(50, 55), 0xFFFFFFu) << url;
  }
}

TEST_F(HtmlViewTest, SilentServerNeverHoldsTheWindowAndALaterPageWins) {
  PutPage();
  platform::testing::SetFetchTimeouts({2000, 500, 5000});
  view->Navigate(peer.Url("/silent").c_str());
  platform::testing::RunUntilIdle();  // returns: the download waits on its own thread
  EXPECT_EQ(HtmlViewState(view).pagesShown, 0);
  EXPECT_EQ(HtmlViewState(view).pending, 1);
  ASSERT_TRUE(Settled(1));  // given up after the stall: blank
  EXPECT_EQ(Pixel(50, 55), 0xFFFFFFu);

  platform::testing::SetFetchTimeouts({});  // a busy machine must not time the real page out

  view->Navigate(peer.Url("/silent").c_str());
  view->Navigate(peer.Url("/page.gbk.html").c_str());  // the silent one is cancelled
  ASSERT_TRUE(Settled(2));
  EXPECT_EQ(HtmlViewState(view).location, peer.Url("/page.gbk.html"));
  EXPECT_EQ(Pixel(50, 55), 0xFF0000u);
}

// The view's download thread is inside a download that never ends when the
// view goes: the download is given up and the thread gone before the window's
// destruction returns.
TEST_F(HtmlViewTest, ViewMayGoWhileADownloadRuns) {
  const std::set<pid_t> before = threadstate::Threads();
  view->Navigate(peer.Url("/silent").c_str());
  EXPECT_EQ(HtmlViewState(view).pending, 1);
  // The worker is the new thread that waits for the silent server; other
  // threads the download starts (a resolver's) may come and go beside it.
  pid_t worker = 0;
  std::string seen;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!worker && std::chrono::steady_clock::now() < deadline) {
    for (pid_t id : threadstate::Threads()) {
      if (before.count(id)) continue;
      const long call = threadstate::BlockedIn(id);
      if (call == SYS_poll || call == SYS_ppoll) worker = id;
      if (seen.find(" " + std::to_string(id) + ":") == std::string::npos)
        seen += " " + std::to_string(id) + ":" + std::to_string(call);
    }
    if (!worker) std::this_thread::yield();
  }
  ASSERT_NE(worker, 0) << "no new thread waits for the silent server; new threads (id:call)" << seen;
  const auto start = std::chrono::steady_clock::now();
  top.DestroyWindow();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));  // not the 30 s stall
  EXPECT_FALSE(threadstate::Threads().count(worker));
  platform::testing::RunUntilIdle();
  EXPECT_FALSE(IsWindow(top.m_hWnd));
}

// The same while the download still waits for a name lookup that does not
// answer: the view's end does not wait for the resolver.
TEST_F(HtmlViewTest, ViewMayGoWhileANameLookupWaits) {
  heldlookup::Hold("advert.held-lookup.test");
  view->Navigate("http://advert.held-lookup.test/index.html");
  const bool started = heldlookup::AwaitWaiting();
  top.DestroyWindow();
  const bool stillWaiting = heldlookup::Waiting();
  heldlookup::Release();
  ASSERT_TRUE(started);
  EXPECT_TRUE(stillWaiting) << "the view's end waited for the name lookup";
  platform::testing::RunUntilIdle();
  EXPECT_FALSE(IsWindow(top.m_hWnd));
}

// An answer that reaches the queue after the last look but before the window goes is never handled:
// the view frees it (LeakSanitizer would see it otherwise).
TEST_F(HtmlViewTest, AnAnswerLeftInTheQueueGoesWithTheView) {
  peer.Put("plain.html", "<html><body></body></html>");
  view->Navigate(peer.Url("/plain.html").c_str());
  const UINT kFetched = 0xC0C1;  // the layer's download answer
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  MSG msg;
  while (!PeekMessageA(&msg, view->m_hWnd, kFetched, kFetched, PM_NOREMOVE)) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
  }
  top.DestroyWindow();
  platform::testing::RunUntilIdle();
  EXPECT_FALSE(IsWindow(top.m_hWnd));
}

TEST_F(HtmlViewTest, WheelScrollsATallPage) {
  peer.Put("tall.html",
           "<html><body style=\"margin:0\"><div style=\"height:1000px;background:#ff0000\"></div>"
           "<div style=\"height:100px;background:#0000ff\"></div></body></html>");
  view->Navigate(peer.Url("/tall.html").c_str());
  ASSERT_TRUE(Settled(1));
  EXPECT_EQ(HtmlViewState(view).documentHeight, 1100);
  SetFocus(view->m_hWnd);
  for (int i = 0; i < 40; ++i) platform::testing::Wheel(-WHEEL_DELTA, kViewX + 5, kViewY + 5);
  platform::testing::RunUntilIdle();
  EXPECT_EQ(HtmlViewState(view).scrollY, 1100 - 250);  // stops at the bottom
  EXPECT_EQ(Pixel(5, 240), 0x0000FFu);
}

// A page taller than the view gets a vertical bar and is laid out beside it;
// the bar's arrow and track scroll it, and a page that fits takes the bar away.
TEST_F(HtmlViewTest, ATallPageShowsABarThatScrollsIt) {
  peer.Put("tall.html",
           "<html><body style=\"margin:0\"><div style=\"height:1000px;background:#ff0000\"></div>"
           "<div style=\"height:100px;background:#0000ff\"></div></body></html>");
  peer.Put("short.html", "<html><body style=\"margin:0\"><div style=\"height:50px;background:#00ff00\"></div>"
                         "</body></html>");
  view->Navigate(peer.Url("/tall.html").c_str());
  ASSERT_TRUE(Settled(1));
  const int bar = GetSystemMetrics(SM_CXVSCROLL);
  ASSERT_TRUE(view->GetStyle() & WS_VSCROLL);
  CRect client;
  view->GetClientRect(&client);
  EXPECT_EQ(client.Width(), 300 - bar);
  EXPECT_EQ(Pixel(300 - bar - 1, 5), 0xFF0000u) << "the page fills the width beside the bar";
  EXPECT_NE(Pixel(300 - bar / 2, 30), 0xFF0000u) << "the bar, not the page, at the right";

  const int barX = kViewX + 300 - bar / 2;  // screen: the top-level window is at (0, 0)
  platform::testing::Click(barX, kViewY + 250 - bar / 2);  // the down arrow
  platform::testing::RunUntilIdle();
  EXPECT_EQ(HtmlViewState(view).scrollY, 20);
  for (int i = 0; i < 10; ++i) platform::testing::Click(barX, kViewY + 250 - bar - 2);  // the track below the thumb
  platform::testing::RunUntilIdle();
  EXPECT_EQ(HtmlViewState(view).scrollY, 1100 - 250) << "paged to the bottom";
  EXPECT_EQ(Pixel(5, 240), 0x0000FFu);
  shots::Save(top.m_hWnd, "html_view_bar");
  platform::testing::Click(barX, kViewY + bar / 2);  // the up arrow
  platform::testing::RunUntilIdle();
  EXPECT_EQ(HtmlViewState(view).scrollY, 1100 - 250 - 20);

  view->Navigate(peer.Url("/short.html").c_str());
  ASSERT_TRUE(Settled(2));
  EXPECT_FALSE(view->GetStyle() & WS_VSCROLL);
  view->GetClientRect(&client);
  EXPECT_EQ(client.Width(), 300);
  EXPECT_EQ(Pixel(298, 5), 0x00FF00u);
}

TEST_F(HtmlViewTest, BrowserNavigateUnpacksItsVariants) {
  const char16_t url[] = u"about:blank";
  BSTR bstr = SysAllocString(url);
  VARIANT flags, target, post, headers;
  for (VARIANT* v : {&flags, &target, &post, &headers}) VariantInit(v);
  flags.vt = VT_I4;
  flags.lVal = 0x20;
  target.vt = VT_BSTR;
  target.bstrVal = SysAllocString(u"_self");
  headers.vt = VT_BSTR;
  headers.bstrVal = SysAllocString(u"X-A: 中\r\n");
  post.vt = VT_ARRAY | VT_UI1;
  post.parray = SafeArrayCreateVector(VT_UI1, 0, 3);
  std::memcpy(post.parray->pvData, "a\0b", 3);
  EXPECT_EQ(view->Browser()->Navigate(bstr, &flags, &target, &post, &headers), S_OK);
  ASSERT_EQ(view->seen.size(), 1u);
  EXPECT_EQ(view->seen[0].url, "about:blank");
  EXPECT_EQ(view->seen[0].flags, 0x20u);
  EXPECT_EQ(view->seen[0].target, "_self");
  EXPECT_EQ(view->seen[0].headers, "X-A: 中\r\n");  // GBK, as every 8-bit text
  EXPECT_EQ(view->seen[0].post, std::string("a\0b", 3));
  // Empty and missing variants are no arguments.
  VARIANT empty;
  VariantInit(&empty);
  EXPECT_EQ(view->Browser()->Navigate(bstr, nullptr, &empty, nullptr, &empty), S_OK);
  EXPECT_EQ(view->seen[1].flags, 0u);
  EXPECT_EQ(view->Browser()->Navigate(nullptr, nullptr, nullptr, nullptr, nullptr), E_INVALIDARG);
  for (VARIANT* v : {&flags, &target, &post, &headers}) EXPECT_EQ(VariantClear(v), S_OK);
  SysFreeString(bstr);
}

// The advert pane's control: the plain window answer to WM_MOUSEACTIVATE, so
// a click never makes it its frame's active view.
class ControlView : public CHtmlView {
 protected:
  afx_msg int OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message) {
    return CWnd::OnMouseActivate(pDesktopWnd, nHitTest, message);
  }
  void PostNcDestroy() override {}  // a member of its test
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(ControlView, CHtmlView)
  ON_WM_MOUSEACTIVATE()
END_MESSAGE_MAP()

class PlainView : public CView {
 public:
  void OnDraw(CDC*) override {}
};

TEST_F(HtmlViewTest, ClickOnAControlKeepsTheFramesActiveView) {
  PutPage();
  auto* frame = new CFrameWnd;
  ASSERT_TRUE(frame->Create(nullptr, "f", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 300)));
  auto* pane = new PlainView;
  ASSERT_TRUE(pane->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 300), frame, 2));
  ControlView control;
  ASSERT_TRUE(control.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(100, 0, 400, 300), frame, 3));
  frame->SetActiveView(pane);
  control.Navigate(peer.Url("/page.gbk.html").c_str());
  ASSERT_TRUE(WaitFor([&] { return HtmlViewState(&control).pagesShown == 1 && HtmlViewState(&control).pending == 0; }));
  platform::testing::Click(100 + 50, 106);  // on the link
  ASSERT_TRUE(WaitFor([&] { return HtmlViewState(&control).pagesShown == 2 && HtmlViewState(&control).pending == 0; }));
  EXPECT_EQ(HtmlViewState(&control).location, peer.Url("/next.html"));
  EXPECT_EQ(frame->GetActiveView(), pane);
  control.DestroyWindow();
  frame->DestroyWindow();
  platform::testing::RunUntilIdle();
}

TEST(OleAutomation, StringsVariantsAndArrays) {
  BSTR s = SysAllocString(u"ab中");
  EXPECT_EQ(SysStringLen(s), 3u);
  EXPECT_EQ(s[3], 0);
  BSTR part = SysAllocStringLen(u"xyz", 2);
  EXPECT_EQ(std::u16string(part, SysStringLen(part)), u"xy");
  BSTR zeros = SysAllocStringLen(nullptr, 4);
  EXPECT_EQ(SysStringLen(zeros), 4u);
  EXPECT_EQ(zeros[0], 0);
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  SysFreeString(nullptr);
  SysFreeString(part);
  SysFreeString(zeros);

  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = s;  // the variant owns it now
  EXPECT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(v.vt, VT_EMPTY);

  SAFEARRAY* a = SafeArrayCreateVector(VT_UI1, 0, 5);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->cDims, 1);
  EXPECT_EQ(a->cbElements, 1u);
  void* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(a, &data), S_OK);
  std::memcpy(data, "hello", 5);
  EXPECT_EQ(SafeArrayDestroy(a), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(SafeArrayUnaccessData(a), S_OK);
  EXPECT_EQ(SafeArrayUnaccessData(a), E_INVALIDARG);
  v.vt = VT_ARRAY | VT_UI1;
  v.parray = a;
  EXPECT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(SafeArrayCreateVector(VT_UI1, 0, 0x7FFFFFFF), nullptr);
  EXPECT_EQ(SafeArrayCreateVector(VT_NULL, 0, 1), nullptr);
  SAFEARRAY* empty = SafeArrayCreateVector(VT_UI1, 0, 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(SafeArrayDestroy(empty), S_OK);
}

}  // namespace
