#pragma once
// The PC text screen as the window library sees it: an 80 x 25 grid of cells,
// each a code page 437 character and an attribute byte.

#include <array>
#include <cstdint>
#include <string>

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

/// What the program draws on: a terminal, or a memory grid in tests.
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

/// A display kept in memory, for tests: cells can be read back and writes are counted.
class MemoryDisplay : public Display {
 public:
  /// A blank colour screen (blanks in attribute 07), the cursor at (0, 0).
  MemoryDisplay();
  void putCells(int row, int column, const Cell* cells, int count) override;
  void getCells(int row, int column, Cell* cells, int count) const override;
  void placeCursor(int row, int column) override;
  void bell() override { ++bells_; }
  bool hasColour() const override { return colour_; }
  void setMonochrome(bool monochrome) override { monochrome_ = monochrome; }

  /// Makes the display report itself as monochrome (or colour again).
  void setHasColour(bool colour) { colour_ = colour; }
  /// True after setMonochrome(true).
  bool monochrome() const { return monochrome_; }
  /// The cell at (row, column).
  const Cell& cell(int row, int column) const { return cells_[row][column]; }
  /// The characters of one row, or of columns [from, from + length) of it.
  std::string rowText(int row, int from = 0, int length = kScreenColumns) const;
  /// True when text stands at (row, column).
  bool hasTextAt(int row, int column, const std::string& text) const;
  /// Row of the hardware cursor as last placed.
  int cursorRow() const { return cursorRow_; }
  /// Column of the hardware cursor as last placed.
  int cursorColumn() const { return cursorColumn_; }
  /// Bells sounded since the start (or the last reset).
  int bells() const { return bells_; }
  /// Number of cells written through putCells since the start (or the last reset).
  long cellsWritten() const { return cellsWritten_; }
  /// Sets the cell and bell counts to 0.
  void resetCounters() { cellsWritten_ = 0; bells_ = 0; }

 private:
  std::array<std::array<Cell, kScreenColumns>, kScreenRows> cells_{};
  int cursorRow_ = 0;
  int cursorColumn_ = 0;
  int bells_ = 0;
  long cellsWritten_ = 0;
  bool colour_ = true;
  bool monochrome_ = false;
};

}  // namespace platform
