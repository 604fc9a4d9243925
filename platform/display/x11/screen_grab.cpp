/*
 * Copies a rectangle of an X server's root window into a Surface as 0x00RRGGBB words. ReadRoot
 * drives it: it opens a connection, works out the pixel layout from the server's setup data, clips
 * the rectangle to the root window and requests the image in bands of rows. Each reply goes
 * through ConvertRows, which checks layout and length before it writes that band into its place in
 * the surface. Nothing is shared between calls; the connection closes on every return path.
 */
#include "platform/display/x11/screen_grab.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <memory>

namespace platform::display::x11 {

namespace {

// Each reply stays a few megabytes, well inside what any server sends at once.
constexpr size_t kBandBytes = 4u << 20;

// One colour channel of a pixel, derived from its mask: a green mask of 0x07E0 gives shift 5 and
// bits 6.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
};

Channel ChannelOf(uint32_t mask) {
  Channel ch;
  ch.mask = mask;
  // countr_zero(0) is 32, and shifting a 32-bit value by that is undefined. Leaving bits at 0
  // makes Contiguous reject the channel.
  if (!mask) return ch;
  ch.shift = std::countr_zero(mask);
  ch.bits = std::popcount(mask);
  return ch;
}

// Wider channels keep their top eight bits; narrower ones are scaled with rounding, so full
// intensity becomes 255. A 5-bit 16 becomes (16 * 255 + 15) / 31 = 132. The mask must have passed
// Contiguous, since zero bits would divide by zero.
uint32_t Widen(uint32_t pixel, const Channel& ch) {
  const uint32_t v = (pixel & ch.mask) >> ch.shift;
  if (ch.bits >= 8) return v >> (ch.bits - 8);
  const uint32_t top = (1u << ch.bits) - 1;
  return (v * 255 + top / 2) / top;
}

// A channel must be one run of bits; a gap would not widen to a level.
bool Contiguous(const Channel& ch) { return ch.bits > 0 && ch.bits <= 16 && (ch.mask >> ch.shift) == (1u << ch.bits) - 1; }

bool LayoutOf(const xcb_setup_t* setup, const xcb_screen_t* screen, PixelLayout* out) {
  PixelLayout layout;
  layout.msbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
  bool haveFormat = false;
  // Depth alone does not give the storage size: depth 24 is commonly stored in 32 bits per pixel,
  // so the size comes from the format listed for the root's depth.
  for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
    if (f.data->depth == screen->root_depth) {
      layout.bitsPerPixel = f.data->bits_per_pixel;
      layout.scanlinePad = f.data->scanline_pad;
      haveFormat = true;
      break;
    }
  if (!haveFormat) return false;
  for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d))
    for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
      if (v.data->visual_id == screen->root_visual) {
        // A palette screen's pixels name colour-map entries, not colours.
        if (v.data->_class != XCB_VISUAL_CLASS_TRUE_COLOR) return false;
        layout.redMask = v.data->red_mask;
        layout.greenMask = v.data->green_mask;
        layout.blueMask = v.data->blue_mask;
        *out = layout;
        return true;
      }
  return false;
}

// A connection that failed to open is still an object that has to be released, so this also runs
// when ReadRoot leaves on a connection error.
struct Disconnect {
  void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};

}  // namespace

size_t RowBytes(const PixelLayout& layout, int width) {
  if (width <= 0 || layout.bitsPerPixel <= 0 || layout.scanlinePad <= 0) return 0;
  const size_t bits = static_cast<size_t>(width) * static_cast<size_t>(layout.bitsPerPixel);
  const size_t pad = static_cast<size_t>(layout.scanlinePad);
  // Rounds up to whole pad units: 5 pixels of 24 bits are 120 bits, padded to 128, which is 16
  // bytes.
  return (bits + pad - 1) / pad * pad / 8;
}

bool ConvertRows(const PixelLayout& layout, const uint8_t* data, size_t length, int width, int height,
                 uint32_t* out, size_t outStride) {
  const int bpp = layout.bitsPerPixel;
  if (bpp != 16 && bpp != 24 && bpp != 32) return false;
  if (layout.scanlinePad != 8 && layout.scanlinePad != 16 && layout.scanlinePad != 32) return false;
  const Channel red = ChannelOf(layout.redMask), green = ChannelOf(layout.greenMask), blue = ChannelOf(layout.blueMask);
  if (!Contiguous(red) || !Contiguous(green) || !Contiguous(blue)) return false;
  if (width <= 0 || height <= 0 || !data || !out || outStride < static_cast<size_t>(width)) return false;
  const size_t row = RowBytes(layout, width);
  // Dividing avoids the overflow that row * height could meet. The checks above guarantee that row
  // is not zero.
  if (length / row < static_cast<size_t>(height)) return false;
  const int bytes = bpp / 8;
  for (int y = 0; y < height; ++y) {
    const uint8_t* p = data + row * static_cast<size_t>(y);
    uint32_t* o = out + outStride * static_cast<size_t>(y);
    for (int x = 0; x < width; ++x, p += bytes) {
      uint32_t v = 0;
      // Builds the pixel value independently of the host's byte order: the bytes F8 00 from an
      // MSB-first server give 0xF800.
      for (int k = 0; k < bytes; ++k)
        v |= static_cast<uint32_t>(p[k]) << (8 * (layout.msbFirst ? bytes - 1 - k : k));
      o[x] = Widen(v, red) << 16 | Widen(v, green) << 8 | Widen(v, blue);
    }
  }
  return true;
}

bool ReadRoot(const char* display, const RECT& area, Surface* into) {
  if (!into || area.right <= area.left || area.bottom <= area.top) return false;
  int screenNo = 0;
  std::unique_ptr<xcb_connection_t, Disconnect> c(xcb_connect(display, &screenNo));
  if (!c || xcb_connection_has_error(c.get())) return false;
  const xcb_setup_t* setup = xcb_get_setup(c.get());
  auto it = xcb_setup_roots_iterator(setup);
  for (int i = 0; i < screenNo && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) return false;
  const xcb_screen_t* screen = it.data;
  PixelLayout layout;
  if (!LayoutOf(setup, screen, &layout)) return false;
  // Stays in root coordinates. An area from -10 to 90 is read as 0 to 90 and stored from column 10
  // of the surface.
  const RECT part{std::max<LONG>(area.left, 0), std::max<LONG>(area.top, 0),
                  std::min<LONG>(area.right, screen->width_in_pixels),
                  std::min<LONG>(area.bottom, screen->height_in_pixels)};
  if (part.right <= part.left || part.bottom <= part.top) return false;
  const int width = part.right - part.left;
  // At 1920 pixels of 32 bits a row takes 7680 bytes, so a band is 546 rows. At least one row is
  // asked for, or the loop would not advance.
  const size_t band = std::max<size_t>(1, kBandBytes / RowBytes(layout, width));
  // Sized to the requested area, not the clipped part, because the offsets below count from the
  // area's corner. A failure after this point leaves the surface resized, with the earlier bands
  // already in it.
  into->Resize(area.right - area.left, area.bottom - area.top, 0);
  for (int y = part.top; y < part.bottom;) {
    const int rows = static_cast<int>(std::min<size_t>(band, static_cast<size_t>(part.bottom - y)));
    auto cookie = xcb_get_image(c.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, static_cast<int16_t>(part.left),
                                static_cast<int16_t>(y), static_cast<uint16_t>(width), static_cast<uint16_t>(rows),
                                ~0u);
    xcb_generic_error_t* error = nullptr;
    xcb_get_image_reply_t* reply = xcb_get_image_reply(c.get(), cookie, &error);
    std::free(error);
    if (!reply) return false;
    // The layout was chosen for the root's depth, so a reply of another depth cannot be decoded
    // with it.
    const bool ok = reply->depth == screen->root_depth &&
                    ConvertRows(layout, xcb_get_image_data(reply), static_cast<size_t>(xcb_get_image_data_length(reply)),
                                width, rows, into->Row(y - area.top) + (part.left - area.left),
                                static_cast<size_t>(into->width));
    // The image data lies inside the reply, so it is freed only after the conversion.
    std::free(reply);
    if (!ok) return false;
    y += rows;
  }
  into->dirty = RECT{0, 0, 0, 0};
  return true;
}

}  // namespace platform::display::x11
