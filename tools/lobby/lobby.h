// The fake lobby's pieces that need no window: its options, the client's
// command line, the records it sends and the lines it prints.
#pragma once

#include <string>
#include <vector>

#include "client/app/lobby_records.h"
#include "tools/game_server/table_file.h"

namespace lobby {

struct Options {
  std::string client;  // the program to start
  std::string host = "127.0.0.1";
  std::string advertHost = "localhost";  // the room's advert host (host[:port])
  int port = 0;
  int game = 7;
  int room = 3;
  int user = 55;
  int table = 2;
  int chair = 1;
  int lookOn = 0;
  int players = 4;  // seated records in the snapshot
  int lookers = 0;  // looker-on records besides the own one
  int noticeSeconds = 0;
  std::string title = "麻将";
  int seconds = 0;  // 0: run until the client ends
  bool exitOnStatus = false;  // answer the first status block with a player's exit
  // --table-file FILE: the game server's table file names the game, room, table,
  // the own user and chair and every seated player (names, faces, voices, silver).
  bool fromTable = false;
  game_server::TableConfig seats;
};

enum class ParseResult { Run, Help, Error };

// Reads argv[1..]; an unknown or incomplete option is an error with its text.
ParseResult ParseArgs(int argc, const char* const* argv, Options* out, std::string* error);
const char* Usage();

// The 12-field command line, quoted as the lobby passes it.
std::string MakeCommandLine(const Options& o, unsigned hallWnd);

// A seated or looker-on record; names are "player<user id>" unless the table file names them.
GamePlayerRecord MakePlayer(int userId, int chair, int lookOn);
// Seated records 0..players-1 (the own one at the own chair unless it looks
// on) and the lookers-on (the own one first when it looks on).
std::vector<BYTE> MakeSnapshot(const Options& o);
// The user id of seated chair i in MakeSnapshot's table.
int SeatedUser(const Options& o, int chair);

std::string DescribeStatus(ULONG_PTR kind, const LobbyStatusBlock& block);

}  // namespace lobby
