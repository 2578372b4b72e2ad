#pragma once
// Test doubles of the terminal: a display kept in memory that tests read back, and a
// keyboard that types what a test scripted.

#include <array>
#include <cstdint>
#include <deque>
#include <string>

#include "platform/terminal/display.h"
#include "platform/terminal/keyboard.h"

namespace support {

/// A display kept in memory, for tests: cells can be read back and writes are counted.
class MemoryDisplay : public platform::Display {
 public:
  /// A blank colour screen (blanks in attribute 07), the cursor at (0, 0).
  MemoryDisplay();
  void putCells(int row, int column, const platform::Cell* cells, int count) override;
  void getCells(int row, int column, platform::Cell* cells, int count) const override;
  void placeCursor(int row, int column) override;
  void bell() override { ++bells_; }
  bool hasColour() const override { return colour_; }
  void setMonochrome(bool monochrome) override { monochrome_ = monochrome; }

  /// Makes the display report itself as monochrome (or colour again).
  void setHasColour(bool colour) { colour_ = colour; }
  /// True after setMonochrome(true).
  bool monochrome() const { return monochrome_; }
  /// The cell at (row, column).
  const platform::Cell& cell(int row, int column) const { return cells_[row][column]; }
  /// The characters of one row, or of columns [from, from + length) of it.
  std::string rowText(int row, int from = 0, int length = platform::kScreenColumns) const;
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
  std::array<std::array<platform::Cell, platform::kScreenColumns>, platform::kScreenRows> cells_{};
  int cursorRow_ = 0;
  int cursorColumn_ = 0;
  int bells_ = 0;
  long cellsWritten_ = 0;
  bool colour_ = true;
  bool monochrome_ = false;
};

/// A keyboard fed by a test: key codes (with an optional shift state each) and idle pauses.
/// When the script is used up it returns Esc, and aborts the test after many such reads
/// so that a loop that never ends fails instead of hanging.
class ScriptedKeyboard : public platform::Keyboard {
 public:
  /// Queues one key press, seen with the given shift flags while it is the next key.
  void push(uint16_t key, uint8_t flags = 0);
  /// Queues a pause: keyAvailable answers false this many times before the next key.
  void pushIdle(int polls);
  /// Sets the shift flags reported when no scripted key sets them.
  void setFlags(uint8_t flags) { flags_ = flags; }

  bool keyAvailable() override;
  uint16_t readKey() override;
  uint8_t shiftFlags() override;

  /// Number of keys still queued.
  int pending() const;
  /// Number of times keyAvailable answered false.
  long idlePolls() const { return idlePolls_; }
  /// Number of reads made after the script was used up.
  int overruns() const { return overruns_; }

 private:
  struct Step {
    uint16_t key;
    uint8_t flags;
    int idle;
  };
  std::deque<Step> steps_;
  uint8_t flags_ = 0;
  long idlePolls_ = 0;
  int overruns_ = 0;
};

}  // namespace support
