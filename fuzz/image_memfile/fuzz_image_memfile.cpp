// The memory stream driven by a script of operations read from the input.
#include <cstring>
#include <vector>

#include "image/pic_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first byte picks the stream: one over a copy of the input, or an owned one.
  std::vector<BYTE> block(data, data + size);
  CPicMemFile borrowed(block.data(), static_cast<DWORD>(block.size()));
  CPicMemFile owned;
  owned.Alloc(data[0]);
  CPicMemFile& f = (data[0] & 1) ? borrowed : owned;
  BYTE buf[300];
  char line[300];
  size_t i = 1;
  auto next = [&]() -> int { return i < size ? data[i++] : 0; };
  while (i < size) {
    const int op = next() % 9;
    const int a = next(), b = next();
    const int64_t before = f.Tell();
    switch (op) {
      case 0: {
        size_t got = f.Read(buf, a % 16 + 1, b % 16);
        if (got > static_cast<size_t>(b % 16)) __builtin_trap();
        break;
      }
      case 1: {
        memset(buf, a, sizeof(buf));
        f.Write(buf, a % 16 + 1, b % 16);
        break;
      }
      case 2: f.Seek(static_cast<int64_t>(static_cast<int8_t>(a)) * (b + 1) * 97, next() % 4); break;
      case 3: f.GetC(); break;
      case 4: f.PutC(static_cast<unsigned char>(a)); break;
      case 5: {
        if (f.GetS(line, a % 200 + 1) != nullptr && strlen(line) > static_cast<size_t>(a % 200)) __builtin_trap();
        break;
      }
      case 6: f.Alloc(static_cast<DWORD>(a) * 1024 + b); break;
      case 7:
        if (f.Eof() != (f.Tell() >= f.Size())) __builtin_trap();
        break;
      default: f.Flush(); break;
    }
    const int64_t after = f.Tell();
    if (f.GetBuffer() != nullptr && (after < 0 || (op == 3 && after != before && after != before + 1))) __builtin_trap();
  }
  borrowed.Close();
  if (borrowed.GetBuffer() != block.data()) __builtin_trap();  // a caller's block is never replaced
  return 0;
}
