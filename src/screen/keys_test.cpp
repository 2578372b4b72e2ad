// Tests of the key reader: push-back, idle routine, filter, help and move keys.

#include "screen/screen_test_support.h"
#include "support/terminal_doubles.h"

namespace screen {
namespace {

using KeysTest = ScreenTest;

TEST_F(KeysTest, IdleRoutineRunsWhileWaitingOnly) {
  int idle = 0;
  screen.setIdleHook([&] { ++idle; });
  keys.pushIdle(3);
  keys.push('a');
  EXPECT_EQ(screen.getKey(), 'a');
  EXPECT_EQ(idle, 3);
  // A queued key is taken at once, however long the keyboard stays silent.
  screen.pushKey('b');
  keys.pushIdle(5);
  keys.push('c');
  EXPECT_EQ(screen.getKey(), 'b');
  EXPECT_EQ(idle, 3);
  EXPECT_EQ(screen.getKey(), 'c');
  EXPECT_EQ(idle, 8);
  // setIdleHook hands back the routine it replaces.
  auto previous = screen.setIdleHook(nullptr);
  ASSERT_TRUE(previous);
  previous();
  EXPECT_EQ(idle, 9);
}

TEST_F(KeysTest, WaitsThroughTheKeyboardsBlockingWait) {
  // A keyboard whose quick check must not be used for waiting: a loop over it wakes
  // many times a second. The blocking wait ends twice without a key (say, a shift key's
  // event) before 'k' comes; the idle routine runs once for each.
  struct BlockingKeyboard : platform::Keyboard {
    bool keyAvailable() override {
      ++quickChecks;
      return false;
    }
    bool waitForKey() override { return ++waits > 2; }
    uint16_t readKey() override { return 'k'; }
    uint8_t shiftFlags() override { return 0; }
    int quickChecks = 0;
    int waits = 0;
  } blocking;
  Screen own(display, blocking);
  int idle = 0;
  own.setIdleHook([&] { ++idle; });
  EXPECT_EQ(own.getKey(), 'k');
  EXPECT_EQ(idle, 2);
  EXPECT_EQ(blocking.quickChecks, 0);
}

TEST_F(KeysTest, DrawingIsFlushedBeforeWaiting) {
  struct CountingDisplay : support::MemoryDisplay {
    void flush() override { ++flushes; }
    int flushes = 0;
  } counting;
  Screen own(counting, keys);
  int flushesSeenByIdle = -1;
  own.setIdleHook([&] { flushesSeenByIdle = counting.flushes; });
  keys.pushIdle(1);
  keys.push('k');
  EXPECT_EQ(own.getKey(), 'k');
  EXPECT_GE(flushesSeenByIdle, 1);
}

TEST_F(KeysTest, PushBackQueueHolds99InOrder) {
  for (int i = 0; i < 99; ++i) ASSERT_EQ(screen.pushKey(static_cast<KeyCode>(100 + i)), 0);
  EXPECT_EQ(screen.pushKey(key::F10), -1);
  EXPECT_TRUE(screen.keyAvailable());
  for (int i = 0; i < 99; ++i) ASSERT_EQ(screen.getKey(), 100 + i);
  keys.push('z');
  EXPECT_EQ(screen.getKey(), 'z');  // the refused F10 is gone
}

TEST_F(KeysTest, ExtendedKeysAndZero) {
  keys.push(0);
  keys.push(key::F1);
  keys.push(key::Del);
  EXPECT_EQ(screen.getKey(), 315);  // the 0 is no key; F1 without a help handler is an ordinary key
  EXPECT_EQ(screen.getKey(), 339);
}

TEST_F(KeysTest, KeyFilterChangesOrDropsKeysBeforeHelp) {
  int context = 0, helps = 0;
  screen.setHelpContext(&context);
  screen.setHelpHandler([&] { ++helps; });
  screen.setKeyFilter([](KeyCode k) -> KeyCode {
    if (k == 'x') return 0;
    if (k == key::F3) return key::F1;
    return k == 'a' ? 'b' : k;
  });
  for (KeyCode k : {KeyCode{'x'}, key::F3, KeyCode{'a'}}) keys.push(k);
  screen.pushKey('x');  // queued keys pass the filter too
  EXPECT_EQ(screen.getKey(), 'b');
  EXPECT_EQ(helps, 1);  // F3 became the help key
  EXPECT_TRUE(screen.setKeyFilter(nullptr));
  keys.push('a');
  EXPECT_EQ(screen.getKey(), 'a');
}

TEST_F(KeysTest, HelpHandlerTakesHelpKeyWithoutNesting) {
  int context = 0;
  std::vector<KeyCode> seenInside;
  screen.setHelpContext(&context);
  screen.setHelpHandler([&] { seenInside.push_back(screen.getKey()); });
  keys.push(key::F1);
  keys.push(key::F1);  // read by the handler itself
  keys.push('x');
  EXPECT_EQ(screen.getKey(), 'x');
  ASSERT_EQ(seenInside.size(), 1u);
  EXPECT_EQ(seenInside[0], key::F1);
  // Without a help context the key is the caller's.
  screen.setHelpContext(nullptr);
  keys.push(key::F1);
  EXPECT_EQ(screen.getKey(), key::F1);
}

TEST_F(KeysTest, MoveKeySwitchedOffOrMovingTheWindow) {
  const WindowId id = screen.openWindow(2, 2, 6, 20, nullptr, 0x2E, 0, 0, 0, 'w');
  EXPECT_EQ(screen.setMoveKey(0), key::F2);
  keys.push(key::F2);
  EXPECT_EQ(screen.getKey(), key::F2);

  screen.setMoveKey(key::F2);
  keys.push(key::F2);
  keys.push(key::Right);
  keys.push(key::Down);
  keys.push(key::End);  // size mode: one row less
  keys.push(key::Up);
  keys.push(key::Enter);
  keys.push('n');
  EXPECT_EQ(screen.getKey(), 'n');
  const WindowEntry& w = *screen.window(id);
  EXPECT_EQ(w.top, 3);
  EXPECT_EQ(w.left, 3);
  EXPECT_EQ(w.bottom, 6);
  EXPECT_EQ(w.right, 21);
  EXPECT_EQ(ch(4, 4), 'w');
  EXPECT_EQ(ch(24, 5), ' ');  // the status line is gone
  EXPECT_EQ(screen.currentWindow(), id);
}

TEST_F(KeysTest, BeepAndShiftFlags) {
  screen.beep();
  EXPECT_EQ(display.bells(), 1);
  keys.setFlags(platform::kLeftShift | platform::kCapsLock);
  EXPECT_EQ(screen.keyboardFlags(), platform::kLeftShift | platform::kCapsLock);
}

}  // namespace
}  // namespace screen
