/*
 * Shows a grid of emoticon buttons in a popup and reports the one clicked to the chat pane.
 * Creating the window scans the face folder and makes one button per usable bitmap, so folder and
 * notify window should be set before. A button's command id is its emoticon number, which travels
 * unchanged in WM_CHAT_FACE.
 */
#include "client/chat/face_picker.h"

#include <cstdlib>

#include "client/chat/chat_messages.h"
#include "platform/kernel/file.h"
#include "platform/kernel/profile.h"

BEGIN_MESSAGE_MAP(CFacePicker, CWnd)
  ON_WM_CREATE()
  ON_WM_KILLFOCUS()
  ON_WM_ERASEBKGND()
  ON_COMMAND_RANGE(1, CFacePicker::kMaxFaces, OnFace)
END_MESSAGE_MAP()

void CFacePicker::GetSize(int* width, int* height) const {
  *width = kPerRow * kCell;
  *height = (m_nFaceCount + kPerRow - 1) / kPerRow * kCell;
}

int CFacePicker::OnCreate(LPCREATESTRUCT cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  // The image list must exist before LoadFaces, because AddFace draws each button's icon from it.
  m_images.Create(20, 20, ILC_COLOR24 | ILC_MASK, 50, 1);
  m_nFaceCount = LoadFaces();
  return 0;
}

int CFacePicker::LoadFaces() {
  CString pattern;
  pattern.Format("%s%s", (LPCSTR)m_strFaceDir, "*.bmp");
  WIN32_FIND_DATAA found{};
  HANDLE find = ::FindFirstFileA(pattern, &found);
  if (find == INVALID_HANDLE_VALUE) return 0;
  int count = 0;
  do {
    // In a do-while loop, continue goes on to the condition, so the next file is still fetched.
    if (found.dwFileAttributes & FILE_ATTRIBUTE_READONLY) continue;
    CString path;
    path.Format("%s%s", (LPCSTR)m_strFaceDir, found.cFileName);
    auto bitmap = static_cast<HBITMAP>(::LoadImageA(nullptr, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    if (bitmap == nullptr) continue;
    // Reads the leading digits: "12.bmp" gives 12, "a.bmp" gives 0 and is dropped. AddFace takes
    // over the bitmaps that are used.
    int number = std::atoi(found.cFileName);
    if (number > 0 && count < kMaxFaces)
      AddFace(count++, number, bitmap);
    else
      ::DeleteObject(bitmap);
  } while (::FindNextFileA(find, &found));
  ::FindClose(find);
  return count;
}

void CFacePicker::AddFace(int index, int number, HBITMAP bitmap) {
  CString key, ini;
  key.Format("%d", number);
  ini.Format("%sface.ini", (LPCSTR)m_strFaceDir);
  char remark[254] = {};
  ::GetPrivateProfileStringA("Remark", key, "", remark, sizeof remark, ini);

  CBitmap picture;
  picture.Attach(bitmap);
  // The list keeps its own copy with white as the transparent colour, so the bitmap can be deleted
  // right after.
  int image = m_images.Add(&picture, 0xFFFFFF);
  picture.DeleteObject();

  CImageButton& button = m_buttons[index];
  // Cells fill row by row in the order the files are found, not by number: index kPerRow starts
  // the second row.
  CRect rc(index % kPerRow * kCell, index / kPerRow * kCell, 0, 0);
  rc.right = rc.left + kCell;
  rc.bottom = rc.top + kCell;
  button.Create("", WS_CHILD | WS_VISIBLE, rc, this, static_cast<UINT>(number));
  button.SetIcon(m_images.ExtractIcon(image), nullptr);
  button.SetTooltipText(remark, TRUE);
  button.SetColor(CImageButton::kBkIn, 0xFFFFFF);
  button.SetColor(CImageButton::kBkOut, 0xFFFFFF);
  button.OffsetColor(CImageButton::kBkIn, -255);
}

void CFacePicker::OnFace(UINT id) {
  // Hidden first, since the message returns after the pane has dealt with the emoticon.
  ShowWindow(SW_HIDE);
  if (m_pNotifyWnd != nullptr) m_pNotifyWnd->SendMessage(WM_CHAT_FACE, id);
}

void CFacePicker::OnKillFocus(CWnd* newWnd) {
  CWnd::OnKillFocus(newWnd);
  POINT pt;
  ::GetCursorPos(&pt);
  CRect rc;
  GetWindowRect(&rc);
  // Clicking one of the picker's own buttons also takes the focus away; hiding then would lose the
  // click, so the picker stays while the cursor is inside it.
  if (!rc.PtInRect(pt)) ShowWindow(SW_HIDE);
}

BOOL CFacePicker::OnEraseBkgnd(CDC* dc) {
  CRect rc;
  GetClientRect(&rc);
  dc->FillSolidRect(&rc, 0xFFFFFF);
  return TRUE;
}
