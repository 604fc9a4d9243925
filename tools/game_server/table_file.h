// The table file that the game server's table mode and the fake lobby both
// read, so that both sides agree on who sits where.
//
//   # comment                 blank lines and comments are skipped
//   game 12                   the game id
//   room 7                    room id
//   table 3                   table number
//   client 0                  the client's chair, -1 for none (four robots)
//   seat <chair> <user> <name> <face> <voice> <deposit> [score]
//   say <chair> <text>        a robot's chat line once the client has entered
//
// Every chair 0-3 needs one seat line; names are UTF-8 without spaces, at
// most 31 bytes. User ids are positive and distinct. A chat text is UTF-8 of
// at most 61 bytes (the chat field's limit, never exceeded in GBK), chat markup
// allowed, spoken by a chair that is not the client's.
#pragma once

#include <string>
#include <vector>

namespace game_server {

constexpr int kTableSeats = 4;

struct TableSeat {
  int user = 0;
  std::string name;  // UTF-8
  int face = 0;
  int voice = 0;
  int deposit = 0;
  int score = 0;
};

struct TableSay {
  int chair = 0;
  std::string text;  // UTF-8
};

struct TableConfig {
  int game = 12;
  int room = 7;
  int table = 3;
  int clientChair = 0;  // -1: no client
  TableSeat seats[kTableSeats];
  std::vector<TableSay> says;  // in the file's order
};

// Parses a table file; false with "line N: why" (or what is missing) in error.
bool ParseTableFile(const std::string& text, TableConfig* out, std::string* error);
bool LoadTableFile(const std::string& path, TableConfig* out, std::string* error);

}  // namespace game_server
