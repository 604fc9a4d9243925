// State of the window part of the MFC layer that no object owns: the
// process-wide maps from handles to attached wrappers, and per thread the
// current message, the window being created and the temporary wrappers.
// Internal to platform/mfc.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <typeinfo>
#include <unordered_map>

#include "platform/mfc/afxwin.h"

namespace platform::mfc {

// Per thread and trivially destructible, so it stays usable while static
// objects are destroyed at exit.
struct ThreadCore {
  CWinThread* thread;    // AfxGetThread
  MSG current;           // the message AfxCallWndProc is running (Default, reflection)
  CWnd* pendingCreate;   // bound to the next new window of one of our classes
  bool endRequested;     // AfxEndThread was called
  UINT endCode;
  bool endDelete;
};
ThreadCore& Core();

// Handles attached to wrappers. An entry may belong to one thread (MFC's
// per-thread rule): only that thread finds it, any other gets a temporary of
// its own, so no thread holds a wrapper another thread may delete.
template <class Handle, class Object>
class PermanentMap {
 public:
  // The wrapper the calling thread may use, or null.
  Object* Find(Handle h) {
    // Every message asks for its window's wrapper: the thread's last answer
    // stands while the map is unchanged since.
    struct Last {
      const PermanentMap* map;
      Handle h;
      Object* p;
      uint64_t generation;
    };
    static thread_local Last last{};
    if (last.map == this && last.h == h && last.generation == generation_.load(std::memory_order_acquire))
      return last.p;
    std::lock_guard<std::mutex> lock(mu_);
    auto it = map_.find(h);
    Object* p = it == map_.end()                                                          ? nullptr
                : it->second.owner == 0 || it->second.owner == ::GetCurrentThreadId() ? it->second.p
                                                                                      : nullptr;
    last = Last{this, h, p, generation_.load(std::memory_order_relaxed)};
    return p;
  }
  // The attached wrapper whichever thread it belongs to, for identity checks only.
  Object* FindAny(Handle h) {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = map_.find(h);
    return it == map_.end() ? nullptr : it->second.p;
  }
  // owner 0: found from every thread.
  bool Add(Handle h, Object* p, DWORD owner) {
    std::lock_guard<std::mutex> lock(mu_);
    if (!map_.emplace(h, Entry{p, owner}).second) return false;
    generation_.fetch_add(1, std::memory_order_release);
    return true;
  }
  // Only while h still names p.
  void Remove(Handle h, Object* p) {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = map_.find(h);
    if (it != map_.end() && it->second.p == p) {
      map_.erase(it);
      generation_.fetch_add(1, std::memory_order_release);
    }
  }

 private:
  struct Entry {
    Object* p;
    DWORD owner;
  };
  std::mutex mu_;
  std::unordered_map<Handle, Entry> map_;
  std::atomic<uint64_t> generation_{0};  // changed with every change of the map
};

// Windows belong to the thread that runs them, DCs to the thread that
// attached them; GDI objects and menus are found from every thread.
PermanentMap<HWND, CWnd>& PermanentWnds();
PermanentMap<HDC, CDC>& PermanentDCs();
PermanentMap<HGDIOBJ, CGdiObject>& PermanentGdiObjects();
PermanentMap<HMENU, CMenu>& PermanentMenus();

// Temporary wrappers of the calling thread, made on first request.
CWnd* TempWnd(HWND hWnd);
CDC* TempDC(HDC hDC);
CMenu* TempMenu(HMENU hMenu);
CGdiObject* TempGdiObject(HGDIOBJ h, const std::type_info& type, CGdiObject* (*make)());
// Drops pWnd from the temporaries when it is the one for hWnd (its window is gone).
void ForgetTempWnd(HWND hWnd, CWnd* pWnd);
// Deletes the calling thread's temporaries (they wrap, never own, their handles).
void FreeTemps();

// The wrapper of a GDI handle as T: the attached one when it is a T, else a temporary T.
template <class T>
T* GdiFromHandle(HGDIOBJ h) {
  if (!h) return nullptr;
  if (T* p = dynamic_cast<T*>(PermanentGdiObjects().Find(h))) return p;
  return static_cast<T*>(TempGdiObject(h, typeid(T), []() -> CGdiObject* { return new T; }));
}

}  // namespace platform::mfc

namespace platform::mfc {

// Where a child window lies, in its parent's client coordinates.
CRect RectInParent(HWND child);
// Sends a command the window left unhandled on to its parent; FALSE without one.
BOOL CommandToParent(HWND hWnd, WPARAM wParam, LPARAM lParam);

}  // namespace platform::mfc
