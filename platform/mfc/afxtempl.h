// MFC collections: CArray, CList and CMap templates and the fixed-type
// arrays and lists built on them. Elements are real C++ objects (constructed,
// moved on growth, destroyed); new elements start value-initialised (zero
// for plain records, as MFC gives them). No global state.
#pragma once

#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/mfc/afx.h"

namespace mfc_detail {
// An index outside the collection where a reference must be returned: a
// programming error with no sound answer; reports and aborts.
[[noreturn]] void BadIndex(const char* what, long long index, long long size);
}  // namespace mfc_detail

// ---------------------------------------------------------------------------
template <class TYPE, class ARG_TYPE = const TYPE&>
class CArray : public CObject {
 public:
  CArray() = default;
  ~CArray() override { Free(); }

  INT_PTR GetSize() const { return m_nSize; }
  INT_PTR GetCount() const { return m_nSize; }
  BOOL IsEmpty() const { return m_nSize == 0; }
  INT_PTR GetUpperBound() const { return m_nSize - 1; }

  // Grows or shrinks to nNewSize elements; shrinking keeps the first ones
  // and the storage. nGrowBy >= 0 sets the minimum growth step (0 = default).
  // Storage grows geometrically, so growing element by element is linear.
  void SetSize(INT_PTR nNewSize, INT_PTR nGrowBy = -1);
  void FreeExtra();
  void RemoveAll() { SetSize(0); }

  const TYPE& GetAt(INT_PTR nIndex) const { return m_pData[Checked(nIndex)]; }
  TYPE& GetAt(INT_PTR nIndex) { return m_pData[Checked(nIndex)]; }
  TYPE& ElementAt(INT_PTR nIndex) { return m_pData[Checked(nIndex)]; }
  const TYPE& ElementAt(INT_PTR nIndex) const { return m_pData[Checked(nIndex)]; }
  const TYPE& operator[](INT_PTR nIndex) const { return GetAt(nIndex); }
  TYPE& operator[](INT_PTR nIndex) { return GetAt(nIndex); }
  // Outside the array: nothing happens.
  void SetAt(INT_PTR nIndex, ARG_TYPE newElement) {
    if (nIndex >= 0 && nIndex < m_nSize) m_pData[nIndex] = newElement;
  }
  const TYPE* GetData() const { return m_pData; }
  TYPE* GetData() { return m_pData; }

  void SetAtGrow(INT_PTR nIndex, ARG_TYPE newElement);
  INT_PTR Add(ARG_TYPE newElement);
  INT_PTR Append(const CArray& src);
  void Copy(const CArray& src);

  // An index beyond the end grows the array first, as MFC does.
  void InsertAt(INT_PTR nIndex, ARG_TYPE newElement, INT_PTR nCount = 1);
  void InsertAt(INT_PTR nStartIndex, const CArray* pNewArray);
  // Indices outside the array remove nothing; the count is cut at the end.
  void RemoveAt(INT_PTR nIndex, INT_PTR nCount = 1);

 private:
  INT_PTR Checked(INT_PTR i) const {
    if (i < 0 || i >= m_nSize) mfc_detail::BadIndex("CArray", i, m_nSize);
    return i;
  }
  void Reallocate(INT_PTR nNewMax);
  void Grow(INT_PTR nNeeded);
  void Free();

  TYPE* m_pData = nullptr;
  INT_PTR m_nSize = 0;
  INT_PTR m_nMaxSize = 0;
  INT_PTR m_nGrowBy = 0;
};

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::Free() {
  std::destroy_n(m_pData, m_nSize);
  if (m_pData) std::allocator<TYPE>().deallocate(m_pData, static_cast<size_t>(m_nMaxSize));
  m_pData = nullptr;
  m_nSize = m_nMaxSize = 0;
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::Reallocate(INT_PTR nNewMax) {
  if (nNewMax < 0 || static_cast<size_t>(nNewMax) > std::allocator_traits<std::allocator<TYPE>>::max_size({}))
    throw std::bad_alloc();
  TYPE* p = std::allocator<TYPE>().allocate(static_cast<size_t>(nNewMax));
  if constexpr (std::is_trivially_copyable_v<TYPE>) {
    if (m_nSize) std::memcpy(static_cast<void*>(p), m_pData, static_cast<size_t>(m_nSize) * sizeof(TYPE));
  } else {
    std::uninitialized_move_n(m_pData, m_nSize, p);
    std::destroy_n(m_pData, m_nSize);
  }
  if (m_pData) std::allocator<TYPE>().deallocate(m_pData, static_cast<size_t>(m_nMaxSize));
  m_pData = p;
  m_nMaxSize = nNewMax;
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::Grow(INT_PTR nNeeded) {
  if (nNeeded <= m_nMaxSize) return;
  INT_PTR step = m_nMaxSize / 2;
  if (step < m_nGrowBy) step = m_nGrowBy;
  if (step < 4) step = 4;
  INT_PTR target = m_nMaxSize + step;
  Reallocate(target > nNeeded ? target : nNeeded);
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::SetSize(INT_PTR nNewSize, INT_PTR nGrowBy) {
  if (nGrowBy >= 0) m_nGrowBy = nGrowBy;
  if (nNewSize < 0) return;
  if (nNewSize == 0) {
    Free();
    return;
  }
  if (nNewSize > m_nSize) {
    Grow(nNewSize);
    std::uninitialized_value_construct_n(m_pData + m_nSize, nNewSize - m_nSize);
  } else {
    std::destroy_n(m_pData + nNewSize, m_nSize - nNewSize);
  }
  m_nSize = nNewSize;
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::FreeExtra() {
  if (m_nSize == 0) {
    Free();
  } else if (m_nSize != m_nMaxSize) {
    Reallocate(m_nSize);
  }
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::SetAtGrow(INT_PTR nIndex, ARG_TYPE newElement) {
  if (nIndex < 0) return;
  TYPE value(newElement);  // the argument may be an element that growth moves
  if (nIndex >= m_nSize) SetSize(nIndex + 1);
  m_pData[nIndex] = std::move(value);
}

template <class TYPE, class ARG_TYPE>
INT_PTR CArray<TYPE, ARG_TYPE>::Add(ARG_TYPE newElement) {
  INT_PTR index = m_nSize;
  SetAtGrow(index, newElement);
  return index;
}

template <class TYPE, class ARG_TYPE>
INT_PTR CArray<TYPE, ARG_TYPE>::Append(const CArray& src) {
  INT_PTR old = m_nSize;
  if (&src == this) {
    SetSize(old * 2);
    for (INT_PTR i = 0; i < old; ++i) m_pData[old + i] = m_pData[i];
  } else {
    SetSize(old + src.m_nSize);
    for (INT_PTR i = 0; i < src.m_nSize; ++i) m_pData[old + i] = src.m_pData[i];
  }
  return old;
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::Copy(const CArray& src) {
  if (&src == this) return;
  SetSize(src.m_nSize);
  for (INT_PTR i = 0; i < src.m_nSize; ++i) m_pData[i] = src.m_pData[i];
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::InsertAt(INT_PTR nIndex, ARG_TYPE newElement, INT_PTR nCount) {
  if (nIndex < 0 || nCount <= 0) return;
  TYPE value(newElement);  // may be an element of this array
  if (nIndex >= m_nSize) {
    SetSize(nIndex + nCount);
  } else {
    INT_PTR old = m_nSize;
    SetSize(old + nCount);
    // Shift the tail up by nCount, from the end.
    for (INT_PTR i = old - 1; i >= nIndex; --i) m_pData[i + nCount] = std::move(m_pData[i]);
  }
  for (INT_PTR i = 0; i < nCount; ++i) m_pData[nIndex + i] = value;
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::InsertAt(INT_PTR nStartIndex, const CArray* pNewArray) {
  if (!pNewArray || nStartIndex < 0 || pNewArray->m_nSize == 0) return;
  CArray copy;  // the source may be this array
  copy.Copy(*pNewArray);
  InsertAt(nStartIndex, copy.m_pData[0], copy.m_nSize);
  for (INT_PTR i = 1; i < copy.m_nSize; ++i) m_pData[nStartIndex + i] = copy.m_pData[i];
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::RemoveAt(INT_PTR nIndex, INT_PTR nCount) {
  if (nIndex < 0 || nIndex >= m_nSize || nCount <= 0) return;
  if (nCount > m_nSize - nIndex) nCount = m_nSize - nIndex;
  for (INT_PTR i = nIndex; i + nCount < m_nSize; ++i) m_pData[i] = std::move(m_pData[i + nCount]);
  std::destroy_n(m_pData + m_nSize - nCount, nCount);
  m_nSize -= nCount;
}

// The fixed-type arrays are classes, so other headers can declare them ahead.
class CByteArray : public CArray<BYTE, BYTE> {};
class CWordArray : public CArray<WORD, WORD> {};
class CDWordArray : public CArray<DWORD, DWORD> {};
class CPtrArray : public CArray<void*, void*> {};
class CStringArray : public CArray<CString, const CString&> {
 public:
  // Plain text goes through CString (one overload per MFC's pair).
  INT_PTR Add(const char* psz) { return CArray::Add(CString(psz)); }
  INT_PTR Add(const CString& s) { return CArray::Add(s); }
};

// ---------------------------------------------------------------------------
// A doubly linked list. The block size is accepted for MFC's signature; nodes
// are allocated one by one.
template <class TYPE, class ARG_TYPE = const TYPE&>
class CList : public CObject {
  struct CNode {
    CNode* pNext;
    CNode* pPrev;
    TYPE data;
  };

 public:
  explicit CList(INT_PTR nBlockSize = 10) { (void)nBlockSize; }
  ~CList() override { RemoveAll(); }

  INT_PTR GetCount() const { return m_nCount; }
  INT_PTR GetSize() const { return m_nCount; }
  BOOL IsEmpty() const { return m_nCount == 0; }

  TYPE& GetHead() { return Need(m_pNodeHead)->data; }
  const TYPE& GetHead() const { return Need(m_pNodeHead)->data; }
  TYPE& GetTail() { return Need(m_pNodeTail)->data; }
  const TYPE& GetTail() const { return Need(m_pNodeTail)->data; }

  // On an empty list these return a value-initialised element.
  TYPE RemoveHead();
  TYPE RemoveTail();

  POSITION AddHead(ARG_TYPE newElement) { return InsertNode(nullptr, m_pNodeHead, newElement); }
  POSITION AddTail(ARG_TYPE newElement) { return InsertNode(m_pNodeTail, nullptr, newElement); }
  void RemoveAll();

  POSITION GetHeadPosition() const { return Pos(m_pNodeHead); }
  POSITION GetTailPosition() const { return Pos(m_pNodeTail); }
  // The element at rPosition; rPosition moves on (NULL after the last).
  TYPE& GetNext(POSITION& rPosition) { return Step(rPosition, true); }
  const TYPE& GetNext(POSITION& rPosition) const { return Step(rPosition, true); }
  TYPE& GetPrev(POSITION& rPosition) { return Step(rPosition, false); }
  const TYPE& GetPrev(POSITION& rPosition) const { return Step(rPosition, false); }

  TYPE& GetAt(POSITION position) { return Need(Node(position))->data; }
  const TYPE& GetAt(POSITION position) const { return Need(Node(position))->data; }
  void SetAt(POSITION position, ARG_TYPE newElement) {
    if (position) Node(position)->data = newElement;
  }
  void RemoveAt(POSITION position);

  // A NULL position inserts at the head (before) or the tail (after).
  POSITION InsertBefore(POSITION position, ARG_TYPE newElement);
  POSITION InsertAfter(POSITION position, ARG_TYPE newElement);

  // The first element equal to searchValue after startAfter (from the head
  // when NULL); NULL when none.
  POSITION Find(ARG_TYPE searchValue, POSITION startAfter = nullptr) const;
  POSITION FindIndex(INT_PTR nIndex) const;

  CList(const CList&) = delete;
  CList& operator=(const CList&) = delete;

 private:
  static POSITION Pos(CNode* n) { return reinterpret_cast<POSITION>(n); }
  static CNode* Node(POSITION p) { return reinterpret_cast<CNode*>(p); }
  static CNode* Need(CNode* n) {
    if (!n) mfc_detail::BadIndex("CList", -1, 0);
    return n;
  }
  TYPE& Step(POSITION& rPosition, bool forward) const {
    CNode* n = Need(Node(rPosition));
    rPosition = Pos(forward ? n->pNext : n->pPrev);
    return n->data;
  }
  POSITION InsertNode(CNode* prev, CNode* next, ARG_TYPE value);
  void Unlink(CNode* n);

  CNode* m_pNodeHead = nullptr;
  CNode* m_pNodeTail = nullptr;
  INT_PTR m_nCount = 0;
};

template <class TYPE, class ARG_TYPE>
POSITION CList<TYPE, ARG_TYPE>::InsertNode(CNode* prev, CNode* next, ARG_TYPE value) {
  CNode* n = new CNode{next, prev, TYPE(value)};
  (prev ? prev->pNext : m_pNodeHead) = n;
  (next ? next->pPrev : m_pNodeTail) = n;
  ++m_nCount;
  return Pos(n);
}

template <class TYPE, class ARG_TYPE>
void CList<TYPE, ARG_TYPE>::Unlink(CNode* n) {
  (n->pPrev ? n->pPrev->pNext : m_pNodeHead) = n->pNext;
  (n->pNext ? n->pNext->pPrev : m_pNodeTail) = n->pPrev;
  --m_nCount;
  delete n;
}

template <class TYPE, class ARG_TYPE>
TYPE CList<TYPE, ARG_TYPE>::RemoveHead() {
  if (!m_pNodeHead) return TYPE();
  TYPE value(std::move(m_pNodeHead->data));
  Unlink(m_pNodeHead);
  return value;
}

template <class TYPE, class ARG_TYPE>
TYPE CList<TYPE, ARG_TYPE>::RemoveTail() {
  if (!m_pNodeTail) return TYPE();
  TYPE value(std::move(m_pNodeTail->data));
  Unlink(m_pNodeTail);
  return value;
}

template <class TYPE, class ARG_TYPE>
void CList<TYPE, ARG_TYPE>::RemoveAll() {
  while (m_pNodeHead) Unlink(m_pNodeHead);
}

template <class TYPE, class ARG_TYPE>
void CList<TYPE, ARG_TYPE>::RemoveAt(POSITION position) {
  if (position) Unlink(Node(position));
}

template <class TYPE, class ARG_TYPE>
POSITION CList<TYPE, ARG_TYPE>::InsertBefore(POSITION position, ARG_TYPE newElement) {
  if (!position) return AddHead(newElement);
  CNode* at = Node(position);
  return InsertNode(at->pPrev, at, newElement);
}

template <class TYPE, class ARG_TYPE>
POSITION CList<TYPE, ARG_TYPE>::InsertAfter(POSITION position, ARG_TYPE newElement) {
  if (!position) return AddTail(newElement);
  CNode* at = Node(position);
  return InsertNode(at, at->pNext, newElement);
}

template <class TYPE, class ARG_TYPE>
POSITION CList<TYPE, ARG_TYPE>::Find(ARG_TYPE searchValue, POSITION startAfter) const {
  CNode* n = startAfter ? Node(startAfter)->pNext : m_pNodeHead;
  for (; n; n = n->pNext)
    if (n->data == searchValue) return Pos(n);
  return nullptr;
}

template <class TYPE, class ARG_TYPE>
POSITION CList<TYPE, ARG_TYPE>::FindIndex(INT_PTR nIndex) const {
  if (nIndex < 0 || nIndex >= m_nCount) return nullptr;
  CNode* n = m_pNodeHead;
  while (nIndex-- > 0) n = n->pNext;
  return Pos(n);
}

class CPtrList : public CList<void*, void*> {
 public:
  explicit CPtrList(INT_PTR nBlockSize = 10) : CList(nBlockSize) {}
};

class CStringList : public CList<CString, const CString&> {
 public:
  explicit CStringList(INT_PTR nBlockSize = 10) : CList(nBlockSize) {}
};

// ---------------------------------------------------------------------------
// The bucket hash of integer and pointer keys: the value shifted right by 4.
template <class KEY>
inline UINT HashKey(KEY key) {
  if constexpr (std::is_pointer_v<KEY>) {
    return static_cast<UINT>(reinterpret_cast<uintptr_t>(key) >> 4);
  } else {
    static_assert(std::is_integral_v<KEY> || std::is_enum_v<KEY>, "CMap needs a HashKey for this key type");
    return static_cast<UINT>(key) >> 4;
  }
}

// A hash map with MFC's iteration order: buckets in ascending order, bucket =
// HashKey(key) mod table size, and within a bucket the newest key first.
// The block size is accepted for MFC's signature; entries are allocated one
// by one.
template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
class CMap : public CObject {
  struct CAssoc {
    CAssoc* pNext;
    UINT nHashValue;
    KEY key;
    VALUE value;
  };

 public:
  explicit CMap(INT_PTR nBlockSize = 10) { (void)nBlockSize; }
  ~CMap() override { RemoveAll(); }

  INT_PTR GetCount() const { return m_nCount; }
  INT_PTR GetSize() const { return m_nCount; }
  BOOL IsEmpty() const { return m_nCount == 0; }
  UINT GetHashTableSize() const { return m_nHashTableSize; }

  BOOL Lookup(ARG_KEY key, VALUE& rValue) const;
  // Adds a value-initialised entry when the key is new.
  VALUE& operator[](ARG_KEY key);
  void SetAt(ARG_KEY key, ARG_VALUE newValue) { (*this)[key] = newValue; }
  BOOL RemoveKey(ARG_KEY key);
  void RemoveAll();

  POSITION GetStartPosition() const;
  // Hands out the entry at rNextPosition and moves on (NULL after the last).
  // Removing the entry just handed out is allowed while iterating.
  void GetNextAssoc(POSITION& rNextPosition, KEY& rKey, VALUE& rValue) const;

  // Sets the bucket count (MFC's default is 17). Only an empty map is
  // re-tabled; on a filled one the call is refused and changes nothing.
  void InitHashTable(UINT hashSize, BOOL bAllocNow = TRUE);

  CMap(const CMap&) = delete;
  CMap& operator=(const CMap&) = delete;

 private:
  CAssoc* Find(ARG_KEY key, UINT* pBucket) const;

  CAssoc** m_pHashTable = nullptr;
  UINT m_nHashTableSize = 17;
  INT_PTR m_nCount = 0;
};

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
typename CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::CAssoc* CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::Find(
    ARG_KEY key, UINT* pBucket) const {
  UINT bucket = HashKey(key) % m_nHashTableSize;
  if (pBucket) *pBucket = bucket;
  if (!m_pHashTable) return nullptr;
  for (CAssoc* a = m_pHashTable[bucket]; a; a = a->pNext)
    if (a->key == key) return a;
  return nullptr;
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
BOOL CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::Lookup(ARG_KEY key, VALUE& rValue) const {
  CAssoc* a = Find(key, nullptr);
  if (!a) return FALSE;
  rValue = a->value;
  return TRUE;
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
VALUE& CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::operator[](ARG_KEY key) {
  UINT bucket;
  if (CAssoc* a = Find(key, &bucket)) return a->value;
  if (!m_pHashTable) InitHashTable(m_nHashTableSize);
  CAssoc* a = new CAssoc{m_pHashTable[bucket], HashKey(key), KEY(key), VALUE()};
  m_pHashTable[bucket] = a;  // newest first within the bucket
  ++m_nCount;
  return a->value;
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
BOOL CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::RemoveKey(ARG_KEY key) {
  if (!m_pHashTable) return FALSE;
  CAssoc** link = &m_pHashTable[HashKey(key) % m_nHashTableSize];
  for (; *link; link = &(*link)->pNext) {
    if ((*link)->key == key) {
      CAssoc* gone = *link;
      *link = gone->pNext;
      delete gone;
      --m_nCount;
      return TRUE;
    }
  }
  return FALSE;
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
void CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::RemoveAll() {
  if (m_pHashTable) {
    for (UINT b = 0; b < m_nHashTableSize; ++b) {
      while (CAssoc* a = m_pHashTable[b]) {
        m_pHashTable[b] = a->pNext;
        delete a;
      }
    }
    delete[] m_pHashTable;
  }
  m_pHashTable = nullptr;
  m_nCount = 0;
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
void CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::InitHashTable(UINT hashSize, BOOL bAllocNow) {
  if (m_nCount != 0 || hashSize == 0) return;
  delete[] m_pHashTable;
  m_pHashTable = nullptr;
  m_nHashTableSize = hashSize;
  if (bAllocNow) m_pHashTable = new CAssoc*[hashSize]();
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
POSITION CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::GetStartPosition() const {
  if (m_nCount == 0 || !m_pHashTable) return nullptr;
  for (UINT b = 0; b < m_nHashTableSize; ++b)
    if (m_pHashTable[b]) return reinterpret_cast<POSITION>(m_pHashTable[b]);
  return nullptr;
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
void CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::GetNextAssoc(POSITION& rNextPosition, KEY& rKey, VALUE& rValue) const {
  CAssoc* a = reinterpret_cast<CAssoc*>(rNextPosition);
  if (!a) return;
  rKey = a->key;
  rValue = a->value;
  CAssoc* next = a->pNext;
  for (UINT b = a->nHashValue % m_nHashTableSize + 1; !next && b < m_nHashTableSize; ++b) next = m_pHashTable[b];
  rNextPosition = reinterpret_cast<POSITION>(next);
}
