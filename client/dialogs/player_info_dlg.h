// The player details dialog: one player's face, figures and relation flags,
// beside the player list; modeless, refilled on every request of the lobby.
#pragma once

#include "client/app/lobby_records.h"
#include "client/ui/hyper_link.h"
#include "platform/mfc/afx_dialog.h"
#include "platform/mfc/afx_imagelist.h"

class CPlayerInfoDlg : public CDialog {
 public:
  enum { IDD = 146 };
  explicit CPlayerInfoDlg(CWnd* parent = nullptr);

  void Fill(const GamePlayerRecord* record);
  // The portrait "<id>_0.bmp" of the portrait folder, or the default face; replaces the one shown.
  void LoadFace(int faceId);
  void DrawFace(CDC* dc);

  const GamePlayerRecord& GetRecord() const { return m_record; }
  CImageList& GetFaceList() { return m_faces; }

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnCancel() override;
  void PostNcDestroy() override;

  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT kind);
  afx_msg void OnCloseLink();
  afx_msg void OnRefreshLink();

  GamePlayerRecord m_record = {};
  CImageList m_faces;
  CHyperLink m_refreshLink;
  CHyperLink m_closeLink;

  DECLARE_MESSAGE_MAP()
};
