/*
 * Answers at run time whether an object's class descends from another by following the links
 * between static class records, starting from the one the virtual GetRuntimeClass returns.
 */
#include "platform/mfc/afx.h"

CRuntimeClass CObject::classCObject = {"CObject", static_cast<int>(sizeof(CObject)), 0xFFFF, nullptr, nullptr};

CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }

BOOL CObject::IsKindOf(const CRuntimeClass* pClass) const {
  return pClass && GetRuntimeClass()->IsDerivedFrom(pClass);
}

CObject* CRuntimeClass::CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBaseClass) const {
  if (!pBaseClass) return FALSE;
  for (const CRuntimeClass* c = this; c;) {
    // Records are compared by address, not by name, and a class counts as derived from itself.
    if (c == pBaseClass) return TRUE;
    const CRuntimeClass* base = c->m_pfnGetBaseClass ? c->m_pfnGetBaseClass() : nullptr;
    if (base == c) break;  // a class named as its own base
    c = base;
  }
  return FALSE;
}
