// The test game server's scripts: ordered steps in a small line format, and
// the body builders they use.
//
//   # comment                       blank lines and comments are skipped
//   expect <id> [matchers]          the next client message must carry this id
//   expect close                    the client must close the connection
//   reply <code> [body] [faults]    answer the last expected message
//   send <id> [body] [faults]       push a notification
//   raw hex=<bytes> [!close]        write bytes as they are
//   wait <ms>                       keep receiving (and logging) for a while
//   close                           close the connection
//   accept                          wait for the next connection and its greeting
//
// Matchers: len=N, len>=N, iK=V (int K of the body), reply=0|1 (the packet's
// reply-expected flag), !timeout=MS (default 60000: a bound for a client that
// sends nothing, generous enough for one on a loaded machine).
// Body tokens, applied in order: record=enter|start|result|version|draw
// (a builder's default body), echo (the body of the last expected message),
// size=N (cut or zero-extend), iK=V[,V...] (ints from int K), a record's field
// name instead of iK (banker=0, hand=1,2,3 ...), text@OFF=word (the word, UTF-8
// in the script, as GBK bytes and a NUL at byte OFF), hex=0a0b... (bytes appended).
// Faults: !msgid=N (message id of the packets), !type=N, !clear (cipher layer
// off), !compress (compression layer on), !nocrc, !badcrc, !badlen=L (first
// packet's length field), !dup=K (piece K twice), !drop=K (piece K left out),
// !cut=N (only the first N bytes, then close), !split=N (written N bytes at a
// time with a short pause between).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace game_server {

enum class StepKind { Expect, ExpectClose, Reply, Send, Raw, Wait, Close, Accept };

// One body token, kept as written and applied when the step runs (echo needs
// the message received then).
struct BodyOp {
  enum Kind { Record, Echo, Size, Ints, Text, Hex } kind;
  std::string name;              // record kind
  int index = 0;                 // int index, byte offset or size
  std::vector<int32_t> values;   // Ints
  std::string bytes;             // Text, Hex
};

struct Matcher {
  enum Kind { LenEq, LenAtLeast, IntEq, ReplyFlag } kind;
  int index = 0;
  int64_t value = 0;
};

struct Faults {
  int msgId = 0;  // 0: the natural id
  int type = 0;   // 0: the natural type
  bool clear = false;
  bool compress = false;
  bool noCrc = false;
  bool badCrc = false;
  int badLen = 0;  // 0: none
  bool hasBadLen = false;
  int dupPiece = 0;
  int dropPiece = 0;
  int cut = -1;    // -1: everything
  int split = 0;   // 0: one write
  bool closeAfter = false;
};

struct Step {
  StepKind kind;
  int line = 0;
  std::string text;  // the line as written, for the log
  int id = 0;        // expected id, reply code, notification id, or ms for wait
  std::vector<Matcher> matchers;
  int timeoutMs = 60000;
  std::vector<BodyOp> body;
  Faults faults;
};

struct Script {
  std::vector<Step> steps;
};

// Parses a script; false with "line N: why" in error on the first bad line.
bool ParseScript(const std::string& text, Script* out, std::string* error);

// Runs the body tokens; echo starts from echoBody. False with a reason when a
// token cannot be applied (an int index far beyond any record, say).
bool BuildBody(const std::vector<BodyOp>& ops, const std::vector<uint8_t>& echoBody, std::vector<uint8_t>* out,
               std::string* error);

// Bytes of a hex text ("0a0B"), false on an odd length or a non-hex digit.
bool ParseHex(const std::string& hex, std::string* out);
std::string ToHex(const uint8_t* data, size_t n);

}  // namespace game_server
