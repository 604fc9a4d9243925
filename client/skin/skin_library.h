// The skin library's calls as the client makes them, with the argument
// values every caller passes; no result is used. A bitmap it hands out is
// the library's and is never deleted by the client.
#pragma once

#include "platform/types.h"

void SkinLoad(const char* skinIniPath);    // start-up: the current skin
void SkinUnload();                         // exit, when a skin is loaded
void SkinChange(const char* skinIniPath);  // a skin picked from the menu
void SkinFrameWindow(HWND hwnd);           // the main frame, when it is made
void SkinTableButton(HWND hwnd);           // the GDI table pane's buttons
void SkinBeforeHide(HWND hwnd);            // a pane about to hide
HBITMAP SkinGetBitmap(const char* name);   // null when the skin lacks it
void SkinSetDialogEraseBkgnd(HWND hwnd, BOOL erase);
void SkinSetBackgroundDC(HWND hwnd, HDC dc);
