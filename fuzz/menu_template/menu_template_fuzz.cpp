// Menu templates are walked item by item: any bytes must either make a
// whole menu tree or be refused, never read past their end.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/user/menu.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void Walk(HMENU m, int depth) {
  Check(depth <= 33);
  int n = GetMenuItemCount(m);
  Check(n >= 1);
  for (int i = 0; i < n; ++i) {
    WCHAR text[8];
    GetMenuStringW(m, static_cast<UINT>(i), text, 8, MF_BYPOSITION);
    if (HMENU sub = GetSubMenu(m, i)) Walk(sub, depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly `size` bytes, so any read past it is caught.
  std::vector<uint8_t> bytes(data, data + size);
  HMENU m = platform::user::LoadMenuFromTemplate(bytes);
  if (!m) return 0;
  Walk(m, 0);
  Check(DestroyMenu(m));
  Check(!IsMenu(m));
  return 0;
}
