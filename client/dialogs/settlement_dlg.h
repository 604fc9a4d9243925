// The settlement detail dialog: a hand's result per seat; a click on a seat
// lists its scoring items (fans, total, kongs) with its face and name.
#pragma once

#include "platform/mfc/afx_controls.h"
#include "platform/mfc/afx_dialog.h"
#include "rules/records.h"

class CSettlementDlg : public CDialog {
 public:
  enum { IDD = 274 };
  explicit CSettlementDlg(CWnd* parent = nullptr);
  ~CSettlementDlg() override;

  // The hand to show: its fixed part with the fan names and the four seat lines.
  void SetResult(const GameResultRecord& result, const SeatResultRecord (&seats)[kRecordSeats]);
  void ShowSeatDetail(int seat);
  // Field index of the result's '|'-separated fan names; empty past the last one.
  CString GetFanName(int index) const;

  CListCtrl& GetSeatList() { return m_seatList; }
  CListCtrl& GetItemList() { return m_itemList; }

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  afx_msg void OnSeatClick(NMHDR* header, LRESULT* result);
  afx_msg void OnDestroy();

  void AddRow(const CString& name, const CString& value);

  GameResultRecord m_result = {};
  SeatResultRecord m_seats[kRecordSeats] = {};
  CListCtrl m_seatList;
  CListCtrl m_itemList;
  HICON m_faceIcon = nullptr;  // the shown seat's, owned here

  DECLARE_MESSAGE_MAP()
};
