// What the rich edit and its COM-shaped objects share inside the layer.
#pragma once

#include "platform/user/richole.h"

namespace platform::controls {

// An object answering for one interface (and IUnknown), freed at count zero.
template <class I>
class RefCounted : public I {
 public:
  explicit RefCounted(const IID& iid) : iid_(iid) {}
  virtual ~RefCounted() = default;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, iid_)) return E_NOINTERFACE;
    *out = static_cast<I*>(this);
    this->AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }

 private:
  IID iid_;
  ULONG refs_ = 1;
};

class ClientSite final : public RefCounted<IOleClientSite> {
 public:
  ClientSite() : RefCounted(IID_IOleClientSite) {}
};

// A copy of the bitmap in its own format; null for a bad handle.
HBITMAP CopyBitmap(HBITMAP src);

}  // namespace platform::controls
