#pragma once
// The bytes that change a terminal's screen, made from its terminfo description. The
// writer keeps track of what the terminal is in now (cursor position, attributes,
// character set) and sends only what changes it: an attribute already in force is not
// set again, nothing is reset at the end of an update, and the cursor is moved by the
// shortest of the terminal's own moves.

#include <array>
#include <cstddef>
#include <string>
#include <utility>

namespace platform {

/// When a terminal needs padding (the pause a "$<5>" mark in a terminfo string asks
/// for, sent as pad characters) and how much.
struct Padding {
  bool xon = true;       // xon: the terminal holds the sender back itself; only "/" pauses count
  int baud = 0;          // the line's speed in bits per second (0: unknown, no padding)
  int paddingBaud = 0;   // pb: below this speed no padding is needed
  char padChar = '\0';   // pad, else NUL
  bool noPadChar = false;  // npc: the terminal has no pad character (nothing can be sent)
};

/// str with every padding mark "$<n>" ("$<n*>", "$<n/>", n in milliseconds, tenths
/// allowed) replaced by the pad characters the terminal needs for it: none unless the
/// mark is mandatory ("/") or the terminal has no flow control (no xon) and the line
/// runs at paddingBaud or faster; then n milliseconds' worth at baud.
std::string applyPadding(const std::string& str, const Padding& padding);

/// What sgr0 leaves the terminal in, read from its bytes: an SGR reset ("ESC [ m",
/// "ESC [ 0 m") gives back the terminal's own colours, and the string that leaves the
/// line-drawing set (rmacs) within it leaves that too, whatever else stands around them
/// (vt100 "ESC [ m ^O", vt220 "ESC [ m ESC ( B", xterm "ESC ( B ESC [ m").
struct PlainEffect {
  bool defaultColours = false;  // the colours are the terminal's own afterwards
  bool leavesAcs = false;       // the line-drawing set is off afterwards
};
/// The effect of plain (sgr0) on a terminal whose rmacs is exitAcs.
PlainEffect plainEffect(const std::string& plain, const std::string& exitAcs);

/// The parts of a terminal's description the writer uses. Strings are as in terminfo;
/// those without parameters have their padding applied, those with parameters keep
/// their marks until expanded. An empty string is a capability the terminal lacks.
struct TerminalCapabilities {
  // Cursor
  std::string cursorAddress;   // cup (row, column): required
  std::string columnAddress;   // hpa (column)
  std::string cursorRight;     // cuf (count)
  std::string cursorLeft;      // cub (count)
  std::string cursorRightOne;  // cuf1
  std::string cursorLeftOne;   // cub1
  std::string carriageReturn;  // cr
  std::string home;            // home
  std::string hideCursor;      // civis
  std::string showCursor;      // cnorm
  // Attributes
  std::string plain;           // sgr0: every attribute off
  std::string defaultColours;  // op: the terminal's own colours
  std::string bold;
  std::string underline;       // smul
  std::string reverse;         // rev
  std::string blink;
  std::string foreground;      // setaf (ANSI colour), else setf (PC colour order)
  std::string background;      // setab, else setb
  bool pcColourOrder = false;  // foreground/background are setf/setb
  int colours = 0;             // colours the terminal has (0 without colour capabilities)
  // Characters
  std::string enterAcs;        // smacs
  std::string exitAcs;         // rmacs
  std::array<char, 128> acs{};  // acsc: VT100 letter -> the terminal's character, 0 for none
  // Editing
  std::string insertCell;      // ich1, or ich with a count of 1
  std::string deleteCell;      // dch1, or dch with a count of 1
  std::string clear;           // clear: blank screen, cursor home
  std::string ringBell;        // bel, else flash
  // Margins
  bool autoMargin = false;     // am: writing the last column wraps
  bool lateWrap = false;       // xenl: ... only when the next character comes
  std::string autoMarginOff;   // rmam
  std::string autoMarginOn;    // smam
  // Line
  Padding padding;             // for the strings with parameters, applied when expanded
};

/// Expands a parameterised capability (tiparm); nothing when str is empty.
std::string expandCapability(const std::string& str, int p1, int p2 = 0);

/// Reads the capabilities of the terminal loaded with setupterm, on a line of baud bits
/// per second (0: unknown).
TerminalCapabilities loadCapabilities(int baud);

/// How a cell is drawn: colours in the terminal's numbering (-1: not set) and modes.
struct Rendition {
  int foreground = -1;
  int background = -1;
  bool bold = false;
  bool underline = false;
  bool reverse = false;
  bool blink = false;
  bool altCharset = false;
  friend bool operator==(const Rendition&, const Rendition&) = default;
};

/// Collects the bytes of screen changes for one terminal; see the file comment.
class TerminalWriter {
 public:
  TerminalWriter() = default;
  explicit TerminalWriter(TerminalCapabilities caps)
      : caps_(std::move(caps)), plainEffect_(plainEffect(caps_.plain, caps_.exitAcs)) {}

  const TerminalCapabilities& capabilities() const { return caps_; }
  /// The terminal's size: writing its last column may wrap.
  void setSize(int rows, int columns) {
    rows_ = rows;
    columns_ = columns;
  }

  /// Nothing is known of the terminal's state any more (after a start or a reset).
  void forget();
  /// Moves the cursor to (row, column) unless it is there.
  void moveTo(int row, int column);
  /// The bytes moveTo(row, column) would send.
  std::string moveBytes(int row, int column) const;
  /// Puts the terminal into rendition r, changing only what differs.
  void setRendition(const Rendition& r);
  /// Writes one cell's character (its bytes as the terminal takes them) at (row, column)
  /// in rendition r; the cursor moves one cell right. The bottom right cell of a
  /// terminal that would scroll on it is written with the automatic margin off, or not
  /// at all when the terminal cannot turn it off.
  void putCell(int row, int column, const Rendition& r, const char* bytes, size_t count);
  /// Opens a blank cell at (row, column), the rest of the row moving right.
  void insertCell(int row, int column);
  /// Removes the cell at (row, column), the rest of the row moving left.
  void deleteCell(int row, int column);
  /// Blanks the screen in the terminal's own colours; the cursor goes home.
  void clearScreen();
  /// Shows or hides the cursor unless it already is so.
  void setCursorVisible(bool visible);
  /// The terminal's own attributes and colours again (sgr0 and op), as at the start.
  void resetRendition();
  /// Sounds the bell (or flashes the screen).
  void ringBell() { out_ += caps_.ringBell; }
  /// Writes plain text at the cursor (no control characters); the cursor moves on.
  void text(const std::string& plainText);

  /// The bytes collected since the last take.
  std::string take();
  const std::string& pending() const { return out_; }

  int row() const { return row_; }
  int column() const { return column_; }
  /// A colour in rendition() that is not known.
  static constexpr int kUnknown = -2;
  /// What the terminal is in now, as far as known: see kUnknown and renditionKnown.
  const Rendition& rendition() const { return now_; }
  /// True when every part of rendition() is known.
  bool renditionKnown() const {
    return modesKnown_ && acsKnown_ && now_.foreground != kUnknown && now_.background != kUnknown;
  }

 private:
  void advance(int cells);
  // True when the terminal's colours are its own after sgr0: it says so, or it has no
  // way to set a colour.
  bool plainGivesDefaultColours() const {
    return plainEffect_.defaultColours || (caps_.foreground.empty() && caps_.background.empty());
  }
  // A capability with parameters expanded, its padding applied.
  std::string expand(const std::string& capability, int p1, int p2 = 0) const;

  TerminalCapabilities caps_;
  PlainEffect plainEffect_;
  std::string out_;
  int rows_ = 0;
  int columns_ = 0;
  int row_ = -1;  // -1: not known
  int column_ = -1;
  // What the terminal is in now. A colour of kUnknown is not known; modesKnown_ covers
  // bold, underline, reverse and blink, acsKnown_ the character set.
  Rendition now_;
  bool modesKnown_ = false;
  bool acsKnown_ = false;
  int cursorVisible_ = -1;  // -1 not known, else 0 or 1
};

}  // namespace platform
