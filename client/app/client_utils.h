// Small stateless helpers of the client: the machine id, the lobby's program
// path, WAV resources, blits, wealth titles and colour texts.
#pragma once

#include "platform/mfc/afxwin.h"
#include "strings/string_helpers.h"

// The identity of this computer as the server sees it: at most 31 characters.
void GetMachineID(char* out /* 32 bytes */);
// [SYSTEM] ExePath of zemu.ini in the system folder.
CString GetLobbyExePath();
// The zemu.ini path in the system folder.
CString GetZemuIniPath();

// Plays the executable's WAV resource of type "sound".
void PlaySoundResource(WORD id);
void PlaySoundResourceEx(WORD id, UINT flags);

// Copies the source rectangle, leaving the pixels of the key colour out.
void BltTransparent(HDC dst, int x, int y, int w, int h, HDC src, int xSrc, int ySrc, COLORREF key);
// Covers the rectangle with copies of the bitmap anchored at the DC's origin.
void TileBitmap(CDC* dc, const RECT* rect, HBITMAP bitmap, COLORREF fallback);

// The title of a player's silver (out holds at least 16 bytes).
void GetWealthTitle(int silver, char* out);
// "r g b" (blank separated; fewer numbers repeat the last) to a COLORREF.
COLORREF ParseRgbText(const char* text, COLORREF fallback);
