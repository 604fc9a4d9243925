// The HTML view's drawing side: litehtml's document container over the
// layer's GDI and fonts, page text to UTF-8.
#pragma once

#include <litehtml.h>

#include <functional>
#include <map>
#include <set>
#include <string>

#include "platform/gdi/gdi.h"
#include "platform/mfc/htmlview_image.h"

namespace platform::html {

// Page bytes as UTF-8, by the answer's charset, else a <meta> charset, else
// UTF-8 when the bytes are valid UTF-8, else GBK.
std::string PageToUtf8(const std::string& bytes, const std::string& contentType);

// How deep the page's elements nest, counted from its tags (void elements,
// those closed implicitly, comments, scripts and styles skipped). litehtml
// recurses per level, so very deep pages are not laid out.
int NestingDepth(const std::string& html);

// Resolves `ref` against `base` (both UTF-8); fragments dropped.
std::string ResolveUrl(const std::string& base, const std::string& ref);

std::u16string Utf8ToUtf16(const std::string& utf8);

struct Image {
  HBITMAP bitmap = nullptr;  // null while loading or when it failed
  int width = 0, height = 0;
};

class Painter : public litehtml::document_container {
 public:
  struct Host {
    std::function<void(const std::string&)> requestImage;  // absolute URL, asked once per page
    std::function<void(const std::string&)> anchorClicked;  // absolute URL
    std::function<RECT()> clientRect;
  };
  explicit Painter(Host host);
  ~Painter();
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;

  // A new page: its address, no images.
  void Reset(const std::string& baseUrl);
  void SetImage(const std::string& url, const Image& image);
  // The DC being painted (clip changes go to it); null outside painting.
  void SetDC(HDC dc) { m_dc = dc; }
  const std::string& cursor() const { return m_cursor; }

  litehtml::uint_ptr create_font(const litehtml::tchar_t* faceName, int size, int weight, litehtml::font_style italic,
                                 unsigned int decoration, litehtml::font_metrics* fm) override;
  void delete_font(litehtml::uint_ptr hFont) override;
  int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr hFont) override;
  void draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr hFont,
                 litehtml::web_color color, const litehtml::position& pos) override;
  int pt_to_px(int pt) const override;
  int get_default_font_size() const override;
  const litehtml::tchar_t* get_default_font_name() const override;
  void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override;
  void load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, bool redraw_on_ready) override;
  void get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, litehtml::size& sz) override;
  void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override;
  void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders, const litehtml::position& draw_pos,
                    bool root) override;
  void set_caption(const litehtml::tchar_t* caption) override;
  void set_base_url(const litehtml::tchar_t* base_url) override;
  void link(const std::shared_ptr<litehtml::document>& doc, const litehtml::element::ptr& el) override;
  void on_anchor_click(const litehtml::tchar_t* url, const litehtml::element::ptr& el) override;
  void set_cursor(const litehtml::tchar_t* cursor) override;
  void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override;
  void import_css(litehtml::tstring& text, const litehtml::tstring& url, litehtml::tstring& baseurl) override;
  void set_clip(const litehtml::position& pos, const litehtml::border_radiuses& bdr_radius, bool valid_x,
                bool valid_y) override;
  void del_clip() override;
  void get_client_rect(litehtml::position& client) const override;
  std::shared_ptr<litehtml::element> create_element(const litehtml::tchar_t* tag_name,
                                                    const litehtml::string_map& attributes,
                                                    const std::shared_ptr<litehtml::document>& doc) override;
  void get_media_features(litehtml::media_features& media) const override;
  void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override;

 private:
  const Image* FindImage(const char* src, const char* baseurl) const;
  void DrawImage(HDC dc, const Image& image, int x, int y, int width, int height);

  Host m_host;
  HDC m_measure;  // a memory DC for text widths and metrics
  HDC m_dc = nullptr;
  std::vector<int> m_clipSaves;
  std::string m_baseUrl;
  std::string m_cursor;
  std::map<std::string, Image> m_images;  // by absolute URL
  std::set<std::string> m_asked;
};

// The default look of HTML elements (display, margins, fonts of headings ...).
const char* DefaultStyleSheet();

}  // namespace platform::html
