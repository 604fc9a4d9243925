// The seated players as the table shows them: per screen position the name
// plate (user, chair, ready and banker marks, voice folder), drawn by the GDI
// table pane or by the table game, and the voice folder of every player.
#pragma once

#include <functional>

#include "client/app/seat_map.h"
#include "platform/mfc/afxwin.h"

class CMJAppGameInfo;

// One screen position's plate.
struct SeatPlate {
  int nTextX;
  int nTextY;
  int nMarkX;
  int nMarkY;
  int nUserID;
  int nChair;
  int nVoiceKind;  // the player record's int 17: 0 or 1
  BOOL bReady;     // pressed start: the name is drawn highlighted
  BOOL bBanker;
  char szUserName[32];
  char szDisplay[96];
};

class CTablePlayers : public CSeatMap {
 public:
  CTablePlayers();
  ~CTablePlayers() override = default;

  virtual CMJAppGameInfo* GetGameInfo();
  virtual void CreateFonts();
  virtual void DrawAllPlates(CDC* dc);
  virtual void LoadBankerMark();
  virtual void LoadPlayers();
  virtual void AssignVoiceFolders();
  virtual void GetNamePlateRect(int position, RECT* out);
  virtual void DrawNamePlate(CDC* dc, int position);
  virtual void SetAllReady(BOOL ready);
  virtual void SetAllBanker(BOOL banker);
  virtual void SetBanker(int chair, BOOL banker);
  virtual void RedrawNamePlate(int position);
  virtual void OnGameStarted();
  virtual void MarkReady(int chair);
  virtual void RefreshPlates();

  // Positions outside 0..3 read position 0.
  SeatPlate& Plate(int position) { return m_plates[position < 0 || position > 3 ? 0 : position]; }
  // The executable's folder, "sound\", the player's voice folder and a backslash.
  const CString& VoiceFolder(int position) { return m_voice[position < 0 || position > 3 ? 0 : position]; }
  CFont& NormalFont(int position) { return m_normalFont[position & 3]; }
  CFont& BoldFont(int position) { return m_boldFont[position & 3]; }
  HBITMAP GetBankerMark() const { return m_hBankerMark; }

  // Seeds the voice choice; the current time unless a test sets it.
  std::function<unsigned()> m_seedSource;

 protected:
  SeatPlate m_plates[4];
  CString m_voice[4];  // paths longer than Windows' 260 bytes are kept whole
  HBITMAP m_hBankerMark = nullptr;
  CFont m_normalFont[4];
  CFont m_boldFont[4];
};

class CMJAppTablePlayers : public CTablePlayers {
 public:
  void DrawNamePlate(CDC* dc, int position) override { CTablePlayers::DrawNamePlate(dc, position); }
};
