// CInternetSession on the shared downloader: OpenURL reads the whole answer,
// so the file it returns only hands out bytes.
#include "platform/mfc/internet.h"

#include <algorithm>
#include <cstring>

#include "platform/kernel/kernel.h"
#include "platform/mfc/internet_fetch.h"

void AfxThrowInternetException(DWORD_PTR dwContext, DWORD dwError) {
  // Zero means "take the thread's last error", so callers must not make other calls in between.
  if (dwError == 0) dwError = ::GetLastError();
  throw new CInternetException(dwError, dwContext);
}

CInternetFile::~CInternetFile() = default;

UINT CInternetFile::Read(void* lpBuf, UINT nCount) {
  // Cut to what is left: with 10 bytes held and position 8, a request for 5 copies 2, and the next
  // one returns 0.
  size_t n = std::min<size_t>(nCount, m_body.size() - m_pos);
  if (n) std::memcpy(lpBuf, m_body.data() + m_pos, n);
  m_pos += n;
  return static_cast<UINT>(n);
}

BOOL CInternetFile::Write(const void*, UINT) { return FALSE; }
// The position stays where it is, whatever offset is asked for.
ULONGLONG CInternetFile::Seek(LONGLONG, UINT) { return m_pos; }
ULONGLONG CInternetFile::GetLength() const { return m_body.size(); }
ULONGLONG CInternetFile::GetPosition() const { return m_pos; }

void CInternetFile::Close() {
  m_body.clear();
  m_body.shrink_to_fit();
  // Must go back to 0 with the emptied body, or the subtraction in Read would wrap around.
  m_pos = 0;
}

CInternetSession::CInternetSession(LPCTSTR, DWORD_PTR, DWORD, LPCTSTR, LPCTSTR, DWORD)
    : m_cancel(std::make_unique<platform::web::FetchCancel>()) {}

CInternetSession::~CInternetSession() { Close(); }

// The cancel flag is not reset, so later OpenURL calls on this session fail as cancelled.
void CInternetSession::Close() { m_cancel->Cancel(); }

CStdioFile* CInternetSession::OpenURL(LPCTSTR pstrURL, DWORD_PTR dwContext, DWORD, LPCTSTR, DWORD) {
  if (!pstrURL || !*pstrURL) AfxThrowInternetException(dwContext, ERROR_INTERNET_INVALID_URL);
  platform::web::FetchLimits limits;
  limits.maxBytes = kMaxAnswer;
  limits.pathAsIs = true;
  platform::web::FetchResult r = platform::web::Fetch(pstrURL, limits, m_cancel.get());
  // Throws before a file exists, so the caller has nothing to delete on failure.
  if (r.error) AfxThrowInternetException(dwContext, r.error);
  return new CHttpFile(CString(pstrURL), std::move(r.body));
}
