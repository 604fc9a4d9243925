// The client's copy of the table as the server last described it: the table
// image (the enter reply's layout), the last result and its seat lines,
// behind virtual getters; the chat lines of a hand and the layout sizes.
#pragma once

#include <cstddef>

#include "client/app/seat_map.h"
#include "platform/mfc/afx.h"
#include "rules/records.h"

// The set of getters with neutral bodies; the table readers of the final
// class stand here already and read through GetOptionRecord / GetResultRecord
// (0 when those give nothing).
class CGameInfo : public CSeatMap {
 public:
  // Records arrive with the length the message holds; a short one changes
  // nothing and gives FALSE.
  virtual BOOL LoadStartRecord(const void* /*record*/, size_t /*length*/) { return FALSE; }
  virtual BOOL LoadResultRecord(const void* /*record*/, size_t /*length*/) { return FALSE; }
  virtual int* GetOptionRecord() { return nullptr; }
  virtual int* GetTableData() { return nullptr; }
  virtual int* GetResultRecord() { return nullptr; }
  virtual int GetWord28() { return Option(28); }
  virtual BOOL HasIndicatorTile() { return Option(36) != -1; }
  virtual BOOL IsStateBit100() { return (GetState() & 0x100) != 0; }
  virtual BOOL IsRoundRunning() { return (GetState() & 0x1) != 0; }
  virtual int GetWord27() { return Option(27); }
  virtual int GetWord29() { return Option(29); }
  virtual int GetWord21() { return Option(21); }
  virtual int GetWord30() { return Option(30); }
  virtual int GetWord31() { return Option(31); }
  virtual int GetWord22() { return Option(22); }
  virtual BOOL IsResultFlag2() { return (Result(0) & 0x2) != 0; }
  virtual BOOL IsResultFlag2000000() { return (Result(0) & 0x2000000) != 0; }
  virtual BOOL IsResultFlag1000000() { return (Result(0) & 0x1000000) != 0; }
  virtual BOOL IsResultFlag4000000() { return (Result(0) & 0x4000000) != 0; }
  virtual int GetResultWord170() { return Result(170); }
  virtual int GetState() { return Option(14); }
  virtual void SetState(int state);
  virtual int GetBanker() { return Option(11); }
  virtual int GetWord12() { return Option(12); }
  virtual int GetTurnChair() { return Option(13); }
  virtual int GetWord38() { return Option(38); }
  virtual int GetWallStart() { return Option(32); }
  virtual int GetWord37() { return Option(37); }
  virtual void GetDice(int* out);
  virtual int GetWord10() { return Option(10); }
  virtual int GetWord9() { return Option(9); }
  virtual int GetRoundNo() { return Option(8); }
  virtual int GetIndicatorTile() { return Option(36); }
  virtual int GetJokerIndicator() { return Option(33); }
  virtual int GetJokerTile() { return Option(34); }
  virtual int GetJokerTile2() { return Option(35); }
  virtual int GetBankerWinFlag() { return Option(15); }
  virtual int GetSharedList(int* /*out*/) { return 0; }
  virtual int GetSeatRow(int /*seat*/, int* /*out*/) { return 0; }
  virtual int GetSeatValue(int /*seat*/) { return 0; }
  virtual int GetWord19() { return Option(19); }
  virtual int GetWord18() { return Option(18); }
  virtual int GetClaimTimeout() { return Option(39); }
  virtual int GetWord40() { return Option(40); }
  virtual CString GetFanUnit() { return CString(); }
  virtual CString GetKongUnit();
  virtual CString GetBannerText() { return CString(); }
  virtual CString GetRoundLine();
  virtual CString GetResultLine() { return CString(); }
  virtual int GetPanelWidth() { return 250; }
  virtual int GetPanelGap() { return 24; }
  virtual int GetTableAreaWidth();
  virtual int GetTableAreaHeight();
  virtual int GetOperateBarHeight();
  virtual int GetPlayerListHeight();

 protected:
  int Option(int index);
  int Result(int index);
};

class CMJAppGameInfo : public CGameInfo {
 public:
  CMJAppGameInfo();

  BOOL LoadStartRecord(const void* record, size_t length) override;
  BOOL LoadResultRecord(const void* record, size_t length) override;
  int* GetOptionRecord() override { return reinterpret_cast<int*>(&m_table); }
  int* GetTableData() override { return reinterpret_cast<int*>(&m_table.body); }
  int* GetResultRecord() override { return reinterpret_cast<int*>(&m_result); }
  // The own hand: the tiles before the first -1 (at most 32).
  int GetSharedList(int* out) override;
  // A seat's hand of the last result (seats 0..3; 0 for any other).
  int GetSeatRow(int seat, int* out) override;
  // A seat's hand-tile count (seats 0..3; 0 for any other).
  int GetSeatValue(int seat) override;
  CString GetFanUnit() override;
  CString GetBannerText() override;
  CString GetResultLine() override;

  // The enter and refresh replies: at most the image's bytes are taken.
  size_t LoadTableImage(const void* data, size_t length);
  EnterGameReply& GetTableImage() { return m_table; }
  const SeatResultRecord& GetSeatResult(int seat) const { return m_seats[seat < 0 || seat > 3 ? 0 : seat]; }

 private:
  EnterGameReply m_table;
  GameResultRecord m_result;
  SeatResultRecord m_seats[kRecordSeats];
};
