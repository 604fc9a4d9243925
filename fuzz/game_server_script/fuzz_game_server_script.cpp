// Script text of any content through the test server's parser, then every
// step's body through the builders, with the input itself as the echo body.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "client/protocol/game_protocol.h"
#include "tools/game_server/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  game_server::Script script;
  std::string error;
  if (!game_server::ParseScript(text, &script, &error)) return 0;
  const std::vector<uint8_t> echo(data, data + size);
  for (const game_server::Step& step : script.steps) {
    std::vector<uint8_t> body;
    if (game_server::BuildBody(step.body, echo, &body, &error))
      (void)IsNotificationLongEnough(step.id, body.data(), body.size());
  }
  return 0;
}
