#pragma once
// The terminal's inner parts, shared by the files that make it up: the terminal
// object (terminal_setup, terminal_input, terminal_output, terminal_size), its
// terminfo access (terminal_terminfo) and the small helpers they have in common.
// Included by those files only.

#include <termios.h>

#include <array>
#include <csignal>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/terminal/key_decoder.h"
#include "platform/terminal/shift_state.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_writer.h"

namespace platform {

/// Writes all of bytes to fd, again after an interrupting signal; gives up on an error.
void writeAll(int fd, const char* bytes, size_t count);
/// Writes a text to standard output as writeAll does.
void writeText(const char* text);
/// A steady clock in nanoseconds.
long nowNs();
/// A steady clock in milliseconds.
int64_t nowMs();
/// Loads the description of terminal type term (setupterm); false with the reason in
/// error when there is none.
bool loadTerminal(const char* term, std::string* error);
/// Frees the description loadTerminal loaded.
void releaseTerminal();
/// The number capability name; -1 when the terminal lacks it.
int numberCapability(const char* name);
/// True when the terminal's description has the string capability name, not empty.
bool hasCapability(const char* name);
/// Appends the string capability name with its padding marks ("$<5>") turned into the
/// pad characters the terminal needs (applyPadding); nothing when the terminal lacks it.
void appendCapability(std::string& out, const char* name);

/// The keys the loaded description names (kf1..kf24, the cursor and editing keys, their
/// shifted forms, the keypad's corners), as PC key codes. Function keys past the twelfth
/// are the shifted ones: kf13..kf24 Shift+F1..F12, or, where the terminal numbers its
/// keys in tens (tenKeyShift: rxvt), kf11..kf22.
std::vector<KeyDecoder::KeySequence> loadKeySequences(bool tenKeyShift);

/// The terminal through its terminfo description: cells drawn as code page 437
/// characters in PC colours by a TerminalWriter, keys read and decoded by KeyDecoder.
class TerminfoTerminal final : public Terminal, public Display, public Keyboard {
 public:
  TerminfoTerminal() = default;
  ~TerminfoTerminal() override { restore(); }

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
  // The bytes that put the terminal into the program's full-screen mode.
  std::string enterBytes() const;
  // Gives the terminal back and stops the program (the suspend key); when it goes on,
  // takes the terminal again.
  void suspend();
  // Takes the terminal again after a stop: the program's modes, its full-screen mode,
  // and the whole screen drawn again from the cells.
  void retake();
  // Suspends for each suspend key at the head of the decoded keys.
  void takeSuspendKeys();
  void queryKittyProtocol();
  // terminal_output.cpp
  void sync();
  void drawCell(int row, int column, Cell cell);
  // The rendition and character bytes (their count returned) cell is drawn with.
  size_t look(Cell cell, Rendition* rendition, char* bytes) const;
  // True when writing the cells from the cursor up to column of row again is shorter
  // than moving the cursor over them.
  bool cheaperToRewrite(int row, int column) const;
  void shiftRows();
  void send();  // writes what the writer collected
  void markDirty() {
    if (!dirty_) dirtySince_ = nowNs();
    dirty_ = true;
  }
  // terminal_size.cpp
  bool readSize();  // the terminal's size into rows_ and columns_; false when unknown
  void followSize();
  // terminal_input.cpp
  void pump(int waitMs);
  bool readInput();
  [[noreturn]] void lostTerminal();

  bool active_ = false;
  struct termios original_ {};
  uint16_t suspendKey_ = 0;  // the character the terminal's suspend key sends (0: none)
  TerminalWriter writer_;
  int rows_ = kScreenRows;  // the terminal's size
  int columns_ = kScreenColumns;

  std::array<std::array<Cell, kScreenColumns>, kScreenRows> wanted_{};
  std::array<std::array<Cell, kScreenColumns>, kScreenRows> shown_{};
  bool shownValid_ = false;
  // Cells whose shown_ is not what the terminal shows (the blank a row shift brought in).
  std::array<std::array<bool, kScreenColumns>, kScreenRows> stale_{};
  bool dirty_ = true;
  long dirtySince_ = 0;  // when the first change not yet shown was made
  int cursorRow_ = 0;
  int cursorColumn_ = 0;
  bool tooSmall_ = false;

  int colours_ = 0;
  bool monochrome_ = false;
  bool unicode_ = false;

  KeyDecoder decoder_;
  std::unique_ptr<ShiftState> shiftState_;
  bool kittyPushed_ = false;
  bool modifyOtherKeys_ = false;
};

/// The one open terminal, for atexit and fatalError; nullptr while none is open.
extern TerminfoTerminal* gOpenTerminal;

}  // namespace platform
