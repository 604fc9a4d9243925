/*
 * Keeps a byte queue in one heap block whose front is always the block's first byte, so taking
 * from the front or prepending shifts the remaining bytes. Growth goes through Reserve, which
 * moves the contents to a new block and leaves earlier pointers from GetData or Extend dangling.
 */
#include "net/vek_buffer.h"

#include <cstring>
#include <new>
#include <utility>

CVekBuffer::~CVekBuffer() { delete[] m_pData; }

DWORD CVekBuffer::Reset() {
  m_pEnd = m_pData;
  return EnsureCapacity(1024);
}

DWORD CVekBuffer::Reserve(DWORD n) {
  if (n <= m_nCapacity) return 0;
  if (n > 0xFFFFFC00u) return 0;  // would not round up within 32 bits
  // 1025 becomes 2048, while 2048 stays 2048.
  const DWORD capacity = (n + 1023) & ~1023u;
  BYTE* block = new (std::nothrow) BYTE[capacity];
  if (!block) return 0;
  const DWORD size = GetSize();
  if (size) std::memcpy(block, m_pData, size);
  delete[] m_pData;
  m_pData = block;
  m_pEnd = block + size;
  m_nCapacity = capacity;
  return capacity;
}

DWORD CVekBuffer::EnsureCapacity(DWORD n) {
  if (n <= GetSize()) return 0;
  return Reserve(n);
}

DWORD CVekBuffer::Append(const void* src, DWORD n) {
  if (n == 0) return 0;
  const DWORD size = GetSize();
  if (n > 0xFFFFFFFFu - size) return 0;
  // Reserve returns 0 both when there is room already and when it fails, so the capacity decides.
  Reserve(size + n);
  if (size + n > m_nCapacity) return 0;
  std::memcpy(m_pEnd, src, n);
  m_pEnd += n;
  return n;
}

DWORD CVekBuffer::Prepend(const void* src, DWORD n) {
  if (n == 0) return 0;
  const DWORD size = GetSize();
  if (n > 0xFFFFFFFFu - size) return 0;
  Reserve(size + n);
  if (size + n > m_nCapacity) return 0;
  if (size) std::memmove(m_pData + n, m_pData, size);
  std::memcpy(m_pData, src, n);
  m_pEnd += n;
  return n;
}

DWORD CVekBuffer::Consume(DWORD n) {
  // With 10 bytes held and a capacity of 1024, asking for 500 drops all 10, asking for 2000 none.
  if (n > m_nCapacity) return 0;
  const DWORD size = GetSize();
  if (n > size) n = size;
  if (n == 0) return 0;
  std::memmove(m_pData, m_pData + n, size - n);
  m_pEnd -= n;
  return n;
}

DWORD CVekBuffer::Read(void* dst, DWORD n) {
  if (n > m_nCapacity) return 0;
  const DWORD size = GetSize();
  if (n > size) n = size;
  if (n == 0) return 0;
  std::memcpy(dst, m_pData, n);
  return Consume(n);
}

BYTE* CVekBuffer::Extend(DWORD n) {
  const DWORD size = GetSize();
  if (n > 0xFFFFFFFFu - size) return nullptr;
  Reserve(size + n);
  if (size + n > m_nCapacity) return nullptr;
  BYTE* at = m_pEnd;
  m_pEnd += n;
  return at;
}

void CVekBuffer::Truncate(DWORD n) {
  if (n < GetSize()) m_pEnd = m_pData + n;
}

void CVekBuffer::Swap(CVekBuffer& other) {
  // No bytes are copied: pointers into either block stay valid but now belong to the other buffer.
  std::swap(m_pData, other.m_pData);
  std::swap(m_pEnd, other.m_pEnd);
  std::swap(m_nCapacity, other.m_nCapacity);
}
