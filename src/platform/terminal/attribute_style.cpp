// PC attribute bytes turned into terminal colours and styles.

#include "platform/terminal/attribute_style.h"

namespace platform {

int terminalColour(int pcColour) {
  // PC: black, blue, green, cyan, red, magenta, brown, light grey.
  // Terminal: black, red, green, yellow, blue, magenta, cyan, white.
  static constexpr int kMap[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kMap[pcColour & 7];
}

TerminalStyle terminalStyle(uint8_t attr, int colours, bool monochrome) {
  TerminalStyle s;
  const int foreground = attr & 0x07;
  const int background = (attr >> 4) & 0x07;
  const bool bright = (attr & 0x08) != 0;
  s.blink = (attr & 0x80) != 0;
  if (monochrome || colours < 8) {
    s.bold = bright;
    if (background == 7 && foreground == 0) {
      s.reverse = true;
    } else if (background == 0 && foreground == 0) {
      s.hidden = true;
      s.bold = false;
    } else if (background == 0 && foreground == 1) {
      s.underline = true;
    }
    return s;
  }
  s.background = terminalColour(background);
  s.foreground = terminalColour(foreground);
  if (bright) {
    if (colours >= 16) {
      s.foreground += 8;
    } else {
      s.bold = true;
    }
  }
  return s;
}

}  // namespace platform
