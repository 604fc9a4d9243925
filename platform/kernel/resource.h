// Resources built into the program: FindResourceA and its companions over the
// table compiled from resources/. Only the program's module (NULL or
// GetModuleHandleA(NULL)) holds resources. Names and types are numbers
// (MAKEINTRESOURCE, or "#n") or names; type names compare ignoring ASCII case.
#pragma once

#include "platform/kernel/error.h"
#include "platform/types.h"

inline const LPCSTR RT_CURSOR = MAKEINTRESOURCEA(1);
inline const LPCSTR RT_BITMAP = MAKEINTRESOURCEA(2);
inline const LPCSTR RT_ICON = MAKEINTRESOURCEA(3);
inline const LPCSTR RT_MENU = MAKEINTRESOURCEA(4);
inline const LPCSTR RT_DIALOG = MAKEINTRESOURCEA(5);
inline const LPCSTR RT_STRING = MAKEINTRESOURCEA(6);
inline const LPCSTR RT_GROUP_CURSOR = MAKEINTRESOURCEA(12);
inline const LPCSTR RT_GROUP_ICON = MAKEINTRESOURCEA(14);
// A toolbar: version 1, button width, height, item count, one command per item (0: separator).
inline const LPCSTR RT_TOOLBAR = MAKEINTRESOURCEA(241);

// NULL with ERROR_RESOURCE_TYPE_NOT_FOUND / ERROR_RESOURCE_NAME_NOT_FOUND, or
// ERROR_RESOURCE_DATA_NOT_FOUND for a module that holds no resources.
HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
inline constexpr auto& FindResource = FindResourceA;
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
// The bytes stay valid for the process's life.
LPVOID LockResource(HGLOBAL data);
DWORD SizeofResource(HMODULE module, HRSRC resource);
BOOL FreeResource(HGLOBAL data);  // nothing to free


namespace platform {

// A resource name or type as the table keys it: a number, or a name.
struct ResourceKey {
  uintptr_t number = 0;  // 0 when `name` is used
  const char* name = nullptr;
};
// MAKEINTRESOURCE values and "#n" give numbers; other texts are names.
ResourceKey ResourceKeyOf(LPCSTR nameOrId);

// True for NULL and the program's module.
bool ModuleHoldsResources(HMODULE module);

// Makes the effect channel (PlaySound with SND_RESOURCE) read this table; the
// program's start does it, tests of the channel keep their own entries.
void UseBuiltInResourcesForSound();

}  // namespace platform
