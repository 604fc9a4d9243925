// CInternetSession on the shared downloader: OpenURL reads the whole answer,
// so the file it returns only hands out bytes.
#include "platform/mfc/internet.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/kernel/kernel.h"
#include "platform/mfc/internet_fetch.h"

namespace {

const char* ErrorText(DWORD error) {
  switch (error) {
    case ERROR_INTERNET_TIMEOUT: return "操作超时";
    case ERROR_INTERNET_INVALID_URL: return "URL 无效";
    case ERROR_INTERNET_UNRECOGNIZED_SCHEME: return "无法识别 URL 协议";
    case ERROR_INTERNET_NAME_NOT_RESOLVED: return "无法解析服务器名称或地址";
    case ERROR_INTERNET_OPERATION_CANCELLED: return "操作已取消";
    case ERROR_INTERNET_CANNOT_CONNECT: return "无法与服务器建立连接";
    case ERROR_INTERNET_CONNECTION_ABORTED: return "与服务器的连接异常终止";
    case ERROR_INTERNET_CONNECTION_RESET: return "与服务器的连接已重置";
    case ERROR_HTTP_INVALID_SERVER_RESPONSE: return "服务器返回无效或无法识别的响应";
    default: return "出现内部错误";
  }
}

}  // namespace

BOOL CException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, PUINT pnHelpContext) const {
  if (pnHelpContext) *pnHelpContext = 0;
  if (lpszError && nMaxError) lpszError[0] = '\0';
  return FALSE;
}

BOOL CInternetException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, PUINT pnHelpContext) const {
  if (pnHelpContext) *pnHelpContext = 0;
  if (!lpszError || nMaxError == 0) return FALSE;
  std::string_view text = ErrorText(m_dwError);
  size_t n = platform::GbkPrefixLength(text, nMaxError - 1);
  std::memcpy(lpszError, text.data(), n);
  lpszError[n] = '\0';
  return TRUE;
}

void AfxThrowInternetException(DWORD_PTR dwContext, DWORD dwError) {
  if (dwError == 0) dwError = ::GetLastError();
  throw new CInternetException(dwError, dwContext);
}

CInternetFile::~CInternetFile() = default;

UINT CInternetFile::Read(void* lpBuf, UINT nCount) {
  size_t n = std::min<size_t>(nCount, m_body.size() - m_pos);
  if (n) std::memcpy(lpBuf, m_body.data() + m_pos, n);
  m_pos += n;
  return static_cast<UINT>(n);
}

BOOL CInternetFile::Write(const void*, UINT) { return FALSE; }
ULONGLONG CInternetFile::Seek(LONGLONG, UINT) { return m_pos; }
ULONGLONG CInternetFile::GetLength() const { return m_body.size(); }
ULONGLONG CInternetFile::GetPosition() const { return m_pos; }

void CInternetFile::Close() {
  m_body.clear();
  m_body.shrink_to_fit();
  m_pos = 0;
}

BOOL CHttpFile::QueryInfoStatusCode(DWORD& dwStatusCode) const {
  dwStatusCode = m_status;
  return TRUE;
}

CInternetSession::CInternetSession(LPCTSTR, DWORD_PTR, DWORD, LPCTSTR, LPCTSTR, DWORD) {}

CInternetSession::~CInternetSession() { Close(); }

void CInternetSession::Close() {}

CStdioFile* CInternetSession::OpenURL(LPCTSTR pstrURL, DWORD_PTR dwContext, DWORD, LPCTSTR, DWORD) {
  if (!pstrURL || !*pstrURL) AfxThrowInternetException(dwContext, ERROR_INTERNET_INVALID_URL);
  platform::web::FetchLimits limits;
  limits.maxBytes = kMaxAnswer;
  limits.pathAsIs = true;
  platform::web::FetchResult r = platform::web::Fetch(pstrURL, limits);
  if (r.error) AfxThrowInternetException(dwContext, r.error);
  return new CHttpFile(CString(pstrURL), std::move(r.body), static_cast<DWORD>(r.status));
}
