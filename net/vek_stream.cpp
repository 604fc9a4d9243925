/*
 * Moves bytes through the COM sequential stream interface: a reader walks a fixed block, one
 * writer fills a CByteArray and another a CVekBuffer. They hold borrowed pointers, so the memory
 * must outlive them. The buffer writer appends at the buffer's current end, while the other two
 * keep a position of their own.
 */
#include "net/vek_stream.h"

#include <algorithm>
#include <cstring>
#include <new>

HRESULT CVekStream::QueryInterface(REFIID riid, void** ppvObject) {
  if (!ppvObject) return E_POINTER;
  if (IsEqualIID(riid, IID_ISequentialStream)) {
    *ppvObject = static_cast<ISequentialStream*>(this);
    return S_OK;
  }
  *ppvObject = nullptr;
  return E_NOINTERFACE;
}

HRESULT CVekMemoryReader::Read(void* pv, ULONG cb, ULONG* pcbRead) {
  // At the end of the block n is 0 and the result is still S_OK, so the count tells the end.
  const DWORD n = std::min<DWORD>(cb, m_nLength - m_nPosition);
  if (n) std::memcpy(pv, m_pData + m_nPosition, n);
  m_nPosition += n;
  if (!pcbRead) return S_FALSE;
  *pcbRead = n;
  return S_OK;
}

HRESULT CVekByteArrayWriter::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
  if (pcbWritten) *pcbWritten = 0;
  try {
    if (m_pArray->GetSize() - m_nPosition < static_cast<INT_PTR>(cb)) m_pArray->SetSize(m_nPosition + cb);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  if (cb) std::memcpy(m_pArray->GetData() + m_nPosition, pv, cb);
  m_nPosition += cb;
  if (pcbWritten) *pcbWritten = cb;
  return S_OK;
}

HRESULT CVekBufferWriter::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
  if (pcbWritten) *pcbWritten = 0;
  if (cb == 0) return S_OK;
  const DWORD size = m_pBuffer->GetSize();
  // Keeps size + cb from wrapping past 32 bits.
  if (cb > 0xFFFFFFFFu - size) return E_OUTOFMEMORY;
  const DWORD need = size + cb;
  if (need > m_pBuffer->GetCapacity())
    m_pBuffer->Reserve(std::max(need, std::min<DWORD>(m_pBuffer->GetCapacity() * 2, 0x40000000u)));
  if (m_pBuffer->Append(pv, cb) != cb) return E_OUTOFMEMORY;
  if (pcbWritten) *pcbWritten = cb;
  return S_OK;
}

void VekDeleteLock(CRITICAL_SECTION* cs) {
  if (cs) DeleteCriticalSection(cs);
}
