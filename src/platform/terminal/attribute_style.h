#pragma once
// How a PC attribute byte looks on a terminal: colours in the terminal's own
// numbering, or the monochrome renditions.

#include <cstdint>

namespace platform {

/// The rendition of one attribute on a terminal.
struct TerminalStyle {
  int foreground = -1;  // terminal colour number, -1 for the terminal's default
  int background = -1;
  bool bold = false;
  bool underline = false;
  bool reverse = false;
  bool blink = false;
  bool hidden = false;  // shown as a blank (black on black on a monochrome display)
  friend bool operator==(const TerminalStyle&, const TerminalStyle&) = default;
};

/// The terminal colour number (ANSI order) of a PC colour 0..7 (PC order).
int terminalColour(int pcColour);

/// The rendition of attr on a terminal with the given number of colours (0 for none).
/// Without colours, or with monochrome set, attributes look as on a monochrome
/// display: background 7 with foreground 0 is reverse, foreground 1 underlined,
/// black on black hidden, the bright bit bold, and every other attribute normal.
/// With 16 colours or more a bright foreground is colour 8..15; with 8 it is bold.
TerminalStyle terminalStyle(uint8_t attr, int colours, bool monochrome);

}  // namespace platform
