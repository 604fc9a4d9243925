/*
 * Copies text into fixed-size record fields and reads it back.
 */
#include "rules/field_text.h"

#include <cstring>

#include "platform/kernel/gbk.h"

size_t CopyFieldText(char* field, size_t fieldSize, std::string_view text) {
  if (!field || fieldSize == 0) return 0;
  const size_t room = fieldSize - 1;
  size_t used = 0;
  while (used < text.size() && text[used] != '\0') {
    size_t step = 1;
    if (platform::IsGbkLead(static_cast<unsigned char>(text[used]))) {
      // A lead byte without its second byte ends the text.
      if (used + 1 >= text.size() || text[used + 1] == '\0') break;
      step = 2;
    }
    // Tests the whole character, so a two-byte one facing a single free byte is left out.
    if (used + step > room) break;
    used += step;
  }
  std::memcpy(field, text.data(), used);
  // At least one byte remains here, so the field always ends in NUL.
  std::memset(field + used, 0, fieldSize - used);
  return used;
}

std::string ReadFieldText(const char* field, size_t fieldSize) {
  if (!field) return std::string();
  return std::string(field, strnlen(field, fieldSize));
}
