// The object model behind the GDI handles, shared by the files of the gdi
// layer (and later by icons); internal to it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/gdi/draw_target.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/region.h"
#include "platform/gdi/surface.h"

namespace platform::gdi {

// Pixel formats a bitmap or surface can have. Monochrome pixels are kept one
// word each, 0 (black, bit 0) or 0xFFFFFF (white, bit 1), so the same raster
// code serves both; colour pixels are 0x00RRGGBB words.
enum class Fmt : uint8_t { Mono, X32, Rgb24 };

constexpr uint32_t kMonoWhite = 0x00FFFFFF;

// A window on pixel memory. Row 0 is the top row; `stride` is negative for
// bottom-up DIBs.
struct PixelView {
  uint8_t* base = nullptr;
  ptrdiff_t stride = 0;
  int width = 0;
  int height = 0;
  Fmt fmt = Fmt::X32;

  uint8_t* Row(int y) const { return base + static_cast<ptrdiff_t>(y) * stride; }
  uint32_t* Row32(int y) const { return reinterpret_cast<uint32_t*>(Row(y)); }
  uint32_t Get(int x, int y) const;
  void Set(int x, int y, uint32_t v) const;
};

// 0x00BBGGRR <-> 0x00RRGGBB.
inline uint32_t ToPixel(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
inline COLORREF ToColorref(uint32_t p) { return ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF); }
// A colour as it lands in a pixel of the given format: monochrome takes the
// nearer of black and white.
uint32_t Realize(COLORREF c, Fmt fmt);

struct Object {
  explicit Object(DWORD t) : type(t) {}
  virtual ~Object() = default;
  DWORD type;
  bool stock = false;  // never deleted
  uintptr_t handle = 0;
};

struct BitmapObj : Object {
  BitmapObj() : Object(OBJ_BITMAP) {}
  PixelView view;
  bool dib = false;
  std::vector<uint32_t> store;  // word-aligned pixel memory (every format)
  // Moves on with every store through a DC or SetBitmapBits. A DIB section's
  // bits are also written directly, so its generation proves nothing.
  std::atomic<uint64_t> generation{NextPixelGeneration()};

  // What stores changed since a generation a copy asked about, as one box.
  void NoteStore(const RECT* viewRect);  // null: anywhere
  void TrackChangesFrom(uint64_t generation);
  // False when changes since `generation` are not known.
  bool ChangesSince(uint64_t generation, RECT* box);

 private:
  std::mutex changesMu_;
  uint64_t changesFrom_ = 0;  // 0: nothing tracked
  RECT changes_{0, 0, 0, 0};
};

struct BrushObj : Object {
  BrushObj() : Object(OBJ_BRUSH) {}
  bool hollow = false;
  COLORREF color = 0;
};

struct PenObj : Object {
  PenObj() : Object(OBJ_PEN) {}
  int style = PS_SOLID;
  int width = 1;
  COLORREF color = 0;
};

struct RegionObj : Object {
  RegionObj() : Object(OBJ_REGION) {}
  Region rgn;
};

namespace font {
class SizedFont;
}

struct FontObj : Object {
  FontObj() : Object(OBJ_FONT) {}
  LOGFONTA lf{};  // as asked; never changes
  // The pixels behind it, found on first use; guarded by font::EngineLock.
  std::shared_ptr<font::SizedFont> sized;
  unsigned generation = 0;
};

// Everything SaveDC keeps.
struct DcState {
  std::shared_ptr<BitmapObj> bitmap;  // memory DCs only
  std::shared_ptr<BrushObj> brush;
  std::shared_ptr<PenObj> pen;
  std::shared_ptr<Object> font;      // a FontObj
  COLORREF bkColor = 0x00FFFFFF;
  COLORREF textColor = 0;
  int bkMode = OPAQUE;
  int stretchMode = BLACKONWHITE;
  int graphicsMode = GM_COMPATIBLE;
  POINT viewportOrg{0, 0};
  POINT windowOrg{0, 0};
  POINT brushOrg{0, 0};
  POINT pos{0, 0};
  bool hasClip = false;
  Region clip;  // device coordinates
};

struct DcObj : Object {
  DcObj() : Object(OBJ_DC) {}
  bool memory = false;
  DrawTarget target;  // target DCs only
  DcState st;
  std::vector<DcState> saved;
};

// The global object table. Every function expects Lock() to be held; pixel
// work is done after releasing it, on shared pointers taken under it.
std::unique_lock<std::mutex> Lock();
uintptr_t Add(std::shared_ptr<Object> obj);
std::shared_ptr<Object> Find(const void* handle);
template <class T>
std::shared_ptr<T> FindAs(const void* handle, DWORD type) {
  std::shared_ptr<Object> o = Find(handle);
  if (!o || o->type != type) return nullptr;
  return std::static_pointer_cast<T>(o);
}
void Remove(const Object* obj);
std::shared_ptr<Object> Stock(int index);
std::shared_ptr<BrushObj> SysColorBrush(int index);
std::shared_ptr<BitmapObj> DefaultBitmap();
// A brush from a handle or a system colour index + 1; null when neither.
std::shared_ptr<BrushObj> ResolveBrush(HBRUSH brush);
// Whether any DC other than `except` holds obj now or in a saved state.
bool HeldByDc(const Object* obj, const DcObj* except);
// NULLREGION, SIMPLEREGION or COMPLEXREGION.
int ClipKind(const Region& r);

// The stock fonts SYSTEM_FONT and DEFAULT_GUI_FONT (null for other indexes).
std::shared_ptr<Object> NewStockFont(int index);
// GetObjectA of a font: copies up to `size` bytes of its LOGFONTA.
int GetFontObject(const FontObj& font, int size, void* out);
// The Unicode character of a GBK lead and trail byte (trail 0x40-0xFF), and
// of a byte standing alone (0x80 is the euro sign, a lone lead byte U+FFFD);
// U+FFFD for what GBK does not define.
char16_t GbkPair(unsigned char lead, unsigned char trail);
char16_t GbkSingle(unsigned char b);

// New bitmap storage; null when the size is unreasonable or memory runs out.
std::shared_ptr<BitmapObj> NewBitmap(int width, int height, Fmt fmt, bool bottomUp);

// A DC as the raster code sees it, taken under the lock: coordinates are
// pixel positions in `view`, and `clip` (inside the view) is where drawing lands.
struct Canvas {
  PixelView view;
  POINT offset{0, 0};  // logical -> view: add this
  Region clip;
  std::shared_ptr<Surface> surface;    // target DCs: lock and mark dirty
  std::shared_ptr<BitmapObj> bitmap;   // memory DCs: keeps the pixels alive
  DcState attrs;                       // copy of the DC's attributes

  int X(int lx) const { return lx + offset.x; }
  int Y(int ly) const { return ly + offset.y; }
};

// Under the lock.
bool TakeCanvas(const DcObj& dc, Canvas* out);
std::shared_ptr<DcObj> FindDc(HDC dc);

// Holds the surfaces of a canvas (and of a blit's source canvas), fills in
// their views and clips, and marks what was drawn on the first as dirty.
class CanvasGuard {
 public:
  explicit CanvasGuard(Canvas& c, Canvas* src = nullptr);
  ~CanvasGuard();
  void Touch(const RECT& viewRect);
  // Nothing was stored: the surface keeps its generation.
  void StoredNothing() { storedNothing_ = true; }
  // Becomes the surface's last copy, with the generation the copy leaves it.
  void RecordCopy(SurfaceCopy copy) { copy_ = std::move(copy); }
  CanvasGuard(const CanvasGuard&) = delete;
  CanvasGuard& operator=(const CanvasGuard&) = delete;

 private:
  Canvas& c_;
  std::unique_lock<std::recursive_mutex> lock_, srcLock_;
  RECT dirty_{0, 0, 0, 0};
  bool storedNothing_ = false;
  std::optional<SurfaceCopy> copy_;
};

// Fills [x0, x1) of row y with v, clipped.
void FillSpan(const Canvas& c, int y, int x0, int x1, uint32_t v, CanvasGuard& g);
void FillBox(const Canvas& c, const RECT& viewRect, uint32_t v, CanvasGuard& g);

}  // namespace platform::gdi
