/*
 * Turns program arguments into one Options record, then builds from it the client's quoted command
 * line and the byte image of the table snapshot. ParseArgs comes first: it settles where each
 * value comes from and checks the record counts, which MakeSnapshot then uses unchecked to size
 * and fill its buffer. SeatedUser is the one rule for who sits where, so the snapshot and later
 * messages about a chair agree on user ids. No state is kept between calls; results are returned
 * or written through the caller's pointers.
 */
#include "tools/lobby/lobby.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/kernel/gbk.h"

namespace lobby {

namespace {

// Accepts a whole decimal number only: "12" passes, "12x" fails on the character left over, and an
// empty text fails because strtol consumed nothing. The limits are symmetric, so -2147483648 is
// refused too. On failure the target keeps its old value.
bool ReadNumber(const char* text, int* out) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < -2147483647L || v > 2147483647L) return false;
  *out = static_cast<int>(v);
  return true;
}

// Zeroes the whole field, then copies at most size - 1 bytes, so the text ends in a zero and no
// stale bytes travel in the record. An 8-byte field takes 7 bytes of text. The size must be at
// least 1, or the subtraction wraps.
void PutName(char* field, size_t size, const std::string& text) {
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

}  // namespace

const char* Usage() {
  return "usage: lobby --client PATH [options]\n"
         "Owns a window, starts the client with the lobby's command line, sends the\n"
         "table snapshot when the client names its window, prints one line per message.\n"
         "Commands on standard input: snapshot | lookon USER | exit USER CHAIR | show USER | quit\n"
         "  | vanish (the window goes and the client is left to end by itself; its end is reported)\n"
         "  --client PATH     the program to start (required)\n"
         "  --host NAME       game server host (127.0.0.1)\n"
         "  --port N          game server port (0: the client's default)\n"
         "  --game N --room N --user N --table N --chair N --lookon 0|1\n"
         "  --players N       seated records, at most 8 (4)\n"
         "  --lookers N       other lookers-on, at most 63 (0)\n"
         "  --notice N        the room's notice period in seconds (0)\n"
         "  --title TEXT      window title\n"
         "  --table-file FILE the game server's table file: game, room, table, own user\n"
         "                    and chair, and the seated players (replaces those options)\n"
         "  --advert HOST     the room's advert host, host[:port] (localhost)\n"
         "  --seconds N       stop the client and end after N seconds (0: wait for it)\n"
         "  --exit-on-status  answer the first status block with seat 0's exit\n"
         "  --help            this text\n";
}

ParseResult ParseArgs(int argc, const char* const* argv, Options* out, std::string* error) {
  struct IntOption {
    const char* name;
    int* target;
  };
  // Each row ties an option to the int it fills; a new numeric option needs a row here besides its
  // field and its line in Usage.
  const IntOption ints[] = {{"--port", &out->port},     {"--game", &out->game},         {"--room", &out->room},
                            {"--user", &out->user},     {"--table", &out->table},       {"--chair", &out->chair},
                            {"--lookon", &out->lookOn}, {"--players", &out->players},   {"--lookers", &out->lookers},
                            {"--notice", &out->noticeSeconds}, {"--seconds", &out->seconds}};
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help") return ParseResult::Help;
    if (a == "--exit-on-status") {
      out->exitOnStatus = true;
      continue;
    }
    if (a == "--table-file") {
      if (i + 1 >= argc) {
        *error = "missing value for " + a;
        return ParseResult::Error;
      }
      std::string why;
      if (!game_server::LoadTableFile(argv[++i], &out->seats, &why)) {
        *error = std::string(argv[i]) + ": " + why;
        return ParseResult::Error;
      }
      // The chair indexes the seat array after the loop, so a table without one is refused here.
      if (out->seats.clientChair < 0) {
        *error = std::string(argv[i]) + ": the table has no client chair";
        return ParseResult::Error;
      }
      out->fromTable = true;
      continue;
    }
    std::string* text = a == "--client"   ? &out->client
                        : a == "--host"   ? &out->host
                        : a == "--title"  ? &out->title
                        : a == "--advert" ? &out->advertHost
                                          : nullptr;
    int* number = nullptr;
    for (const auto& o : ints)
      if (a == o.name) number = o.target;
    if (text == nullptr && number == nullptr) {
      *error = "unknown argument " + a;
      return ParseResult::Error;
    }
    if (i + 1 >= argc) {
      *error = "missing value for " + a;
      return ParseResult::Error;
    }
    // The value is taken as it stands, even when it starts with dashes; a repeated option
    // overwrites the earlier value.
    const char* value = argv[i + 1];
    if (text != nullptr) {
      *text = a == "--title" ? platform::Utf8ToGbk(value) : std::string(value);  // GBK, as the client reads it
    } else if (!ReadNumber(value, number)) {
      *error = "not a number for " + a + ": " + value;
      return ParseResult::Error;
    }
    ++i;
  }
  // Done after the loop so that the table file wins wherever it stands among the arguments: a
  // --user before or after it is replaced alike. The own user sits at the table here, hence lookOn
  // 0.
  if (out->fromTable) {
    const game_server::TableConfig& t = out->seats;
    out->game = t.game;
    out->room = t.room;
    out->table = t.table;
    out->user = t.seats[t.clientChair].user;
    out->chair = t.clientChair;
    out->lookOn = 0;
    out->players = game_server::kTableSeats;
  }
  if (out->client.empty()) {
    *error = "--client is required";
    return ParseResult::Error;
  }
  // One looker-on record is held back for the own user, whom MakeSnapshot adds when lookOn is set.
  // The message spells the limits out, so it has to change together with the constants.
  if (out->players < 0 || out->players > MAX_SEATED_RECORDS || out->lookers < 0 ||
      out->lookers > MAX_LOOKON_RECORDS - 1) {
    *error = "--players must lie in 0..8 and --lookers in 0..63";
    return ParseResult::Error;
  }
  // The upper limit keeps the deadline in milliseconds, 86400 * 1000 = 86400000, well inside an
  // unsigned 32-bit timer value.
  if (out->seconds < 0 || out->seconds > 86400) {
    *error = "--seconds must lie in 0..86400";
    return ParseResult::Error;
  }
  return ParseResult::Run;
}

std::string MakeCommandLine(const Options& o, unsigned hallWnd) {
  char buf[512];
  std::snprintf(buf, sizeof buf, "\"%d|%s|%d|%u|%d|%d|%d|%d|%d|%d|%s|%d\"", o.game, o.host.c_str(), o.room, hallWnd, 0,
                o.user, o.table, o.chair, o.lookOn, 1, o.title.c_str(), o.port);
  return buf;
}

GamePlayerRecord MakePlayer(int userId, int chair, int lookOn) {
  GamePlayerRecord r = {};
  r.nUserID = userId;
  r.nChairNo = chair;
  r.nLookOn = lookOn;
  PutName(r.szUserName, sizeof r.szUserName, "player" + std::to_string(userId));
  r.nSilver = 1000;
  return r;
}

// With the default options chair 1 is user 55 and chairs 0, 2 and 3 are users 1000, 1002 and 1003.
// When the own user looks on, each chair gets its 1000-based id.
int SeatedUser(const Options& o, int chair) {
  if (o.fromTable && chair >= 0 && chair < game_server::kTableSeats) return o.seats.seats[chair].user;
  return !o.lookOn && chair == o.chair ? o.user : 1000 + chair;
}

std::vector<BYTE> MakeSnapshot(const Options& o) {
  int lookers = o.lookers + (o.lookOn ? 1 : 0);
  // The size has to match the number of put calls below: 4 seated, 2 other lookers-on and the own
  // one make 7 player records behind the headers. The vector starts zeroed, so bytes that no
  // record covers go out as zeros.
  std::vector<BYTE> bytes(SNAPSHOT_PLAYERS_OFFSET + sizeof(GamePlayerRecord) * (o.players + lookers));
  GameRoomRecord room = {};
  room.nNoticePeriod = o.noticeSeconds;
  PutName(room.szRoomName, sizeof room.szRoomName, "room" + std::to_string(o.room));
  PutName(room.szAdvertHost, sizeof room.szAdvertHost, o.advertHost);
  PutName(room.szNoticeHost, sizeof room.szNoticeHost, "localhost");
  GameTableRecord table = {};
  table.nPlayerCount = o.players;
  table.nLookOnCount = lookers;
  std::memcpy(bytes.data() + SNAPSHOT_ROOM_OFFSET, &room, sizeof room);
  std::memcpy(bytes.data() + SNAPSHOT_TABLE_OFFSET, &table, sizeof table);
  BYTE* at = bytes.data() + SNAPSHOT_PLAYERS_OFFSET;
  auto put = [&at](const GamePlayerRecord& r) {
    std::memcpy(at, &r, sizeof r);
    at += sizeof r;
  };
  for (int chair = 0; chair < o.players; ++chair) {
    GamePlayerRecord r = MakePlayer(SeatedUser(o, chair), chair, 0);
    // The file's name is converted from UTF-8 once and fills both name fields, replacing the name
    // and silver that MakePlayer made up.
    if (o.fromTable && chair < game_server::kTableSeats) {
      const game_server::TableSeat& seat = o.seats.seats[chair];
      const std::string name = platform::Utf8ToGbk(seat.name);
      PutName(r.szUserName, sizeof r.szUserName, name);
      PutName(r.szNickName, sizeof r.szNickName, name);
      r.nFaceID = seat.face;
      r.nVoiceKind = seat.voice;
      r.nSilver = seat.deposit;
      r.nScore = seat.score;
    }
    put(r);
  }
  if (o.lookOn) put(MakePlayer(o.user, o.chair, 1));
  // Looker 5 becomes user 2005 at chair 1, since the chairs repeat after 3.
  for (int i = 0; i < o.lookers; ++i) put(MakePlayer(2000 + i, i % 4, 1));
  return bytes;
}

std::string DescribeStatus(ULONG_PTR kind, const LobbyStatusBlock& b) {
  char buf[256];
  std::snprintf(buf, sizeof buf,
                "recv status kind=%lu wnd=%d user=%d table=%d chair=%d need=%d.%d lookon=%d clock=%d game=%d",
                static_cast<unsigned long>(kind), b.nGameWnd, b.nUserID, b.nTableNo, b.nChairNo, b.nNeedMajor,
                b.nNeedMinor, b.nLookOn, b.nClockID, b.nGameID);
  return buf;
}

}  // namespace lobby
