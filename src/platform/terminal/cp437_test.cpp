// Tests of the code page 437 table.

#include "platform/terminal/cp437.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// The border characters of the three window styles and the glyphs of the control
// codes, each with the character a PC screen shows.
TEST(Cp437Test, BoxLinesArrowsAndControlGlyphsShowAsOnAPc) {
  const struct {
    uint8_t code;
    char32_t shown;
  } cases[] = {
      // double: vertical, horizontal, corners, tees, cross
      {0xBA, U'║'}, {0xCD, U'═'}, {0xC9, U'╔'}, {0xBB, U'╗'}, {0xC8, U'╚'}, {0xBC, U'╝'},
      {0xCC, U'╠'}, {0xB9, U'╣'}, {0xCA, U'╩'}, {0xCB, U'╦'}, {0xCE, U'╬'},
      // single
      {0xB3, U'│'}, {0xC4, U'─'}, {0xDA, U'┌'}, {0xBF, U'┐'}, {0xC0, U'└'}, {0xD9, U'┘'},
      {0xC3, U'├'}, {0xB4, U'┤'}, {0xC1, U'┴'}, {0xC2, U'┬'}, {0xC5, U'┼'},
      // single vertical, double horizontal
      {0xD5, U'╒'}, {0xB8, U'╕'}, {0xD4, U'╘'}, {0xBE, U'╛'}, {0xC6, U'╞'}, {0xB5, U'╡'},
      {0xCF, U'╧'}, {0xD1, U'╤'}, {0xD8, U'╪'},
      // arrows and other control glyphs
      {24, U'↑'}, {25, U'↓'}, {26, U'→'}, {27, U'←'}, {1, U'☺'}, {3, U'♥'}, {7, U'•'},
      {13, U'♪'}, {16, U'►'}, {17, U'◄'}, {30, U'▲'}, {31, U'▼'}, {127, U'⌂'},
      // shades, blocks and a few letters
      {0xB0, U'░'}, {0xDB, U'█'}, {0xDF, U'▀'}, {0x81, U'ü'}, {0xE1, U'ß'}, {0xFE, U'■'},
      {'A', U'A'}, {0, U' '}, {0xFF, 0xA0},
  };
  for (const auto& c : cases) EXPECT_EQ(cp437ToUnicode(c.code), c.shown) << "code " << int(c.code);
}

TEST(Cp437Test, EveryCodeHasItsOwnCharacterAndMapsBack) {
  for (int code = 1; code < 256; ++code) {
    EXPECT_EQ(unicodeToCp437(cp437ToUnicode(static_cast<uint8_t>(code))), code) << "code " << code;
  }
  EXPECT_EQ(unicodeToCp437(U' '), 32);
  EXPECT_EQ(unicodeToCp437(U'€'), -1);
}

TEST(Cp437Test, FallbackDrawsEveryLineStyleWithLineCharacters) {
  // Without Unicode the three styles share the ACS line shapes.
  const char* styles[] = {"\xBA\xCD\xC9\xBB\xC8\xBC\xCC\xB9\xCA\xCB\xCE",
                          "\xB3\xC4\xDA\xBF\xC0\xD9\xC3\xB4\xC1\xC2\xC5",
                          "\xB3\xCD\xD5\xB8\xD4\xBE\xC6\xB5\xCF\xD1\xD8"};
  const char shapes[] = "xqlkmjtuvwn";
  for (const char* style : styles) {
    for (int i = 0; i < 11; ++i) {
      EXPECT_EQ(cp437Fallback(static_cast<uint8_t>(style[i])).acs, shapes[i]) << "style char " << i;
    }
  }
  EXPECT_EQ(cp437Fallback(24).acs, '-');  // up arrow
  EXPECT_EQ(cp437Fallback('A').acs, 0);
  EXPECT_EQ(cp437Fallback(0x82).ascii, 'e');
  for (int code = 0; code < 256; ++code) {
    const char a = cp437Fallback(static_cast<uint8_t>(code)).ascii;
    EXPECT_TRUE(a >= 32 && a < 127) << "code " << code;
  }
}

}  // namespace
}  // namespace platform
