/*
 * Parses script text into steps and builds the message bytes that the steps describe. ParseScript
 * cuts the text into lines and words, ParseLine chooses the step by its verb, and the smaller
 * parsers turn the remaining words into body operations, faults or matchers. BuildBody later
 * applies the stored operations in order to one byte buffer. Record names, field names and ranges
 * are checked while parsing, so these mistakes are reported with their line number. Ints are
 * addressed by index in units of four bytes, text and sizes in bytes.
 */
#include "tools/game_server/script.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <map>
#include <sstream>

#include "client/protocol/game_protocol.h"
#include "platform/kernel/gbk.h"
#include "rules/records.h"

namespace game_server {

namespace {

// Ints are written up to here; well beyond the largest record.
constexpr int kMaxBodyInts = 16384;

// A name marks just the first int of a field. In a result record, handcounts=13,13,13,13 fills
// ints 208 to 211 and stops right before hands at 212.
struct Alias {
  const char* name;
  int index;
};

// Field names per record kind, as int indexes into the body.
const std::map<std::string, std::vector<Alias>>& Aliases() {
  // Built on the first call and kept, so the reference handed out stays valid.
  static const std::map<std::string, std::vector<Alias>> table = [] {
    // Shared by enter and start. These plain indexes hold as long as both records open with the
    // same head layout.
    const std::vector<Alias> head = {
        {"round", 8},  {"banker", 11},     {"turn", 13},       {"state", 14},         {"turnseconds", 18},
        {"dice", 23},  {"startflag", 27},  {"wallstart", 32},  {"claimtimeout", 39},  {"word40", 40},
    };
    std::map<std::string, std::vector<Alias>> t;
    auto enter = head;
    // Taken from the struct, so these follow a layout change by themselves; the plain numbers in
    // the other tables have to be changed by hand.
    enter.push_back({"handcounts", offsetof(EnterGameReply, nHandCounts) / 4});
    enter.push_back({"hand", offsetof(EnterGameReply, nOwnHand) / 4});
    enter.push_back({"discardcounts", offsetof(EnterGameReply, body.discards.nCounts) / 4});
    t["enter"] = enter;
    auto start = head;
    start.push_back({"handcounts", offsetof(GameStartRecord, nHandCounts) / 4});
    start.push_back({"hand", offsetof(GameStartRecord, nOwnHand) / 4});
    start.push_back({"flowercounts", offsetof(GameStartRecord, flowers.nCounts) / 4});
    t["start"] = start;
    t["result"] = {
        {"flags", 0},          {"seats", 2},           {"round", 3},        {"banker", 4},
        {"handscore", 14},     {"winvalue", 161},      {"winner", 165},     {"paying", 169},
        {"firstwinner", 170},  {"tile", 171},          {"nextbanker", 173}, {"winners", 175},
        {"seatrecords", 181},  {"handcounts", 208},    {"hands", 212},
    };
    t["version"] = {{"major", 0}, {"minor", 1}};
    t["draw"] = {{"chair", 0}, {"tile", 1}, {"wallplace", 2}, {"flags", 3}};
    return t;
  }();
  return table;
}

// Replaces the buffer with the object's memory as it is, so the message has this build's struct
// layout and byte order.
void PutBytes(std::vector<uint8_t>* out, const void* p, size_t n) {
  out->assign(static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
}

// Values common to the enter and start records. The callers change single fields afterwards, so
// this has to run before their own assignments. nNextFrontIndex matches nWallStart here, but a
// script that sets wallstart alone leaves it at 20.
void DefaultHead(GameOptionRecord& head) {
  SetGameIdText(head, "7c1d0e9a4b2f3c5d6e7f8091a2b3c4");
  head.nRound = 1;
  head.nStake = 1;
  head.nBaseRate = 1;
  head.nBanker = 0;
  head.nTurnSeat = 0;
  head.nTurnSeconds = 15;
  head.nDice[0] = 3;
  head.nDice[1] = 4;
  head.nDice[2] = 2;
  head.nDice[3] = 5;
  head.nWallStart = 20;
  head.nJokerIndicator = -1;
  head.nJokerTile1 = -1;
  head.nJokerTile2 = -1;
  head.nIndicatorTile = -1;
  head.nNextFrontIndex = 20;
  head.nClaimTimeout = 8;
  head.nWord40 = 2;
}

// A hand under way: melds, discards and a flower on the table, 13 tiles in
// every hand, the receiver's own 13 shown.
void BuildEnter(std::vector<uint8_t>* out) {
  EnterGameReply r;
  InitEnterGameReply(r);
  DefaultHead(r.head);
  r.head.nRound = 2;
  r.head.nState = 0x1;  // a hand is running
  r.head.nTurnSeat = 3;
  MJMeldRecord pung;
  ClearMeldRecord(pung);
  pung.nTiles[0] = 108;
  pung.nTiles[1] = 109;
  pung.nTiles[2] = 110;
  pung.nFromSeat = 1;
  AppendMeld(r.body.meldLists[MELD_LIST_PUNG], 2, pung);
  // The -1 only pads the shorter row, so seat 3 has a single discard, tile 20.
  const TileId discards[4][2] = {{30, 31}, {64, 65}, {100, 101}, {20, -1}};
  for (int seat = 0; seat < kRecordSeats; ++seat)
    for (TileId t : discards[seat])
      if (t >= 0) AppendListTile(r.body.discards, seat, t);
  AppendListTile(r.body.flowers, 1, 136);
  const TileId own[13] = {0, 1, 2, 3, 4, 5, 42, 51, 80, 89, 76, 77, 36};
  SetOwnHand(r.nOwnHand, own, 13, FALSE);
  // Seat 2 has its three-tile pung on the table and so holds 13 - 3 = 10 tiles.
  for (int seat = 0; seat < kRecordSeats; ++seat) r.nHandCounts[seat] = seat == 2 ? 10 : 13;
  PutBytes(out, &r, sizeof r);
}

// Fills an enter image and lets MakeGameStartRecord derive the start record from it. No own tiles
// are set here; a script names them with hand=.
void BuildStart(std::vector<uint8_t>* out) {
  EnterGameReply image;
  InitEnterGameReply(image);
  DefaultHead(image.head);
  image.head.nState = 0x1;
  for (int seat = 0; seat < kRecordSeats; ++seat) image.nHandCounts[seat] = 13;
  GameStartRecord start;
  MakeGameStartRecord(image, start);
  PutBytes(out, &start, sizeof start);
}

void BuildResult(std::vector<uint8_t>* out) {
  GameResultRecord r{};
  r.nResultFlags = RESULT_FLAG_WIN_ON_DISCARD;
  r.nSeatCount = kRecordSeats;
  r.nRound = 1;
  r.nBanker = 0;
  r.nBaseRate = 1;
  r.nStake = 1;
  for (int seat = 0; seat < 8; ++seat) SetLevelTitle(r, seat, seat < kRecordSeats ? "新手" : "");
  // Zero is a real seat and a real tile, so fields that name neither are set to -1 after the zero
  // initialisation.
  r.nPayingSeat = -1;
  r.nFirstWinner = -1;
  r.nWinningTile = -1;
  r.nNextBanker = 0;
  for (int seat = 0; seat < kRecordSeats; ++seat) {
    r.nWinner[seat] = -1;
    r.nHandCounts[seat] = 0;
    for (int k = 0; k < 32; ++k) r.nHands[seat][k] = -1;
  }
  SetFanNameText(r);
  SeatResultRecord seats[kRecordSeats] = {};
  for (int seat = 0; seat < kRecordSeats; ++seat) seats[seat].nSeat = seat;
  // The length depends on the number of seat records, so the buffer gets its full size before
  // WriteGameResult fills it.
  out->assign(GameResultMessageSize(kRecordSeats), 0);
  WriteGameResult(out->data(), out->size(), r, seats, kRecordSeats);
}

// Serves twice: ParseBodyToken calls it to test a name, BuildBody to make the bytes. An unknown
// kind returns false and leaves the buffer alone. A new kind needs a branch here, and an entry in
// Aliases if its fields are to have names.
bool BuildRecord(const std::string& kind, std::vector<uint8_t>* out) {
  if (kind == "enter") {
    BuildEnter(out);
  } else if (kind == "start") {
    BuildStart(out);
  } else if (kind == "result") {
    BuildResult(out);
  } else if (kind == "version") {
    const GameVersionReply v{kProtocolMajor, kProtocolMinor, {}};
    PutBytes(out, &v, sizeof v);
  } else if (kind == "draw") {
    // In the order of the draw aliases: chair 0, tile -1, wall place 0, flags 0.
    const MJDrawAnswer a{0, -1, 0, 0, {}};
    PutBytes(out, &a, sizeof a);
  } else {
    return false;
  }
  return true;
}

// Reads decimal or 0x numbers from -2147483648 to 4294967295, so a 32-bit value can be written
// signed or unsigned. The whole string must be used up. *v may already be written when the range
// check at the end fails, so callers must look at the result first.
bool ParseInt(const std::string& s, int64_t* v) {
  if (s.empty()) return false;
  const char* p = s.data();
  const char* end = p + s.size();
  bool neg = false;
  if (*p == '-') {
    neg = true;
    ++p;
  }
  int base = 10;
  // A bare "0x" is too short for this branch; it is read as decimal, stops at the x and fails.
  if (end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    base = 16;
    p += 2;
  }
  uint64_t u = 0;
  auto [q, ec] = std::from_chars(p, end, u, base);
  // The limit on u comes before the negation and keeps it well inside int64_t.
  if (ec != std::errc() || q != end || u > 0xFFFFFFFFull) return false;
  *v = neg ? -static_cast<int64_t>(u) : static_cast<int64_t>(u);
  return *v >= INT32_MIN && *v <= static_cast<int64_t>(UINT32_MAX);
}

bool ParseInt32(const std::string& s, int32_t* v) {
  int64_t w;
  if (!ParseInt(s, &w)) return false;
  *v = static_cast<int32_t>(static_cast<uint32_t>(w));  // 0xFFFFFFFF reads as -1
  return true;
}

// An empty item fails, as in "1,,2", but a comma at the very end is accepted because getline
// yields no item after it.
bool ParseIntList(const std::string& s, std::vector<int32_t>* out) {
  out->clear();
  std::stringstream in(s);
  std::string item;
  while (std::getline(in, item, ',')) {
    int32_t v;
    if (!ParseInt32(item, &v)) return false;
    out->push_back(v);
  }
  return !out->empty();
}

// Any white space separates words, so a text value cannot contain a space. A carriage return at
// the line's end disappears here too.
std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> words;
  std::stringstream in(line);
  std::string w;
  while (in >> w) words.push_back(w);
  return words;
}

// A numeric message id or a catalogue name.
bool ParseId(const std::string& s, int* id) {
  int32_t v;
  if (ParseInt32(s, &v)) {
    *id = v;
    return true;
  }
  // Names are looked up among the result codes first; a message of the same name would be hidden
  // by the code.
  if (FindResultCode(s.c_str(), id)) return true;
  size_t n = 0;
  const GameMessageInfo* all = GameMessages(&n);
  for (size_t i = 0; i < n; ++i)
    if (s == all[i].name) {
      *id = all[i].id;
      return true;
    }
  return false;
}

// Expects a word that starts with "!", which ParseLine has checked. For "!cut=5" the sign is at 4,
// so the key is the 3 characters from 1, "cut", and the value is "5".
bool ParseFault(const std::string& w, Faults* f, std::string* why) {
  const size_t eq = w.find('=');
  const std::string key = w.substr(1, eq == std::string::npos ? std::string::npos : eq - 1);
  const std::string value = eq == std::string::npos ? "" : w.substr(eq + 1);
  int32_t v = 0;
  // Keeps "!clear" and "!clear=" apart: the second has an empty value and fails as a bad number.
  // "!clear=1" fails further down, since the plain switches take no value.
  const bool hasValue = eq != std::string::npos;
  if (hasValue && !ParseInt32(value, &v)) {
    *why = "bad number in " + w;
    return false;
  }
  if (key == "clear" && !hasValue) {
    f->clear = true;
  } else if (key == "compress" && !hasValue) {
    f->compress = true;
  } else if (key == "nocrc" && !hasValue) {
    f->noCrc = true;
  } else if (key == "badcrc" && !hasValue) {
    f->badCrc = true;
  } else if (key == "close" && !hasValue) {
    f->closeAfter = true;
  } else if (key == "msgid" && hasValue) {
    f->msgId = v;
  } else if (key == "type" && hasValue) {
    f->type = v;
  } else if (key == "badlen" && hasValue) {
    f->badLen = v;
    // badlen accepts any number, zero and negatives included, so a separate flag records that it
    // was given.
    f->hasBadLen = true;
  } else if (key == "dup" && hasValue && v > 0) {
    f->dupPiece = v;
  } else if (key == "drop" && hasValue && v > 0) {
    f->dropPiece = v;
  } else if (key == "cut" && hasValue && v >= 0) {
    f->cut = v;
  } else if (key == "split" && hasValue && v > 0) {
    f->split = v;
  } else {
    *why = "unknown fault " + w;
    return false;
  }
  return true;
}

// Field names are resolved against the last record= on the same line, which therefore has to come
// before them. ParseLine passes one string as both record and recordOut, so record must not be
// read after the assignment to *recordOut.
bool ParseBodyToken(const std::string& w, const std::string& record, std::vector<BodyOp>* ops, std::string* recordOut,
                    std::string* why) {
  BodyOp op{};
  const size_t eq = w.find('=');
  if (w == "echo") {
    op.kind = BodyOp::Echo;
  } else if (eq == std::string::npos) {
    *why = "unknown token " + w;
    return false;
  } else {
    const std::string key = w.substr(0, eq);
    const std::string value = w.substr(eq + 1);
    int64_t n = 0;
    if (key == "record") {
      // The bytes are thrown away; the build only shows whether the name is known.
      std::vector<uint8_t> probe;
      if (!BuildRecord(value, &probe)) {
        *why = "unknown record " + value;
        return false;
      }
      op.kind = BodyOp::Record;
      op.name = value;
      *recordOut = value;
    } else if (key == "size") {
      // The limit is 16384 * 4 = 65536 bytes.
      if (!ParseInt(value, &n) || n < 0 || n > kMaxBodyInts * 4) {
        *why = "bad size " + value;
        return false;
      }
      op.kind = BodyOp::Size;
      op.index = static_cast<int>(n);
    } else if (key == "hex") {
      op.kind = BodyOp::Hex;
      if (!ParseHex(value, &op.bytes)) {
        *why = "bad hex " + value;
        return false;
      }
    } else if (key.rfind("text@", 0) == 0) {
      if (!ParseInt(key.substr(5), &n) || n < 0 || n > kMaxBodyInts * 4) {
        *why = "bad text offset in " + w;
        return false;
      }
      // Scripts are UTF-8 text; the client reads GBK.
      bool ok = true;
      op.kind = BodyOp::Text;
      // A byte offset here, whereas the ints operation below keeps an int index in the same field.
      op.index = static_cast<int>(n);
      op.bytes = platform::Utf8ToGbk(value, &ok);
      if (!ok) {
        *why = "text without a GBK form in " + w;
        return false;
      }
    } else {
      op.kind = BodyOp::Ints;
      // "i12" is int 12. A key that starts with i but has no number after it is looked up as a
      // field name instead.
      if (key.size() > 1 && key[0] == 'i' && ParseInt(key.substr(1), &n)) {
        op.index = static_cast<int>(n);
      } else {
        auto it = Aliases().find(record);
        const Alias* found = nullptr;
        if (it != Aliases().end())
          for (const Alias& a : it->second)
            if (key == a.name) found = &a;
        if (!found) {
          *why = "unknown field " + key + (record.empty() ? "" : " of record " + record);
          return false;
        }
        op.index = found->index;
      }
      // An index above the int range turns negative in the cast and is caught here. The sum is
      // made in 64 bits so that it cannot overflow. i16383=7 is the last int allowed; i16383=7,8
      // would end at 16385 and is refused.
      if (!ParseIntList(value, &op.values) || op.index < 0 ||
          op.index + static_cast<int64_t>(op.values.size()) > kMaxBodyInts) {
        *why = "bad ints in " + w;
        return false;
      }
    }
  }
  ops->push_back(std::move(op));
  return true;
}

// Adds one condition to the step, or sets its time limit for "!timeout=", which is not stored as a
// matcher. A known prefix with a bad number falls through to the last branch and is refused there.
bool ParseMatcher(const std::string& w, Step* step, std::string* why) {
  int64_t v = 0;
  if (w.rfind("len>=", 0) == 0 && ParseInt(w.substr(5), &v)) {
    step->matchers.push_back({Matcher::LenAtLeast, 0, v});
  } else if (w.rfind("len=", 0) == 0 && ParseInt(w.substr(4), &v)) {
    step->matchers.push_back({Matcher::LenEq, 0, v});
  } else if (w.rfind("reply=", 0) == 0 && ParseInt(w.substr(6), &v)) {
    step->matchers.push_back({Matcher::ReplyFlag, 0, v});
  } else if (w.rfind("!timeout=", 0) == 0 && ParseInt(w.substr(9), &v) && v > 0) {
    step->timeoutMs = static_cast<int>(v);
  } else {
    const size_t eq = w.find('=');
    int64_t index = 0;
    int32_t value = 0;
    // The test for the letter i comes before the substr, so a word that begins with "=" never
    // reaches the length eq - 1. The value goes through ParseInt32, so i3=0xFFFFFFFF and i3=-1
    // match the same int.
    if (eq == std::string::npos || w[0] != 'i' || !ParseInt(w.substr(1, eq - 1), &index) || index < 0 ||
        index >= kMaxBodyInts || !ParseInt32(w.substr(eq + 1), &value)) {
      *why = "bad matcher " + w;
      return false;
    }
    step->matchers.push_back({Matcher::IntEq, static_cast<int>(index), value});
  }
  return true;
}

// Needs at least one word; ParseScript skips blank lines before calling it.
bool ParseLine(const std::vector<std::string>& words, Step* step, std::string* why) {
  const std::string& verb = words[0];
  auto needId = [&](const char* what) {
    if (words.size() < 2 || !ParseId(words[1], &step->id)) {
      *why = std::string(what) + " needs an id";
      return false;
    }
    return true;
  };
  if (verb == "expect") {
    // Tested before the id lookup, so "close" here means the end of the connection and is not
    // searched in the catalogue.
    if (words.size() == 2 && words[1] == "close") {
      step->kind = StepKind::ExpectClose;
      return true;
    }
    step->kind = StepKind::Expect;
    if (!needId("expect")) return false;
    for (size_t i = 2; i < words.size(); ++i)
      if (!ParseMatcher(words[i], step, why)) return false;
    return true;
  }
  if (verb == "reply" || verb == "send" || verb == "raw") {
    step->kind = verb == "reply" ? StepKind::Reply : verb == "send" ? StepKind::Send : StepKind::Raw;
    size_t first = 1;
    if (step->kind != StepKind::Raw) {
      if (!needId(verb.c_str())) return false;
      first = 2;
    }
    // Remembers the record named last on this line, for the field names that follow it. It starts
    // empty for each step.
    std::string record;
    for (size_t i = first; i < words.size(); ++i) {
      // Faults may stand anywhere among the body tokens. They set fields of one struct, while body
      // tokens keep their order because BuildBody applies them in turn.
      if (words[i][0] == '!') {
        if (!ParseFault(words[i], &step->faults, why)) return false;
      } else if (!ParseBodyToken(words[i], record, &step->body, &record, why)) {
        return false;
      }
    }
    return true;
  }
  if (verb == "wait") {
    int64_t ms = 0;
    if (words.size() != 2 || !ParseInt(words[1], &ms) || ms < 0 || ms > 600000) {
      *why = "wait needs milliseconds";
      return false;
    }
    step->kind = StepKind::Wait;
    // A wait step has no message, so its id field carries the milliseconds.
    step->id = static_cast<int>(ms);
    return true;
  }
  if ((verb == "close" || verb == "accept") && words.size() == 1) {
    step->kind = verb == "close" ? StepKind::Close : StepKind::Accept;
    return true;
  }
  *why = "unknown step " + verb;
  return false;
}

}  // namespace

// Takes two digits per byte, in either case; an empty string gives an empty result. On a bad digit
// the bytes before it are already in *out.
bool ParseHex(const std::string& hex, std::string* out) {
  if (hex.size() % 2) return false;
  out->clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    unsigned v = 0;
    auto [p, ec] = std::from_chars(hex.data() + i, hex.data() + i + 2, v, 16);
    // from_chars also succeeds after one digit, as in "1g", so the end position has to be checked
    // as well.
    if (ec != std::errc() || p != hex.data() + i + 2) return false;
    out->push_back(static_cast<char>(v));
  }
  return true;
}

std::string ToHex(const uint8_t* data, size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  s.reserve(2 * n);
  for (size_t i = 0; i < n; ++i) {
    // High half first: 0xA5 gives index 10, "a", then index 5, "5".
    s.push_back(kDigits[data[i] >> 4]);
    s.push_back(kDigits[data[i] & 15]);
  }
  return s;
}

// Stops at the first bad line and then leaves the steps before it in *out, so a caller must not
// use the script after a false return.
bool ParseScript(const std::string& text, Script* out, std::string* error) {
  out->steps.clear();
  std::stringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Blank and comment lines count too, so the number agrees with the one an editor shows.
    ++number;
    // The comment sign cuts the line wherever it stands, even inside a text value.
    const size_t hash = line.find('#');
    std::string code = hash == std::string::npos ? line : line.substr(0, hash);
    std::vector<std::string> words = Split(code);
    if (words.empty()) continue;
    Step step{};
    step.line = number;
    // Trims the ends but keeps the inner spacing as written. The line has at least one word at
    // this point, so both searches find a character.
    code.erase(0, code.find_first_not_of(" \t"));
    code.erase(code.find_last_not_of(" \t\r") + 1);
    step.text = code;
    std::string why;
    if (!ParseLine(words, &step, &why)) {
      if (error) *error = "line " + std::to_string(number) + ": " + why;
      return false;
    }
    out->steps.push_back(std::move(step));
  }
  return true;
}

// The order of the operations decides the result. Record and Echo replace all that came before,
// Ints and Text overwrite in place and lengthen the body with zeros where needed, Hex appends, and
// Size cuts or pads to a length. A record= after a field setting would therefore wipe it out.
bool BuildBody(const std::vector<BodyOp>& ops, const std::vector<uint8_t>& echoBody, std::vector<uint8_t>* out,
               std::string* error) {
  out->clear();
  for (const BodyOp& op : ops) {
    switch (op.kind) {
      case BodyOp::Record:
        if (!BuildRecord(op.name, out)) {
          if (error) *error = "unknown record " + op.name;
          return false;
        }
        break;
      case BodyOp::Echo:
        *out = echoBody;
        break;
      case BodyOp::Size:
        // Written last, size= can cut a complete record short; written earlier, later operations
        // may lengthen the body again.
        out->resize(static_cast<size_t>(op.index), 0);
        break;
      case BodyOp::Ints: {
        // For i2=7 on an empty body the end is 4 * (2 + 1) = 12: eight zero bytes, then the 7 in
        // bytes 8 to 11.
        const size_t end = 4 * (static_cast<size_t>(op.index) + op.values.size());
        if (out->size() < end) out->resize(end, 0);
        std::memcpy(out->data() + 4 * static_cast<size_t>(op.index), op.values.data(), 4 * op.values.size());
        break;
      }
      case BodyOp::Text: {
        // The extra byte is the terminating zero. Three bytes of text at offset 4 give an end of
        // 8, with the zero at byte 7; older bytes behind it stay as they were.
        const size_t end = static_cast<size_t>(op.index) + op.bytes.size() + 1;
        if (out->size() < end) out->resize(end, 0);
        std::memcpy(out->data() + op.index, op.bytes.data(), op.bytes.size());
        (*out)[end - 1] = 0;
        break;
      }
      case BodyOp::Hex:
        out->insert(out->end(), op.bytes.begin(), op.bytes.end());
        break;
    }
  }
  return true;
}

}  // namespace game_server
