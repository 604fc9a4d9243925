/*
 * Turns the text of a table file into a TableConfig. ParseTableFile cuts comments, splits each
 * line by its key word and fills a local config, which is copied to the caller only after the
 * checks that need the whole file have passed, so a failed parse leaves out untouched. Errors
 * found on a line go through Fail with its number; errors about the table as a whole name the
 * chair or user instead. LoadTableFile reads the file and hands its text on.
 */
#include "tools/game_server/table_file.h"

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

namespace game_server {

namespace {

// Accepts only a word that is a decimal number to its end: 12x fails because strtoll stops at the
// x. Eleven characters are enough for -2147483647 and too few to overflow a long long, so the
// range test sees the true value.
bool Number(const std::string& word, int low, int high, int* out) {
  if (word.empty() || word.size() > 11) return false;
  char* end = nullptr;
  const long long v = std::strtoll(word.c_str(), &end, 10);
  if (end != word.c_str() + word.size() || v < low || v > high) return false;
  *out = static_cast<int>(v);
  return true;
}

constexpr size_t kSayBytes = 61;

bool Fail(std::string* error, int line, const std::string& why) {
  if (error) *error = "line " + std::to_string(line) + ": " + why;
  return false;
}

}  // namespace

bool ParseTableFile(const std::string& text, TableConfig* out, std::string* error) {
  TableConfig c;
  bool seen[kTableSeats] = {};
  std::istringstream in(text);
  std::string line;
  int number = 0;
  constexpr int kMax = 2147483647;
  while (std::getline(in, line)) {
    ++number;
    // The comment is cut before the key is known, so a chat text ends at a # too: "say 1 hi # all"
    // gives "hi".
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::string key;
    if (!(words >> key)) continue;
    if (key == "say") {
      TableSay say;
      std::string chair;
      words >> chair;
      std::getline(words >> std::ws, say.text);
      // LoadTableFile reads in binary mode, so a line may still end in a carriage return.
      while (!say.text.empty() && (say.text.back() == ' ' || say.text.back() == '\t' || say.text.back() == '\r'))
        say.text.pop_back();
      if (!Number(chair, 0, kTableSeats - 1, &say.chair) || say.text.empty()) return Fail(error, number, "bad say line");
      if (say.text.size() > kSayBytes) return Fail(error, number, "chat text longer than 61 bytes");
      c.says.push_back(say);
      continue;
    }
    std::string w[8];
    int n = 0;
    while (n < 8 && words >> w[n]) ++n;
    std::string extra;
    // Up to eight words after the key are kept and counted in n for the checks below; a ninth is
    // refused here.
    if (words >> extra) return Fail(error, number, "too many words");
    if (key == "game" || key == "room" || key == "table" || key == "client") {
      int* field = key == "game" ? &c.game : key == "room" ? &c.room : key == "table" ? &c.table : &c.clientChair;
      const int low = key == "client" ? -1 : 0;
      const int high = key == "client" ? kTableSeats - 1 : kMax;
      if (n != 1 || !Number(w[0], low, high, field)) return Fail(error, number, "bad " + key);
    } else if (key == "seat") {
      int chair = 0;
      TableSeat s;
      if (n < 6 || n > 7 || !Number(w[0], 0, kTableSeats - 1, &chair)) return Fail(error, number, "bad seat line");
      if (!Number(w[1], 1, kMax, &s.user) || !Number(w[3], 0, 10000, &s.face) || !Number(w[4], 0, 100, &s.voice) ||
          !Number(w[5], 0, kMax, &s.deposit) || (n == 7 && !Number(w[6], -kMax, kMax, &s.score))) {
        return Fail(error, number, "bad number in seat line");
      }
      if (w[2].size() > 31) return Fail(error, number, "name longer than 31 bytes");
      if (seen[chair]) return Fail(error, number, "chair " + w[0] + " twice");
      s.name = w[2];
      seen[chair] = true;
      c.seats[chair] = s;
    } else {
      return Fail(error, number, "unknown key " + key);
    }
  }
  // This waits for the end of the file because the client line may come after the say lines.
  for (const TableSay& say : c.says) {
    if (say.chair == c.clientChair) {
      if (error) *error = "chair " + std::to_string(say.chair) + " is the client's: only robots say lines";
      return false;
    }
  }
  std::set<int> users;
  for (int chair = 0; chair < kTableSeats; ++chair) {
    if (!seen[chair]) {
      if (error) *error = "no seat line for chair " + std::to_string(chair);
      return false;
    }
    if (!users.insert(c.seats[chair].user).second) {
      if (error) *error = "user " + std::to_string(c.seats[chair].user) + " sits twice";
      return false;
    }
  }
  *out = c;
  return true;
}

bool LoadTableFile(const std::string& path, TableConfig* out, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot read " + path;
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  return ParseTableFile(text.str(), out, error);
}

}  // namespace game_server
