#include <map>
#include <mutex>
#include <typeindex>
#include <utility>
#include <vector>

#include "platform/mfc/afx_state.h"
#include "platform/mfc/testing.h"

namespace platform::mfc {
namespace {

struct TempMaps {
  std::unordered_map<HWND, CWnd*> wnds;
  std::unordered_map<HDC, CDC*> dcs;
  std::map<std::pair<HGDIOBJ, std::type_index>, CGdiObject*> gdi;
  std::unordered_map<HMENU, CMenu*> menus;
};

// The maps live on the heap behind a trivially destructible pointer: a
// guard frees them when the thread ends. A use after that (a window the
// window layer destroys as its thread ends, static destruction on the main
// thread) starts a new set that is kept, reachable, for the process.
thread_local TempMaps* tTemps = nullptr;
thread_local bool tTempsGuardGone = false;

TempMaps* LateMaps() {
  static std::mutex* mu = new std::mutex;
  static auto* kept = new std::vector<TempMaps*>;
  std::lock_guard<std::mutex> lock(*mu);
  kept->push_back(new TempMaps);
  return kept->back();
}

struct TempGuard {
  ~TempGuard() {
    FreeTemps();
    delete tTemps;
    tTemps = nullptr;
    tTempsGuardGone = true;
  }
};

TempMaps& Temps() {
  if (!tTemps) {
    if (tTempsGuardGone) {
      tTemps = LateMaps();
    } else {
      tTemps = new TempMaps;
      thread_local TempGuard guard;
      (void)guard;
    }
  }
  return *tTemps;
}

}  // namespace

ThreadCore& Core() {
  thread_local ThreadCore core{};
  return core;
}

PermanentMap<HWND, CWnd>& PermanentWnds() {
  static auto* map = new PermanentMap<HWND, CWnd>();  // never torn down: windows outlive static objects
  return *map;
}

PermanentMap<HDC, CDC>& PermanentDCs() {
  static auto* map = new PermanentMap<HDC, CDC>();
  return *map;
}

PermanentMap<HGDIOBJ, CGdiObject>& PermanentGdiObjects() {
  static auto* map = new PermanentMap<HGDIOBJ, CGdiObject>();
  return *map;
}

CWnd* TempWnd(HWND hWnd) {
  auto& wnds = Temps().wnds;
  auto it = wnds.find(hWnd);
  if (it != wnds.end()) return it->second;
  CWnd* p = new CWnd;
  p->m_hWnd = hWnd;
  wnds.emplace(hWnd, p);
  return p;
}

PermanentMap<HMENU, CMenu>& PermanentMenus() {
  static auto* map = new PermanentMap<HMENU, CMenu>();
  return *map;
}

CMenu* TempMenu(HMENU hMenu) {
  auto& menus = Temps().menus;
  auto it = menus.find(hMenu);
  if (it != menus.end()) return it->second;
  CMenu* p = new CMenu;
  p->m_hMenu = hMenu;
  menus.emplace(hMenu, p);
  return p;
}

CDC* TempDC(HDC hDC) {
  auto& dcs = Temps().dcs;
  auto it = dcs.find(hDC);
  if (it != dcs.end()) return it->second;
  CDC* p = new CDC;
  p->m_hDC = p->m_hAttribDC = hDC;
  dcs.emplace(hDC, p);
  return p;
}

CGdiObject* TempGdiObject(HGDIOBJ h, const std::type_info& type, CGdiObject* (*make)()) {
  auto& gdi = Temps().gdi;
  auto key = std::make_pair(h, std::type_index(type));
  auto it = gdi.find(key);
  if (it != gdi.end()) return it->second;
  CGdiObject* p = make();
  p->m_hObject = h;
  gdi.emplace(key, p);
  return p;
}

void ForgetTempWnd(HWND hWnd, CWnd* pWnd) {
  if (!tTemps) return;
  auto it = tTemps->wnds.find(hWnd);
  if (it != tTemps->wnds.end() && it->second == pWnd) tTemps->wnds.erase(it);
}

void FreeTemps() {
  if (!tTemps) return;
  // Taken out first: a destructor may ask for new temporaries.
  TempMaps old;
  std::swap(old, *tTemps);
  for (auto& [h, p] : old.wnds) {
    p->m_hWnd = nullptr;
    delete p;
  }
  for (auto& [h, p] : old.dcs) {
    p->m_hDC = p->m_hAttribDC = nullptr;
    delete p;
  }
  for (auto& [key, p] : old.gdi) {
    p->m_hObject = nullptr;
    delete p;
  }
  for (auto& [h, p] : old.menus) {
    p->m_hMenu = nullptr;
    delete p;
  }
}

}  // namespace platform::mfc

namespace platform::mfc::testing {

size_t TemporaryWrapperCount() {
  if (!tTemps) return 0;
  return tTemps->wnds.size() + tTemps->dcs.size() + tTemps->gdi.size() + tTemps->menus.size();
}

}  // namespace platform::mfc::testing
