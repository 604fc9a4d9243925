// INTERIM: replaced by the calls into the platform's skin library.
#include "client/skin/skin_library.h"

void SkinLoad(const char*) {}
void SkinUnload() {}
void SkinChange(const char*) {}
void SkinFrameWindow(HWND) {}
void SkinTableButton(HWND) {}
void SkinBeforeHide(HWND) {}
HBITMAP SkinGetBitmap(const char*) { return nullptr; }
void SkinSetDialogEraseBkgnd(HWND, BOOL) {}
void SkinSetBackgroundDC(HWND, HDC) {}
