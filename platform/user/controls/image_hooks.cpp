// The pictures the controls show are the icon code's: statics draw icons and
// list views draw image lists through it unless a test plugs in its own.
#include "platform/gdi/gdi.h"
#include "platform/gdi/icon_internal.h"
#include "platform/user/controls.h"

namespace platform::controls {

ImageHooks DefaultImageHooks() {
  ImageHooks h;
  h.iconSize = [](HICON icon, SIZE* size) {
    std::shared_ptr<const gdi::Picture> p = gdi::IconPicture(icon);
    if (!p) return false;
    *size = SIZE{p->width, p->height};
    return true;
  };
  h.drawIcon = [](HDC dc, int x, int y, HICON icon) {
    return DrawIconEx(dc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL) != FALSE;
  };
  h.imageSize = [](HIMAGELIST list, SIZE* size) {
    int cx = 0, cy = 0;
    if (!ImageList_GetIconSize(list, &cx, &cy)) return false;
    *size = SIZE{cx, cy};
    return true;
  };
  h.drawImage = [](HIMAGELIST list, int index, HDC dc, int x, int y) {
    return ImageList_Draw(list, index, dc, x, y, ILD_TRANSPARENT) != FALSE;
  };
  return h;
}

}  // namespace platform::controls
