/*
 * Gives image code one stdio-shaped stream over either a FILE or a block of memory, so that
 * decoders need not know which they read. The FILE class forwards to the C library after a null
 * check. The memory class keeps a position, a data length and an allocated length, and does its
 * own bounds checks and growth. Both track ownership in a flag: Close, which the destructors also
 * call, releases only what the stream owns.
 */
#include "image/pic_file.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/kernel/path_map.h"

// ---- CPicIOFile -----------------------------------------------------------

CPicIOFile::CPicIOFile(FILE* fp) : m_fp(fp), m_bCloseFile(fp == nullptr) {}

CPicIOFile::~CPicIOFile() { Close(); }

// A stream that already holds a FILE refuses to open another, so the first is never leaked.
// Setting the flag makes Close responsible for the new FILE.
BOOL CPicIOFile::Open(const char* path, const char* mode) {
  if (m_fp != nullptr || path == nullptr || mode == nullptr) return FALSE;
  m_fp = platform::OpenFile(path, mode);
  if (m_fp == nullptr) return FALSE;
  m_bCloseFile = TRUE;
  return TRUE;
}

BOOL CPicIOFile::Close() {
  // A FILE passed to the constructor is left open and attached, and the call still reports
  // success. Clearing m_fp after fclose makes a second Close harmless.
  if (m_fp == nullptr || !m_bCloseFile) return TRUE;
  int r = fclose(m_fp);
  m_fp = nullptr;
  return r == 0;
}

size_t CPicIOFile::Read(void* buffer, size_t size, size_t count) {
  if (m_fp == nullptr || buffer == nullptr) return 0;
  return fread(buffer, size, count, m_fp);
}

size_t CPicIOFile::Write(const void* buffer, size_t size, size_t count) {
  if (m_fp == nullptr || buffer == nullptr) return 0;
  return fwrite(buffer, size, count, m_fp);
}

BOOL CPicIOFile::Seek(int64_t offset, int origin) {
  if (m_fp == nullptr) return FALSE;
  return fseeko(m_fp, static_cast<off_t>(offset), origin) == 0;
}

int64_t CPicIOFile::Tell() {
  if (m_fp == nullptr) return 0;
  return ftello(m_fp);
}

int64_t CPicIOFile::Size() {
  if (m_fp == nullptr) return -1;
  // Measures by seeking to the end, then restores the position. A successful seek also clears the
  // FILE's end-of-file flag, so Eof can change from TRUE to FALSE.
  off_t pos = ftello(m_fp);
  fseeko(m_fp, 0, SEEK_END);
  off_t size = ftello(m_fp);
  fseeko(m_fp, pos, SEEK_SET);
  return size;
}

BOOL CPicIOFile::Flush() {
  if (m_fp == nullptr) return FALSE;
  return fflush(m_fp) == 0;
}

BOOL CPicIOFile::Eof() {
  if (m_fp == nullptr) return TRUE;
  // True only after a read has run into the end; the memory stream already reports it when the
  // position reaches the end.
  return feof(m_fp) != 0;
}

int64_t CPicIOFile::Error() {
  if (m_fp == nullptr) return -1;
  return ferror(m_fp);
}

BOOL CPicIOFile::PutC(unsigned char c) {
  if (m_fp == nullptr) return FALSE;
  return fputc(c, m_fp) == c;
}

int CPicIOFile::GetC() {
  if (m_fp == nullptr) return EOF;
  return getc(m_fp);
}

char* CPicIOFile::GetS(char* buffer, int n) {
  if (m_fp == nullptr || buffer == nullptr || n <= 0) return nullptr;
  return fgets(buffer, n, m_fp);
}

int CPicIOFile::Scanf(const char* format, void* output) {
  if (m_fp == nullptr || format == nullptr) return EOF;
  return fscanf(m_fp, format, output);
}

// ---- CPicMemFile ----------------------------------------------------------

CPicMemFile::CPicMemFile(BYTE* buffer, DWORD size)
    : m_pBuffer(buffer),
      m_Size(size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size)),
      m_bFreeOnClose(buffer == nullptr),
      m_Position(0),
      m_Edge(m_Size) {}

CPicMemFile::~CPicMemFile() { Close(); }

BOOL CPicMemFile::Close() {
  // A caller's block is neither freed nor detached, so such a stream stays readable after Close.
  if (m_pBuffer != nullptr && m_bFreeOnClose) {
    free(m_pBuffer);
    m_pBuffer = nullptr;
    m_Size = 0;
    m_Edge = 0;
  }
  return TRUE;
}

size_t CPicMemFile::Read(void* buffer, size_t size, size_t count) {
  if (m_pBuffer == nullptr || buffer == nullptr) return 0;
  if (m_Position >= m_Size) return 0;
  if (size == 0 || count == 0) return 0;
  // Copies what is left, even a partial last item, but counts whole items only. With 10 bytes
  // left, size 4 and count 3, it copies 10, advances by 10 and returns 2.
  size_t available = static_cast<size_t>(m_Size - m_Position);
  size_t wanted = (count > SIZE_MAX / size) ? SIZE_MAX : size * count;
  size_t n = wanted < available ? wanted : available;
  memcpy(buffer, m_pBuffer + m_Position, n);
  m_Position += static_cast<int32_t>(n);
  return n / size;
}

size_t CPicMemFile::Write(const void* buffer, size_t size, size_t count) {
  if (m_pBuffer == nullptr || buffer == nullptr) return 0;
  if (size == 0 || count == 0) return 0;
  if (count > SIZE_MAX / size) return 0;
  size_t n = size * count;
  int64_t end = static_cast<int64_t>(m_Position) + static_cast<int64_t>(n);
  // The margin leaves room for Alloc to round up by as much as 64 KiB without leaving the int32_t
  // range.
  if (end > INT32_MAX - 65536) return 0;
  if (end > m_Edge && !Alloc(static_cast<DWORD>(end))) return 0;
  memcpy(m_pBuffer + m_Position, buffer, n);
  m_Position = static_cast<int32_t>(end);
  if (m_Position > m_Size) m_Size = m_Position;
  return count;
}

BOOL CPicMemFile::Seek(int64_t offset, int origin) {
  if (m_pBuffer == nullptr) return FALSE;
  int64_t base;
  switch (origin) {
    case PICFILE_SEEK_SET: base = 0; break;
    case PICFILE_SEEK_CUR: base = m_Position; break;
    case PICFILE_SEEK_END: base = m_Size; break;
    default: return FALSE;
  }
  // Offsets come from files: keep the sum inside the position's range.
  int64_t pos;
  // Out-of-range targets are clamped and still succeed: in a 100-byte stream, -150 from the end
  // lands at 0. Positions past the end are allowed; Read then returns 0 and Error returns 1.
  if (__builtin_add_overflow(base, offset, &pos)) pos = offset < 0 ? 0 : INT32_MAX;
  if (pos < 0) pos = 0;
  if (pos > INT32_MAX) pos = INT32_MAX;
  m_Position = static_cast<int32_t>(pos);
  return TRUE;
}

int64_t CPicMemFile::Tell() {
  if (m_pBuffer == nullptr) return -1;
  return m_Position;
}

int64_t CPicMemFile::Size() {
  if (m_pBuffer == nullptr) return -1;
  return m_Size;
}

BOOL CPicMemFile::Flush() { return m_pBuffer != nullptr; }

BOOL CPicMemFile::Eof() {
  if (m_pBuffer == nullptr) return TRUE;
  return m_Position >= m_Size;
}

int64_t CPicMemFile::Error() {
  if (m_pBuffer == nullptr) return -1;
  return m_Position > m_Size;
}

BOOL CPicMemFile::PutC(unsigned char c) {
  if (m_pBuffer == nullptr) return FALSE;
  if (m_Position >= m_Edge) {
    if (m_Position > INT32_MAX - 65536) return FALSE;
    if (!Alloc(static_cast<DWORD>(m_Position) + 1)) return FALSE;
  }
  m_pBuffer[m_Position++] = c;
  if (m_Position > m_Size) m_Size = m_Position;
  return TRUE;
}

int CPicMemFile::GetC() {
  if (Eof()) return EOF;
  return m_pBuffer[m_Position++];
}

char* CPicMemFile::GetS(char* buffer, int n) {
  if (buffer == nullptr || n <= 0) return nullptr;
  int i = 0;
  while (i < n - 1) {
    int c = GetC();
    // When the data ends before a newline or n - 1 characters, the result is nullptr and the
    // buffer gets no terminator.
    if (c == EOF) return nullptr;
    buffer[i++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  buffer[i] = '\0';
  return buffer;
}

// Formatted input is not offered on memory: nothing is consumed and zero items are reported.
int CPicMemFile::Scanf(const char*, void*) { return 0; }

BOOL CPicMemFile::Alloc(DWORD n) {
  if (n > static_cast<DWORD>(m_Edge)) {
    // Growing a caller's block would reallocate memory the stream does not own.
    if (m_pBuffer != nullptr && !m_bFreeOnClose) return FALSE;
    // Rounds down to 64 KiB, then adds one step: 70000 gives 65536 + 65536 = 131072. The spare
    // room saves a realloc on each small write.
    uint64_t edge = (static_cast<uint64_t>(n) & ~0xFFFFull) + 65536;
    if (edge > INT32_MAX) return FALSE;
    // The result goes to a separate pointer so that the old block survives a failed realloc. Only
    // m_Edge grows; m_Size still marks the end of the data.
    BYTE* p = static_cast<BYTE*>(realloc(m_pBuffer, edge));
    if (p == nullptr) return FALSE;
    m_pBuffer = p;
    m_Edge = static_cast<int32_t>(edge);
    m_bFreeOnClose = TRUE;
  }
  return m_pBuffer != nullptr;
}
