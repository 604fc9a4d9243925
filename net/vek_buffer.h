// The growable byte queue under every step of the network library: bytes are
// added at either end and consumed from the front. The capacity grows in whole
// KiB and never shrinks.
#pragma once

#include "platform/types.h"

class CVekBuffer {
 public:
  CVekBuffer() = default;
  virtual ~CVekBuffer();
  CVekBuffer(const CVekBuffer&) = delete;
  CVekBuffer& operator=(const CVekBuffer&) = delete;

  // Empties the buffer, keeping its block; an empty buffer then has at least
  // 1 KiB. Result that of EnsureCapacity(1024).
  DWORD Reset();
  DWORD GetSize() const { return m_pData ? static_cast<DWORD>(m_pEnd - m_pData) : 0; }
  DWORD GetCapacity() const { return m_nCapacity; }
  // The byte at offset from the front (no check; null before the first growth).
  BYTE* GetData(DWORD offset = 0) const { return m_pData ? m_pData + offset : nullptr; }

  // Results are byte counts: n, or 0 when nothing was done (no memory, or a
  // size that does not fit 32 bits).
  DWORD Append(const void* src, DWORD n);
  DWORD Prepend(const void* src, DWORD n);
  // n above the capacity: nothing, 0. Else at most the bytes held are dropped
  // from the front (or copied out first by Read); the count is returned.
  DWORD Consume(DWORD n);
  DWORD Read(void* dst, DWORD n);

  // Helpers for writing in place: Extend grows the size by n bytes left for
  // the caller to fill (null when they cannot be had); Truncate keeps the
  // first n bytes; Swap exchanges the contents of two buffers.
  BYTE* Extend(DWORD n);
  void Truncate(DWORD n);
  void Swap(CVekBuffer& other);

  // Grows the block to n rounded up to KiB when n exceeds the capacity; the new
  // capacity, or 0 when nothing grew.
  DWORD Reserve(DWORD n);
  // As Reserve, for n above the size only.
  DWORD EnsureCapacity(DWORD n);

 private:
  BYTE* m_pData = nullptr;
  BYTE* m_pEnd = nullptr;
  DWORD m_nCapacity = 0;
};
