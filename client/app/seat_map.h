// The seat-map words that the application's setters write into each object
// that keeps a seat map (the table players, the game information, the table game).
#pragma once

struct CSeatMapWords {
  int nSeatCount = 4;
  int nChairCount = 4;
  int nSeatMode = 1;
  int nGameVersion = 0;  // set at start-up from the table game's version
};
