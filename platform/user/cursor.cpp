// Cursor handles, SetCursor and the wait cursor. Cursors are looks, not
// pictures: the backend draws the system's own cursor of that look.
#include "platform/user/cursor.h"

#include <mutex>
#include <unordered_map>

#include "platform/display/display.h"
#include "platform/gdi/icon.h"
#include "platform/kernel/error.h"
#include "platform/kernel/module.h"
#include "platform/user/user.h"

namespace platform {
namespace {

// Cursor handles live in a range of their own, apart from GDI objects and icons.
constexpr uintptr_t kSharedBase = 0x7E000000;  // + look: the shared system cursors
// Lies beyond the shared range, which ends at kSharedBase + kShapes - 1, so IsShared and
// ShapeLocked test for it separately.
constexpr uintptr_t kModuleHand = 0x7E000100;  // winhlp32.exe's cursor 106
constexpr uintptr_t kCopyBase = 0x7E010000;    // copies, never reused
// Counts the looks by the last enumerator, 12 + 1 = 13. A look added after AppStarting would fall
// outside the shared range unless this changes with it.
constexpr int kShapes = static_cast<int>(CursorShape::AppStarting) + 1;

struct SystemCursor {
  uintptr_t id;
  CursorShape shape;
};
// LoadCursorA searches this table when no module is given; an id that is not listed fails to load.
constexpr SystemCursor kSystem[] = {
    {32512, CursorShape::Arrow},    {32513, CursorShape::IBeam},   {32514, CursorShape::Wait},
    {32515, CursorShape::Cross},    {32516, CursorShape::UpArrow}, {32642, CursorShape::SizeNWSE},
    {32643, CursorShape::SizeNESW}, {32644, CursorShape::SizeWE},  {32645, CursorShape::SizeNS},
    {32646, CursorShape::SizeAll},  {32648, CursorShape::No},      {32649, CursorShape::Hand},
    {32650, CursorShape::AppStarting},
};

// All fields are guarded by mu. SetCursor and the wait count change what is wanted, and Apply
// compares that with shown, the handle last given to the backend.
struct Cursors {
  std::mutex mu;
  std::unordered_map<uintptr_t, CursorShape> copies;
  uintptr_t nextCopy = kCopyBase;
  HCURSOR current{};  // the last SetCursor
  int waitCount = 0;
  HCURSOR shown{};
  // Needed because null is a real value of shown, the hidden cursor; without it a first
  // SetCursor(nullptr) would look like no change and never reach the backend.
  bool everShown = false;
};

Cursors& C() {
  static Cursors* c = new Cursors();  // never torn down: cursors are set after exit too
  return *c;
}

HCURSOR Shared(CursorShape shape) {
  return reinterpret_cast<HCURSOR>(kSharedBase + static_cast<uintptr_t>(shape));
}

bool IsShared(uintptr_t v) { return (v >= kSharedBase && v < kSharedBase + kShapes) || v == kModuleHand; }

// The caller holds the lock, as the copies are looked up here. Null lies in no range and is no
// copy, so it gives false.
bool ShapeLocked(Cursors& c, HCURSOR h, CursorShape* shape) {
  uintptr_t v = reinterpret_cast<uintptr_t>(h);
  if (v >= kSharedBase && v < kSharedBase + kShapes) {
    *shape = static_cast<CursorShape>(v - kSharedBase);
    return true;
  }
  if (v == kModuleHand) {
    *shape = CursorShape::Hand;
    return true;
  }
  auto it = c.copies.find(v);
  if (it == c.copies.end()) return false;
  *shape = it->second;
  return true;
}

// Tells the backend when what shows changes (lock held; the backend never calls back).
void Apply(Cursors& c) {
  // With the count above 0, a SetCursor changes current but not want, so the backend hears
  // nothing; when the count falls to 0, want becomes the newest current and is passed on.
  HCURSOR want = c.waitCount > 0 ? Shared(CursorShape::Wait) : c.current;
  if (c.everShown && want == c.shown) return;
  c.shown = want;
  c.everShown = true;
  // The mutex is not recursive: a backend calling CursorShapeOf from inside this call would block
  // on it.
  display::Current().SetCursor(want);
}

}  // namespace

bool CursorShapeOf(HCURSOR cursor, CursorShape* shape) {
  Cursors& c = C();
  std::lock_guard<std::mutex> lock(c.mu);
  CursorShape s;
  if (!ShapeLocked(c, cursor, &s)) return false;
  if (shape) *shape = s;
  return true;
}

void BeginWaitCursor() {
  Cursors& c = C();
  std::lock_guard<std::mutex> lock(c.mu);
  ++c.waitCount;
  Apply(c);
}

void EndWaitCursor() {
  Cursors& c = C();
  std::lock_guard<std::mutex> lock(c.mu);
  if (c.waitCount > 0) --c.waitCount;
  Apply(c);
}

int WaitCursorCount() {
  Cursors& c = C();
  std::lock_guard<std::mutex> lock(c.mu);
  return c.waitCount;
}

HCURSOR ShownCursor() {
  Cursors& c = C();
  std::lock_guard<std::mutex> lock(c.mu);
  // Worked out from the count and current rather than read from shown, so it does not depend on
  // Apply having run.
  return c.waitCount > 0 ? Shared(CursorShape::Wait) : c.current;
}

}  // namespace platform

using namespace platform;

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
  if (!IS_INTRESOURCE(name)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);  // no cursor is named by text
    return nullptr;
  }
  uintptr_t id = reinterpret_cast<uintptr_t>(name);
  if (!instance) {
    for (const SystemCursor& s : kSystem)
      if (s.id == id) return Shared(s.shape);
  } else if (ModuleHoldsCursor(instance, id)) {
    return reinterpret_cast<HCURSOR>(kModuleHand);
  }
  SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
  Cursors& c = C();
  std::lock_guard<std::mutex> lock(c.mu);
  // The former cursor of SetCursor, even while the wait cursor covers it, so a caller that saves
  // and restores never picks up the wait cursor.
  HCURSOR old = c.current;
  c.current = cursor;
  Apply(c);
  return old;
}

HCURSOR GetCursor() {
  Cursors& c = C();
  std::lock_guard<std::mutex> lock(c.mu);
  return c.current;
}

HICON CopyIcon(HICON icon) {
  // Icon pictures are sorted out first, before the lock; what remains has to be a cursor handle.
  if (platform::IsIconPicture(icon)) return platform::CopyIconPicture(icon);
  Cursors& c = C();
  std::lock_guard<std::mutex> lock(c.mu);
  CursorShape shape;
  if (!ShapeLocked(c, icon, &shape)) {
    SetLastError(ERROR_INVALID_CURSOR_HANDLE);
    return nullptr;
  }
  // Numbers only go up, the first copy being 0x7E010000, so a destroyed copy's handle never comes
  // to mean another cursor. A copy can be copied again, since ShapeLocked finds it in the map.
  uintptr_t v = c.nextCopy++;
  c.copies[v] = shape;
  return reinterpret_cast<HICON>(v);
}

BOOL DestroyCursor(HCURSOR cursor) {
  Cursors& c = C();
  std::lock_guard<std::mutex> lock(c.mu);
  uintptr_t v = reinterpret_cast<uintptr_t>(cursor);
  // Shared cursors belong to nobody: destroying one succeeds and changes nothing.
  if (IsShared(v)) return TRUE;
  if (!c.copies.erase(v)) {
    SetLastError(ERROR_INVALID_CURSOR_HANDLE);
    return FALSE;
  }
  return TRUE;
}
