// Chat lines come from other players: any bytes must cut into pieces that
// put together give the line back, and every tag must read into its fields.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "client/chat/chat_markup.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view markup(reinterpret_cast<const char*>(data), size);
  std::string joined;
  for (const ChatPiece& p : SplitChatMarkup(markup)) {
    joined.append(p.tag).append(p.text);
    if (p.tag.empty()) continue;
    Check(p.tag.front() == '<' && p.tag.back() == '>');
    ChatTag t = ParseChatTagKeys(p.tag, 300, true);
    Check(t.size <= 300);
    Check(t.face[sizeof t.face - 1] == '\0' && std::strlen(t.face) < sizeof t.face);
    Check((t.effects & ~0x27u) == 0);
    Check(!t.hasEmoticon || (t.emoticon > -100 && t.emoticon < 1000));
  }
  Check(joined == markup);
  return 0;
}
