// Another program's presence on an X server: a connection of its own that
// colours the root window and maps flat-coloured windows, kept while it lives.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace x11test {

class OtherProgram {
 public:
  explicit OtherProgram(const std::string& display) {
    c_ = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(c_)) return;
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
  }
  ~OtherProgram() { xcb_disconnect(c_); }
  OtherProgram(const OtherProgram&) = delete;
  OtherProgram& operator=(const OtherProgram&) = delete;

  bool Connected() const { return screen_ != nullptr; }
  int Depth() const { return screen_ ? screen_->root_depth : 0; }

  // The pixel of the nearest colour the screen shows, and that colour as
  // 0xRRGGBB, as the server itself reports it.
  bool Colour(uint32_t rgb, uint32_t* pixel, uint32_t* shown) {
    const auto level = [](uint32_t v) { return static_cast<uint16_t>(v * 257); };
    xcb_alloc_color_reply_t* r = xcb_alloc_color_reply(
        c_, xcb_alloc_color(c_, screen_->default_colormap, level(rgb >> 16 & 0xFF), level(rgb >> 8 & 0xFF), level(rgb & 0xFF)),
        nullptr);
    if (!r) return false;
    *pixel = r->pixel;
    *shown = static_cast<uint32_t>(r->red >> 8) << 16 | static_cast<uint32_t>(r->green >> 8) << 8 | (r->blue >> 8);
    std::free(r);
    return true;
  }

  // The root window's background; false when the colour cannot be had.
  bool PaintRoot(uint32_t rgb, uint32_t* shown) {
    uint32_t pixel = 0;
    if (!Colour(rgb, &pixel, shown)) return false;
    xcb_change_window_attributes(c_, screen_->root, XCB_CW_BACK_PIXEL, &pixel);
    xcb_clear_area(c_, 0, screen_->root, 0, 0, 0, 0);
    return Sync();
  }

  // A mapped window of one colour that no window manager moves.
  bool Window(int x, int y, int w, int h, uint32_t rgb, uint32_t* shown) {
    uint32_t pixel = 0;
    if (!Colour(rgb, &pixel, shown)) return false;
    const xcb_window_t win = xcb_generate_id(c_);
    const uint32_t values[] = {pixel, 1};
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, win, screen_->root, static_cast<int16_t>(x), static_cast<int16_t>(y),
                      static_cast<uint16_t>(w), static_cast<uint16_t>(h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen_->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c_, win);
    return Sync();
  }

 private:
  // A round trip: everything asked before has been done by the server.
  bool Sync() {
    xcb_get_input_focus_reply_t* r = xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr);
    const bool ok = r != nullptr;
    std::free(r);
    return ok && !xcb_connection_has_error(c_);
  }

  xcb_connection_t* c_ = nullptr;
  xcb_screen_t* screen_ = nullptr;
};

}  // namespace x11test
