// Files, folders and the file search, all through the path mapper: GBK
// Windows-style paths in, GBK names out.
#pragma once

#include "platform/kernel/sync.h"  // CloseHandle, SECURITY_ATTRIBUTES
#include "platform/types.h"

constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;
constexpr DWORD FILE_SHARE_READ = 1;
constexpr DWORD FILE_SHARE_WRITE = 2;
constexpr DWORD FILE_SHARE_DELETE = 4;
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x2;
constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x4;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFF;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFF;

constexpr int MAX_PATH = 260;

struct OVERLAPPED;
typedef OVERLAPPED* LPOVERLAPPED;

struct WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  CHAR cFileName[MAX_PATH];
  CHAR cAlternateFileName[14];
};
static_assert(sizeof(WIN32_FIND_DATAA) == 320);
typedef WIN32_FIND_DATAA WIN32_FIND_DATA;
typedef WIN32_FIND_DATAA* LPWIN32_FIND_DATAA;
typedef WIN32_FIND_DATAA* LPWIN32_FIND_DATA;

// Share flags, attributes and the template are accepted and ignored. A folder
// cannot be opened. OPEN_ALWAYS and CREATE_ALWAYS set ERROR_ALREADY_EXISTS
// (else 0) when the file was there.
HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa, DWORD disposition,
                   DWORD flags, HANDLE templateFile);
inline constexpr auto& CreateFile = CreateFileA;
// Synchronous only: `overlapped` must be null.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED overlapped);
BOOL SetEndOfFile(HANDLE file);  // the file ends at the current position
DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD method);
DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh);

BOOL DeleteFileA(LPCSTR name);
inline constexpr auto& DeleteFile = DeleteFileA;
BOOL CreateDirectoryA(LPCSTR name, LPSECURITY_ATTRIBUTES sa);
inline constexpr auto& CreateDirectory = CreateDirectoryA;
// FILE_ATTRIBUTE_DIRECTORY for folders, FILE_ATTRIBUTE_READONLY when the owner
// cannot write, else FILE_ATTRIBUTE_NORMAL; INVALID_FILE_ATTRIBUTES when missing.
DWORD GetFileAttributesA(LPCSTR name);
inline constexpr auto& GetFileAttributes = GetFileAttributesA;

// A plain path finds that entry. A last component with '*' or '?' lists its
// folder: case-insensitive, "*.*" also matching names without a dot; "." and
// ".." first, then the names sorted with ASCII letters compared as upper case.
// Names that GBK cannot spell are skipped. The listing is taken at the first call.
HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data);
inline constexpr auto& FindFirstFile = FindFirstFileA;
BOOL FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA data);
inline constexpr auto& FindNextFile = FindNextFileA;
BOOL FindClose(HANDLE find);

// Returns the path unchanged (copied when it fits); the length, or the size needed with the NUL.
DWORD GetShortPathNameA(LPCSTR longPath, LPSTR shortPath, DWORD size);
inline constexpr auto& GetShortPathName = GetShortPathNameA;
