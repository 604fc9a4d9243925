/*
 * Keeps a last-error code for each thread and turns codes into readable text. ErrorFromErrno
 * translates a failed POSIX call's errno into a Windows code, which a caller can store with
 * SetLastError. ErrorText finds a code's text in a constant table, and FormatMessageA adds the
 * line end and delivers the result into the caller's buffer or a malloc block, which LocalFree
 * releases. FormatMessageA reports its own failures through the same per-thread code.
 */
#include "platform/kernel/error.h"

#include <errno.h>

#include <cstdlib>
#include <cstring>

namespace {

thread_local DWORD t_lastError = 0;  // trivially destructible: valid after exit too

// The texts are string literals, so a pointer to one stays valid for the whole run and nobody
// frees it.
struct ErrorEntry {
  DWORD code;
  const char* text;
};

// Every code the layer sets, WinSock's included, sorted by code.
constexpr ErrorEntry kErrors[] = {
    {0, "操作成功完成。"},
    {1, "函数不正确。"},
    {2, "系统找不到指定的文件。"},
    {3, "系统找不到指定的路径。"},
    {4, "系统无法打开文件。"},
    {5, "拒绝访问。"},
    {6, "句柄无效。"},
    {8, "存储空间不足，无法处理此命令。"},
    {13, "数据无效。"},
    {14, "存储空间不足，无法完成此操作。"},
    {18, "没有更多文件。"},
    {29, "系统无法写入指定的设备。"},
    {30, "系统无法从指定的设备上读取。"},
    {32, "另一个程序正在使用此文件，进程无法访问。"},
    {38, "已到文件结尾。"},
    {50, "不支持该请求。"},
    {80, "文件存在。"},
    {87, "参数错误。"},
    {109, "管道已结束。"},
    {111, "文件名太长。"},
    {112, "磁盘空间不足。"},
    {120, "此功能只被此系统支持。"},
    {122, "传递给系统调用的数据区域太小。"},
    {123, "文件名、目录名或卷标语法不正确。"},
    {126, "找不到指定的模块。"},
    {127, "找不到指定的程序。"},
    {131, "尝试将文件指针移至文件开头之前。"},
    {145, "目录不是空的。"},
    {161, "指定的路径无效。"},
    {183, "当文件已存在时，无法创建该文件。"},
    {206, "文件名或扩展名太长。"},
    {232, "管道正在被关闭。"},
    {234, "有更多数据可用。"},
    {258, "等待的操作过时。"},
    {259, "没有可用的数据了。"},
    {317, "系统找不到消息号的消息文本。"},
    {1004, "标志无效。"},
    {1168, "找不到元素。"},
    {1400, "无效的窗口句柄。"},
    {1401, "无效的菜单句柄。"},
    {1402, "无效的光标句柄。"},
    {1407, "找不到窗口类。"},
    {1408, "无效窗口；它属于其他线程。"},
    {1410, "类已存在。"},
    {1411, "类不存在。"},
    {1413, "索引无效。"},
    {1414, "无效的图标句柄。"},
    {1444, "线程标识符无效。"},
    {1446, "弹出菜单已经活动。"},
    {1456, "找不到菜单项。"},
    {1460, "由于超时时间已过，该操作返回。"},
    {1812, "指定的映像文件不包含资源部分。"},
    {1813, "找不到映像文件中指定的资源类型。"},
    {1814, "找不到映像文件中指定的资源名。"},
    {10004, "套接字调用被中断。"},
    {10009, "文件句柄无效。"},
    {10013, "没有访问该套接字的权限。"},
    {10014, "参数中的地址无效。"},
    {10022, "参数无效。"},
    {10024, "打开的套接字太多。"},
    {10035, "非阻塞套接字的操作无法立即完成。"},
    {10036, "有一个阻塞操作正在进行。"},
    {10037, "该操作已在进行中。"},
    {10038, "对象不是套接字。"},
    {10039, "缺少目标地址。"},
    {10040, "消息太长。"},
    {10041, "套接字的协议类型不正确。"},
    {10042, "不支持该套接字选项。"},
    {10043, "不支持该协议。"},
    {10044, "不支持该套接字类型。"},
    {10045, "不支持该操作。"},
    {10046, "不支持该协议族。"},
    {10047, "不支持该地址族。"},
    {10048, "地址已被使用。"},
    {10049, "无法使用请求的地址。"},
    {10050, "网络不可用。"},
    {10051, "网络无法到达。"},
    {10052, "网络连接已重置。"},
    {10053, "连接被本机软件中止。"},
    {10054, "连接被对方重置。"},
    {10055, "缓冲区空间不足。"},
    {10056, "套接字已经连接。"},
    {10057, "套接字没有连接。"},
    {10058, "套接字已关闭。"},
    {10060, "连接超时。"},
    {10061, "连接被拒绝。"},
    {10063, "名称太长。"},
    {10064, "主机已关闭。"},
    {10065, "主机无法到达。"},
    {10091, "网络子系统不可用。"},
    {10092, "不支持所请求的网络库版本。"},
    {10093, "网络库尚未初始化。"},
    {11001, "找不到主机。"},
    {11002, "主机名暂时无法解析，请稍后再试。"},
    {11003, "名称解析出现不可恢复的错误。"},
    {11004, "该名称没有对应的地址。"},
};

}  // namespace

// Reading does not reset the code; it stays until the next SetLastError on the same thread.
DWORD GetLastError() { return t_lastError; }

void SetLastError(DWORD code) { t_lastError = code; }

namespace platform {

// Binary search over the half-open range [lo, hi), so a row added out of order could be missed. A
// code without a row, such as 7, ends with lo and hi both on the row of 8 and gives nullptr.
const char* ErrorText(DWORD code) {
  size_t lo = 0, hi = sizeof kErrors / sizeof kErrors[0];
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (kErrors[mid].code == code) return kErrors[mid].text;
    if (kErrors[mid].code < code) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return nullptr;
}

// The flag matters for ENOENT alone. An errno without a case, such as EIO, becomes
// ERROR_INVALID_FUNCTION.
DWORD ErrorFromErrno(int err, bool pathMissing) {
  switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return pathMissing ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND;
    // A component used as a folder is something else, so the path is at fault and not the last
    // name.
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case ELOOP: return ERROR_BAD_PATHNAME;
    default: return ERROR_INVALID_FUNCTION;
  }
}

}  // namespace platform

DWORD FormatMessageA(DWORD flags, LPCVOID /*source*/, DWORD messageId, DWORD /*languageId*/,
                     LPSTR buffer, DWORD size, va_list* /*arguments*/) {
  // The system table is the one source of texts here, so a request for a string or module source
  // is refused even when the system flag is also set.
  if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || (flags & (FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_FROM_HMODULE)) ||
      !buffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const char* text = platform::ErrorText(messageId);
  if (!text) {
    SetLastError(ERROR_MR_MID_NOT_FOUND);
    return 0;
  }
  // Counts bytes, not characters, and leaves out the NUL: a text of 10 bytes gives 12 and needs
  // room for 13.
  const size_t len = std::strlen(text) + 2;  // with CR LF
  if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
    // In this mode `size` is a minimum: if 13 bytes are needed, a size of 0 allocates 13 and a
    // size of 64 allocates 64.
    size_t alloc = len + 1 > size ? len + 1 : size;
    char* block = static_cast<char*>(std::malloc(alloc));
    if (!block) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    std::memcpy(block, text, len - 2);
    // The third byte copied is the literal's own NUL, which ends the text.
    std::memcpy(block + len - 2, "\r\n", 3);
    *reinterpret_cast<LPSTR*>(buffer) = block;
    return static_cast<DWORD>(len);
  }
  // A buffer of exactly len + 1 bytes is enough; a smaller one is left untouched.
  if (size < len + 1) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(buffer, text, len - 2);
  std::memcpy(buffer + len - 2, "\r\n", 3);
  return static_cast<DWORD>(len);
}

HLOCAL LocalFree(HLOCAL mem) {
  // Pairs with the malloc in FormatMessageA, so a block from new must not come here. A null
  // pointer is a no-op.
  std::free(mem);
  return nullptr;
}
