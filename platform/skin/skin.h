// The skin library's calls, one C function per ordinal the client uses. This
// stand-in paints nothing: it keeps the current skin folder, hands out the
// skin's named bitmaps and records every other call for tests.
#pragma once

#include "platform/types.h"

extern "C" {

// Ordinal 2: no skin from now on; bitmaps handed out stay valid.
BOOL qxSkinOrdinal2();
// Ordinal 3 (load) and 5 (change): the skin of this skin.ini becomes the
// current one. FALSE, and the current skin stays, when the file is missing.
BOOL qxSkinOrdinal3(LPCSTR skinIniPath, int flags);
BOOL qxSkinOrdinal5(LPCSTR skinIniPath, int flags);
// Ordinal 12 (skin a window), 37 (skin a button) and 39 (a window about to
// hide): recorded, nothing drawn.
BOOL qxSkinOrdinal12(HWND hwnd, int flags);
BOOL qxSkinOrdinal37(HWND hwnd, int flags);
BOOL qxSkinOrdinal39(HWND hwnd);

// The current skin's bitmap `name`: the file named by [BitmapResource] name
// of its skin.ini (relative to the skin folder), else "<name>.bmp" there.
// Loaded once per skin and owned by the stand-in for the life of the
// process: callers never delete it. NULL without a skin, for an unknown name
// or a file that is not a readable BMP.
HBITMAP qxSkinGetBitmapRes(LPCSTR name);

// Recorded, nothing drawn.
BOOL qxSkinSetDialogEraseBkgnd(HWND hwnd, BOOL erase);
BOOL qxSkinSetBackgroundDC(HWND hwnd, HDC dc);

}  // extern "C"
