// The emoticon popup above the chat pane's emoticon button: one 24 x 24
// button per bitmap of the lobby's face folder, ten to a row, tooltips from
// the folder's face.ini; a click sends the number to the notify window.
#pragma once

#include "client/ui/image_button.h"
#include "platform/mfc/afx_imagelist.h"
#include "platform/mfc/afxwin.h"

class CFacePicker : public CWnd {
 public:
  static constexpr int kMaxFaces = 256;
  static constexpr int kCell = 24;
  static constexpr int kPerRow = 10;

  CFacePicker() = default;

  void SetNotifyWnd(CWnd* owner) { m_pNotifyWnd = owner; }
  void SetFaceDir(const char* directory) { m_strFaceDir = directory; }
  void GetSize(int* width, int* height) const;
  int GetFaceCount() const { return m_nFaceCount; }
  CImageButton& GetButton(int index) { return m_buttons[index]; }

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnKillFocus(CWnd* newWnd);
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnFace(UINT id);
  DECLARE_MESSAGE_MAP()

 private:
  int LoadFaces();
  void AddFace(int index, int number, HBITMAP bitmap);

  CWnd* m_pNotifyWnd = nullptr;
  CString m_strFaceDir;
  CImageList m_images;
  int m_nFaceCount = 0;
  CImageButton m_buttons[kMaxFaces];
};
