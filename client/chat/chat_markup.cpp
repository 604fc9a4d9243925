/*
 * Cuts chat markup into tagged pieces and turns a tag into formatting values. SplitChatMarkup
 * returns views into the caller's text, which must outlive them; ParseChatTagKeys takes one
 * piece's tag and copies what it needs into a ChatTag.
 */
#include "client/chat/chat_markup.h"

#include <climits>
#include <cstring>

#include "net/vek_log.h"

std::vector<ChatPiece> SplitChatMarkup(std::string_view markup) {
  size_t lt = markup.find('<');
  // The text before the first "<" is always a piece, even when empty: "a<b>c" gives "a" without a
  // tag, then "c" with tag "<b>".
  std::vector<ChatPiece> pieces{{{}, markup.substr(0, lt)}};
  while (lt != std::string_view::npos) {
    size_t next = markup.find('<', lt + 1);
    std::string_view piece = markup.substr(lt, next == std::string_view::npos ? next : next - lt);
    size_t gt = piece.find('>');
    if (gt == std::string_view::npos)
      pieces.push_back({{}, piece});
    else
      pieces.push_back({piece.substr(0, gt + 1), piece.substr(gt + 1)});
    lt = next;
  }
  return pieces;
}

namespace {

// A leading sign and digits, as atoi reads them, saturated instead of overflowing.
long long ReadInt(std::string_view s) {
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  long long v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    v = v * 10 + (s[i] - '0');
    // Holding the value at INT_MAX + 1 stops growth on long digit runs, yet lets a negated one
    // land exactly on INT_MIN.
    if (v > INT_MAX) v = static_cast<long long>(INT_MAX) + 1;
  }
  v = negative ? -v : v;
  return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : v;
}

}  // namespace

ChatTag ParseChatTagKeys(std::string_view tag, LONG maxSize, bool linksEnabled) {
  ChatTag t;
  std::string_view face = kChatDefaultFace;
  // Keys are searched anywhere in the tag, so their order is free. A key without digits reads as
  // 0, not as the default.
  if (size_t k = tag.find("s="); k != std::string_view::npos) t.size = static_cast<LONG>(ReadInt(tag.substr(k + 2)));
  if (size_t k = tag.find("c="); k != std::string_view::npos)
    t.color = static_cast<COLORREF>(static_cast<int>(ReadInt(tag.substr(k + 2))));
  if (size_t k = tag.find("f="); k != std::string_view::npos) {
    std::string_view rest = tag.substr(k + 2);
    size_t comma = rest.find(',');
    // The name must end in a comma. Without one the face becomes empty rather than the default.
    face = comma == std::string_view::npos ? std::string_view() : rest.substr(0, comma);
  }
  if (size_t k = tag.find("e="); k != std::string_view::npos) {
    std::string_view rest = tag.substr(k);
    if (rest.find('u') != std::string_view::npos) t.effects |= kChatUnderline;
    if (rest.find('b') != std::string_view::npos) t.effects |= kChatBold;
    if (rest.find('i') != std::string_view::npos) t.effects |= kChatItalic;
    if (linksEnabled && rest.find('l') != std::string_view::npos) t.effects |= kChatLink;
  }
  if (size_t k = tag.find("z="); k != std::string_view::npos) {
    t.hasEmoticon = true;
    // At most three characters are read, a sign included: "z=1234" gives 123.
    t.emoticon = static_cast<int>(ReadInt(tag.substr(k + 2, 3)));
  }
  if (t.size > maxSize) t.size = maxSize;
  // Remote text: the face field holds 31 bytes and never half a character.
  size_t n = VekGbkCut(face.data(), face.size(), sizeof t.face - 1);
  // An empty face may have a null data pointer, which memcpy must not get. The zeroed array
  // supplies the closing NUL.
  if (n > 0) std::memcpy(t.face, face.data(), n);
  return t;
}
