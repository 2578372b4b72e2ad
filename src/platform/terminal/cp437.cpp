// The code page 437 table: the Unicode character a terminal shows for each byte.

#include "platform/terminal/cp437.h"

#include <array>

namespace platform {
namespace {

// Code 0 shows as a blank on a PC; 255 is the no-break space.
constexpr std::array<char32_t, 256> kUnicode = [] {
  // The array starts zeroed, and the four steps below fill 0..31, 32..126, 127 and 128..255, so no
  // entry keeps its zero.
  std::array<char32_t, 256> t{};
  constexpr char32_t low[32] = {
      0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
      0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
      0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
      0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
  constexpr char32_t high[128] = {
      0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
      0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
      0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
      0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
      0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
      0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
      0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
      0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
      0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
      0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
      0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
      0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
      0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
      0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
      0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
      0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};
  for (int i = 0; i < 32; ++i) t[i] = low[i];
  // Stops at 126, because code 127 shows a glyph rather than the ASCII control character.
  for (int i = 32; i < 127; ++i) t[i] = static_cast<char32_t>(i);
  t[127] = 0x2302;
  // The table is indexed from code 128: code 0xE1 (225) takes high[97], which is U+00DF.
  for (int i = 0; i < 128; ++i) t[128 + i] = high[i];
  return t;
}();

// Stand-ins without Unicode. Box lines of every style become the single-line
// ACS shapes; letters with accents their base letter; the rest a look-alike.
constexpr char kAsciiLow[33] = " oo****.#o#oo***" "><|!PS_|^v><L-^v";
// Indexed by code - 128, one row for every 16 codes: 0x82 is index 2, an 'e'. The extra element
// holds the string's terminator.
constexpr char kAsciiHigh[129] =
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUcLYPf"
    "aiounNao?--%%!<>"
    "###||||++||+++++"
    "++++-++++++++=++"
    "+++++++++++#_||-"
    "aBGpSsutFTOd8fen"
    "=+><||/~o..vn2# ";

char acsShape(uint8_t code) {
  switch (code) {
    case 0xB3: case 0xBA: return 'x';
    case 0xC4: case 0xCD: return 'q';
    case 0xDA: case 0xC9: case 0xD5: case 0xD6: return 'l';
    case 0xBF: case 0xBB: case 0xB8: case 0xB7: return 'k';
    case 0xC0: case 0xC8: case 0xD4: case 0xD3: return 'm';
    case 0xD9: case 0xBC: case 0xBE: case 0xBD: return 'j';
    case 0xC3: case 0xCC: case 0xC6: case 0xC7: return 't';
    case 0xB4: case 0xB9: case 0xB5: case 0xB6: return 'u';
    case 0xC1: case 0xCA: case 0xCF: case 0xD0: return 'v';
    case 0xC2: case 0xCB: case 0xD1: case 0xD2: return 'w';
    case 0xC5: case 0xCE: case 0xD8: case 0xD7: return 'n';
    case 0xB0: case 0xB1: case 0xB2: return 'a';
    // The full block and the four half blocks share one solid shape, so their halves are lost
    // here.
    case 0xDB: case 0xDC: case 0xDD: case 0xDE: case 0xDF: return '0';
    case 0x18: case 0x1E: return '-';
    case 0x19: case 0x1F: return '.';
    case 0x1A: case 0x10: return '+';
    case 0x1B: case 0x11: return ',';
    case 0x07: case 0xF9: case 0xFA: return '~';
    case 0x04: return '`';
    case 0xF8: return 'f';
    case 0xF1: return 'g';
    case 0xF3: return 'y';
    case 0xF2: return 'z';
    case 0xE3: return '{';
    case 0x9C: return '}';
    default: return 0;
  }
}

}  // namespace

// A uint8_t index cannot leave the 256 entries, so no range check is needed.
char32_t cp437ToUnicode(uint8_t code) { return kUnicode[code]; }

// Searches the table backwards. Control characters such as U+0007 give -1, since codes 1..31 are
// stored as their glyphs: U+2022 gives 7, U+0007 does not.
int unicodeToCp437(char32_t character) {
  // Printable ASCII first, so that the blank is 32 and not the blank-looking 0 or 255.
  if (character >= 32 && character < 127) return static_cast<int>(character);
  for (int code = 128; code < 255; ++code) {
    if (kUnicode[code] == character) return code;
  }
  // Code 0 is left out because its entry is the blank, already returned as 32.
  for (int code = 1; code < 32; ++code) {
    if (kUnicode[code] == character) return code;
  }
  if (character == kUnicode[127]) return 127;
  if (character == kUnicode[255]) return 255;
  // KeyDecoder::emitCharacter refuses every result below 32, so its test for control glyphs
  // catches this -1 too.
  return -1;
}

// Fills both members independently: ascii is set for every code, even where acs is nonzero. Code
// 0xC4 gives 'q' and '-', while 'A' gives 0 and 'A'.
FallbackGlyph cp437Fallback(uint8_t code) {
  FallbackGlyph g;
  g.acs = acsShape(code);
  if (code < 32) {
    g.ascii = kAsciiLow[code];
  } else if (code < 127) {
    g.ascii = static_cast<char>(code);
  } else if (code == 127) {
    // Code 127 lies between the two strings' ranges, so it needs its own branch.
    g.ascii = '^';
  } else {
    g.ascii = kAsciiHigh[code - 128];
  }
  return g;
}

}  // namespace platform
