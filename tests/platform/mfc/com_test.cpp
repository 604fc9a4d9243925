/*
 * Checks the basic COM shapes: interface identifiers, their comparison, and calls through
 * interface pointers. A small byte reader implements ISequentialStream; the test gets that
 * interface from it through IUnknown and reads until the data runs out.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/mfc/com.h"

namespace {

// A reader over bytes, living on the stack as the codec's streams do.
class BytesReader : public ISequentialStream {
 public:
  BytesReader(const char* data, ULONG size) : data_(data), size_(size) {}
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    // IUnknown is answered with the same pointer, since ISequentialStream derives from it.
    if (IsEqualIID(riid, IID_ISequentialStream) || IsEqualIID(riid, IID_IUnknown)) {
      *ppv = static_cast<ISequentialStream*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The count is constant and Release never deletes, because the owner's scope ends the object's
  // life.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    // Cut to what is left. pos_ never passes size_, so the unsigned difference cannot wrap; at the
    // end n is 0.
    ULONG n = cb < size_ - pos_ ? cb : size_ - pos_;
    std::memcpy(pv, data_ + pos_, n);
    pos_ += n;
    if (!pcbRead) return S_FALSE;
    *pcbRead = n;
    return S_OK;
  }
  HRESULT Write(const void*, ULONG, ULONG*) override { return E_ACCESSDENIED; }

 private:
  const char* data_;
  ULONG size_, pos_ = 0;
};

TEST(ComShapes, IdentifiersAndDispatch) {
  // The well-known layouts: Data4 of IUnknown is C0 00 .. 46.
  EXPECT_EQ(IID_IUnknown.Data1, 0u);
  EXPECT_EQ(IID_IUnknown.Data4[0], 0xC0);
  EXPECT_EQ(IID_IUnknown.Data4[7], 0x46);
  EXPECT_EQ(IID_ISequentialStream.Data1, 0x0C733A30u);
  EXPECT_EQ(IID_ISequentialStream.Data3, 0x11CE);
  EXPECT_FALSE(IsEqualIID(IID_IUnknown, IID_ISequentialStream));
  IID copy = IID_ISequentialStream;
  EXPECT_TRUE(copy == IID_ISequentialStream);
  // One flipped bit in the last byte must make the identifiers differ, so the comparison has to
  // cover all 16 bytes.
  copy.Data4[7] ^= 1;
  EXPECT_FALSE(IsEqualIID(copy, IID_ISequentialStream));

  BytesReader reader("abcdef", 6);
  IUnknown* unk = &reader;
  void* out = nullptr;
  ASSERT_EQ(unk->QueryInterface(IID_ISequentialStream, &out), S_OK);
  auto* stream = static_cast<ISequentialStream*>(out);
  EXPECT_EQ(unk->QueryInterface(copy, &out), E_NOINTERFACE);
  // Zeroed and larger than the six bytes read, so the text stays terminated for the string
  // comparison.
  char buf[8] = {};
  ULONG got = 0;
  EXPECT_EQ(stream->Read(buf, 4, &got), S_OK);
  EXPECT_EQ(got, 4u);
  // Asks for 4 with only 6 - 4 = 2 left: a short read still returns S_OK, and the count tells the
  // caller.
  EXPECT_EQ(stream->Read(buf + 4, 4, &got), S_OK);
  EXPECT_EQ(got, 2u);
  EXPECT_STREQ(buf, "abcdef");
  EXPECT_EQ(stream->Write(buf, 1, nullptr), E_ACCESSDENIED);
  EXPECT_EQ(stream->Release(), 1u);
}

}  // namespace
