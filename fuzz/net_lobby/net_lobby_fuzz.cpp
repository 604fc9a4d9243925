// A lobby payload decrypted as the main frame does it: the cipher layer in the
// decode direction with the lobby link key, into a buffer of the length the
// cipher asks for.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "net/vek_codec.h"

namespace {

const BYTE kLobbyKey[16] = {0xa9, 0x1f, 0x03, 0xc7, 0xd2, 0xe8, 0x5b, 0x46,
                            0xf0, 0x13, 0x7e, 0xc9, 0xb5, 0x8d, 0x2a, 0x64};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CVekCipher cipher;
  DWORD n = 0;
  if (!cipher.Apply(kLobbyKey, 128, data, static_cast<DWORD>(size), nullptr, &n, 0x102)) return 0;
  std::vector<BYTE> out(n);
  DWORD got = 0;
  if (cipher.Apply(kLobbyKey, 128, data, static_cast<DWORD>(size), n ? out.data() : nullptr, &got, 0x102) &&
      got != n)
    __builtin_trap();
  return 0;
}
