/*
 * Edits C strings inside the caller's buffer without allocating, so the returned pointers live
 * only as long as that buffer.
 */
#include "strings/string_helpers.h"

#include <cstring>

char* TrimSpaces(char* text) {
  if (text == nullptr) return text;
  size_t len = std::strlen(text);
  while (len > 0 && text[len - 1] == ' ') --len;
  text[len] = '\0';
  size_t lead = 0;
  while (lead < len && text[lead] == ' ') ++lead;
  // The ranges overlap, hence memmove; the extra one carries the terminator.
  if (lead > 0) std::memmove(text, text + lead, len - lead + 1);
  return text;
}

int SplitString(char* text, char** fields, int maxFields, char** rest) {
  if (text == nullptr) return 0;
  if (maxFields <= 0) {  // no room for a field: nothing is cut
    if (rest != nullptr) *rest = text;
    return 0;
  }
  int count = 0;
  char* p = text;
  for (;;) {
    fields[count++] = p;
    while (*p != '\0' && *p != '|') ++p;
    if (*p == '\0') {
      if (rest != nullptr) *rest = nullptr;
      return count;
    }
    *p++ = '\0';
    // Tested only after a cut: with two fields, "a|b|c" leaves rest "c", while "a|b" has already
    // returned with a null rest.
    if (count >= maxFields) {
      if (rest != nullptr) *rest = p;
      return count;
    }
  }
}
