// Fixed-size text fields of the table records: written NUL-terminated and cut
// at a GBK character boundary, read no further than the field.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Writes at most fieldSize - 1 bytes of text, never half a GBK character, and
// zero-fills the rest of the field. Returns the bytes of text written.
size_t CopyFieldText(char* field, size_t fieldSize, std::string_view text);

// The text of a field up to its first NUL or its end, whichever comes first.
std::string ReadFieldText(const char* field, size_t fieldSize);
