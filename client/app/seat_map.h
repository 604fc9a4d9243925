// Chair numbers to screen positions and back, seen from the local player:
// position 0 left, 1 top, 2 right, 3 the own seat at the bottom. The table
// players and the game information build on it; the application's setters
// write its words directly.
#pragma once

#include "platform/types.h"

class CSeatMap {
 public:
  CSeatMap() = default;
  virtual ~CSeatMap() = default;

  virtual void GetNeighbourPositions(int position, int* a, int* b);
  virtual void GetOtherPositions(int position, int* a, int* b);
  virtual int PositionToChair(int position);
  virtual int PrevPosition(int position);
  virtual int NextPosition(int position);
  virtual int GetOppositePosition(int value);
  virtual int ChairToPosition(int chair);
  virtual int GetPrevChair(int chair);
  virtual int GetNextChair(int chair);
  virtual int GetOppositeChair(int chair);
  // The table pane's stored view size; 0 without a table pane.
  virtual int GetTableWidth();
  virtual int GetTableHeight();
  virtual void PlayWaveResource(UINT id, UINT flags);

  int m_nSeatCount = 4;
  int m_nChairCount = 4;
  int m_nSeatMode = 1;
  int m_nGameVersion = 0;  // set at start-up from the table game's version

 protected:
  // The application's chair number (the watched one for a looker-on).
  virtual int GetOwnChair();
};
