// Font objects: creation, the stock fonts and GetObject. A font only records
// what was asked; faces and sizes are found when it is first drawn or measured.
#include <algorithm>
#include <cstring>

#include "platform/gdi/gdi_internal.h"

namespace platform::gdi {
namespace {

// Takes a copy, so the caller's LOGFONTA can go away once this returns.
std::shared_ptr<FontObj> MakeFont(const LOGFONTA& lf) {
  auto f = std::make_shared<FontObj>();
  f->lf = lf;
  // The face field may arrive without its terminating zero.
  f->lf.lfFaceName[LF_FACESIZE - 1] = '\0';
  return f;
}

void SetFace(LOGFONTA& lf, const char* face) {
  std::memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
  // At most 31 bytes are copied into the zeroed field, so a terminator always remains; a null face
  // leaves the name empty.
  if (face) std::memcpy(lf.lfFaceName, face, strnlen(face, LF_FACESIZE - 1));
}

}  // namespace

std::shared_ptr<Object> NewStockFont(int index) {
  LOGFONTA lf{};
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = GB2312_CHARSET;
  if (index == SYSTEM_FONT) {
    // Positive asks for a cell height of 16, from which Resolve derives the em; the negative
    // height below asks for a 12-pixel em directly.
    lf.lfHeight = 16;
    lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    SetFace(lf, "System");
  } else if (index == DEFAULT_GUI_FONT) {
    lf.lfHeight = -12;
    SetFace(lf, "宋体");
  } else {
    // Any other index is not a font here, and the caller gets null.
    return nullptr;
  }
  return MakeFont(lf);
}

int GetFontObject(const FontObj& font, int size, void* out) {
  // A null buffer asks for the size needed, whatever `size` says.
  if (!out) return sizeof(LOGFONTA);
  if (size <= 0) return 0;
  // A short buffer gets only the leading bytes: a size of 20 copies 20 and returns 20.
  int n = std::min<int>(size, sizeof(LOGFONTA));
  std::memcpy(out, &font.lf, static_cast<size_t>(n));
  return n;
}

}  // namespace platform::gdi

using namespace platform::gdi;

HFONT CreateFontIndirectA(const LOGFONTA* lf) {
  if (!lf) return nullptr;
  // Built before locking, so the lock is held only while the object is added.
  auto f = MakeFont(*lf);
  auto lock = Lock();
  return reinterpret_cast<HFONT>(Add(f));
}

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, LPCSTR face) {
  LOGFONTA lf{};
  lf.lfHeight = height;
  // Zero lets the width follow the height; otherwise Resolve doubles it, so 8 gives a 16-pixel
  // horizontal em.
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  // LOGFONTA stores this and the following fields as single bytes, so only the low eight bits are
  // kept.
  lf.lfItalic = static_cast<BYTE>(italic);
  lf.lfUnderline = static_cast<BYTE>(underline);
  lf.lfStrikeOut = static_cast<BYTE>(strikeOut);
  lf.lfCharSet = static_cast<BYTE>(charSet);
  lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
  lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
  lf.lfQuality = static_cast<BYTE>(quality);
  lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
  SetFace(lf, face);
  return CreateFontIndirectA(&lf);
}
