// The COM-shaped objects of richole.h: lock bytes, storage, client site and
// the static picture object.
#include "platform/user/controls/richedit_ole.h"

#include <new>
#include <vector>

#include "platform/user/user.h"

namespace platform::controls {

namespace {

// {8C6B2E4A-5F1D-4B7E-9A3C-2D0E6F4B1A77}: our static object asked for its picture.
constexpr IID kIidStaticPicture = {0x8C6B2E4A, 0x5F1D, 0x4B7E, {0x9A, 0x3C, 0x2D, 0x0E, 0x6F, 0x4B, 0x1A, 0x77}};

// Stores no bytes; it carries only an identity and a reference count.
class LockBytes final : public RefCounted<ILockBytes> {
 public:
  LockBytes() : RefCounted(IID_ILockBytes) {}
};

class Storage final : public RefCounted<IStorage> {
 public:
  // Keeps the lock bytes alive for the storage's lifetime. bytes must not be null, which
  // StgCreateDocfileOnILockBytes checks.
  explicit Storage(ILockBytes* bytes) : RefCounted(IID_IStorage), bytes_(bytes) { bytes_->AddRef(); }
  ~Storage() override { bytes_->Release(); }

 private:
  ILockBytes* bytes_;
};

// Owns its bitmap and deletes it with the last reference, so whoever uses the handle must hold a
// reference to the object meanwhile.
class StaticPicture final : public RefCounted<IOleObject> {
 public:
  explicit StaticPicture(HBITMAP b) : RefCounted(IID_IOleObject), bitmap_(b) {}
  ~StaticPicture() override {
    if (bitmap_) DeleteObject(bitmap_);
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    // This private id yields a bitmap handle, not an interface: no reference is added, and the
    // result must not be released.
    if (out && IsEqualIID(riid, kIidStaticPicture)) {
      *out = bitmap_;
      return S_OK;
    }
    return RefCounted::QueryInterface(riid, out);
  }
  HRESULT STDMETHODCALLTYPE GetUserClassID(CLSID* clsid) override {
    if (!clsid) return E_POINTER;
    *clsid = CLSID_Picture_Dib;
    return S_OK;
  }

 private:
  HBITMAP bitmap_;
};

}  // namespace

// Returns a borrowed handle, or null for a null object or one that does not know the private id.
HBITMAP StaticObjectPicture(IOleObject* object) {
  void* bitmap = nullptr;
  if (!object || object->QueryInterface(kIidStaticPicture, &bitmap) != S_OK) return nullptr;
  return static_cast<HBITMAP>(bitmap);
}

// Returns a new bitmap the caller must delete, or null on failure. Colour sources become 32-bit
// through GetDIBits; monochrome ones stay at one bit and are copied with BitBlt.
HBITMAP CopyBitmap(HBITMAP src) {
  BITMAP bm{};
  if (!src || !GetObjectA(src, sizeof bm, &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0) return nullptr;
  // Colour pixels travel as 32-bit rows straight into the screen's format
  // (a screen DC would compose the desktop).
  HDC from = CreateCompatibleDC(nullptr);
  if (!from) return nullptr;
  HBITMAP copy = nullptr;
  if (bm.bmBitsPixel != 1) {
    BITMAPINFO info = platform::Dib32Info(bm.bmWidth, bm.bmHeight);
    // The factors are widened before multiplying, so large dimensions do not overflow int. A 100
    // by 50 bitmap takes 5000 entries.
    std::vector<uint32_t> rows(static_cast<size_t>(bm.bmWidth) * static_cast<size_t>(bm.bmHeight));
    // Fewer rows than asked for count as failure and leave copy null.
    if (GetDIBits(from, src, 0, static_cast<UINT>(bm.bmHeight), rows.data(), &info, DIB_RGB_COLORS) == bm.bmHeight)
      copy = CreateBitmap(bm.bmWidth, bm.bmHeight, 1, 32, rows.data());
  } else if ((copy = CreateBitmap(bm.bmWidth, bm.bmHeight, 1, 1, nullptr)) != nullptr) {
    HDC to = CreateCompatibleDC(nullptr);
    HGDIOBJ oldFrom = SelectObject(from, src), oldTo = SelectObject(to, copy);
    BitBlt(to, 0, 0, bm.bmWidth, bm.bmHeight, from, 0, 0, SRCCOPY);
    // Both bitmaps leave their DCs before these are deleted, so that the caller can select the
    // copy elsewhere.
    SelectObject(from, oldFrom);
    SelectObject(to, oldTo);
    DeleteDC(to);
  }
  DeleteDC(from);
  return copy;
}

}  // namespace platform::controls

using namespace platform::controls;

// The delete-on-release flag is ignored, as there is no global memory to free.
HRESULT CreateILockBytesOnHGlobal(HGLOBAL hGlobal, BOOL, LPLOCKBYTES* pplkbyt) {
  if (!pplkbyt) return E_POINTER;
  *pplkbyt = nullptr;
  if (hGlobal) return E_INVALIDARG;  // no global memory handles exist here
  *pplkbyt = new (std::nothrow) LockBytes();
  return *pplkbyt ? S_OK : E_OUTOFMEMORY;
}

HRESULT StgCreateDocfileOnILockBytes(ILockBytes* plkbyt, DWORD, DWORD reserved, IStorage** ppstgOpen) {
  if (!ppstgOpen) return E_POINTER;
  *ppstgOpen = nullptr;
  if (!plkbyt || reserved != 0) return E_INVALIDARG;
  *ppstgOpen = new (std::nothrow) Storage(plkbyt);
  return *ppstgOpen ? S_OK : E_OUTOFMEMORY;
}

// Fetches a bitmap from the data object and wraps it in a StaticPicture. The render option, client
// site and storage are not used.
HRESULT OleCreateStaticFromData(LPDATAOBJECT pSrcDataObj, REFIID riid, DWORD, LPFORMATETC pFormatEtc,
                                LPOLECLIENTSITE, LPSTORAGE, LPVOID* ppvObj) {
  if (!ppvObj) return E_POINTER;
  *ppvObj = nullptr;
  if (!pSrcDataObj) return E_INVALIDARG;
  // A null format is allowed and means the CF_BITMAP request below.
  if (pFormatEtc && pFormatEtc->cfFormat != CF_BITMAP) return DV_E_FORMATETC;
  FORMATETC fmt{CF_BITMAP, nullptr, DVASPECT_CONTENT, -1, TYMED_GDI};
  STGMEDIUM medium{};
  HRESULT hr = pSrcDataObj->GetData(pFormatEtc ? pFormatEtc : &fmt, &medium);
  if (FAILED(hr)) return hr;
  if (medium.tymed != TYMED_GDI || !medium.hBitmap) {
    ReleaseStgMedium(&medium);
    return DV_E_TYMED;
  }
  // The object keeps a picture of its own: a medium without a release object
  // hands its bitmap over, any other is copied and released.
  HBITMAP copy = nullptr;
  BITMAP bm{};
  // A handle GetObjectA cannot read goes to the other branch, where CopyBitmap returns null and
  // the medium is released.
  if (!medium.pUnkForRelease && GetObjectA(medium.hBitmap, sizeof bm, &bm) && bm.bmWidth > 0 && bm.bmHeight > 0) {
    copy = medium.hBitmap;
  } else {
    copy = CopyBitmap(medium.hBitmap);
    ReleaseStgMedium(&medium);
  }
  if (!copy) return E_OUTOFMEMORY;
  auto* obj = new (std::nothrow) StaticPicture(copy);
  if (!obj) {
    // The bitmap has no owner until a StaticPicture exists, so it is deleted here.
    DeleteObject(copy);
    return E_OUTOFMEMORY;
  }
  // Success adds the caller's reference, and Release drops the one from new. If riid is not
  // supported, that Release destroys the object and its bitmap.
  hr = obj->QueryInterface(riid, ppvObj);
  obj->Release();
  return hr;
}

// Checks the pointer only; no state is kept.
HRESULT OleSetContainedObject(LPUNKNOWN pUnknown, BOOL) { return pUnknown ? S_OK : E_INVALIDARG; }

HANDLE OleDuplicateData(HANDLE hSrc, CLIPFORMAT cfFormat, UINT) {
  if (cfFormat != CF_BITMAP) return nullptr;
  // The caller owns the copy; hSrc is left as it was.
  return CopyBitmap(static_cast<HBITMAP>(hSrc));
}

void ReleaseStgMedium(LPSTGMEDIUM pmedium) {
  if (!pmedium) return;
  // With a release object the data belongs to that object, so the bitmap is not deleted here.
  // Zeroing the medium afterwards makes a second call harmless.
  if (pmedium->pUnkForRelease) {
    pmedium->pUnkForRelease->Release();
  } else if (pmedium->tymed == TYMED_GDI && pmedium->hBitmap) {
    DeleteObject(pmedium->hBitmap);
  }
  *pmedium = STGMEDIUM{};
}
