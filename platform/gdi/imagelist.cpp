// Image lists: equal-sized masked pictures, added from bitmaps (with a mask
// bitmap or a mask colour) and icons, drawn transparently. Lists are made
// before main by the application object, so the table is built on first use.
#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "platform/gdi/gdi_internal.h"
#include "platform/gdi/icon.h"
#include "platform/gdi/icon_internal.h"
#include "platform/kernel/error.h"

namespace platform::gdi {
namespace {

// Handles are plain numbers counted up from here, not pointers: the first list gets 0x7B000000,
// the next 0x7B000001. Destroying a list doesn't give its number back, so a stale handle misses in
// the table instead of reaching a newer list.
constexpr uintptr_t kListBase = 0x7B000000;
constexpr int kMaxImageSide = 1024;

// cx, cy and flags are set before the list enters the table and stay fixed, so they are read
// without a lock. bk and images change later and need the table's mutex.
struct ImageList {
  int cx = 0, cy = 0;
  UINT flags = 0;
  COLORREF bk = CLR_NONE;
  std::vector<Picture> images;
};

// One mutex guards the map, the counter and also the changing contents of each list.
struct Lists {
  std::mutex mu;
  std::unordered_map<uintptr_t, std::shared_ptr<ImageList>> all;
  uintptr_t next = kListBase;
};

Lists& L() {
  static Lists* l = new Lists();  // never torn down: lists are destroyed after exit too
  return *l;
}

// The returned shared_ptr keeps the list alive if another thread destroys it meanwhile. The mutex
// is released on return and isn't recursive, so this must not be called while holding it.
std::shared_ptr<ImageList> Find(HIMAGELIST h) {
  Lists& l = L();
  std::lock_guard<std::mutex> lock(l.mu);
  auto it = l.all.find(reinterpret_cast<uintptr_t>(h));
  return it == l.all.end() ? nullptr : it->second;
}

// Runs f on the list under the table's lock; `none` when h names no list.
template <class R, class F>
R WithList(HIMAGELIST h, R none, F f) {
  // Find has let go of the mutex before it is taken again here. For the same reason f must not
  // call Find or Append: it would deadlock.
  std::shared_ptr<ImageList> list = Find(h);
  if (!list) return none;
  std::lock_guard<std::mutex> lock(L().mu);
  return f(*list);
}

// Appends the pictures, under the table's lock; returns the first index.
int Append(HIMAGELIST h, std::vector<Picture> pics) {
  Lists& l = L();
  std::lock_guard<std::mutex> lock(l.mu);
  // The handle is looked up afresh, so a list destroyed while its pictures were being cut yields
  // -1.
  auto it = l.all.find(reinterpret_cast<uintptr_t>(h));
  if (it == l.all.end() || pics.empty()) return -1;
  ImageList& list = *it->second;
  int first = static_cast<int>(list.images.size());
  for (Picture& p : pics) list.images.push_back(std::move(p));
  return first;
}

// Cuts a bitmap into cx-wide pictures, the mask from `maskOf` (1: transparent).
template <class MaskOf>
int AddCut(HIMAGELIST h, HBITMAP image, MaskOf maskOf) {
  // Reading and cutting run without the lock; only the final Append takes it. The pictures go in
  // together, so a failure halfway adds none.
  std::shared_ptr<ImageList> list = Find(h);
  int w = 0, ht = 0;
  std::vector<uint32_t> px;
  if (!list || !ReadBitmapPixels(image, &w, &ht, &px) || w < list->cx) return -1;
  const bool masked = (list->flags & ILC_MASK) != 0;
  std::vector<Picture> pics;
  // Only whole pictures count: a bitmap 50 wide with cx 16 gives three, and the last 2 columns are
  // dropped.
  for (int k = 0; (k + 1) * list->cx <= w; ++k) {
    Picture p;
    if (!MakePicture(list->cx, list->cy, &p)) return -1;
    // Rows below cy are ignored, and a shorter bitmap stops the loop at its own height, which
    // keeps the index inside px.
    for (int y = 0; y < std::min(list->cy, ht); ++y)
      for (int x = 0; x < list->cx; ++x) {
        int sx = k * list->cx + x;
        uint32_t c = px[static_cast<size_t>(y) * w + sx];
        // Without ILC_MASK the mask isn't consulted and the pixels keep their colour.
        bool clear = masked && maskOf(sx, y, c);
        p.M(x, y) = clear ? 1 : 0;
        p.C(x, y) = clear ? 0 : c;  // a transparent pixel is black in the picture
      }
    pics.push_back(std::move(p));
  }
  return Append(h, std::move(pics));
}

}  // namespace
}  // namespace platform::gdi

using namespace platform::gdi;

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow) {
  (void)grow;
  if (cx <= 0 || cy <= 0 || cx > kMaxImageSide || cy > kMaxImageSide || initial < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto list = std::make_shared<ImageList>();
  list->cx = cx;
  list->cy = cy;
  list->flags = flags;
  // The initial count only reserves room, capped at 256; the list still starts empty.
  list->images.reserve(static_cast<size_t>(std::min(initial, 256)));
  Lists& l = L();
  std::lock_guard<std::mutex> lock(l.mu);
  uintptr_t v = l.next++;
  l.all[v] = std::move(list);
  return reinterpret_cast<HIMAGELIST>(v);
}

BOOL ImageList_Destroy(HIMAGELIST h) {
  Lists& l = L();
  std::lock_guard<std::mutex> lock(l.mu);
  // This drops the table's reference only; a call already holding the list finishes with it.
  return l.all.erase(reinterpret_cast<uintptr_t>(h)) ? TRUE : FALSE;
}

int ImageList_Add(HIMAGELIST h, HBITMAP image, HBITMAP mask) {
  int mw = 0, mh = 0;
  std::vector<uint32_t> mpx;
  if (mask && !ReadBitmapPixels(mask, &mw, &mh, &mpx)) return -1;
  return AddCut(h, image, [&](int x, int y, uint32_t) {
    // With no mask bitmap, or beyond the edges of a smaller one, pixels are opaque.
    if (!mask || x >= mw || y >= mh) return false;
    return (mpx[static_cast<size_t>(y) * mw + x] & 0xFF) != 0;
  });
}

int ImageList_AddMasked(HIMAGELIST h, HBITMAP image, COLORREF mask) {
  // The match is exact, so a shade one step off the key colour stays opaque.
  const uint32_t key = ToPixel(mask & 0x00FFFFFF);
  return AddCut(h, image, [&](int, int, uint32_t c) { return c == key; });
}

int ImageList_ReplaceIcon(HIMAGELIST h, int index, HICON icon) {
  std::shared_ptr<ImageList> list = Find(h);
  std::shared_ptr<const Picture> pic = IconPicture(icon);
  if (!list || !pic) return -1;
  Picture p = ScalePicture(*pic, list->cx, list->cy);
  if (!p.Valid()) return -1;
  // A negative index appends, and the result is then the new picture's index.
  if (index < 0) return Append(h, {std::move(p)});
  Lists& l = L();
  std::lock_guard<std::mutex> lock(l.mu);
  // The index is checked under the same lock as the write, since another thread may have shortened
  // the list during scaling.
  if (index >= static_cast<int>(list->images.size())) return -1;
  list->images[static_cast<size_t>(index)] = std::move(p);
  return index;
}

BOOL ImageList_Remove(HIMAGELIST h, int index) {
  return WithList(h, FALSE, [index](ImageList& list) {
    if (index == -1) {
      list.images.clear();
      return TRUE;
    }
    if (index < 0 || index >= static_cast<int>(list.images.size())) return FALSE;
    // Later pictures move down by one: after removing index 1, the old index 2 is 1.
    list.images.erase(list.images.begin() + index);
    return TRUE;
  });
}

int ImageList_GetImageCount(HIMAGELIST h) {
  return WithList(h, 0, [](ImageList& list) { return static_cast<int>(list.images.size()); });
}

BOOL ImageList_GetIconSize(HIMAGELIST h, int* cx, int* cy) {
  std::shared_ptr<ImageList> list = Find(h);
  if (!list || !cx || !cy) return FALSE;
  *cx = list->cx;
  *cy = list->cy;
  return TRUE;
}

COLORREF ImageList_SetBkColor(HIMAGELIST h, COLORREF color) {
  // Returns the colour it replaces. CLR_NONE also stands for an unknown handle, so the result
  // alone can't tell the two apart.
  return WithList(h, CLR_NONE, [color](ImageList& list) { return std::exchange(list.bk, color); });
}

COLORREF ImageList_GetBkColor(HIMAGELIST h) {
  return WithList(h, CLR_NONE, [](ImageList& list) { return list.bk; });
}

BOOL ImageList_Draw(HIMAGELIST h, int index, HDC dc, int x, int y, UINT style) {
  std::shared_ptr<ImageList> list = Find(h);
  if (!list) return FALSE;
  Picture p;
  COLORREF bk;
  {
    Lists& l = L();
    std::lock_guard<std::mutex> lock(l.mu);
    if (index < 0 || index >= static_cast<int>(list->images.size())) return FALSE;
    // A copy is taken so that drawing runs unlocked and the background fill below leaves the
    // stored picture alone.
    p = list->images[static_cast<size_t>(index)];
    bk = list->bk;
  }
  // An unmasked list, or a background colour with ILD_NORMAL, draws opaquely.
  bool opaque = !(list->flags & ILC_MASK) || (bk != CLR_NONE && !(style & ILD_TRANSPARENT));
  // Tested before opaque, so ILD_MASK wins whatever the background colour.
  if (style & ILD_MASK) return DrawPicture(dc, p, x, y, p.width, p.height, DI_MASK, false) ? TRUE : FALSE;
  if (opaque) {
    if (list->flags & ILC_MASK) {
      uint32_t fill = ToPixel(bk & 0x00FFFFFF);
      // AddCut stored transparent pixels as black, so they must take the background colour before
      // the picture is drawn whole.
      for (size_t i = 0; i < p.color.size(); ++i)
        if (p.mask[i]) p.color[i] = fill;
    }
    return DrawPicture(dc, p, x, y, p.width, p.height, DI_IMAGE, false) ? TRUE : FALSE;
  }
  return DrawPicture(dc, p, x, y, p.width, p.height, DI_NORMAL, false) ? TRUE : FALSE;
}

HICON ImageList_GetIcon(HIMAGELIST h, int index, UINT) {
  std::shared_ptr<ImageList> list = Find(h);
  if (!list) return nullptr;
  Picture p;
  {
    Lists& l = L();
    std::lock_guard<std::mutex> lock(l.mu);
    if (index < 0 || index >= static_cast<int>(list->images.size())) return nullptr;
    p = list->images[static_cast<size_t>(index)];
  }
  // The icon is built from the copy, so later changes to the list don't reach it.
  return NewIcon(std::move(p));
}
