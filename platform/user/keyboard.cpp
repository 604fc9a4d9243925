// Keys and typed text: routing to the focus window, Windows key-message
// packing (scan codes, repeat and transition bits), and the characters
// TranslateMessage makes from keys on a US layout.
#include <cstring>

#include "platform/kernel/clock.h"
#include "platform/user/input.h"
#include "platform/user/internal.h"

namespace platform::user {
namespace {

constexpr size_t kMaxKeyChars = 256;  // untranslated key messages remembered per thread

// One row of the scan table. An entry marked extended sets bit 24 of the key message's lParam,
// which tells apart keys that share a code, such as VK_DECIMAL and VK_DELETE at 0x53.
struct ScanCode {
  BYTE vk;
  BYTE scan;
  bool extended;
};

// Set-1 scan codes of a US keyboard; letters, digits and F-keys are computed.
constexpr ScanCode kScan[] = {
    {VK_ESCAPE, 0x01, false},    {VK_OEM_MINUS, 0x0C, false}, {VK_OEM_PLUS, 0x0D, false},
    {VK_BACK, 0x0E, false},      {VK_TAB, 0x0F, false},       {VK_OEM_4, 0x1A, false},
    {VK_OEM_6, 0x1B, false},     {VK_RETURN, 0x1C, false},    {VK_CONTROL, 0x1D, false},
    {VK_OEM_1, 0x27, false},     {VK_OEM_7, 0x28, false},     {VK_OEM_3, 0x29, false},
    {VK_SHIFT, 0x2A, false},     {VK_OEM_5, 0x2B, false},     {VK_OEM_COMMA, 0x33, false},
    {VK_OEM_PERIOD, 0x34, false}, {VK_OEM_2, 0x35, false},    {VK_MULTIPLY, 0x37, false},
    {VK_MENU, 0x38, false},      {VK_SPACE, 0x39, false},     {VK_CAPITAL, 0x3A, false},
    {VK_NUMLOCK, 0x45, false},   {VK_SCROLL, 0x46, false},    {VK_SUBTRACT, 0x4A, false},
    {VK_ADD, 0x4E, false},       {VK_DECIMAL, 0x53, false},   {VK_F11, 0x57, false},
    {VK_F12, 0x58, false},       {VK_HOME, 0x47, true},       {VK_UP, 0x48, true},
    {VK_PRIOR, 0x49, true},      {VK_LEFT, 0x4B, true},       {VK_RIGHT, 0x4D, true},
    {VK_END, 0x4F, true},        {VK_DOWN, 0x50, true},       {VK_NEXT, 0x51, true},
    {VK_INSERT, 0x52, true},     {VK_DELETE, 0x53, true},     {VK_DIVIDE, 0x35, true},
    {VK_LWIN, 0x5B, true},       {VK_RWIN, 0x5C, true},       {VK_APPS, 0x5D, true},
    {VK_PAUSE, 0x45, false},     {VK_SNAPSHOT, 0x37, true},
};

constexpr const char* kLetterRows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
constexpr BYTE kLetterRowStart[] = {0x10, 0x1E, 0x2C};
constexpr BYTE kNumpadScan[] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};

// Tries the computed ranges first and the table last. 'S' is at index 1 of the second row, so its
// code is 0x1E + 1 = 0x1F. A key found nowhere gets scan 0 and is still routed.
ScanCode ScanOf(BYTE vk) {
  if (vk >= '1' && vk <= '9') return {vk, static_cast<BYTE>(0x02 + (vk - '1')), false};
  if (vk == '0') return {vk, 0x0B, false};
  // strchr also matches the terminating zero of a row, so without the test on vk a zero key would
  // pass for a letter.
  for (int row = 0; row < 3; ++row)
    if (const char* at = std::strchr(kLetterRows[row], vk); at && vk)
      return {vk, static_cast<BYTE>(kLetterRowStart[row] + (at - kLetterRows[row])), false};
  if (vk >= VK_F1 && vk < VK_F1 + 10) return {vk, static_cast<BYTE>(0x3B + (vk - VK_F1)), false};
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return {vk, kNumpadScan[vk - VK_NUMPAD0], false};
  for (const ScanCode& s : kScan)
    if (s.vk == vk) return s;
  return {vk, 0, false};
}

// Left and right modifiers are reported under their common code.
BYTE Common(BYTE vk, bool* extended) {
  // extended is only ever set here, so the caller must start it at false. Right Shift does not set
  // it; right Ctrl and right Alt do.
  switch (vk) {
    case VK_LSHIFT:
    case VK_RSHIFT: return VK_SHIFT;
    case VK_LCONTROL: return VK_CONTROL;
    case VK_RCONTROL: *extended = true; return VK_CONTROL;
    case VK_LMENU: return VK_MENU;
    case VK_RMENU: *extended = true; return VK_MENU;
    default: return vk;
  }
}

struct Mods {
  bool shift, ctrl, alt, caps;
};

// The character a key makes on a US layout, 0 for none.
BYTE CharOf(BYTE vk, const Mods& m, bool textFollows) {
  // Ctrl and Alt together produce no character, not even for Enter or Tab, so this test comes
  // before the switch.
  if (m.ctrl && m.alt) return 0;
  switch (vk) {
    case VK_BACK: return m.ctrl ? 0x7F : 0x08;
    case VK_TAB: return m.ctrl ? 0 : 0x09;
    case VK_RETURN: return m.ctrl ? 0x0A : 0x0D;
    case VK_ESCAPE: return 0x1B;
    default: break;
  }
  if (m.ctrl) {
    // Ctrl with a letter gives its control code: Ctrl+C is 'C' - 'A' + 1 = 3.
    if (vk >= 'A' && vk <= 'Z') return static_cast<BYTE>(vk - 'A' + 1);
    if (vk == VK_OEM_4) return 0x1B;
    if (vk == VK_OEM_5) return 0x1C;
    if (vk == VK_OEM_6) return 0x1D;
    return vk == VK_SPACE ? ' ' : 0;
  }
  // The caller will send the printable text itself through TypeText, so a character here would
  // show up twice. Backspace, Tab, Enter, Escape and the Ctrl combinations were settled above and
  // still come from the key.
  if (textFollows) return 0;
  // Shift and Caps Lock cancel each other: with both on, the A key gives 'a'. Caps Lock affects
  // nothing but letters.
  if (vk >= 'A' && vk <= 'Z') return static_cast<BYTE>((m.shift != m.caps) ? vk : vk - 'A' + 'a');
  if (vk >= '0' && vk <= '9') return static_cast<BYTE>(m.shift ? ")!@#$%^&*("[vk - '0'] : vk);
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return static_cast<BYTE>('0' + vk - VK_NUMPAD0);
  struct Pair {
    BYTE vk;
    char plain, shifted;
  };
  static constexpr Pair kPairs[] = {
      {VK_SPACE, ' ', ' '},      {VK_OEM_1, ';', ':'},      {VK_OEM_PLUS, '=', '+'},  {VK_OEM_COMMA, ',', '<'},
      {VK_OEM_MINUS, '-', '_'},  {VK_OEM_PERIOD, '.', '>'}, {VK_OEM_2, '/', '?'},     {VK_OEM_3, '`', '~'},
      {VK_OEM_4, '[', '{'},      {VK_OEM_5, '\\', '|'},     {VK_OEM_6, ']', '}'},     {VK_OEM_7, '\'', '"'},
      {VK_MULTIPLY, '*', '*'},   {VK_ADD, '+', '+'},        {VK_SUBTRACT, '-', '-'},  {VK_DECIMAL, '.', '.'},
      {VK_DIVIDE, '/', '/'},
  };
  for (const Pair& p : kPairs)
    if (p.vk == vk) return static_cast<BYTE>(m.shift ? p.shifted : p.plain);
  return 0;
}

Mods CurrentMods(const KeyboardState& k) {
  return Mods{k.down[VK_SHIFT], k.down[VK_CONTROL], k.down[VK_MENU], k.capsLock};
}

// Updates the shared key state, queues the key message for the focus window, then stores the
// character beside it for TranslateKeyMessage to pick up. The state changes even when no window
// can take the key, so IsKeyDown stays right.
void RouteKey(BYTE vkIn, bool down, bool textFollows) {
  Lock lk(S().mu);
  State& s = S();
  bool extended = false;
  BYTE vk = Common(vkIn, &extended);
  KeyboardState& k = s.keys;
  bool wasDown = k.down[vk];
  // Only a fresh press toggles Caps Lock. Repeats arrive with wasDown set and would otherwise flip
  // it back and forth.
  if (down && vk == VK_CAPITAL && !wasDown) k.capsLock = !k.capsLock;
  k.down[vk] = down;
  bool sys = false, later = false;
  Window* target = KeyboardTarget(&sys, &later);
  if (!target) return;
  bool alt = k.down[VK_MENU];
  // alt was read after the state changed, so it is already false when Alt itself is released; the
  // VK_MENU test keeps that release a system key.
  const bool systemKey = (alt && !k.down[VK_CONTROL]) || vk == VK_MENU || vk == VK_F10;
  sys = sys || systemKey;
  ScanCode sc = ScanOf(vk);
  // Repeat count 1, scan code from bit 16, then the extended, Alt, previous-state and transition
  // bits. A first press of A gives 0x001E0001 and its release 0xC01E0001, since a release always
  // reports the key as previously down.
  uint32_t bits = 1u | (static_cast<uint32_t>(sc.scan) << 16) | ((sc.extended || extended) ? 1u << 24 : 0u) |
                  (alt ? 1u << 29 : 0u) | ((down ? wasDown : true) ? 1u << 30 : 0u) | (down ? 0u : 1u << 31);
  UINT msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  MSG m{target->hwnd, msg, vk, static_cast<LPARAM>(bits), GetTickCount(), CursorPos()};
  InputMsg in;
  in.msg = m;
  in.toFocus = later;
  in.systemKey = systemKey;
  if (!QueueInput(lk, target, in)) return;
  KeyChar kc{m, 0, 0};
  if (down) {
    // The character is fixed now, with the modifiers of this moment. If Shift is released before
    // the program translates the message, the capital letter survives.
    kc.ch = CharOf(vk, CurrentMods(k), textFollows);
    if (kc.ch) kc.charMsg = alt && !k.down[VK_CONTROL] ? WM_SYSCHAR : WM_CHAR;
  }
  auto& pending = target->queue->keyChars;
  pending.push_back(kc);
  // A program that never calls TranslateMessage would let this list grow without end, so the
  // oldest entry goes once there are more than 256.
  if (pending.size() > kMaxKeyChars) pending.pop_front();
}

// Compares every field checked by value except the cursor position. The time helps separate
// repeats that are otherwise identical.
bool SameMsg(const MSG& a, const MSG& b) {
  return a.hwnd == b.hwnd && a.message == b.message && a.wParam == b.wParam && a.lParam == b.lParam &&
         a.time == b.time;
}

}  // namespace

// Falls back to the foreground window when there is no live focus, and then sets sys, so the key
// goes out as a system key. Both outputs may be null, and sys is left untouched in the normal
// case, so callers initialise it. RouteKey and TypeText call this with the state lock held.
Window* KeyboardTarget(bool* sys, bool* later) {
  State& s = S();
  Window* fg = Find(s.foreground);
  if (!fg || fg->closed) return nullptr;
  Window* f = Find(fg->queue->focus);
  // The thread's focus outside its active window: the activation is on its
  // way to the thread, which moves the focus when it takes it.
  if (later) *later = !f || f->closed || (f != fg && !IsDescendant(fg, f));
  if (f && !f->closed) return f;
  if (sys) *sys = true;
  return fg;
}

// Looks up the character RouteKey stored for this message and posts it with the key's own lParam.
// Messages other than key-down return TRUE with nothing posted.
BOOL TranslateKeyMessage(const MSG* msg) {
  if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) return TRUE;
  KeyChar found{};
  bool known = false;
  {
    Lock lk(S().mu);
    auto q = EnsureQueue(lk);
    auto& pending = q->keyChars;
    for (auto it = pending.begin(); it != pending.end(); ++it) {
      if (!SameMsg(it->key, *msg)) continue;
      found = *it;
      known = true;
      // The match is removed as well, so each stored entry is used at most once.
      pending.erase(pending.begin(), it + 1);  // older ones were never translated
      break;
    }
    if (!known) {
      // A key message the router did not make: the keyboard as it is now.
      const KeyboardState& k = S().keys;
      found.ch = CharOf(static_cast<BYTE>(msg->wParam), CurrentMods(k), false);
      found.charMsg = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    }
  }
  // Posted after the block above has released the lock.
  if (found.ch) PostMessageA(msg->hwnd, found.charMsg, found.ch, msg->lParam);
  return TRUE;
}

}  // namespace platform::user

namespace platform::input {

using namespace platform::user;

void PressKey(BYTE vk, bool textFollows) { RouteKey(vk, true, textFollows); }
void ReleaseKey(BYTE vk) { RouteKey(vk, false, false); }

// Queues one WM_CHAR per byte, so a two-byte GBK character arrives as two messages, lead byte
// first. The target is chosen once for the whole text.
void TypeText(std::string_view gbk) {
  Lock lk(S().mu);
  bool later = false;
  Window* target = KeyboardTarget(nullptr, &later);
  if (!target) return;
  for (char c : gbk) {
    InputMsg in;
    // The cast to BYTE keeps bytes from 0x80 up from being sign-extended in wParam. The lParam of
    // 1 is a repeat count with no scan code.
    in.msg = MSG{target->hwnd, WM_CHAR, static_cast<BYTE>(c), 1, GetTickCount(), CursorPos()};
    in.toFocus = later;
    QueueInput(lk, target, in);
  }
}

bool IsKeyDown(BYTE vk) {
  bool extended = false;
  vk = Common(vk, &extended);
  Lock lk(S().mu);
  return S().keys.down[vk];
}

// Reads the table kept on the queue, not the shared state RouteKey writes, so its answer can
// differ from IsKeyDown.
bool IsKeyDownAsSeen(BYTE vk) {
  bool extended = false;
  vk = Common(vk, &extended);
  Lock lk(S().mu);
  return EnsureQueue(lk)->keysSeen[vk];
}

}  // namespace platform::input
