// Tests of the key decoder: plain, escape, Linux console and kitty sequences.

#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal/keyboard.h"

namespace platform {
namespace {

using Keys = std::vector<uint16_t>;

Keys drain(KeyDecoder& d) {
  Keys keys;
  while (d.hasKey()) keys.push_back(d.nextKey());
  return keys;
}

// Decodes bytes fed at once and fed one by one (sequences split across reads);
// both must give the same keys.
Keys decode(const std::string& bytes, KeyDecoder::Options options = {}) {
  KeyDecoder whole(options);
  whole.feed(bytes);
  whole.timeout();
  KeyDecoder split(options);
  for (char c : bytes) split.feed(&c, 1);
  split.timeout();
  const Keys keys = drain(whole);
  EXPECT_EQ(drain(split), keys) << "split feed of " << ::testing::PrintToString(bytes);
  return keys;
}

struct Case {
  const char* bytes;
  Keys keys;
};

TEST(KeyDecoderTest, TypedCharactersAreStoredComposedOrRefusedNeverDropped) {
  constexpr uint16_t R = kRefusedCharacter;
  const Case cases[] = {
      // "café über ° € 漢": what the character set has, and a refusal for each other
      {"caf\xc3\xa9 \xc3\xbc" "ber \xc2\xb0 \xe2\x82\xac \xe6\xbc\xa2",
       {'c', 'a', 'f', 0x82, ' ', 0x81, 'b', 'e', 'r', ' ', 0xF8, ' ', R, ' ', R}},
      // a letter and its combining accent in one read: the composed letter
      {"e\xcc\x81", {0x82}}, {"A\xcc\x8a", {0x8F}}, {"n\xcc\x83o", {0xA4, 'o'}}, {"c\xcc\xa7", {0x87}},
      // an accent the set has no letter for, or with nothing before it: refused
      {"q\xcc\x81", {'q', R}}, {"\xcc\x81", {R}}, {"\xc3\xa9\xcc\x81", {0x82, R}},
      // characters shown with the codes of keys (smiley 1, right arrow 26, left arrow
      // 27, house 127) would act as Ctrl-A, the suspend key, Esc, Backspace: refused
      {"\xe2\x98\xba", {R}}, {"\xe2\x86\x92", {R}}, {"\xe2\x86\x90", {R}}, {"\xe2\x8c\x82", {R}},
      // broken UTF-8: refused, the byte after it read anew
      {"\xc3x", {R, 'x'}}, {"\xff", {R}}, {"\xe6\xbc", {R}},
  };
  for (const Case& c : cases) {
    KeyDecoder d;
    d.feed(c.bytes);
    d.timeout();
    EXPECT_EQ(drain(d), c.keys) << ::testing::PrintToString(std::string(c.bytes));
  }
  // The accent in a later read than its letter: the letter has gone out already.
  KeyDecoder d;
  d.feed("e");
  d.feed("\xcc\x81");
  EXPECT_EQ(drain(d), (Keys{'e', R}));
}

TEST(KeyDecoderTest, XtermTmuxScreenAndRxvtSequences) {
  const Case cases[] = {
      {"a", {97}}, {"\r", {13}}, {"\n", {10}}, {"\t", {9}}, {"\x7f", {8}}, {"\b", {8}}, {"\x01", {1}},
      // F1..F10: SS3 and CSI forms
      {"\x1bOP", {315}}, {"\x1bOQ", {316}}, {"\x1bOR", {317}}, {"\x1bOS", {318}},
      {"\x1b[11~", {315}}, {"\x1b[12~", {316}}, {"\x1b[13~", {317}}, {"\x1b[14~", {318}},
      {"\x1b[15~", {319}}, {"\x1b[17~", {320}}, {"\x1b[18~", {321}}, {"\x1b[19~", {322}},
      {"\x1b[20~", {323}}, {"\x1b[21~", {324}}, {"\x1b[23~", {389}}, {"\x1b[24~", {390}},
      // Shift+F1..F10: xterm modifiers, old xterm SS3 form, rxvt codes
      {"\x1b[1;2P", {340}}, {"\x1b[1;2Q", {341}}, {"\x1b[1;2R", {342}}, {"\x1b[1;2S", {343}},
      {"\x1b[15;2~", {344}}, {"\x1b[17;2~", {345}}, {"\x1b[18;2~", {346}}, {"\x1b[19;2~", {347}},
      {"\x1b[20;2~", {348}}, {"\x1b[21;2~", {349}}, {"\x1bO2P", {340}}, {"\x1b[25~", {342}},
      {"\x1b[34~", {349}}, {"\x1b[15$", {344}},
      // cursor and editing keys
      {"\x1b[A", {328}}, {"\x1bOA", {328}}, {"\x1b[B", {336}}, {"\x1b[C", {333}}, {"\x1b[D", {331}},
      {"\x1b[H", {327}}, {"\x1b[F", {335}}, {"\x1bOH", {327}}, {"\x1bOF", {335}},
      {"\x1b[1~", {327}}, {"\x1b[4~", {335}}, {"\x1b[7~", {327}}, {"\x1b[8~", {335}},
      {"\x1b[2~", {338}}, {"\x1b[3~", {339}}, {"\x1b[5~", {329}}, {"\x1b[6~", {337}},
      {"\x1b[1;2A", {328}},  // Shift+Up is Up on a PC
      // Ctrl forms: xterm modifiers and rxvt's ^
      {"\x1b[5;5~", {388}}, {"\x1b[6;5~", {374}}, {"\x1b[1;5H", {375}}, {"\x1b[1;5F", {373}},
      {"\x1b[5^", {388}}, {"\x1b[6^", {374}}, {"\x1b[7^", {375}}, {"\x1b[8^", {373}},
      {"\x1b[1;5D", {371}}, {"\x1b[1;5C", {372}},
      // Shift+Tab, Ctrl+Enter (modifyOtherKeys, CSI u), Alt+letter and digit, keypad Enter
      {"\x1b[Z", {271}}, {"\x1b[27;5;13~", {10}}, {"\x1b[27;5;9~", {404}}, {"\x1b[13;5u", {10}}, {"\x1bx", {301}},
      {"\x1b" "1", {376}}, {"\x1bOM", {13}},
      // UTF-8 input becomes code page 437; a character it lacks is refused (the beep)
      {"\xc3\xa9", {130}}, {"\xc3\xbc", {129}}, {"\xe2\x82\xac", {kRefusedCharacter}}, {"\xe2\x94\x80", {0xC4}},
      // several keys in one read
      {"ab\x1b[Ac", {97, 98, 328, 99}},
      // Esc alone, Esc twice, Esc before a sequence
      {"\x1b", {27}}, {"\x1b\x1b", {27, 27}}, {"\x1b\x1b[A", {27, 328}},
      // nothing for unknown sequences, replies or focus reports
      {"\x1b[99~", {}}, {"\x1b[?62c", {}}, {"\x1b[?1u", {}}, {"\x1b[I", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode(c.bytes), c.keys) << ::testing::PrintToString(std::string(c.bytes));
  }
}

TEST(KeyDecoderTest, LinuxConsoleFunctionKeys) {
  KeyDecoder::Options linux;
  linux.linuxConsole = true;
  const Case cases[] = {
      {"\x1b[[A", {315}}, {"\x1b[[B", {316}}, {"\x1b[[C", {317}}, {"\x1b[[D", {318}}, {"\x1b[[E", {319}},
      {"\x1b[17~", {320}}, {"\x1b[21~", {324}},
      {"\x1b[23~", {340}}, {"\x1b[24~", {341}}, {"\x1b[25~", {342}}, {"\x1b[26~", {343}},
      {"\x1b[28~", {344}}, {"\x1b[29~", {345}}, {"\x1b[31~", {346}}, {"\x1b[32~", {347}},
      {"\x1b[33~", {348}}, {"\x1b[34~", {349}},
      {"\x1b[1~", {327}}, {"\x1b[4~", {335}}, {"\x1b[2~", {338}}, {"\x1b[3~", {339}},
      {"\x1b[5~", {329}}, {"\x1b[6~", {337}}, {"\x1b[A", {328}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode(c.bytes, linux), c.keys) << ::testing::PrintToString(std::string(c.bytes));
  }
}

TEST(KeyDecoderTest, LinuxConsoleControlHeldGivesTheControlForms) {
  // The console sends Home, End, PgUp, PgDn and the arrows alike with and without
  // Ctrl; the console's shift state, read as the bytes arrive, tells them apart.
  KeyDecoder::Options linux;
  linux.linuxConsole = true;
  KeyDecoder d(linux);
  d.setConsoleControl(true);
  d.feed("\x1b[1~\x1b[4~\x1b[5~\x1b[6~\x1b[D\x1b[C\x1b[3~a\x0a\r");
  EXPECT_EQ(drain(d), (Keys{375, 373, 388, 374, 371, 372, 403, 'a', 10, 10}));  // Ctrl+Enter 10
  d.setConsoleControl(false);
  d.feed("\x1b[1~\x1b[5~\r");
  EXPECT_EQ(drain(d), (Keys{327, 329, 13}));
}

TEST(KeyDecoderTest, EscWaitsForTheTimeoutAndBrokenSequencesResynchronise) {
  KeyDecoder d;
  d.feed("\x1b");
  EXPECT_TRUE(d.pending());
  EXPECT_FALSE(d.hasKey());
  d.timeout();
  EXPECT_EQ(drain(d), Keys{27});
  EXPECT_FALSE(d.pending());

  // A sequence cut off by the timeout is dropped, and the next key is read cleanly.
  d.feed("\x1b[1;");
  d.timeout();
  d.feed("z");
  EXPECT_EQ(drain(d), Keys{'z'});

  // An endless parameter string is dropped as a whole.
  d.feed("\x1b[" + std::string(500, '1') + "~q");
  EXPECT_EQ(drain(d), Keys{'q'});

  // NUL (Ctrl+Space) is no key.
  d.feed(std::string("\0a", 2));
  EXPECT_EQ(drain(d), Keys{'a'});

  // A control byte inside a sequence ends it.
  d.feed("\x1b[1\r");
  EXPECT_EQ(drain(d), Keys{13});
}

// Bytes as they arrive over time, read by a reader that looks at the clock before each
// arrival (as the terminal's does when its wait for input ends).
struct Arrival {
  int64_t atMs;
  const char* bytes;  // "" for a look at the clock alone
  Keys keys;          // the keys complete after it
  int waitLeft;       // what is left of the escape wait after it, -1 for none
};

constexpr int kDefaultWait = -1;

void replay(const char* name, const std::vector<Arrival>& arrivals, int escapeWaitMs) {
  KeyDecoder::Options options;
  if (escapeWaitMs != kDefaultWait) options.escapeWaitMs = escapeWaitMs;
  KeyDecoder d(options);
  for (const Arrival& a : arrivals) {
    d.expire(a.atMs);
    d.feedAt(a.bytes, a.atMs);
    EXPECT_EQ(drain(d), a.keys) << name << " at " << a.atMs << " ms";
    EXPECT_EQ(d.waitLeft(a.atMs), a.waitLeft) << name << " at " << a.atMs << " ms";
  }
}

TEST(KeyDecoderTest, PiecesOfASequenceWithinTheEscapeWaitAreOneKey) {
  const struct {
    const char* name;
    int escapeWaitMs;  // kDefaultWait: the decoder's own default
    std::vector<Arrival> arrivals;
  } cases[] = {
      {"PgDn in pieces 60 ms apart", kDefaultWait,
       {{0, "\x1b", {}, 101}, {60, "[", {}, 101}, {120, "6", {}, 101}, {180, "~", {337}, -1}}},
      {"F1 (SS3) in pieces 60 ms apart", kDefaultWait, {{0, "\x1b", {}, 101}, {60, "O", {}, 101}, {120, "P", {315}, -1}}},
      {"Right 100 ms apart, the longest gap that still joins", kDefaultWait,
       {{0, "\x1b", {}, 101}, {100, "", {}, 1}, {100, "[", {}, 101}, {200, "C", {333}, -1}}},
      {"the wait starts again with every byte", kDefaultWait,
       {{1000, "\x1b[", {}, 101}, {1090, "1", {}, 101}, {1180, "5", {}, 101}, {1270, "~", {319}, -1}}},
      {"a lone Esc acts once the wait is over", kDefaultWait,
       {{0, "\x1b", {}, 101}, {40, "", {}, 61}, {100, "", {}, 1}, {101, "", {27}, -1}, {150, "[C", {'[', 'C'}, -1}}},
      {"Esc twice, then the second alone", kDefaultWait,
       {{0, "\x1b", {}, 101}, {50, "\x1b", {27}, 101}, {151, "", {27}, -1}}},
      {"a sequence that stops half way is dropped", kDefaultWait,
       {{0, "\x1b[6", {}, 101}, {300, "x", {'x'}, -1}}},
      {"ESC O alone is Alt+O", kDefaultWait, {{0, "\x1bO", {}, 101}, {200, "", {280}, -1}}},
      {"a shorter wait (ESCDELAY=20) splits the same PgDn", 20,
       {{0, "\x1b", {}, 21}, {60, "[", {27, '['}, -1}, {120, "6", {'6'}, -1}, {180, "~", {'~'}, -1}}},
      {"no wait at all: only bytes of one moment join", 0,
       {{0, "\x1b", {}, 1}, {0, "[B", {336}, -1}, {5, "\x1b", {}, 1}, {6, "", {27}, -1}}},
  };
  for (const auto& c : cases) replay(c.name, c.arrivals, c.escapeWaitMs);
}

TEST(KeyDecoderTest, EscapeWaitFromTheEnvironment) {
  const struct {
    const char* value;
    int wait;
  } cases[] = {
      {nullptr, 100}, {"", 100}, {"25", 25}, {"0", 0}, {"250", 250}, {"10000", 10000},
      {"10001", 10000}, {"99999999999999999999", 10000},  // capped, never overflowing
      {"-5", 100}, {"+5", 100}, {"5ms", 100}, {" 5", 100}, {"fast", 100},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KeyDecoder::escapeWaitFrom(c.value), c.wait) << (c.value ? c.value : "(unset)");
  }
}

TEST(KeyDecoderTest, TerminalRepliesAreRecognised) {
  KeyDecoder d;
  d.feed("\x1b[?31u");
  EXPECT_TRUE(d.kittyReplySeen());
  EXPECT_FALSE(d.deviceAttributesSeen());
  d.feed("\x1b[?62;22c");
  EXPECT_TRUE(d.deviceAttributesSeen());
  EXPECT_FALSE(d.hasKey());
}

TEST(KeyDecoderTest, KittyProtocolKeysAndShiftState) {
  KeyDecoder d;
  d.setKittyActive(true);
  const struct {
    const char* bytes;
    Keys keys;
    uint8_t flags;
  } steps[] = {
      {"\x1b[57441;2u", {}, kLeftShift},              // left Shift pressed
      {"\x1b[97;2;65u", {'A'}, kLeftShift},           // the text a key types
      {"\x1b[97;2:3u", {}, kLeftShift},               // releases give no key
      {"\x1b[57441;1:3u", {}, 0},                     // left Shift released
      {"\x1b[57447;2u", {}, kRightShift},
      {"\x1b[1;2P", {340}, kRightShift},              // Shift+F1 while it is held
      {"\x1b[57447;1:3u", {}, 0},
      {"\x1b[57358;65u", {}, kCapsLock},              // Caps Lock on
      {"\x1b[98;65u", {'B'}, kCapsLock},              // no text sent: Caps Lock applied
      {"\x1b[49:33;66u", {'!'}, kCapsLock | kLeftShift},  // no text: the shifted key
      {"\x1b[99;69u", {3}, kCapsLock},                // Ctrl+C
      {"\x1b[57358;1:3u", {}, 0},                     // modifiers without Caps Lock: off
      {"\x1b[13u", {13}, 0}, {"\x1b[27u", {27}, 0}, {"\x1b[9u", {9}, 0}, {"\x1b[127u", {8}, 0},
      {"\x1b[9;2u", {271}, kLeftShift}, {"\x1b[13;5u", {10}, 0},
      {"\x1b[57417u", {331}, 0},                      // keypad Left
      {"\x1b[57399;;48u", {'0'}, 0},                  // keypad 0
      {"\x1b[101;;233u", {130}, 0},                   // é as text
  };
  for (const auto& s : steps) {
    d.feed(s.bytes);
    EXPECT_EQ(drain(d), s.keys) << ::testing::PrintToString(std::string(s.bytes));
    EXPECT_EQ(d.shiftFlags(), s.flags) << ::testing::PrintToString(std::string(s.bytes));
  }
}

TEST(KeyDecoderTest, ShiftStateIsUnknownWithoutTheKittyProtocol) {
  KeyDecoder d;
  d.feed("\x1b[1;2A\x1b[57441;2u");
  EXPECT_EQ(drain(d), Keys{328});
  EXPECT_EQ(d.shiftFlags(), 0);
}

TEST(KeyDecoderTest, EightBitInputIsLatin1) {
  KeyDecoder::Options latin1;
  latin1.utf8 = false;
  EXPECT_EQ(decode("\xe9\xfc", latin1), (Keys{130, 129}));
}

}  // namespace
}  // namespace platform
