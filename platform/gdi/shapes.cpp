// Rectangles, frames, ellipses, lines, single pixels and 3-D edges.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/gdi/gdi_internal.h"

namespace platform::gdi {
namespace {

// Coordinates far outside any surface are pulled in, so offsets never overflow.
int Clamp(long long v) { return static_cast<int>(std::clamp<long long>(v, -(1LL << 29), 1LL << 29)); }

// Shifts DC coordinates by the canvas offset into view pixels. The sums are made in 64 bits, so a
// coordinate near the int limit cannot wrap before Clamp sees it.
RECT ToView(const Canvas& c, long long l, long long t, long long r, long long b) {
  return RECT{Clamp(l + c.offset.x), Clamp(t + c.offset.y), Clamp(r + c.offset.x), Clamp(b + c.offset.y)};
}

// Runs f(canvas, guard) on the DC's pixels; false for an unknown DC.
template <class F>
bool Draw(HDC hdc, F f) {
  Canvas c;
  {
    // The table lock covers only the lookup and TakeCanvas; f runs after its release, under the
    // guard. Callers must not hold Lock() here, as the mutex is not recursive.
    auto lock = Lock();
    std::shared_ptr<DcObj> dc = FindDc(hdc);
    if (!dc || !TakeCanvas(*dc, &c)) return false;
  }
  CanvasGuard g(c);
  f(c, g);
  return true;
}

// The band between `outer` and `inner` (inner inside outer).
void FillBand(const Canvas& c, const RECT& outer, const RECT& inner, uint32_t v, CanvasGuard& g) {
  // A band too thick to leave an inside covers the whole outer box.
  if (inner.left >= inner.right || inner.top >= inner.bottom) {
    FillBox(c, outer, v, g);
    return;
  }
  // The top and bottom strips own the corners and the side strips fit between them, so no pixel is
  // filled twice.
  FillBox(c, RECT{outer.left, outer.top, outer.right, inner.top}, v, g);
  FillBox(c, RECT{outer.left, inner.bottom, outer.right, outer.bottom}, v, g);
  FillBox(c, RECT{outer.left, inner.top, inner.left, inner.bottom}, v, g);
  FillBox(c, RECT{inner.right, inner.top, outer.right, inner.bottom}, v, g);
}

RECT Normalized(int l, int t, int r, int b) {
  if (r < l) std::swap(l, r);
  if (b < t) std::swap(t, b);
  return RECT{l, t, r, b};
}

// Pixels of row y whose centres lie inside the ellipse of centre (cx, cy)
// and radii (rx, ry): [*x0, *x1).
bool EllipseRow(double cx, double cy, double rx, double ry, int y, int* x0, int* x1) {
  // Ellipse counts on this for its inner edge: a pen as thick as the radius leaves no inside, and
  // the row is reported as empty.
  if (rx <= 0 || ry <= 0) return false;
  double dy = (y + 0.5 - cy) / ry;
  if (dy * dy > 1.0) return false;
  // Half the chord at the height of the row's pixel centres. With centre (5, 5), radii 5 and y =
  // 0, dy is -0.9 and half about 2.18, so the bounds become ceil(2.32) = 3 and floor(6.68) + 1 =
  // 7: pixels 3 to 6.
  double half = rx * std::sqrt(1.0 - dy * dy);
  *x0 = static_cast<int>(std::ceil(cx - half - 0.5));
  *x1 = static_cast<int>(std::floor(cx + half - 0.5)) + 1;
  return *x0 < *x1;
}

void Plot(const Canvas& c, int x, int y, int width, uint32_t v, CanvasGuard& g) {
  if (width <= 1) {
    FillSpan(c, y, x, x + 1, v, g);
    return;
  }
  // A square of side width around the point; even widths lean right and down. At x = 10, width 3
  // covers 9 to 11 and width 2 covers 10 to 11.
  int a = (width - 1) / 2;
  FillBox(c, RECT{x - a, y - a, x - a + width, y - a + width}, v, g);
}

// Clips the segment to `box` (Liang-Barsky); false when nothing is left.
bool ClipSegment(const RECT& box, double* x0, double* y0, double* x1, double* y1) {
  // t runs from 0 at the start to 1 at the end. Edges being entered (p < 0) raise t0 and edges
  // being left lower t1. For x from -50 to 150 against a box from 0 to 100, t0 = 50/200 = 0.25 and
  // t1 = 150/200 = 0.75, which gives x from 0 to 100.
  double t0 = 0, t1 = 1, fx = *x1 - *x0, fy = *y1 - *y0;
  const double p[4] = {-fx, fx, -fy, fy};
  const double q[4] = {*x0 - box.left, box.right - *x0, *y0 - box.top, box.bottom - *y0};
  for (int i = 0; i < 4; ++i) {
    // The segment runs parallel to this edge: it is either wholly outside, or the edge sets no
    // limit. This also avoids dividing by zero.
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    double t = q[i] / p[i];
    if (p[i] < 0) t0 = std::max(t0, t);
    else t1 = std::min(t1, t);
  }
  if (t0 > t1) return false;
  // Both new ends are worked out from the old start, so it is saved before *x0 and *y0 are
  // overwritten.
  double sx = *x0, sy = *y0;
  *x0 = sx + t0 * fx;
  *y0 = sy + t0 * fy;
  *x1 = sx + t1 * fx;
  *y1 = sy + t1 * fy;
  return true;
}

// Bresenham from (x0, y0) to (x1, y1); the last point is not drawn.
void DrawLine(const Canvas& c, int x0, int y0, int x1, int y1, const PenObj& pen, CanvasGuard& g) {
  if (c.clip.Empty()) return;
  const uint32_t v = Realize(pen.color, c.view.fmt);
  const int m = pen.width;
  RECT box = c.clip.Box();
  // Grown by the pen width and one more pixel, so a point whose centre is outside the clip but
  // whose square reaches into it is still walked.
  box = RECT{box.left - m - 1, box.top - m - 1, box.right + m + 1, box.bottom + m + 1};
  bool drawLast = false;
  if (std::max(std::llabs(static_cast<long long>(x1) - x0), std::llabs(static_cast<long long>(y1) - y0)) > 4096) {
    // A long line: walk only the part near the clip box.
    double fx0 = x0, fy0 = y0, fx1 = x1, fy1 = y1;
    if (!ClipSegment(box, &fx0, &fy0, &fx1, &fy1)) return;
    // If the far end was cut off, the walk stops in the middle of the line, and that point must be
    // drawn; only the true end is left out.
    drawLast = fx1 != x1 || fy1 != y1;
    x0 = static_cast<int>(std::lround(fx0));
    y0 = static_cast<int>(std::lround(fy0));
    x1 = static_cast<int>(std::lround(fx1));
    y1 = static_cast<int>(std::lround(fy1));
  }
  // dy is kept negative, so err holds the balance of both axes in one number.
  const long long dx = std::llabs(static_cast<long long>(x1) - x0), dy = -std::llabs(static_cast<long long>(y1) - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  long long err = dx + dy;
  // One step per pixel of the longer axis. From (0,0) to (3,1), err starts at 2 and the points
  // drawn are (0,0), (1,0) and (2,1); x0, y0 then stand on (3,1), which stays undrawn. Equal ends
  // take no steps and draw nothing.
  for (long long steps = std::max(dx, -dy); steps > 0; --steps) {
    Plot(c, x0, y0, m, v, g);
    long long e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
  if (drawLast) Plot(c, x0, y0, m, v, g);
}

// System colour indices, not colours; DrawEdge looks them up when it fills.
struct EdgeColors {
  int topLeft, bottomRight;
};

}  // namespace
}  // namespace platform::gdi

using namespace platform::gdi;

int FillRect(HDC hdc, const RECT* rect, HBRUSH hbrush) {
  if (!rect) return 0;
  std::shared_ptr<BrushObj> brush;
  {
    // This lock must end before Draw takes it again. The shared pointer keeps the brush usable
    // even if its handle is deleted in between.
    auto lock = Lock();
    brush = ResolveBrush(hbrush);
  }
  if (!brush) return 0;
  return Draw(hdc, [&](Canvas& c, CanvasGuard& g) {
    // A hollow brush paints nothing, yet the call still succeeds.
    if (brush->hollow) return;
    FillBox(c, ToView(c, rect->left, rect->top, rect->right, rect->bottom), Realize(brush->color, c.view.fmt), g);
  });
}

int FrameRect(HDC hdc, const RECT* rect, HBRUSH hbrush) {
  if (!rect) return 0;
  std::shared_ptr<BrushObj> brush;
  {
    auto lock = Lock();
    brush = ResolveBrush(hbrush);
  }
  if (!brush) return 0;
  return Draw(hdc, [&](Canvas& c, CanvasGuard& g) {
    RECT o = ToView(c, rect->left, rect->top, rect->right, rect->bottom);
    if (brush->hollow || o.left >= o.right || o.top >= o.bottom) return;
    // The frame is one pixel thick. For a rectangle one or two pixels wide or high the inner box
    // is empty, and FillBand fills it all.
    FillBand(c, o, RECT{o.left + 1, o.top + 1, o.right - 1, o.bottom - 1}, Realize(brush->color, c.view.fmt), g);
  });
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  return Draw(hdc, [&](Canvas& c, CanvasGuard& g) {
    RECT r = Normalized(left, top, right, bottom);
    const PenObj& pen = *c.attrs.pen;
    const BrushObj& brush = *c.attrs.brush;
    RECT box = ToView(c, r.left, r.top, r.right, r.bottom);
    if (pen.style == PS_NULL) {
      // Without an outline the figure is one pixel smaller each way.
      if (!brush.hollow) FillBox(c, RECT{box.left, box.top, box.right - 1, box.bottom - 1}, Realize(brush.color, c.view.fmt), g);
      return;
    }
    // The outline is centred on the figure's edge pixels.
    int w = pen.width, a = w / 2;
    // For edges 10 and 20 and a width of 3, a is 1, so outer spans 9 to 21 and inner 12 to 18. The
    // left band covers 9 to 11 around pixel 10, the right one 18 to 20 around pixel 19, the last
    // inside.
    RECT outer{box.left - a, box.top - a, box.right + (w - 1 - a), box.bottom + (w - 1 - a)};
    RECT inner{outer.left + w, outer.top + w, outer.right - w, outer.bottom - w};
    if (outer.left >= outer.right || outer.top >= outer.bottom) return;
    if (!brush.hollow && inner.left < inner.right && inner.top < inner.bottom)
      FillBox(c, inner, Realize(brush.color, c.view.fmt), g);
    FillBand(c, outer, inner, Realize(pen.color, c.view.fmt), g);
  });
}

// Fills the figure row by row from two spans, the outer ellipse and one whose radii are smaller by
// the pen width. The outline therefore grows inwards and stays within the box, unlike Rectangle's.
BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
  return Draw(hdc, [&](Canvas& c, CanvasGuard& g) {
    RECT r = Normalized(left, top, right, bottom);
    const PenObj& pen = *c.attrs.pen;
    const BrushObj& brush = *c.attrs.brush;
    RECT box = ToView(c, r.left, r.top, r.right, r.bottom);
    const bool outline = pen.style != PS_NULL;
    if (!outline) {
      box.right -= 1;
      box.bottom -= 1;
    }
    if (box.left >= box.right || box.top >= box.bottom) return;
    RECT clipBox = c.clip.Box();
    const double cx = (box.left + box.right) / 2.0, cy = (box.top + box.bottom) / 2.0;
    const double rx = (box.right - box.left) / 2.0, ry = (box.bottom - box.top) / 2.0;
    // Without an outline the inner ellipse equals the outer one, so the fill takes the whole row.
    const int w = outline ? pen.width : 0;
    const uint32_t fill = Realize(brush.color, c.view.fmt), ink = Realize(pen.color, c.view.fmt);
    for (int y = std::max(box.top, clipBox.top); y < std::min(box.bottom, clipBox.bottom); ++y) {
      int o0, o1, i0, i1;
      if (!EllipseRow(cx, cy, rx, ry, y, &o0, &o1)) continue;
      // A row that misses the inner ellipse is all outline: with i0 = i1 = o0 the fill and the
      // left ink span are empty and the right one runs from o0 to o1. In a 10 by 10 figure with
      // pen width 1 this happens on row 0.
      if (!EllipseRow(cx, cy, rx - w, ry - w, y, &i0, &i1)) i0 = i1 = o0;
      if (!brush.hollow) FillSpan(c, y, i0, i1, fill, g);
      if (outline) {
        FillSpan(c, y, o0, i0, ink, g);
        FillSpan(c, y, std::max(i1, i0), o1, ink, g);
      }
    }
  });
}

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT old) {
  auto lock = Lock();
  std::shared_ptr<DcObj> dc = FindDc(hdc);
  if (!dc) return FALSE;
  if (old) *old = dc->st.pos;
  // Stored without the canvas offset, which LineTo adds when it draws.
  dc->st.pos = POINT{x, y};
  return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
  POINT from;
  {
    auto lock = Lock();
    std::shared_ptr<DcObj> dc = FindDc(hdc);
    if (!dc) return FALSE;
    from = dc->st.pos;
    // The position moves even when a null pen draws nothing. As DrawLine omits the end point, the
    // next LineTo starts on it and a joint is not drawn twice.
    dc->st.pos = POINT{x, y};
  }
  return Draw(hdc, [&](Canvas& c, CanvasGuard& g) {
    if (c.attrs.pen->style == PS_NULL) return;
    DrawLine(c, Clamp(static_cast<long long>(from.x) + c.offset.x), Clamp(static_cast<long long>(from.y) + c.offset.y),
             Clamp(static_cast<long long>(x) + c.offset.x), Clamp(static_cast<long long>(y) + c.offset.y), *c.attrs.pen, g);
  });
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
  COLORREF result = CLR_INVALID;
  Draw(hdc, [&](Canvas& c, CanvasGuard& g) {
    int vx = Clamp(static_cast<long long>(x) + c.offset.x), vy = Clamp(static_cast<long long>(y) + c.offset.y);
    // The pixel is written straight into the view below, so this test must come first. Outside the
    // clip, or for an unknown DC, the result stays CLR_INVALID.
    if (!c.clip.Contains(vx, vy)) return;
    uint32_t v = Realize(color, c.view.fmt);
    c.view.Set(vx, vy, v);
    // Set bypasses the fill helpers, so the changed pixel has to be reported to the guard here.
    g.Touch(RECT{vx, vy, vx + 1, vy + 1});
    result = ToColorref(v);
  });
  return result;
}

COLORREF GetPixel(HDC hdc, int x, int y) {
  COLORREF result = CLR_INVALID;
  Draw(hdc, [&](Canvas& c, CanvasGuard&) {
    int vx = Clamp(static_cast<long long>(x) + c.offset.x), vy = Clamp(static_cast<long long>(y) + c.offset.y);
    if (c.clip.Contains(vx, vy)) result = ToColorref(c.view.Get(vx, vy) & 0x00FFFFFF);
  });
  return result;
}

BOOL DrawEdge(HDC hdc, LPRECT rect, UINT edge, UINT flags) {
  if (!rect) return FALSE;
  // Shrunk as the edges are drawn; the caller's rectangle is written only at the end, and only
  // with BF_ADJUST.
  RECT r = *rect;
  bool ok = Draw(hdc, [&](Canvas& c, CanvasGuard& g) {
    auto color = [&](int index) { return Realize(GetSysColor(index), c.view.fmt); };
    // Outer level first, then inner. A level that is not asked for draws nothing and takes no
    // room, and raised wins if both of its bits are set.
    const UINT levels[2] = {edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER), edge & (BDR_RAISEDINNER | BDR_SUNKENINNER)};
    for (int level = 0; level < 2; ++level) {
      if (!levels[level]) continue;
      const bool raised = levels[level] & (BDR_RAISEDOUTER | BDR_RAISEDINNER);
      EdgeColors ec = level == 0 ? (raised ? EdgeColors{COLOR_3DLIGHT, COLOR_3DDKSHADOW}
                                           : EdgeColors{COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT})
                                 : (raised ? EdgeColors{COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW}
                                           : EdgeColors{COLOR_3DDKSHADOW, COLOR_3DLIGHT});
      RECT v = ToView(c, r.left, r.top, r.right, r.bottom);
      // Top and left first, so the bottom and right lines own the far corners.
      if (flags & BF_TOP) FillBox(c, RECT{v.left, v.top, v.right, v.top + 1}, color(ec.topLeft), g);
      if (flags & BF_LEFT) FillBox(c, RECT{v.left, v.top, v.left + 1, v.bottom}, color(ec.topLeft), g);
      if (flags & BF_BOTTOM) FillBox(c, RECT{v.left, v.bottom - 1, v.right, v.bottom}, color(ec.bottomRight), g);
      if (flags & BF_RIGHT) FillBox(c, RECT{v.right - 1, v.top, v.right, v.bottom}, color(ec.bottomRight), g);
      // Only sides that were drawn move in. Two levels on all four sides turn {0,0,20,20} into
      // {2,2,18,18}, which is what BF_MIDDLE fills and BF_ADJUST returns.
      if (flags & BF_TOP) ++r.top;
      if (flags & BF_LEFT) ++r.left;
      if (flags & BF_BOTTOM) --r.bottom;
      if (flags & BF_RIGHT) --r.right;
    }
    if (flags & BF_MIDDLE) FillBox(c, ToView(c, r.left, r.top, r.right, r.bottom), color(COLOR_BTNFACE), g);
  });
  if (ok && (flags & BF_ADJUST)) *rect = r;
  return ok;
}

namespace platform {

void FillSolidRect(HDC hdc, const RECT* rect, COLORREF color) {
  // Comes before the null check, so the background colour changes even when there is no rectangle
  // to fill.
  SetBkColor(hdc, color);
  if (!rect) return;
  Draw(hdc, [&](Canvas& c, CanvasGuard& g) {
    FillBox(c, ToView(c, rect->left, rect->top, rect->right, rect->bottom), Realize(color, c.view.fmt), g);
  });
}

}  // namespace platform
