/*
 * Passes each client call straight to one entry point of the skin library and fills in the fixed
 * second argument where one is needed, so that callers need only this small set of names.
 */
#include "client/skin/skin_library.h"

#include "platform/skin/skin.h"

void SkinLoad(const char* skinIniPath) { qxSkinOrdinal3(skinIniPath, 1); }
void SkinUnload() { qxSkinOrdinal2(); }
void SkinChange(const char* skinIniPath) { qxSkinOrdinal5(skinIniPath, 1); }
void SkinFrameWindow(HWND hwnd) { qxSkinOrdinal12(hwnd, 128); }
void SkinTableButton(HWND hwnd) { qxSkinOrdinal37(hwnd, 0); }
void SkinBeforeHide(HWND hwnd) { qxSkinOrdinal39(hwnd); }
HBITMAP SkinGetBitmap(const char* name) { return qxSkinGetBitmapRes(name); }
void SkinSetDialogEraseBkgnd(HWND hwnd, BOOL erase) { qxSkinSetDialogEraseBkgnd(hwnd, erase); }
void SkinSetBackgroundDC(HWND hwnd, HDC dc) { qxSkinSetBackgroundDC(hwnd, dc); }
