#pragma once
// The terminal's inner parts, shared by the files that make it up: the curses
// terminal object (terminal_setup, terminal_input, terminal_output, terminal_size)
// and the small helpers they have in common. Included by those files only.

#include <termios.h>

#include <array>
#include <csignal>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/key_decoder.h"
#include "platform/shift_state.h"
#include "platform/terminal.h"

// ncurses' SCREEN, named here without its header, whose macros would clash with names
// of ours.
struct screen;

namespace platform {

/// Writes all of bytes to fd, again after an interrupting signal; gives up on an error.
void writeAll(int fd, const char* bytes, size_t count);
/// Writes a text to standard output as writeAll does.
void writeText(const char* text);
/// A steady clock in nanoseconds.
long nowNs();
/// A steady clock in milliseconds.
int64_t nowMs();
/// True when the terminal's description has the string capability name, not empty.
bool hasCapability(const char* name);
/// Appends the string capability name without its padding marks ("$<5>"); nothing
/// when the terminal lacks it.
void appendCapability(std::string& out, const char* name);

/// The terminal through ncursesw: cells drawn as code page 437 characters in PC colours,
/// keys read and decoded by KeyDecoder.
class CursesTerminal final : public Terminal, public Display, public Keyboard {
 public:
  CursesTerminal() = default;
  ~CursesTerminal() override { restore(); }

  /// Takes the terminal over; false with the reason in error when it cannot.
  bool start(std::string* error);

  Display& display() override { return *this; }
  Keyboard& keyboard() override { return *this; }
  void restore() override;

  // Display
  void putCells(int row, int column, const Cell* cells, int count) override;
  void getCells(int row, int column, Cell* cells, int count) const override;
  void placeCursor(int row, int column) override;
  void bell() override;
  bool hasColour() const override { return colours_ >= 8; }
  void setMonochrome(bool monochrome) override;
  void flush() override { sync(); }

  // Keyboard
  bool keyAvailable() override;
  bool waitForKey() override;
  uint16_t readKey() override;
  uint8_t shiftFlags() override;

 private:
  // terminal_setup.cpp
  void prepareReset();
  void queryKittyProtocol();
  // terminal_output.cpp
  void sync();
  void drawCell(int row, int column, Cell cell);
  short pairFor(int foreground, int background);
  void shiftRows();
  void markDirty() {
    if (!dirty_) dirtySince_ = nowNs();
    dirty_ = true;
  }
  // terminal_size.cpp
  void followSize();
  // terminal_input.cpp
  void pump(int waitMs);
  bool readInput();
  [[noreturn]] void lostTerminal();

  struct screen* screen_ = nullptr;
  bool active_ = false;
  struct termios original_ {};

  std::array<std::array<Cell, kScreenColumns>, kScreenRows> wanted_{};
  std::array<std::array<Cell, kScreenColumns>, kScreenRows> shown_{};
  bool shownValid_ = false;
  bool dirty_ = true;
  long dirtySince_ = 0;  // when the first change not yet shown was made
  int cursorRow_ = 0;
  int cursorColumn_ = 0;
  int shownCursorRow_ = -1;  // where the last update left the terminal's cursor
  int shownCursorColumn_ = -1;
  bool tooSmall_ = false;
  std::string insertCell_;  // opens one blank cell at the cursor (ich1 or ich 1); empty without
  std::string deleteCell_;  // closes the cell at the cursor (dch1 or dch 1); empty without

  int colours_ = 0;
  bool monochrome_ = false;
  bool unicode_ = false;
  std::array<std::array<short, 8>, 16> pairs_{};
  int nextPair_ = 1;

  KeyDecoder decoder_;
  std::unique_ptr<ShiftState> shiftState_;
  bool kittyPushed_ = false;
  bool modifyOtherKeys_ = false;
};

/// The one open terminal, for atexit and fatalError; nullptr while none is open.
extern CursesTerminal* gOpenTerminal;

}  // namespace platform
