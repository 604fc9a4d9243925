// The chat display: a rich edit that appends chat markup piece by piece with
// its character formats, puts emoticon bitmaps in as pictures and keeps the
// newest line in view; the one-bitmap data object the pictures travel in.
#pragma once

#include "client/app/rich_edit_loader.h"
#include "platform/mfc/afx_richedit.h"

class CChatRichEdit : public CRichEditCtrl {
 public:
  // Lines beyond these are dropped from the top as new ones arrive.
  static constexpr int kMaxLines = 1000;

  CChatRichEdit() = default;

  virtual void EnableAutoUrl(BOOL enable);
  using CRichEditCtrl::Create;
  virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

  void AddText(const CString& text);
  void SetMaxFontSize(int twips) { m_nMaxTagSize = twips; }
  int GetMaxFontSize() const { return m_nMaxTagSize; }
  void SetFaceDir(LPCTSTR directory) { m_strFaceDir = directory; }
  void SetLinksEnabled(BOOL enabled) { m_bLinksEnabled = enabled; }
  BOOL GetLinksEnabled() const { return m_bLinksEnabled; }
  void SetChatFont();

 protected:
  DECLARE_MESSAGE_MAP()

 private:
  void AddSegment(const CString& piece);
  void ParseChatTag(CString tag, CHARFORMAT& format);
  void InsertFace(int faceNumber);
  void DropOldLines();
  bool StartsParagraph(long cp);

  int m_nMaxTagSize = 2000;
  CFont m_font;
  CString m_strFaceDir;
  BOOL m_bLinksEnabled = TRUE;
};

class CBitmapDataObject : public IDataObject {
 public:
  // Puts the bitmap in at the rich edit's selection; the bitmap is freed.
  static void InsertBitmap(IRichEditOle* richEditOle, HBITMAP bitmap);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* formatIn, STGMEDIUM* medium) override;
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

 private:
  CBitmapDataObject() = default;
  virtual ~CBitmapDataObject() = default;
  void SetBitmap(HBITMAP bitmap);
  IOleObject* CreateStaticObject(IOleClientSite* site, IStorage* storage);

  ULONG m_nRefs = 0;
  BOOL m_bRelease = FALSE;
  STGMEDIUM m_medium{};
  FORMATETC m_format{};
};
