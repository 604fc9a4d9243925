// COM-shaped objects around the rich edit, without a COM runtime: the data
// object, storage and static picture object through which a bitmap is put
// into the rich edit at its selection (IRichEditOle::InsertObject with
// REO_CP_SELECTION). Only what that road needs exists; every object counts
// its references and frees itself at zero.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/mfc/com.h"

typedef WORD CLIPFORMAT;
typedef LONG SCODE;
typedef OLECHAR* LPOLESTR;

constexpr CLIPFORMAT CF_BITMAP = 2;
enum : DWORD { DVASPECT_CONTENT = 1, DVASPECT_THUMBNAIL = 2, DVASPECT_ICON = 4, DVASPECT_DOCPRINT = 8 };
enum : DWORD { TYMED_NULL = 0, TYMED_HGLOBAL = 1, TYMED_FILE = 2, TYMED_ISTREAM = 4, TYMED_ISTORAGE = 8, TYMED_GDI = 16 };
enum : DWORD { OLERENDER_NONE = 0, OLERENDER_DRAW = 1, OLERENDER_FORMAT = 2, OLERENDER_ASIS = 3 };
enum : DWORD { STGM_READWRITE = 0x00000002, STGM_SHARE_EXCLUSIVE = 0x00000010, STGM_CREATE = 0x00001000 };
constexpr LONG REO_CP_SELECTION = -1;

constexpr HRESULT E_HANDLE = static_cast<HRESULT>(0x80070006u);
constexpr HRESULT DV_E_FORMATETC = static_cast<HRESULT>(0x80040064u);
constexpr HRESULT DV_E_TYMED = static_cast<HRESULT>(0x80040069u);

// {0000010E-0000-0000-C000-000000000046} and its kin.
inline constexpr IID IID_IDataObject = {0x0000010E, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IOleObject = {0x00000112, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IOleClientSite = {0x00000118, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IStorage = {0x0000000B, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_ILockBytes = {0x0000000A, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IRichEditOle = {0x00020D00, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// The class a static bitmap object reports.
inline constexpr CLSID CLSID_Picture_Dib = {0x00000316, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

struct DVTARGETDEVICE;
struct IAdviseSink;
struct IEnumFORMATETC;
struct IEnumSTATDATA;
struct IStream;

struct FORMATETC {
  CLIPFORMAT cfFormat;
  DVTARGETDEVICE* ptd;
  DWORD dwAspect;
  LONG lindex;
  DWORD tymed;
};
typedef FORMATETC* LPFORMATETC;

struct IStorage : public IUnknown {
 protected:
  ~IStorage() = default;
};
typedef IStorage* LPSTORAGE;

struct ILockBytes : public IUnknown {
 protected:
  ~ILockBytes() = default;
};
typedef ILockBytes* LPLOCKBYTES;

struct STGMEDIUM {
  DWORD tymed;
  union {
    HBITMAP hBitmap;
    HGLOBAL hGlobal;
    LPOLESTR lpszFileName;
    IStream* pstm;
    IStorage* pstg;
  };
  IUnknown* pUnkForRelease;
};
typedef STGMEDIUM* LPSTGMEDIUM;

struct IDataObject : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetData(FORMATETC* pformatetcIn, STGMEDIUM* pmedium) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC* pformatetc, STGMEDIUM* pmedium) = 0;
  virtual HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* pformatetc) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC* pformatectIn, FORMATETC* pformatetcOut) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetData(FORMATETC* pformatetc, STGMEDIUM* pmedium, BOOL fRelease) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD dwDirection, IEnumFORMATETC** ppenumFormatEtc) = 0;
  virtual HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC* pformatetc, DWORD advf, IAdviseSink* pAdvSink,
                                            DWORD* pdwConnection) = 0;
  virtual HRESULT STDMETHODCALLTYPE DUnadvise(DWORD dwConnection) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA** ppenumAdvise) = 0;

 protected:
  ~IDataObject() = default;
};
typedef IDataObject* LPDATAOBJECT;

struct IOleClientSite : public IUnknown {
 protected:
  ~IOleClientSite() = default;
};
typedef IOleClientSite* LPOLECLIENTSITE;

struct IOleObject : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetUserClassID(CLSID* pClsid) = 0;

 protected:
  ~IOleObject() = default;
};
typedef IOleObject* LPOLEOBJECT;

struct SIZEL {
  LONG cx, cy;
};

struct REOBJECT {
  DWORD cbStruct;
  LONG cp;  // REO_CP_SELECTION: replaces the selection
  CLSID clsid;
  LPOLEOBJECT poleobj;
  LPSTORAGE pstg;
  LPOLECLIENTSITE polesite;
  SIZEL sizel;  // 0 x 0: natural size
  DWORD dvaspect;
  DWORD dwFlags;
  DWORD dwUser;
};

// The rich edit's side: EM_GETOLEINTERFACE hands it out (AddRef'ed). After
// the control is destroyed its calls fail with E_FAIL.
struct IRichEditOle : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetClientSite(LPOLECLIENTSITE* lplpolesite) = 0;
  virtual LONG STDMETHODCALLTYPE GetObjectCount() = 0;
  // The object's picture goes in at reo->cp (REO_CP_SELECTION: in place of the selection).
  virtual HRESULT STDMETHODCALLTYPE InsertObject(REOBJECT* lpreobject) = 0;

 protected:
  ~IRichEditOle() = default;
};
typedef IRichEditOle* LPRICHEDITOLE;

// Lock bytes over memory (hGlobal must be null: always new memory).
HRESULT CreateILockBytesOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, LPLOCKBYTES* pplkbyt);
// A storage over the lock bytes (it holds a reference to them).
HRESULT StgCreateDocfileOnILockBytes(ILockBytes* plkbyt, DWORD grfMode, DWORD reserved, IStorage** ppstgOpen);
// A static picture object from the data object's CF_BITMAP (taken through
// GetData); riid IID_IOleObject or IID_IUnknown.
HRESULT OleCreateStaticFromData(LPDATAOBJECT pSrcDataObj, REFIID riid, DWORD renderopt, LPFORMATETC pFormatEtc,
                                LPOLECLIENTSITE pClientSite, LPSTORAGE pStg, LPVOID* ppvObj);
HRESULT OleSetContainedObject(LPUNKNOWN pUnknown, BOOL fContained);
// A copy of a CF_BITMAP handle (null for other formats or a bad handle).
HANDLE OleDuplicateData(HANDLE hSrc, CLIPFORMAT cfFormat, UINT uiFlags);
// Frees what the medium holds (through pUnkForRelease when set) and empties it.
void ReleaseStgMedium(LPSTGMEDIUM pmedium);

namespace platform::controls {
// The picture of a static object made by OleCreateStaticFromData, null for any other object.
HBITMAP StaticObjectPicture(IOleObject* object);
}  // namespace platform::controls
