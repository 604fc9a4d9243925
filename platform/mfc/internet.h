// Internet download in MFC's shape: a session opens an address and hands
// back a file whose Read returns the answer's body. Failures are thrown as
// heap CInternetException pointers (catch, then Delete). HTTP and HTTPS only.
#pragma once

#include <memory>
#include <string>

#include "platform/mfc/afx.h"

// WinINet's error codes (m_dwError).
constexpr DWORD ERROR_INTERNET_TIMEOUT = 12002;
constexpr DWORD ERROR_INTERNET_INTERNAL_ERROR = 12004;
constexpr DWORD ERROR_INTERNET_INVALID_URL = 12005;
constexpr DWORD ERROR_INTERNET_UNRECOGNIZED_SCHEME = 12006;
constexpr DWORD ERROR_INTERNET_NAME_NOT_RESOLVED = 12007;
constexpr DWORD ERROR_INTERNET_OPERATION_CANCELLED = 12017;
constexpr DWORD ERROR_INTERNET_CANNOT_CONNECT = 12029;
constexpr DWORD ERROR_INTERNET_CONNECTION_ABORTED = 12030;  // also: the answer passed the size cap
constexpr DWORD ERROR_INTERNET_CONNECTION_RESET = 12031;
constexpr DWORD ERROR_HTTP_INVALID_SERVER_RESPONSE = 12152;

constexpr DWORD PRE_CONFIG_INTERNET_ACCESS = 0;  // the system's proxy settings (the environment's)
constexpr DWORD INTERNET_OPEN_TYPE_PRECONFIG = 0;
constexpr DWORD INTERNET_OPEN_TYPE_DIRECT = 1;
constexpr DWORD INTERNET_FLAG_TRANSFER_ASCII = 0x00000001;
constexpr DWORD INTERNET_FLAG_TRANSFER_BINARY = 0x00000002;
constexpr DWORD INTERNET_FLAG_RELOAD = 0x80000000;

class CInternetException : public CException {
 public:
  explicit CInternetException(DWORD dwError, DWORD_PTR dwContext = 1) : m_dwError(dwError), m_dwContext(dwContext) {}

  DWORD m_dwError;
  DWORD_PTR m_dwContext;
};

// Throws a new CInternetException.
[[noreturn]] void AfxThrowInternetException(DWORD_PTR dwContext, DWORD dwError = 0);

// An opened address: the whole answer (at most the session's cap) was read
// by OpenURL, so Read never waits. Writing and seeking are refused.
class CInternetFile : public CStdioFile {
 public:
  ~CInternetFile() override;

  UINT Read(void* lpBuf, UINT nCount) override;  // 0 at the end
  BOOL Write(const void* lpBuf, UINT nCount) override;
  ULONGLONG Seek(LONGLONG lOff, UINT nFrom) override;
  ULONGLONG GetLength() const override;
  ULONGLONG GetPosition() const override;
  void Flush() override {}
  void Close() override;
  const CString& GetFileURL() const { return m_strURL; }

 protected:
  friend class CInternetSession;
  CInternetFile(CString url, std::string body) : m_strURL(url), m_body(std::move(body)) {}

  CString m_strURL;
  std::string m_body;
  size_t m_pos = 0;
};

// An HTTP answer: an error status still reads as the server's body.
class CHttpFile : public CInternetFile {
 private:
  friend class CInternetSession;
  CHttpFile(CString url, std::string body) : CInternetFile(url, std::move(body)) {}
};

namespace platform::web {
class FetchCancel;
}

class CInternetSession : public CObject {
 public:
  explicit CInternetSession(LPCTSTR pstrAgent = nullptr, DWORD_PTR dwContext = 1,
                            DWORD dwAccessType = PRE_CONFIG_INTERNET_ACCESS, LPCTSTR pstrProxyName = nullptr,
                            LPCTSTR pstrProxyBypass = nullptr, DWORD dwFlags = 0);
  ~CInternetSession() override;

  // The address is sent as written (no slash or dot segment is folded).
  // Returns a CHttpFile the caller deletes; throws CInternetException* when
  // the address is not http(s), cannot be reached, times out, or its answer
  // passes the cap (1 MiB: what it opens are short texts).
  CStdioFile* OpenURL(LPCTSTR pstrURL, DWORD_PTR dwContext = 1, DWORD dwFlags = INTERNET_FLAG_TRANSFER_ASCII,
                      LPCTSTR pstrHeaders = nullptr, DWORD dwHeadersLength = 0);
  // Safe from any thread, as closing a session's handle is: an OpenURL that
  // runs gives up at once (ERROR_INTERNET_OPERATION_CANCELLED), and a closed
  // session opens nothing more.
  virtual void Close();

  static constexpr size_t kMaxAnswer = 1 << 20;

 private:
  std::unique_ptr<platform::web::FetchCancel> m_cancel;
};
