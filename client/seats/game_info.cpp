/*
 * Turns the records the server sends into answers about the current hand, the last result, the
 * chat lines and the layout sizes. CMJAppGameInfo owns the records and its Load methods fill them;
 * the getters of CGameInfo read them by int index through the virtual GetOptionRecord and
 * GetResultRecord, so a class that supplies no record answers 0. The chat lines take their values
 * from the application's game information when there is one, not necessarily from the object they
 * are called on.
 */
#include "client/seats/game_info.h"

#include <cstring>

#include "client/app/game_app.h"
#include "net/vek_log.h"

namespace {

constexpr int kOptionInts = sizeof(GameOptionRecord) / 4;
constexpr int kResultInts = sizeof(GameResultRecord) / 4;
constexpr int kBannerColour = 10715996;

// The game information whose values the chat lines show: the application's, else this one.
CGameInfo* LineSource(CGameInfo* self) {
  // The cast gives null both for no application and for one of another class; either way self is
  // used.
  auto* app = dynamic_cast<CGameApp*>(AfxGetApp());
  CGameInfo* info = app ? app->GetGameInfo() : nullptr;
  return info ? info : self;
}

CString PlayerName(int chair) {
  CGameAppBase* app = GetGameAppBase();
  return app ? app->GetPlayerName(chair) : CString();
}

// The entries before the first -1, at most n.
int CountBeforeEnd(const int32_t* list, int n) {
  // The bound is tested before the element, so a full list without -1 gives n and is not read past
  // its end.
  int k = 0;
  while (k < n && list[k] != -1) ++k;
  return k;
}

}  // namespace

// ---------------------------------------------------------------------------
// CGameInfo

int CGameInfo::Option(int index) {
  // The limit is the option record's size, though CMJAppGameInfo returns a pointer to its whole
  // table image. A 0 can mean a stored zero, a bad index or no record.
  int* head = GetOptionRecord();
  return head && index >= 0 && index < kOptionInts ? head[index] : 0;
}

int CGameInfo::Result(int index) {
  int* result = GetResultRecord();
  return result && index >= 0 && index < kResultInts ? result[index] : 0;
}

void CGameInfo::SetState(int state) {
  if (int* head = GetOptionRecord()) head[14] = state;
}

void CGameInfo::GetDice(int* out) {
  for (int i = 0; i < 4; ++i) out[i] = Option(23 + i);
}

CString CGameInfo::GetKongUnit() { return CString("杠"); }

CString CGameInfo::GetRoundLine() {
  CGameInfo* info = LineSource(this);
  CString banker = PlayerName(info->GetBanker());
  CString fan = info->GetFanUnit();
  CString line;
  // Word 21 picks both the unit and its source: word 9 in 两 when it is nonzero, word 10 in 分
  // otherwise.
  if (info->GetWord21() != 0)
    line.Format("【第%d局】庄：<c=255>%s <>\r\n         %s：<c=255>%d<> 两\r\n", info->GetRoundNo(), banker.GetString(),
                fan.GetString(), info->GetWord9());
  else
    line.Format("【第%d局】庄：<c=255>%s <>\r\n         %s：<c=255>%d<> 分\r\n", info->GetRoundNo(), banker.GetString(),
                fan.GetString(), info->GetWord10());
  return line;
}

int CGameInfo::GetTableAreaWidth() {
  // Multiplying first keeps the integer division exact enough: 1280 * 14 / 18 gives 995, or 985 on
  // a small screen.
  int w = ::GetSystemMetrics(SM_CXSCREEN) * 14 / 18;
  CGameAppBase* app = GetGameAppBase();
  return app && app->IsSmallScreen() ? w - 10 : w;
}

int CGameInfo::GetTableAreaHeight() { return ::GetSystemMetrics(SM_CYSCREEN) / 6; }

int CGameInfo::GetOperateBarHeight() {
  CGameAppBase* app = GetGameAppBase();
  return app && app->IsSmallScreen() && m_nSeatMode == 2 ? 72 : 36;
}

int CGameInfo::GetPlayerListHeight() {
  CGameAppBase* app = GetGameAppBase();
  // Four seats take 4 * 16 + 56 = 120 on a small screen and 4 * 32 + 72 = 200 otherwise.
  if (app && app->IsSmallScreen()) return m_nSeatCount * 16 + 56;
  return m_nSeatCount * 32 + 72;
}

// ---------------------------------------------------------------------------
// CMJAppGameInfo

CMJAppGameInfo::CMJAppGameInfo() {
  std::memset(&m_table, 0, sizeof m_table);
  std::memset(&m_result, 0, sizeof m_result);
  std::memset(m_seats, 0, sizeof m_seats);
}

BOOL CMJAppGameInfo::LoadStartRecord(const void* record, size_t length) {
  // Read into a local first, so a refused record leaves the table image as it was.
  GameStartRecord start;
  if (!ReadGameStartRecord(record, length, start)) {
    VekLogPrintf("game info: refused a start record of %zu bytes", length);
    return FALSE;
  }
  ApplyGameStartRecord(start, m_table);
  return TRUE;
}

BOOL CMJAppGameInfo::LoadResultRecord(const void* record, size_t length) {
  GameResult result;
  if (!ReadGameResult(record, length, result)) {
    VekLogPrintf("game info: refused a result record of %zu bytes", length);
    return FALSE;
  }
  m_result = result.record;
  // Seats without a line this time (a three-seat table) keep no earlier hand's line.
  for (int i = 0; i < kRecordSeats; ++i) m_seats[i] = i < result.nSeatsRead ? result.seats[i] : SeatResultRecord{};
  return TRUE;
}

size_t CMJAppGameInfo::LoadTableImage(const void* data, size_t length) {
  return ReadEnterGameReply(data, length, m_table);
}

int CMJAppGameInfo::GetSharedList(int* out) {
  // The whole array is copied, entries after the -1 included, so out needs room for kOwnHandSize
  // ints whatever count is returned.
  std::memcpy(out, m_table.nOwnHand, sizeof m_table.nOwnHand);
  return CountBeforeEnd(m_table.nOwnHand, kOwnHandSize);
}

int CMJAppGameInfo::GetSeatRow(int seat, int* out) {
  // For a seat out of range, out is left untouched.
  if (seat < 0 || seat >= kRecordSeats) return 0;
  std::memcpy(out, m_result.nHands[seat], sizeof m_result.nHands[seat]);
  return CountBeforeEnd(m_result.nHands[seat], kOwnHandSize);
}

int CMJAppGameInfo::GetSeatValue(int seat) { return seat >= 0 && seat < kRecordSeats ? m_table.nHandCounts[seat] : 0; }

CString CMJAppGameInfo::GetFanUnit() { return CString("番"); }

CString CMJAppGameInfo::GetBannerText() {
  CString text;
  text.Format("<e=b,c=%d> 亲朋接踏至\r\n 好友四方来\r\n Lumora\r\n 玩我身边的游戏\r\n", kBannerColour);
  return text;
}

CString CMJAppGameInfo::GetResultLine() {
  CGameInfo* info = LineSource(this);
  CString line;
  if (info->IsResultFlag2()) {
    line.Format("【第%d局】流局。<>\r\n", info->GetRoundNo());
    return line;
  }
  int* result = info->GetResultRecord();
  CString names;
  for (int seat = 0; seat < kRecordSeats; ++seat) {
    // Words 165 to 168 belong to seats 0 to 3, and a positive one puts the seat's player among the
    // winners. With 0, 8, 0, 3 the names of seats 1 and 3 are listed.
    if (result == nullptr || result[165 + seat] <= 0) continue;
    CString one;
    one.Format("%s,", PlayerName(seat).GetString());
    names += one;
  }
  // Drops the comma left after the last name.
  if (!names.IsEmpty()) names = names.Left(names.GetLength() - 1);
  line.Format("【第%d局】胡：<c=255>%s <>\r\n", info->GetRoundNo(), names.GetString());
  return line;
}
