// One whole hand as the game server sends it to the client at chair 0 of the
// default table: the table mode run in-process on the manual clock, seeded,
// the client present but silent (its clock runs out and the server moves for
// it), every notification kept in order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace benche2e {

struct Notice {
  int id = 0;
  std::vector<uint8_t> body;
};

// False with the reason when the hand did not end.
bool RecordHand(const std::string& tableFile, unsigned seed, std::vector<Notice>* out, std::string* error);

}  // namespace benche2e
