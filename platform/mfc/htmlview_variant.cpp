// BSTRs, VARIANTs and safe arrays on the C heap.
#include "platform/mfc/htmlview_variant.h"

#include <cstdlib>
#include <cstring>

// The block is a 4-byte count, the characters and a terminator; the caller gets the address just
// past the count. Three characters take 4 + 6 + 2 = 12 bytes and store a count of 6. A null pch
// gives cch zero characters.
BSTR SysAllocStringLen(const OLECHAR* pch, UINT cch) {
  if (cch > 0x3FFFFFF0u) return nullptr;
  size_t bytes = static_cast<size_t>(cch) * sizeof(OLECHAR);
  auto* block = static_cast<unsigned char*>(std::malloc(4 + bytes + sizeof(OLECHAR)));
  if (!block) return nullptr;
  uint32_t count = static_cast<uint32_t>(bytes);
  std::memcpy(block, &count, 4);
  auto* text = reinterpret_cast<OLECHAR*>(block + 4);
  if (pch)
    std::memcpy(text, pch, bytes);
  else
    std::memset(text, 0, bytes);
  text[cch] = 0;
  return text;
}

BSTR SysAllocString(const OLECHAR* psz) {
  if (!psz) return nullptr;
  UINT n = 0;
  while (psz[n]) ++n;
  return SysAllocStringLen(psz, n);
}

void SysFreeString(BSTR bstr) {
  // Steps back over the count to the address malloc returned, so only strings allocated here may
  // be passed.
  if (bstr) std::free(reinterpret_cast<unsigned char*>(bstr) - 4);
}

UINT SysStringLen(BSTR bstr) {
  if (!bstr) return 0;
  uint32_t count;
  std::memcpy(&count, reinterpret_cast<unsigned char*>(bstr) - 4, 4);
  // The length comes from the prefix, so characters after an embedded NUL are counted too.
  return count / sizeof(OLECHAR);
}

void VariantInit(VARIANTARG* pvarg) {
  if (!pvarg) return;
  std::memset(pvarg, 0, sizeof *pvarg);
  pvarg->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANTARG* pvarg) {
  if (!pvarg) return E_INVALIDARG;
  // A VT_BYREF variant points at a value it does not own, so nothing is freed for it.
  if (!(pvarg->vt & VT_BYREF)) {
    if (pvarg->vt & VT_ARRAY) {
      HRESULT hr = SafeArrayDestroy(pvarg->parray);
      // A locked array leaves the variant untouched, so it can be unlocked and cleared again.
      if (FAILED(hr)) return hr;
    } else if (pvarg->vt == VT_BSTR) {
      SysFreeString(pvarg->bstrVal);
    }
  }
  VariantInit(pvarg);
  return S_OK;
}

namespace {
ULONG ElementSize(VARTYPE vt) {
  switch (vt) {
    case VT_UI1: return 1;
    case VT_I2:
    case VT_BOOL: return 2;
    case VT_I4:
    case VT_UI4: return 4;
    case VT_BSTR: return sizeof(BSTR);
    case VT_VARIANT: return sizeof(VARIANT);
    default: return 0;
  }
}
}  // namespace

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements) {
  ULONG size = ElementSize(vt);
  // Refuses types without a known size and data above 1 GiB. Dividing the limit avoids a product
  // that could overflow.
  if (size == 0 || cElements > (1u << 30) / size) return nullptr;
  auto* psa = static_cast<SAFEARRAY*>(std::calloc(1, sizeof(SAFEARRAY)));
  if (!psa) return nullptr;
  psa->cDims = 1;
  psa->cbElements = size;
  psa->rgsabound[0] = {cElements, lLbound};
  // One element is allocated even for an empty array, so null means failure alone. Zeroed elements
  // are null strings or VT_EMPTY variants, which SafeArrayDestroy can release before they are
  // filled.
  psa->pvData = std::calloc(cElements ? cElements : 1, size);
  if (!psa->pvData) {
    std::free(psa);
    return nullptr;
  }
  // FADF_BSTR and FADF_VARIANT: such elements are freed with the array.
  psa->fFeatures = static_cast<USHORT>(vt == VT_BSTR ? 0x0100 : vt == VT_VARIANT ? 0x0800 : 0);
  return psa;
}

HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData) {
  if (!psa || !ppvData) return E_INVALIDARG;
  // Locks are counted: two accesses need two SafeArrayUnaccessData calls before the array can be
  // destroyed.
  ++psa->cLocks;
  *ppvData = psa->pvData;
  return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) {
  if (!psa || psa->cLocks == 0) return E_INVALIDARG;
  --psa->cLocks;
  return S_OK;
}

HRESULT SafeArrayDestroy(SAFEARRAY* psa) {
  if (!psa) return S_OK;
  if (psa->cLocks) return DISP_E_ARRAYISLOCKED;
  ULONG n = psa->rgsabound[0].cElements;
  if (psa->fFeatures & 0x0100)
    for (ULONG i = 0; i < n; ++i) SysFreeString(static_cast<BSTR*>(psa->pvData)[i]);
  if (psa->fFeatures & 0x0800)
    for (ULONG i = 0; i < n; ++i) VariantClear(&static_cast<VARIANT*>(psa->pvData)[i]);
  std::free(psa->pvData);
  std::free(psa);
  return S_OK;
}
