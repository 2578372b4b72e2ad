#pragma once
// Code page 437, the PC's character set, as a terminal shows it: the Unicode
// character of every code, and a stand-in for terminals without Unicode.

#include <cstdint>

namespace platform {

/// The Unicode character a PC screen shows for a code page 437 code (0 and 255 show as blanks).
char32_t cp437ToUnicode(uint8_t code);

/// The code page 437 code of a Unicode character, or -1 when the code page has none.
int unicodeToCp437(char32_t character);

/// True for a combining accent (U+0300..U+036F), which a terminal may send after the
/// letter it goes on.
bool isCombiningMark(char32_t character);

/// The letter base with the combining accent mark on it (U+00C0..U+00FF), 0 when
/// there is no such Latin-1 letter.
char32_t composeAccent(char32_t base, char32_t mark);

/// What to show where the terminal has no Unicode: a line-drawing (ACS) character,
/// given by its VT100 letter, or else a plain ASCII character.
struct FallbackGlyph {
  char acs = 0;    // VT100 alternate-character letter ('q' horizontal line, ...), 0 for none
  char ascii = ' ';
};

/// The stand-in for a code page 437 code on a terminal without Unicode.
FallbackGlyph cp437Fallback(uint8_t code);

}  // namespace platform
