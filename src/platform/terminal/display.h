#pragma once
// The PC text screen as the window library sees it: an 80 x 25 grid of cells,
// each a code page 437 character and an attribute byte.

#include <cstdint>

namespace platform {

/// Rows of the PC text screen.
constexpr int kScreenRows = 25;
/// Columns of the PC text screen.
constexpr int kScreenColumns = 80;

/// One screen cell: the character (code page 437) and the PC attribute byte
/// (background * 16 + foreground, +8 bright, +128 blink).
struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};

/// What the program draws on: a terminal, or a memory grid in tests (support/terminal_doubles.h).
class Display {
 public:
  virtual ~Display() = default;
  /// Writes count cells of one row starting at (row, column); cells outside the screen are dropped.
  virtual void putCells(int row, int column, const Cell* cells, int count) = 0;
  /// Reads count cells of one row back; cells outside the screen read as blank / 07.
  virtual void getCells(int row, int column, Cell* cells, int count) const = 0;
  /// Places the hardware cursor; any position outside the 80 x 25 grid hides it.
  virtual void placeCursor(int row, int column) = 0;
  /// Sounds the bell.
  virtual void bell() = 0;
  /// True for a colour display, false for a monochrome one.
  virtual bool hasColour() const = 0;
  /// Shows attributes as a monochrome display does (normal, bright, underline, reverse).
  virtual void setMonochrome(bool monochrome) = 0;
  /// Sends everything written so far to the device.
  virtual void flush() {}
};

}  // namespace platform
