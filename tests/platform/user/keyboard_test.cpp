/*
 * Feeds synthetic key presses and typed text into the input layer and checks the messages that
 * windows receive, the characters made from them and where the focus goes. Input waits until
 * RunUntilIdle runs the loop; the recorder logs what arrives, and Entries, rec::Count and
 * rec::Last read it back. Tests settle after creating windows so that creation and activation
 * messages do not mix with the ones under test. Held keys and Caps Lock outlast a single call, so
 * a test undoes what it pressed.
 */
#include <thread>

#include "platform/kernel/thread.h"
#include "tests/platform/user/input_fixture.h"

namespace {

using inp::Entries;
namespace t = platform::testing;

using Keys = inp::Fixture;
using Chars = inp::Fixture;
using Focus = inp::Fixture;

// Going through uint32_t keeps a value with bit 31 set from being sign-extended where LPARAM is 64
// bits wide: 0xC01E0001 stays that number.
LPARAM Bits(uint32_t v) { return static_cast<LPARAM>(v); }

TEST_F(Keys, WindowsPackingWithRepeatsAndSystemKeys) {
  HWND top = Top(0, 0, 100, 100);
  Settle();
  ASSERT_EQ(GetFocus(), top);
  t::KeyDown('A');
  // Two repeats arrive as two further WM_KEYDOWN messages, each with a count of 1, and not as one
  // message with a count of 2.
  t::KeyRepeat('A', 2);
  t::KeyUp('A');
  t::KeyDown(VK_LEFT);
  t::KeyUp(VK_LEFT);
  t::KeyDown(VK_RCONTROL);
  t::KeyUp(VK_RCONTROL);
  t::KeyDown(VK_MENU);
  t::KeyDown('X');
  t::KeyUp('X');
  t::KeyUp(VK_MENU);
  t::KeyDown(VK_F10);
  t::KeyUp(VK_F10);
  t::RunUntilIdle();
  // The low word of lParam is the repeat count and bits 16 to 23 the scan code; bit 24 marks an
  // extended key, bit 29 Alt held, bit 30 a key that was already down, bit 31 a release. So
  // 0xE02D0001 is scan code 0x2D going up with Alt held. Alt's own release has bit 29 clear, and
  // F10 is a system key without it.
  struct Want {
    UINT msg;
    WPARAM key;
    LPARAM lParam;
  } want[] = {
      {WM_KEYDOWN, 'A', Bits(0x001E0001)},
      {WM_KEYDOWN, 'A', Bits(0x401E0001)},  // auto-repeat: previous state set, no key-up between
      {WM_KEYDOWN, 'A', Bits(0x401E0001)},
      {WM_KEYUP, 'A', Bits(0xC01E0001)},
      {WM_KEYDOWN, VK_LEFT, Bits(0x014B0001)},  // extended key
      {WM_KEYUP, VK_LEFT, Bits(0xC14B0001)},
      {WM_KEYDOWN, VK_CONTROL, Bits(0x011D0001)},  // right control: the common code, extended
      {WM_KEYUP, VK_CONTROL, Bits(0xC11D0001)},
      {WM_SYSKEYDOWN, VK_MENU, Bits(0x20380001)},
      {WM_SYSKEYDOWN, 'X', Bits(0x202D0001)},  // with Alt held: a system key, context bit set
      {WM_SYSKEYUP, 'X', Bits(0xE02D0001)},
      {WM_SYSKEYUP, VK_MENU, Bits(0xC0380001)},
      {WM_SYSKEYDOWN, VK_F10, Bits(0x00440001)},
      {WM_SYSKEYUP, VK_F10, Bits(0xC0440001)},
  };
  auto got = Entries({WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP});
  ASSERT_EQ(got.size(), std::size(want));
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].hwnd, top);
    EXPECT_EQ(got[i].msg, want[i].msg);
    EXPECT_EQ(got[i].wParam, want[i].key);
    EXPECT_EQ(got[i].lParam, want[i].lParam);
  }
}

// Presses keys (a modifier held by '+' before the key), runs the loop with
// TranslateMessage and returns the characters that arrived.
std::vector<std::pair<UINT, WPARAM>> Translate(std::vector<BYTE> held, BYTE key, bool textFollows = false) {
  rec::Clear();
  for (BYTE m : held) t::KeyDown(m);
  // PressKey is called directly because it takes textFollows, which says that printable characters
  // will arrive separately as text.
  platform::input::PressKey(key, textFollows);
  t::KeyUp(key);
  for (BYTE m : held) t::KeyUp(m);  // released before the loop: the press decides
  t::RunUntilIdle();
  std::vector<std::pair<UINT, WPARAM>> out;
  for (const rec::Entry& e : Entries({WM_CHAR, WM_SYSCHAR})) out.emplace_back(e.msg, e.wParam);
  return out;
}

TEST_F(Chars, TranslateMessageOnAUsLayout) {
  Top(0, 0, 100, 100);
  Settle();
  using V = std::vector<std::pair<UINT, WPARAM>>;
  struct Case {
    const char* what;
    std::vector<BYTE> held;
    BYTE key;
    V want;
  } cases[] = {
      {"letter", {}, 'A', {{WM_CHAR, 'a'}}},
      {"shifted letter", {VK_SHIFT}, 'A', {{WM_CHAR, 'A'}}},
      {"shifted digit", {VK_SHIFT}, '1', {{WM_CHAR, '!'}}},
      {"digit", {}, '7', {{WM_CHAR, '7'}}},
      {"punctuation", {}, VK_OEM_1, {{WM_CHAR, ';'}}},
      {"shifted punctuation", {VK_SHIFT}, VK_OEM_7, {{WM_CHAR, '"'}}},
      {"keypad", {}, VK_NUMPAD5, {{WM_CHAR, '5'}}},
      {"space", {}, VK_SPACE, {{WM_CHAR, ' '}}},
      {"enter", {}, VK_RETURN, {{WM_CHAR, 13}}},
      {"backspace", {}, VK_BACK, {{WM_CHAR, 8}}},
      {"escape", {}, VK_ESCAPE, {{WM_CHAR, 27}}},
      {"control letter", {VK_CONTROL}, 'C', {{WM_CHAR, 3}}},
      {"alt letter", {VK_MENU}, 'F', {{WM_SYSCHAR, 'f'}}},
      {"arrow", {}, VK_LEFT, {}},
      {"function key", {}, VK_F1, {}},
  };
  // The cases share one window and one key state; this works because Translate clears the log
  // first and releases the held modifiers before it returns.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Translate(c.held, c.key), c.want);
  }
}

TEST_F(Chars, CapsLockAndKeysWhoseTextComesSeparately) {
  Top(0, 0, 100, 100);
  Settle();
  using V = std::vector<std::pair<UINT, WPARAM>>;
  // One press and release turns Caps Lock on for the calls that follow. The same call further down
  // turns it off again, so the lock does not leak into the later checks.
  Translate({}, VK_CAPITAL);
  EXPECT_EQ(Translate({}, 'Q'), (V{{WM_CHAR, 'Q'}}));
  // Shift inverts Caps Lock for letters, so the two together give lower case.
  EXPECT_EQ(Translate({VK_SHIFT}, 'Q'), (V{{WM_CHAR, 'q'}}));
  Translate({}, VK_CAPITAL);
  EXPECT_EQ(Translate({}, 'Q'), (V{{WM_CHAR, 'q'}}));
  // A backend whose text input brings the printable characters: only control characters.
  EXPECT_EQ(Translate({}, 'Q', true), V{});
  EXPECT_EQ(Translate({}, VK_RETURN, true), (V{{WM_CHAR, 13}}));
  // A control character is the letter's low five bits: 'V' is 0x56, and 0x56 & 0x1F is 22. It
  // still comes from the key press, as separate text would not bring it.
  EXPECT_EQ(Translate({VK_CONTROL}, 'V', true), (V{{WM_CHAR, 22}}));
}

TEST_F(Chars, TypedGbkTextComesOneByteAtATimeLeadFirst) {
  HWND top = Top(0, 0, 100, 100);
  Settle();
  std::string text = "确定a";  // GBK at run time: two double-byte characters and a letter
  // Guards the literal's encoding: in GBK it is 2 + 2 + 1 bytes, while UTF-8 would make it 7 and
  // the byte checks below would mean something else.
  ASSERT_EQ(text.size(), 5u);
  t::Type(text);
  t::KeyDown(VK_RETURN);
  t::KeyUp(VK_RETURN);
  t::RunUntilIdle();
  std::vector<WPARAM> got;
  for (const rec::Entry& e : Entries({WM_CHAR}))
    if (e.hwnd == top) got.push_back(e.wParam);
  std::vector<WPARAM> want;
  // The cast to BYTE matters where char is signed: without it a byte such as 0xC8 would widen to a
  // huge WPARAM and never match.
  for (char c : text) want.push_back(static_cast<BYTE>(c));
  want.push_back(13);  // typed text and keys keep their order
  EXPECT_EQ(got, want);
  EXPECT_GE(want[0], 0x81u);  // a lead byte first
}

TEST_F(Keys, TheMenuKeyAndShiftF10AskForAContextMenuWithoutAPoint) {
  HWND top = Top(0, 0, 200, 200);
  HWND child = rec::Create(WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, top);
  // The request goes to the focused window, so the child has to hold the focus for it to be asked
  // before its parent.
  SetFocus(child);
  struct Case {
    const char* what;
    std::vector<BYTE> keys;  // pressed in order, released in reverse
    int menus;
  } cases[] = {{"menu key", {VK_APPS}, 1}, {"Shift+F10", {VK_SHIFT, VK_F10}, 1}, {"F10 alone", {VK_F10}, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the log for each case, so the counts below belong to this case alone.
    Settle();
    for (BYTE k : c.keys) t::KeyDown(k);
    for (auto k = c.keys.rbegin(); k != c.keys.rend(); ++k) t::KeyUp(*k);
    t::RunUntilIdle();
    EXPECT_EQ(rec::Count(child, WM_CONTEXTMENU), c.menus);
    EXPECT_EQ(rec::Count(top, WM_CONTEXTMENU), c.menus);  // unhandled: the parent's turn
    if (c.menus) {
      // The parent's copy still names the child in wParam, which tells it where the request began.
      EXPECT_EQ(rec::Last(top, WM_CONTEXTMENU)->wParam, reinterpret_cast<WPARAM>(child));
      // Both coordinates are -1 when the keyboard asked, as there is no pointer position to
      // report.
      EXPECT_EQ(GET_X_LPARAM(rec::Last(child, WM_CONTEXTMENU)->lParam), -1);
      EXPECT_EQ(GET_Y_LPARAM(rec::Last(child, WM_CONTEXTMENU)->lParam), -1);
    }
  }
}

TEST_F(Focus, MovesWithKillThenSetAndKeysFollowIt) {
  HWND top = Top(0, 0, 200, 200);
  HWND a = rec::Create(WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, top);
  HWND b = rec::Create(WS_CHILD | WS_VISIBLE, 60, 0, 50, 50, top);
  Settle();
  EXPECT_EQ(SetFocus(a), top);
  Settle();
  // SetFocus returns the window that had the focus before, here a, and sends both messages before
  // it returns; no loop run is needed to see them.
  EXPECT_EQ(SetFocus(b), a);
  EXPECT_EQ(GetFocus(), b);
  auto seq = Entries({WM_KILLFOCUS, WM_SETFOCUS});
  ASSERT_EQ(seq.size(), 2u);
  EXPECT_EQ(seq[0].hwnd, a);
  EXPECT_EQ(seq[0].msg, static_cast<UINT>(WM_KILLFOCUS));
  // Each message names the other side: the loser is told who gains the focus, the winner who lost
  // it.
  EXPECT_EQ(seq[0].wParam, reinterpret_cast<WPARAM>(b));
  EXPECT_EQ(seq[1].hwnd, b);
  EXPECT_EQ(seq[1].msg, static_cast<UINT>(WM_SETFOCUS));
  EXPECT_EQ(seq[1].wParam, reinterpret_cast<WPARAM>(a));
  EXPECT_EQ(SetFocus(b), b);  // already there: nothing sent
  t::KeyDown('K');
  t::KeyUp('K');
  t::RunUntilIdle();
  EXPECT_EQ(rec::Count(b, WM_KEYDOWN), 1);
  EXPECT_EQ(rec::Count(a, WM_KEYDOWN), 0);
  // Still the two entries from the move to b: neither the repeated SetFocus nor the key presses
  // added one.
  EXPECT_EQ(Entries({WM_KILLFOCUS, WM_SETFOCUS}).size(), 2u);

  // No focus: the active window gets the keys as system keys.
  Settle();
  EXPECT_EQ(SetFocus(nullptr), b);
  EXPECT_EQ(rec::Last(b, WM_KILLFOCUS)->wParam, 0u);
  EXPECT_EQ(GetFocus(), nullptr);
  t::KeyDown('K');
  t::KeyUp('K');
  t::RunUntilIdle();
  EXPECT_EQ(rec::Count(top, WM_SYSKEYDOWN), 1);
  EXPECT_EQ(rec::Count(b, WM_KEYDOWN), 0);
}

TEST_F(Focus, LeavesHiddenAndDestroyedWindowsForTheirParent) {
  HWND top = Top(0, 0, 200, 200);
  HWND a = rec::Create(WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, top);
  HWND inner = rec::Create(WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, a);
  SetFocus(inner);
  Settle();
  ShowWindow(a, SW_HIDE);
  // The focus was on inner, inside the hidden window; it skips a, which is hidden too, and lands
  // on a's parent.
  EXPECT_EQ(GetFocus(), top);
  EXPECT_EQ(rec::Count(inner, WM_KILLFOCUS), 1);

  // Puts the focus back on inner so that destroying a starts from the same state as hiding it did.
  ShowWindow(a, SW_SHOW);
  SetFocus(inner);
  Settle();
  DestroyWindow(a);
  EXPECT_EQ(GetFocus(), top);
  // The window hears of its focus loss before it is destroyed.
  EXPECT_EQ(rec::Msgs(inner, {WM_KILLFOCUS, WM_DESTROY}), (std::vector<UINT>{WM_KILLFOCUS, WM_DESTROY}));

  // A top-level window has no parent to pass the focus to, so the thread is left with none.
  DestroyWindow(top);
  EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(Focus, BelongsToEachThreadAndFollowsActivation) {
  HWND one = Top(0, 0, 100, 100);
  HWND child = rec::Create(WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, one);
  HWND two = Top(200, 0, 100, 100);
  ASSERT_EQ(GetForegroundWindow(), two);
  EXPECT_EQ(GetFocus(), two);  // an activated window takes the focus

  // Focusing a child of an inactive window activates it first.
  Settle();
  // The result is two, the focus holder before the call, even though the activation moved the
  // focus on the way.
  EXPECT_EQ(SetFocus(child), two);
  EXPECT_EQ(GetForegroundWindow(), one);
  EXPECT_EQ(GetFocus(), child);

  // Another thread's window is refused; a window of another thread that gets
  // activated takes that thread's focus, and this thread loses its own.
  std::atomic<HWND> other{nullptr};
  std::atomic<bool> stop{false};
  HWND refused = reinterpret_cast<HWND>(uintptr_t{1});
  HWND otherFocus = nullptr;
  // The second thread creates, pumps and destroys its own window, and asks GetFocus itself,
  // because windows and focus belong to a thread.
  std::thread th([&] {
    other = rec::Create(WS_POPUP, 400, 0, 100, 100);
    while (!stop) t::RunFor(5);
    otherFocus = GetFocus();
    DestroyWindow(other);
  });
  while (!other) std::this_thread::yield();
  refused = SetFocus(other);
  EXPECT_EQ(refused, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_WINDOW_OF_OTHER_THREAD);
  EXPECT_TRUE(SetForegroundWindow(other));
  // Lets this thread handle its loss of activation before its focus is read.
  t::RunUntilIdle();
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_EQ(rec::Count(child, WM_KILLFOCUS), 1);
  // The other thread takes its focus in its own loop, so this one polls for it; the deadline turns
  // a missing message into a failed check instead of a hang.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (rec::Count(other, WM_SETFOCUS) == 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  stop = true;
  // otherFocus is a plain variable written by the other thread, so it may be read only after the
  // join.
  th.join();
  EXPECT_EQ(otherFocus, other.load());
}

}  // namespace
