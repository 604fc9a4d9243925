/*
 * Offers file access in two layers: CFile works directly on a POSIX descriptor, and CStdioFile
 * puts a buffered C stream over the same descriptor. Both open through OpenFd, which closes the
 * previous file first. Once the stream exists it owns the descriptor, so reads, writes and seeks
 * must go through it, and closing it also clears m_fd. Failures come back in return values such as
 * FALSE, a short count or kSeekFailed.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/kernel/path_map.h"
#include "platform/mfc/afx.h"

namespace {

int Whence(UINT nFrom) {
  switch (nFrom) {
    case CFile::begin:
      return SEEK_SET;
    case CFile::current:
      return SEEK_CUR;
    case CFile::end:
      return SEEK_END;
    default:
      return -1;
  }
}

// All bits set, so a failed seek cannot be mistaken for position 0.
constexpr ULONGLONG kSeekFailed = ~ULONGLONG{0};

}  // namespace

// ---- CFile -----------------------------------------------------------------

CFile::~CFile() {
  if (m_fd >= 0) ::close(m_fd);
}

int CFile::PosixFlags(UINT nOpenFlags) {
  int flags;
  // The low two bits hold one access mode, not separate flags; a value matching no mode gives -1,
  // which OpenFd rejects.
  switch (nOpenFlags & 3) {
    case modeRead:
      flags = O_RDONLY;
      break;
    case modeWrite:
      flags = O_WRONLY;
      break;
    case modeReadWrite:
      flags = O_RDWR;
      break;
    default:
      return -1;
  }
  if (nOpenFlags & modeCreate) {
    flags |= O_CREAT;
    if (!(nOpenFlags & modeNoTruncate)) flags |= O_TRUNC;
  }
  return flags;
}

BOOL CFile::OpenFd(LPCTSTR lpszFileName, UINT nOpenFlags) {
  Close();
  int flags = PosixFlags(nOpenFlags);
  if (!lpszFileName || flags < 0) return FALSE;
  int fd = platform::OpenFd(lpszFileName, flags, 0666);
  if (fd < 0) return FALSE;
  struct stat st;
  // POSIX lets a directory be opened read-only, so it is refused here. Members are set only after
  // this check, so a failure leaves the object closed.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return FALSE;
  }
  m_fd = fd;
  m_strFileName = lpszFileName;
  return TRUE;
}

BOOL CFile::Open(LPCTSTR lpszFileName, UINT nOpenFlags) { return OpenFd(lpszFileName, nOpenFlags); }

UINT CFile::Read(void* lpBuf, UINT nCount) {
  if (m_fd < 0 || !lpBuf) return 0;
  UINT done = 0;
  // A single read may return fewer bytes than asked, so this repeats until the buffer is full, the
  // file ends or an error occurs. An interrupted call is retried.
  while (done < nCount) {
    ssize_t n = ::read(m_fd, static_cast<char*>(lpBuf) + done, nCount - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<UINT>(n);
  }
  return done;
}

BOOL CFile::Write(const void* lpBuf, UINT nCount) {
  if (m_fd < 0 || (!lpBuf && nCount)) return FALSE;
  UINT done = 0;
  while (done < nCount) {
    ssize_t n = ::write(m_fd, static_cast<const char*>(lpBuf) + done, nCount - done);
    if (n < 0 && errno == EINTR) continue;
    // Zero counts as failure too, or the loop might not end. Bytes written before a failure stay
    // in the file.
    if (n <= 0) return FALSE;
    done += static_cast<UINT>(n);
  }
  return TRUE;
}

ULONGLONG CFile::Seek(LONGLONG lOff, UINT nFrom) {
  int whence = Whence(nFrom);
  if (m_fd < 0 || whence < 0) return kSeekFailed;
  off_t pos = ::lseek(m_fd, static_cast<off_t>(lOff), whence);
  return pos < 0 ? kSeekFailed : static_cast<ULONGLONG>(pos);
}

ULONGLONG CFile::GetLength() const {
  struct stat st;
  if (m_fd < 0 || ::fstat(m_fd, &st) != 0) return 0;
  return static_cast<ULONGLONG>(st.st_size);
}

ULONGLONG CFile::GetPosition() const {
  if (m_fd < 0) return 0;
  off_t pos = ::lseek(m_fd, 0, SEEK_CUR);
  return pos < 0 ? 0 : static_cast<ULONGLONG>(pos);
}

void CFile::Flush() {
  if (m_fd >= 0) ::fsync(m_fd);
}

void CFile::Close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  m_strFileName.Empty();
}

// ---- CStdioFile --------------------------------------------------------------

CStdioFile::~CStdioFile() { Close(); }

BOOL CStdioFile::Open(LPCTSTR lpszFileName, UINT nOpenFlags) {
  Close();
  if (!OpenFd(lpszFileName, nOpenFlags)) return FALSE;
  // fdopen does not truncate, even with "wb"; PosixFlags has already decided that. The mode has to
  // agree with the descriptor's access.
  const char* mode = (nOpenFlags & 3) == modeRead ? "rb" : (nOpenFlags & 3) == modeWrite ? "wb" : "r+b";
  m_pStream = ::fdopen(m_fd, mode);
  if (!m_pStream) {
    CFile::Close();
    return FALSE;
  }
  m_bText = !(nOpenFlags & typeBinary);
  return TRUE;
}

UINT CStdioFile::Read(void* lpBuf, UINT nCount) {
  if (!m_pStream || !lpBuf) return 0;
  return static_cast<UINT>(std::fread(lpBuf, 1, nCount, m_pStream));
}

BOOL CStdioFile::Write(const void* lpBuf, UINT nCount) {
  if (!m_pStream || (!lpBuf && nCount)) return FALSE;
  return nCount == 0 || std::fwrite(lpBuf, 1, nCount, m_pStream) == nCount;
}

ULONGLONG CStdioFile::Seek(LONGLONG lOff, UINT nFrom) {
  int whence = Whence(nFrom);
  if (!m_pStream || whence < 0 || ::fseeko(m_pStream, static_cast<off_t>(lOff), whence) != 0) return kSeekFailed;
  off_t pos = ::ftello(m_pStream);
  return pos < 0 ? kSeekFailed : static_cast<ULONGLONG>(pos);
}

ULONGLONG CStdioFile::GetLength() const {
  if (!m_pStream) return 0;
  std::fflush(m_pStream);  // count bytes still in the write buffer
  return CFile::GetLength();
}

ULONGLONG CStdioFile::GetPosition() const {
  if (!m_pStream) return 0;
  off_t pos = ::ftello(m_pStream);
  return pos < 0 ? 0 : static_cast<ULONGLONG>(pos);
}

void CStdioFile::Flush() {
  if (!m_pStream) return;
  // The stream buffer must reach the kernel first, or fsync would miss those bytes.
  std::fflush(m_pStream);
  CFile::Flush();
}

void CStdioFile::Close() {
  if (m_pStream) {
    std::fclose(m_pStream);  // closes the descriptor too
    m_pStream = nullptr;
    // Keeps CFile::Close from closing a descriptor number that may already belong to another file.
    m_fd = -1;
  }
  CFile::Close();
}

// Callers check m_pStream first. In text mode CR LF becomes one LF; a CR before anything else is
// returned as it is and the byte after it is pushed back.
int CStdioFile::GetChar() {
  int c = getc(m_pStream);
  if (c == '\r' && m_bText) {
    int next = getc(m_pStream);
    if (next == '\n') return '\n';
    if (next != EOF) ungetc(next, m_pStream);
  }
  return c;
}

BOOL CStdioFile::ReadString(CString& rString) {
  rString.Empty();
  if (!m_pStream) return FALSE;
  int c = GetChar();
  // End of file before any character means no line. An empty line, or a last line without a
  // newline, still returns TRUE.
  if (c == EOF) return FALSE;
  for (; c != EOF && c != '\n'; c = GetChar()) rString += static_cast<char>(c);
  // Text mode has folded CR LF already; in binary mode drop the CR here.
  int n = rString.GetLength();
  if (!m_bText && c == '\n' && n > 0 && rString[n - 1] == '\r') rString.Delete(n - 1);
  return TRUE;
}

// Keeps the newline, unlike the CString version. With nMax 4, "abcdef" is returned as "abc", then
// "def", then null.
LPTSTR CStdioFile::ReadString(LPTSTR lpsz, UINT nMax) {
  if (!m_pStream || !lpsz || nMax == 0) return nullptr;
  UINT n = 0;
  while (n + 1 < nMax) {
    int c = GetChar();
    if (c == EOF) break;
    lpsz[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  // With nMax 1 only the terminator fits, so the result is an empty string and nothing is read.
  if (n == 0 && nMax > 1) return nullptr;  // nothing left to read
  lpsz[n] = '\0';
  return lpsz;
}

BOOL CStdioFile::WriteString(LPCTSTR lpsz) {
  if (!m_pStream || !lpsz) return FALSE;
  return std::fputs(lpsz, m_pStream) >= 0;
}
