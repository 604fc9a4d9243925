// The two byte streams through which the codec feeds zlib, and the lock guard.
// The streams live on the stack: AddRef and Release return 1 and free nothing.
#pragma once

#include "net/vek_buffer.h"
#include "platform/kernel/sync.h"
#include "platform/mfc/afxtempl.h"
#include "platform/mfc/com.h"
#include "platform/types.h"

class CVekStream : public ISequentialStream {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

 protected:
  ~CVekStream() = default;
};

// Reads a block of memory from its start; writing is refused.
class CVekMemoryReader final : public CVekStream {
 public:
  CVekMemoryReader(const void* data, DWORD length) : m_pData(static_cast<const BYTE*>(data)), m_nLength(length) {}
  // Copies what is left up to cb: S_OK with the count, S_FALSE without a count pointer.
  HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override;
  HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override { return E_ACCESSDENIED; }

 private:
  const BYTE* m_pData;
  DWORD m_nLength;
  DWORD m_nPosition = 0;
};

// Writes into a CByteArray from its start, growing it as needed; reading is refused.
class CVekByteArrayWriter final : public CVekStream {
 public:
  explicit CVekByteArrayWriter(CByteArray* array) : m_pArray(array) {}
  HRESULT STDMETHODCALLTYPE Read(void*, ULONG, ULONG*) override { return E_ACCESSDENIED; }
  HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;

 private:
  CByteArray* m_pArray;
  INT_PTR m_nPosition = 0;
};

// Appends to a CVekBuffer, growing it ahead; reading is refused. The codec's
// own layers write through it straight into their result.
class CVekBufferWriter final : public CVekStream {
 public:
  explicit CVekBufferWriter(CVekBuffer* buffer) : m_pBuffer(buffer) {}
  HRESULT STDMETHODCALLTYPE Read(void*, ULONG, ULONG*) override { return E_ACCESSDENIED; }
  HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;

 private:
  CVekBuffer* m_pBuffer;
};

// Holds a critical section for its scope, also when an exception passes.
class CVekAutoLock {
 public:
  explicit CVekAutoLock(CRITICAL_SECTION* cs) : m_pLock(cs) {
    if (m_pLock) EnterCriticalSection(m_pLock);
  }
  ~CVekAutoLock() {
    if (m_pLock) LeaveCriticalSection(m_pLock);
  }
  CVekAutoLock(const CVekAutoLock&) = delete;
  CVekAutoLock& operator=(const CVekAutoLock&) = delete;

 private:
  CRITICAL_SECTION* m_pLock;
};

// The guard's companion: deletes a critical section (null: nothing).
void VekDeleteLock(CRITICAL_SECTION* cs);
