// The handle table, stock objects and the calls that work on any object.
#include <array>
#include <cstring>
#include <new>
#include <unordered_map>
#include <unordered_set>

#include "platform/gdi/gdi_internal.h"

namespace platform::gdi {
namespace {

constexpr int kStockCount = 20;
constexpr int kSysColorCount = 31;

// Everything the handle table shares, guarded by mu. The helpers below do not lock for themselves:
// callers such as SelectObject take Lock() once and hold it for the whole call. The mutex is not
// recursive, so a helper that locked again would hang.
struct Table {
  std::mutex mu;
  std::unordered_map<uintptr_t, std::shared_ptr<Object>> objects;
  // Plain pointers to the DCs that are also in objects, so HeldByDc need not walk the whole table.
  // Add and Remove must change both together, or a pointer here would outlive its DC.
  std::unordered_set<const DcObj*> dcs;
  // Deleted handles are never handed out again, so a stale one cannot reach
  // a new object.
  uintptr_t next = 0x10000;
  std::array<std::shared_ptr<Object>, kStockCount> stock;
  std::array<std::shared_ptr<BrushObj>, kSysColorCount> sysBrushes;
  std::shared_ptr<BitmapObj> defaultBitmap;
};

// Built on first use and never torn down: objects are deleted after exit.
Table& T() {
  static Table* t = new Table;
  return *t;
}

// The mask drops the top byte, so 0x01FF0000 is kept as 0x00FF0000. The brush has no usable handle
// until Add has numbered it.
std::shared_ptr<BrushObj> MakeBrush(COLORREF c, bool hollow) {
  auto b = std::make_shared<BrushObj>();
  b->color = c & 0x00FFFFFF;
  b->hollow = hollow;
  return b;
}

std::shared_ptr<PenObj> MakePen(int style, int width, COLORREF c) {
  auto p = std::make_shared<PenObj>();
  p->style = style;
  // Width 0 or less becomes 1, which the drawing code relies on for its offsets.
  p->width = width < 1 ? 1 : width;
  p->color = c & 0x00FFFFFF;
  return p;
}

template <class T>
HGDIOBJ ToHandle(const std::shared_ptr<T>& o) {
  return o ? reinterpret_cast<HGDIOBJ>(o->handle) : nullptr;
}

// The rectangles are disjoint, so their areas add up to the box's area exactly when they fill it.
// {0,0,10,5} with {0,5,10,10} gives 50 + 50 = 100 and counts as simple; with {0,5,5,10} instead
// the sum is 75 of 100, hence complex.
int RegionKind(const Region& r) {
  if (r.Empty()) return NULLREGION;
  RECT b = r.Box();
  long long box = static_cast<long long>(b.right - b.left) * (b.bottom - b.top), sum = 0;
  for (const RECT& x : r.Rects()) sum += static_cast<long long>(x.right - x.left) * (x.bottom - x.top);
  return sum == box ? SIMPLEREGION : COMPLEXREGION;
}

}  // namespace

std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(T().mu); }

uintptr_t Add(std::shared_ptr<Object> obj) {
  Table& t = T();
  obj->handle = t.next++;
  if (obj->type == OBJ_DC) t.dcs.insert(static_cast<const DcObj*>(obj.get()));
  t.objects.emplace(obj->handle, std::move(obj));
  // obj has been moved into the map by now, so the handle comes from the counter: the first object
  // gets 0x10000 and leaves next at 0x10001.
  return t.next - 1;
}

// The returned reference keeps the object alive for the caller even if its handle is removed
// meanwhile. Null and unknown handles give null.
std::shared_ptr<Object> Find(const void* handle) {
  if (!handle) return nullptr;
  Table& t = T();
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
  return it == t.objects.end() ? nullptr : it->second;
}

void Remove(const Object* obj) {
  Table& t = T();
  // The DC set comes first: erasing from objects may drop the last reference, after which obj
  // cannot be read.
  if (obj->type == OBJ_DC) t.dcs.erase(static_cast<const DcObj*>(obj));
  t.objects.erase(obj->handle);
}

// Builds each stock object on first request and returns the same one from then on. An index in
// range but not listed in the switch gives null and leaves its slot empty.
std::shared_ptr<Object> Stock(int index) {
  Table& t = T();
  if (index < 0 || index >= kStockCount) return nullptr;
  if (!t.stock[index]) {
    std::shared_ptr<Object> o;
    switch (index) {
      case WHITE_BRUSH: o = MakeBrush(0xFFFFFF, false); break;
      case BLACK_BRUSH: o = MakeBrush(0, false); break;
      case NULL_BRUSH: o = MakeBrush(0, true); break;
      case BLACK_PEN: o = MakePen(PS_SOLID, 1, 0); break;
      case NULL_PEN: o = MakePen(PS_NULL, 1, 0); break;
      case SYSTEM_FONT:
      case DEFAULT_GUI_FONT: o = NewStockFont(index); break;
      default: return nullptr;
    }
    // The flag makes DeleteObject leave the object in place, so the handle stays good for the life
    // of the process.
    o->stock = true;
    Add(o);
    t.stock[index] = o;
  }
  return t.stock[index];
}

std::shared_ptr<BitmapObj> DefaultBitmap() {
  Table& t = T();
  if (!t.defaultBitmap) {
    t.defaultBitmap = NewBitmap(1, 1, Fmt::Mono, false);
    t.defaultBitmap->stock = true;
    Add(t.defaultBitmap);
  }
  return t.defaultBitmap;
}

std::shared_ptr<BrushObj> SysColorBrush(int index) {
  Table& t = T();
  if (index < 0 || index >= kSysColorCount) return nullptr;
  if (!t.sysBrushes[index]) {
    auto b = MakeBrush(GetSysColor(index), false);
    b->stock = true;
    Add(b);
    t.sysBrushes[index] = b;
  }
  return t.sysBrushes[index];
}

std::shared_ptr<BrushObj> ResolveBrush(HBRUSH brush) {
  uintptr_t v = reinterpret_cast<uintptr_t>(brush);
  // Values 1 to 31 are a system colour index plus one, so 16 means index 15, COLOR_BTNFACE. Real
  // handles start at 0x10000 and cannot collide with them.
  if (v >= 1 && v <= kSysColorCount) return SysColorBrush(static_cast<int>(v - 1));
  return FindAs<BrushObj>(brush, OBJ_BRUSH);
}

// Objects in a DC's saved states count as held too. Clip regions are not looked at, because
// SelectObject copies the region and keeps no reference to the object.
bool HeldByDc(const Object* obj, const DcObj* except) {
  auto holds = [obj](const DcState& s) {
    return s.bitmap.get() == obj || s.brush.get() == obj || s.pen.get() == obj || s.font.get() == obj;
  };
  for (const DcObj* dc : T().dcs) {
    // Skipping the target DC lets a bitmap be selected again into the DC that already has it.
    if (dc == except) continue;
    if (holds(dc->st)) return true;
    for (const DcState& s : dc->saved)
      if (holds(s)) return true;
  }
  return false;
}

int ClipKind(const Region& r) { return RegionKind(r); }

}  // namespace platform::gdi

using namespace platform::gdi;
using platform::Region;

HGDIOBJ GetStockObject(int index) {
  auto lock = Lock();
  return ToHandle(Stock(index));
}

HBRUSH GetSysColorBrush(int index) {
  auto lock = Lock();
  return reinterpret_cast<HBRUSH>(ToHandle(SysColorBrush(index)));
}

HBRUSH CreateSolidBrush(COLORREF color) {
  auto lock = Lock();
  return reinterpret_cast<HBRUSH>(Add(MakeBrush(color, false)));
}

HPEN CreatePen(int style, int width, COLORREF color) {
  if (style != PS_SOLID && style != PS_NULL) return nullptr;
  auto lock = Lock();
  return reinterpret_cast<HPEN>(Add(MakePen(style, width, color)));
}

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  auto r = std::make_shared<RegionObj>();
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  // Union ignores an empty rectangle, so equal edges still yield a valid handle, to an empty
  // region.
  r->rgn.Union(RECT{left, top, right, bottom});
  auto lock = Lock();
  return reinterpret_cast<HRGN>(Add(r));
}

// Returns the handle that was selected before, so the caller can put it back; regions return their
// kind instead. An unknown DC or object changes nothing.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj) {
  auto lock = Lock();
  std::shared_ptr<DcObj> dc = FindDc(hdc);
  std::shared_ptr<Object> o = Find(obj);
  if (!dc || !o) return nullptr;
  DcState& st = dc->st;
  switch (o->type) {
    case OBJ_BITMAP: {
      if (!dc->memory) return nullptr;
      auto bm = std::static_pointer_cast<BitmapObj>(o);
      // A bitmap lives in one DC at a time; the shared default one anywhere.
      if (!bm->stock && HeldByDc(bm.get(), dc.get())) return nullptr;
      // Read before the assignment below, which may drop the DC's reference to the old bitmap.
      HGDIOBJ prev = ToHandle(st.bitmap);
      st.bitmap = bm;
      return prev;
    }
    case OBJ_BRUSH: {
      HGDIOBJ prev = ToHandle(st.brush);
      st.brush = std::static_pointer_cast<BrushObj>(o);
      return prev;
    }
    case OBJ_PEN: {
      HGDIOBJ prev = ToHandle(st.pen);
      st.pen = std::static_pointer_cast<PenObj>(o);
      return prev;
    }
    case OBJ_FONT: {
      HGDIOBJ prev = ToHandle(st.font);
      st.font = o;
      return prev;
    }
    case OBJ_REGION: {
      st.hasClip = true;
      // The region is copied, so the caller may change or delete its own afterwards without
      // touching the clip.
      st.clip = static_cast<RegionObj*>(o.get())->rgn;
      return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(ClipKind(st.clip)));
    }
    default:
      return nullptr;
  }
}

BOOL DeleteObject(HGDIOBJ obj) {
  auto lock = Lock();
  std::shared_ptr<Object> o = Find(obj);
  if (!o || o->type == OBJ_DC) return FALSE;
  // Stock objects report success but stay in the table; an object still selected somewhere is
  // refused with FALSE.
  if (o->stock) return TRUE;
  if (HeldByDc(o.get(), nullptr)) return FALSE;
  Remove(o.get());
  return TRUE;
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
  auto lock = Lock();
  std::shared_ptr<DcObj> dc = FindDc(hdc);
  if (!dc) return nullptr;
  switch (type) {
    case OBJ_BITMAP: return dc->memory ? ToHandle(dc->st.bitmap) : ToHandle(DefaultBitmap());
    case OBJ_BRUSH: return ToHandle(dc->st.brush);
    case OBJ_PEN: return ToHandle(dc->st.pen);
    case OBJ_FONT: return ToHandle(dc->st.font);
    default: return nullptr;
  }
}

int GetObjectA(HANDLE obj, int size, LPVOID out) {
  auto lock = Lock();
  std::shared_ptr<Object> o = Find(obj);
  if (!o) return 0;
  if (o->type == OBJ_BITMAP) {
    // A null buffer asks only for the size needed.
    if (!out) return sizeof(BITMAP);
    if (size < static_cast<int>(sizeof(BITMAP))) return 0;
    const auto& bm = static_cast<const BitmapObj&>(*o);
    const PixelView& v = bm.view;
    BITMAP b{};
    b.bmWidth = v.width;
    b.bmHeight = v.height;
    b.bmPlanes = 1;
    switch (v.fmt) {
      // Rows are rounded up to 16 bits: a width of 17 gives 32 / 16 * 2 = 4 bytes.
      case Fmt::Mono: b.bmBitsPixel = 1; b.bmWidthBytes = (v.width + 15) / 16 * 2; break;
      case Fmt::X32: b.bmBitsPixel = 32; b.bmWidthBytes = v.width * 4; break;
      case Fmt::Rgb24: b.bmBitsPixel = 24; b.bmWidthBytes = static_cast<LONG>(v.stride < 0 ? -v.stride : v.stride); break;
    }
    // With a negative stride the last row has the lowest address, and that is where the bits
    // begin.
    if (bm.dib) b.bmBits = v.stride < 0 ? v.Row(v.height - 1) : v.Row(0);
    std::memcpy(out, &b, sizeof b);
    return sizeof(BITMAP);
  }
  if (o->type == OBJ_FONT) return GetFontObject(static_cast<const FontObj&>(*o), size, out);
  return 0;
}
