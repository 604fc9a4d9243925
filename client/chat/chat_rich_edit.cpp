/*
 * Turns chat markup into formatted text and pictures inside a rich edit control. Added text is
 * split into pieces, each a tag with the text after it; the tag sets the character format and may
 * put in an emoticon, then the text goes at the end. The control's selection is the shared working
 * state: formatting, trimming and picture insertion all act through it, so their order matters. An
 * emoticon's bitmap passes to a reference-counted data object, from which OLE builds a static
 * picture object that is inserted at the selection.
 */
#include "client/chat/chat_rich_edit.h"

#include <algorithm>

#include "client/chat/chat_markup.h"
#include "net/vek_log.h"
#include "net/vek_util.h"

BEGIN_MESSAGE_MAP(CChatRichEdit, CRichEditCtrl)
END_MESSAGE_MAP()

void CChatRichEdit::EnableAutoUrl(BOOL enable) { SendMessage(EM_AUTOURLDETECT, enable); }

// The rich edit window class exists once its library is loaded, so loading comes before the window
// is created by class name.
BOOL CChatRichEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  if (!CRichEditLoader::LoadRichEdit20()) return FALSE;
  return CWnd::Create(RICHEDIT_CLASSA, nullptr, style, rect, parent, id);
}

void CChatRichEdit::AddText(const CString& text) {
  int before = GetLineCount();
  for (const ChatPiece& p : SplitChatMarkup(std::string_view(text, static_cast<size_t>(text.GetLength())))) {
    // A piece is copied as one run from the start of its tag, so tag and text must lie side by
    // side in the source. "<c=255>" and "hi" give 7 + 2 = 9 characters, "<c=255>hi".
    size_t length = p.tag.size() + p.text.size();
    if (length > 0) AddSegment(CString(p.tag.empty() ? p.text.data() : p.tag.data(), static_cast<int>(length)));
  }
  DropOldLines();
  int after = GetLineCount();
  DWORD flags = 0;
  VekGetOSVersion(&flags);
  // The flags choose how the view follows: by the change in line count, so 10 lines before and 13
  // after scroll by 3, or straight to the bottom.
  if (flags < 16)
    LineScroll(after - before, 0);
  else
    SendMessage(WM_VSCROLL, SB_BOTTOM);
}

// Relayed lines arrive as fast as a server sends them: the display keeps its
// newest lines only, dropping whole paragraphs so the top line is never cut.
void CChatRichEdit::DropOldLines() {
  int lines = GetLineCount();
  const long length = GetTextLength();
  // The empty line after the last break is where text goes next, not a line shown.
  if (lines > 1 && LineIndex(lines - 1) == length) --lines;
  if (lines <= kMaxLines) return;
  // The selection is where the next emoticon goes: it stays on the same text.
  CHARRANGE kept{};
  GetSel(kept);
  long cut = LineIndex(lines - kMaxLines);
  for (int line = lines - kMaxLines; line < lines; ++line) {
    const long at = LineIndex(line);
    if (StartsParagraph(at)) {
      cut = at;
      break;
    }
  }
  SetSel(0, cut);
  ReplaceSel("", FALSE);
  // Positions move down by the length removed: 500 with a cut of 120 becomes 380, and a position
  // inside the removed text becomes 0.
  SetSel(std::max(0L, static_cast<long>(kept.cpMin) - cut), std::max(0L, static_cast<long>(kept.cpMax) - cut));
}

// Looks at the character before cp by selecting it, so the caller's selection is lost;
// DropOldLines saves it beforehand and sets it again afterwards.
bool CChatRichEdit::StartsParagraph(long cp) {
  if (cp <= 0) return true;
  SetSel(cp - 1, cp);
  return GetSelText() == "\r";
}

void CChatRichEdit::AddSegment(const CString& piece) {
  if (piece.IsEmpty()) return;
  CHARFORMAT format{};
  GetDefaultCharFormat(format);
  // Each piece states all these attributes, so none carries over from the text before it.
  format.dwMask = CFM_SIZE | CFM_COLOR | CFM_FACE | CFM_CHARSET | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_LINK;
  // Clearing the automatic colour bit makes crTextColor count. The other named effects start off,
  // and ParseChatTag switches on those the tag asks for.
  format.dwEffects = ~static_cast<DWORD>(CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE | CFE_LINK | CFE_AUTOCOLOR);
  format.bCharSet = 134;
  const char* text = piece;
  int gt = piece.Find('>');
  // For "<c=255>hi" the '>' is at 6: the first 7 characters go to the tag parser and text moves on
  // to "hi". A '<' with no '>' after it is shown as plain text.
  if (piece[0] == '<' && gt >= 0) {
    ParseChatTag(piece.Left(gt + 1), format);
    text += gt + 1;
  }
  // Measured after the tag is handled, because an emoticon in the tag has by then added to the
  // content.
  long start = static_cast<long>(SendMessage(WM_GETTEXTLENGTH));
  SetSel(start, start);
  if (*text == '\0') {
    // Nothing to format: every later piece sets its own format in full.
    SendMessage(EM_HIDESELECTION, TRUE);
    return;
  }
  ReplaceSel(text, FALSE);
  // The new text is selected to take its format and stays selected, whereas a tag without text
  // leaves an empty selection at the end.
  SetSel(start, GetTextLength());
  SetSelectionCharFormat(format);
  SendMessage(EM_HIDESELECTION, TRUE);
}

void CChatRichEdit::ParseChatTag(CString tag, CHARFORMAT& format) {
  ChatTag t = ParseChatTagKeys(std::string_view(tag, static_cast<size_t>(tag.GetLength())), m_nMaxTagSize,
                               m_bLinksEnabled != FALSE);
  format.yHeight = t.size;
  format.crTextColor = t.color;
  static_assert(sizeof t.face == sizeof format.szFaceName);
  std::memcpy(format.szFaceName, t.face, sizeof t.face);
  // Effects are added to the bits AddSegment cleared, while size, colour and face replace the
  // defaults.
  format.dwEffects |= t.effects;
  if (t.hasEmoticon) InsertFace(t.emoticon);
}

void CChatRichEdit::InsertFace(int faceNumber) {
  CString path;
  // No separator is added, so the folder must end with one: "C:\f\" and 12 give "C:\f\12.bmp".
  path.Format("%s%d.bmp", (LPCSTR)m_strFaceDir, faceNumber);
  if (!VekFileExists(path, FALSE)) {
    // Says why a line shows no picture: a face the lobby lacks, or the lobby's folder not found.
    VekLogPrintf("emoticon %d has no picture %s", faceNumber, (LPCSTR)path);
    return;
  }
  auto bitmap = static_cast<HBITMAP>(::LoadImageA(nullptr, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
  if (bitmap == nullptr) return;
  IRichEditOle* ole = GetIRichEditOle();
  if (ole == nullptr) {
    ::DeleteObject(bitmap);
    return;
  }
  // A failed insertion loses one emoticon, not the line or the client.
  try {
    // From here the bitmap belongs to the data object, which frees it on success and on failure
    // alike; the branch above has to free it itself.
    CBitmapDataObject::InsertBitmap(ole, bitmap);
  } catch (COleException* e) {
    VekLogPrintf("emoticon %d not inserted: 0x%08X", faceNumber, static_cast<unsigned>(e->m_sc));
    e->Delete();
  }
  ole->Release();
}

void CChatRichEdit::SetChatFont() {
  LOGFONT lf{};
  // A negative height asks for a character height of 12 rather than a cell height.
  lf.lfHeight = -12;
  lf.lfWeight = 400;
  lf.lfCharSet = 134;
  lf.lfOutPrecision = 3;
  lf.lfClipPrecision = 2;
  lf.lfQuality = 1;
  lf.lfPitchAndFamily = 2;
  std::strcpy(lf.lfFaceName, "宋体");
  // The font object must be empty before a new font is created in it, so this method can be called
  // again.
  m_font.DeleteObject();
  m_font.CreateFontIndirect(&lf);
  SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_font.GetSafeHandle()), TRUE);
}

// ---- the data object -------------------------------------------------------------

void CBitmapDataObject::InsertBitmap(IRichEditOle* richEditOle, HBITMAP bitmap) {
  auto* self = new CBitmapDataObject;
  IDataObject* data = nullptr;
  // The count starts at 0 and this call makes it 1, so the single data->Release() on each path
  // below drops the creator's reference.
  self->QueryInterface(IID_IDataObject, reinterpret_cast<void**>(&data));
  self->SetBitmap(bitmap);
  IOleClientSite* site = nullptr;
  richEditOle->GetClientSite(&site);
  ILockBytes* bytes = nullptr;
  // TRUE ties the memory block to the byte array: it is freed with the last reference, and no file
  // is involved.
  SCODE sc = ::CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes);
  if (sc != S_OK) {
    if (site) site->Release();
    data->Release();
    AfxThrowOleException(sc);
  }
  IStorage* storage = nullptr;
  sc = ::StgCreateDocfileOnILockBytes(bytes, STGM_SHARE_EXCLUSIVE | STGM_CREATE | STGM_READWRITE, 0, &storage);
  if (sc != S_OK) {
    bytes->Release();
    if (site) site->Release();
    data->Release();
    AfxThrowOleException(sc);
  }
  IOleObject* object = nullptr;
  try {
    object = self->CreateStaticObject(site, storage);
  } catch (...) {
    storage->Release();
    bytes->Release();
    if (site) site->Release();
    data->Release();
    // Passed on after the clean-up, so that InsertFace can log an OLE error and carry on with the
    // line.
    throw;
  }
  ::OleSetContainedObject(object, TRUE);
  REOBJECT reo{};
  reo.cbStruct = sizeof reo;
  sc = object->GetUserClassID(&reo.clsid);
  if (sc == S_OK) {
    // The picture goes in at the current selection, which is why AddSegment and DropOldLines take
    // care of where that is.
    reo.cp = REO_CP_SELECTION;
    reo.dvaspect = DVASPECT_CONTENT;
    reo.poleobj = object;
    reo.pstg = storage;
    reo.polesite = site;
    richEditOle->InsertObject(&reo);
  }
  object->Release();
  if (site) site->Release();
  storage->Release();
  bytes->Release();
  data->Release();
  // Thrown after the releases, so a failed class id query leaves no reference behind.
  if (sc != S_OK) AfxThrowOleException(sc);
}

void CBitmapDataObject::SetBitmap(HBITMAP bitmap) {
  STGMEDIUM medium{};
  medium.tymed = TYMED_GDI;
  medium.hBitmap = bitmap;
  medium.pUnkForRelease = nullptr;
  FORMATETC format{CF_BITMAP, nullptr, DVASPECT_CONTENT, -1, TYMED_GDI};
  // TRUE hands over ownership: the last Release frees the bitmap.
  SetData(&format, &medium, TRUE);
}

IOleObject* CBitmapDataObject::CreateStaticObject(IOleClientSite* site, IStorage* storage) {
  IOleObject* object = nullptr;
  // OLE asks this object for the format in m_format through GetData, so SetBitmap must have run
  // first.
  SCODE sc = ::OleCreateStaticFromData(this, IID_IOleObject, OLERENDER_FORMAT, &m_format, site, storage,
                                       reinterpret_cast<void**>(&object));
  if (sc != S_OK) AfxThrowOleException(sc);
  return object;
}

HRESULT CBitmapDataObject::QueryInterface(REFIID riid, void** object) {
  if (riid == IID_IUnknown || riid == IID_IDataObject) {
    *object = static_cast<IDataObject*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG CBitmapDataObject::AddRef() { return ++m_nRefs; }

ULONG CBitmapDataObject::Release() {
  // The count is kept in a local because the members are gone after delete this.
  ULONG left = --m_nRefs;
  if (left == 0) {
    if (m_bRelease) ::ReleaseStgMedium(&m_medium);
    delete this;
  }
  return left;
}

HRESULT CBitmapDataObject::GetData(FORMATETC*, STGMEDIUM* medium) {
  // The receiver gets a duplicate it can free by itself, while the object's own bitmap lives until
  // the last Release.
  HANDLE copy = ::OleDuplicateData(m_medium.hBitmap, CF_BITMAP, 0);
  if (copy == nullptr) return E_HANDLE;
  medium->tymed = TYMED_GDI;
  medium->hBitmap = static_cast<HBITMAP>(copy);
  medium->pUnkForRelease = nullptr;
  return S_OK;
}

HRESULT CBitmapDataObject::SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) {
  m_format = *format;
  m_medium = *medium;
  m_bRelease = release;
  return S_OK;
}
