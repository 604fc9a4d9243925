// Pictures and texts from the program's built-in resources (platform/kernel/resource.h).
#pragma once

#include "platform/kernel/resource.h"
#include "platform/user/user.h"

// A bitmap resource of the program as a new bitmap the caller deletes (a DIB
// section for 24 and 32 bits, a plain 32-bit bitmap for a palette one); NULL
// with ERROR_RESOURCE_NAME_NOT_FOUND when there is none.
HBITMAP LoadBitmapA(HINSTANCE instance, LPCSTR name);
inline constexpr auto& LoadBitmap = LoadBitmapA;
// Copies string `id` (cut to size - 1 bytes, never splitting a GBK character);
// returns its length, 0 for an empty or missing string.
int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int size);
inline constexpr auto& LoadString = LoadStringA;
