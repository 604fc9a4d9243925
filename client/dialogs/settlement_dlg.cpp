/*
 * Shows a finished hand's score seat by seat. SetResult copies the records in and touches no
 * control; OnInitDialog then fills the seat list, and a click there leads through OnSeatClick to
 * ShowSeatDetail, which rebuilds the item list from the stored copies. The large face icon passes
 * from one shown seat to the next, and the dialog destroys each one it extracted.
 */
#include "client/dialogs/settlement_dlg.h"

#include <cstring>

#include "client/app/game_app_base.h"
#include "strings/string_helpers.h"

namespace {

constexpr int kNameStatic = 1090;
constexpr int kNoteStatic = 1091;
constexpr int kFaceStatic = 1089;
constexpr int kItemList = 1092;
constexpr int kSeatList = 1093;
constexpr int kFanFields = 32;

CString Points(int value) {
  CString s;
  s.Format("%d分", value);
  return s;
}

}  // namespace

BEGIN_MESSAGE_MAP(CSettlementDlg, CDialog)
  ON_NOTIFY(NM_CLICK, kSeatList, OnSeatClick)
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CSettlementDlg::CSettlementDlg(CWnd* parent) : CDialog(IDD, parent) {}

CSettlementDlg::~CSettlementDlg() {
  if (m_faceIcon != nullptr) ::DestroyIcon(m_faceIcon);
}

void CSettlementDlg::SetResult(const GameResultRecord& result, const SeatResultRecord (&seats)[kRecordSeats]) {
  m_result = result;
  std::memcpy(m_seats, seats, sizeof m_seats);
}

void CSettlementDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, kSeatList, m_seatList);
  DDX_Control(pDX, kItemList, m_itemList);
}

BOOL CSettlementDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_seatList.InsertColumn(0, "玩家", LVCFMT_LEFT, 200);
  m_itemList.InsertColumn(0, "项目", LVCFMT_LEFT, 200);
  m_itemList.InsertColumn(1, "得分", LVCFMT_LEFT, 150);
  CGameAppBase* app = GetGameAppBase();
  for (int seat = 0; seat < kRecordSeats; ++seat)
    m_seatList.InsertItem(seat, app ? app->GetPlayerName(seat).GetString() : "");
  return TRUE;
}

void CSettlementDlg::OnDestroy() {
  // The static lets go of the icon while it still exists; the handle itself is destroyed later, in
  // the destructor.
  SendDlgItemMessage(kFaceStatic, STM_SETICON, 0, 0);
  CDialog::OnDestroy();
}

void CSettlementDlg::OnSeatClick(NMHDR* header, LRESULT* result) {
  *result = 0;
  auto* click = reinterpret_cast<NMITEMACTIVATE*>(header);
  // A click beside the rows arrives with item -1 and leaves the shown detail as it is.
  if (click->iItem < 0) return;
  int row = m_seatList.GetNextItem(-1, LVNI_FOCUSED);
  if (row >= 0) ShowSeatDetail(row);
}

CString CSettlementDlg::GetFanName(int index) const {
  // The names arrive from the server: they may fill the field without a NUL.
  char text[sizeof m_result.szFanNames + 1] = {};
  std::memcpy(text, m_result.szFanNames, strnlen(m_result.szFanNames, sizeof m_result.szFanNames));
  char* fields[kFanFields] = {};
  int count = SplitString(text, fields, kFanFields, nullptr);
  return index >= 0 && index < count ? CString(fields[index]) : CString();
}

void CSettlementDlg::AddRow(const CString& name, const CString& value) {
  int row = m_itemList.InsertItem(m_itemList.GetItemCount(), name);
  if (row >= 0) m_itemList.SetItemText(row, 1, value);
}

void CSettlementDlg::ShowSeatDetail(int seat) {
  m_itemList.DeleteAllItems();
  SetDlgItemText(kNoteStatic, "");
  CGameAppBase* app = GetGameAppBase();
  HICON face = nullptr;
  if (app != nullptr && seat >= 0 && seat < app->GetLargeFaces().GetImageCount())
    face = app->GetLargeFaces().ExtractIcon(seat);
  // The control gets the new icon, or null, before the old one is destroyed, so it does not hold a
  // dead handle.
  SendDlgItemMessage(kFaceStatic, STM_SETICON, reinterpret_cast<WPARAM>(face), 0);
  if (m_faceIcon != nullptr) ::DestroyIcon(m_faceIcon);
  m_faceIcon = face;
  SetDlgItemText(kNameStatic, app ? app->GetPlayerName(seat) : CString());

  const SeatResultRecord* line = nullptr;
  // Matched by the seat number in the record, since the lines need not stand in seat order.
  for (const SeatResultRecord& s : m_seats)
    if (s.nSeat == seat) {
      line = &s;
      break;
    }
  // A seat without a line keeps its face and name over an empty item list.
  if (line == nullptr) return;

  for (int i = 0; i < kFanFields; ++i) {
    int v = line->nFans[i];
    // The sign picks the form: 8 is shown as "8分", -2 as the multiplier "×2", and 0 gives no row.
    if (v > 0) {
      AddRow(GetFanName(i), Points(v));
    } else if (v < 0) {
      CString times;
      // Widened before the negation, because the smallest int has no positive counterpart.
      times.Format("×%lld", -static_cast<long long>(v));
      AddRow(GetFanName(i), times);
    }
  }
  if (line->nFanTotal > 0) AddRow("总计", Points(line->nFanTotal));
  AddRow("", "");
  if (line->nExposedKongPoints != 0) AddRow("明杠", Points(line->nExposedKongPoints));
  if (line->nAddedKongPoints != 0) AddRow("补杠", Points(line->nAddedKongPoints));
  if (line->nConcealedKongPoints != 0) AddRow("暗杠", Points(line->nConcealedKongPoints));
  m_itemList.EnsureVisible(m_itemList.GetItemCount() - 1, FALSE);
  SetDlgItemText(kNoteStatic, "");
}
