// System queries: version, UUIDs and the network adapters.
#pragma once

#include <ctime>

#include "platform/types.h"

constexpr DWORD VER_PLATFORM_WIN32s = 0;
constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
constexpr BYTE VER_NT_WORKSTATION = 1;
constexpr BYTE VER_NT_DOMAIN_CONTROLLER = 2;
constexpr BYTE VER_NT_SERVER = 3;

struct OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
};
static_assert(sizeof(OSVERSIONINFOA) == 148);
typedef OSVERSIONINFOA OSVERSIONINFO;
typedef OSVERSIONINFOA* LPOSVERSIONINFOA;

struct OSVERSIONINFOEXA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
};
static_assert(sizeof(OSVERSIONINFOEXA) == 156);
typedef OSVERSIONINFOEXA OSVERSIONINFOEX;

// NT 5.1, build 2600, a workstation; either record by its size field, any other size fails.
BOOL GetVersionExA(LPOSVERSIONINFOA info);
inline constexpr auto& GetVersionEx = GetVersionExA;
DWORD GetVersion();  // 0x0A280105: 5.1, build 2600, NT

typedef LONG RPC_STATUS;
constexpr RPC_STATUS RPC_S_OK = 0;
constexpr RPC_STATUS RPC_S_UUID_LOCAL_ONLY = 1739;
// 16 random bytes with the version-4 and variant bits.
RPC_STATUS UuidCreate(UUID* uuid);

constexpr UINT MIB_IF_TYPE_ETHERNET = 6;
constexpr size_t MAX_ADAPTER_NAME_LENGTH = 256;
constexpr size_t MAX_ADAPTER_DESCRIPTION_LENGTH = 128;
constexpr size_t MAX_ADAPTER_ADDRESS_LENGTH = 8;

// The adapter record, its fields up to the type in the system's order.
struct IP_ADAPTER_INFO {
  IP_ADAPTER_INFO* Next;
  DWORD ComboIndex;
  char AdapterName[MAX_ADAPTER_NAME_LENGTH + 4];
  char Description[MAX_ADAPTER_DESCRIPTION_LENGTH + 4];
  UINT AddressLength;
  BYTE Address[MAX_ADAPTER_ADDRESS_LENGTH];
  DWORD Index;
  UINT Type;
};
typedef IP_ADAPTER_INFO* PIP_ADAPTER_INFO;

// The Ethernet interfaces in a stable order (by name), loopback excluded.
// Too small a buffer (or none): ERROR_BUFFER_OVERFLOW with *size set to what
// is needed; no adapter: ERROR_NO_DATA.
DWORD GetAdaptersInfo(PIP_ADAPTER_INFO info, PULONG size);
