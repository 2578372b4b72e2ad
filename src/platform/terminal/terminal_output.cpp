// Output: cells kept as the program wants them, and each update sends the terminal
// the cells that changed since the last one, through the TerminalWriter (which sets
// no attribute already in force and leaves the attributes as they are at the end). A
// row that is the old row with one cell inserted or deleted is moved by the terminal
// itself (delete and insert character), so typing in the middle of a line does not
// send the rest of the line again.

#include <unistd.h>

#include "platform/terminal/attribute_style.h"
#include "platform/terminal/cp437.h"
#include "platform/terminal/row_shift.h"
#include "platform/terminal/terminal_impl.h"
#include "platform/terminal/terminal_signals.h"

namespace platform {
namespace {

constexpr long kSyncIntervalNs = 40L * 1000 * 1000;  // longest delay of drawn cells while no key is read

// The ASCII character that stands for a line-drawing character the terminal lacks:
// the customary one for its VT100 letter, else fallback.
char acsStandIn(char letter, char fallback) {
  switch (letter) {
    case 'l': case 'm': case 'k': case 'j': case 't': case 'u': case 'v': case 'w': case 'n': case '`':
      return '+';
    case 'q': case 'p': case 'r': return '-';
    case 'x': return '|';
    case 'o': return '~';
    case 's': return '_';
    case 'a': return ':';
    case 'f': return '\'';
    case 'g': case 'h': case 'i': case '0': return '#';
    case '~': return 'o';
    case ',': case 'y': return '<';
    case '+': case 'z': return '>';
    case '.': return 'v';
    case '-': return '^';
    case '{': return '*';
    case '|': return '!';
    case '}': return 'f';
    default: return fallback;
  }
}

// The UTF-8 bytes of c (at most 4) in out; their count.
size_t utf8Encode(char32_t c, char* out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (c >> 18));
  out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

}  // namespace

void TerminfoTerminal::putCells(int row, int column, const Cell* cells, int count) {
  if (row < 0 || row >= kScreenRows || cells == nullptr) return;
  for (int i = 0; i < count; ++i) {
    const int c = column + i;
    if (c < 0 || c >= kScreenColumns) continue;
    if (wanted_[row][c] != cells[i]) {
      wanted_[row][c] = cells[i];
      markDirty();
    }
  }
  // Long work that reads no key (a compile) still shows its progress. The time counts
  // from the first change not yet shown, so that what one key changes goes out in one
  // update (a row shifted by a typed character is seen whole).
  if (dirty_ && nowNs() - dirtySince_ > kSyncIntervalNs) sync();
}

void TerminfoTerminal::getCells(int row, int column, Cell* cells, int count) const {
  for (int i = 0; i < count; ++i) {
    const int c = column + i;
    cells[i] = (row >= 0 && row < kScreenRows && c >= 0 && c < kScreenColumns) ? wanted_[row][c] : Cell{};
  }
}

void TerminfoTerminal::placeCursor(int row, int column) {
  if (row != cursorRow_ || column != cursorColumn_) {
    cursorRow_ = row;
    cursorColumn_ = column;
    markDirty();
  }
}

void TerminfoTerminal::bell() {
  sync();
  if (!active_) return;
  writer_.ringBell();
  send();
}

void TerminfoTerminal::setMonochrome(bool monochrome) {
  if (monochrome == monochrome_) return;
  monochrome_ = monochrome;
  shownValid_ = false;
  dirty_ = true;
}

void TerminfoTerminal::send() {
  const std::string bytes = writer_.take();
  if (bytes.empty()) return;
  // A stop (SIGTSTP from outside) waits for the update to be out whole: otherwise the
  // terminal would be given back inside an escape sequence, and the rest of the update
  // would land on the screen given back once the program goes on.
  StopSignalHeld held;
  writeAll(STDOUT_FILENO, bytes.data(), bytes.size());
}

void TerminfoTerminal::drawCell(int row, int column, Cell cell) {
  Rendition r;
  char bytes[4];
  const size_t count = look(cell, &r, bytes);
  writer_.putCell(row, column, r, bytes, count);
}

size_t TerminfoTerminal::look(Cell cell, Rendition* rendition, char* bytes) const {
  const TerminalStyle style = terminalStyle(cell.attr, colours_, monochrome_);
  Rendition& r = *rendition;
  r = Rendition{};
  r.foreground = style.foreground;
  r.background = style.background;
  if (colours_ >= 8 && r.foreground < 0) {
    // Monochrome attributes on a colour terminal are grey on black, like the rest of
    // the program's screen, not the terminal's own colours.
    r.foreground = terminalColour(7);
    r.background = terminalColour(0);
  }
  r.bold = style.bold;
  r.underline = style.underline;
  r.reverse = style.reverse;
  r.blink = style.blink;
  const uint8_t code = style.hidden ? ' ' : cell.ch;
  if (unicode_) return utf8Encode(cp437ToUnicode(code), bytes);
  {
    const FallbackGlyph glyph = cp437Fallback(code);
    const auto letter = static_cast<unsigned char>(glyph.acs);
    const char mapped = letter != 0 && letter < 128 ? writer_.capabilities().acs[letter] : '\0';
    if (mapped != '\0' && !writer_.capabilities().enterAcs.empty()) {
      r.altCharset = true;
      bytes[0] = mapped;
    } else {
      bytes[0] = letter != 0 ? acsStandIn(glyph.acs, glyph.ascii) : glyph.ascii;
    }
  }
  return 1;
}

bool TerminfoTerminal::cheaperToRewrite(int row, int column) const {
  const int from = writer_.column();
  if (writer_.row() != row || from < 0 || from >= column || !writer_.renditionKnown()) return false;
  const size_t move = writer_.moveBytes(row, column).size();
  size_t bytes = 0;
  for (int c = from; c < column; ++c) {
    if (stale_[row][c]) return false;
    Rendition r;
    char glyph[4];
    bytes += look(shown_[row][c], &r, glyph);
    if (bytes >= move || !(r == writer_.rendition())) return false;
  }
  return true;
}

void TerminfoTerminal::shiftRows() {
  const TerminalCapabilities& caps = writer_.capabilities();
  if (caps.insertCell.empty() || caps.deleteCell.empty() || !shownValid_) return;
  // The terminal's own last column: cells beyond the 80 of the screen (a wider
  // terminal) move with the row too and must come back to where they were.
  const int last = columns_ - 1;
  for (int r = 0; r < kScreenRows; ++r) {
    auto& shown = shown_[r];
    const RowShift shift = findRowShift(shown.data(), wanted_[r].data(), kScreenColumns);
    if (shift.kind == RowShift::Kind::None) continue;
    // Delete before insert, so that no cell after the shifted part falls off the row:
    // an insert first drops the old cell there (shift.to) and then opens the new one; a
    // delete first closes the gap and then opens the cell that comes in at shift.to.
    if (shift.kind == RowShift::Kind::Insert) {
      if (shift.to < last) writer_.deleteCell(r, shift.to);
      writer_.insertCell(r, shift.from);
      for (int c = shift.to; c > shift.from; --c) {
        shown[c] = shown[c - 1];
        stale_[r][c] = stale_[r][c - 1];
      }
      stale_[r][shift.from] = true;
    } else {
      writer_.deleteCell(r, shift.from);
      if (shift.to < last) writer_.insertCell(r, shift.to);
      for (int c = shift.from; c < shift.to; ++c) {
        shown[c] = shown[c + 1];
        stale_[r][c] = stale_[r][c + 1];
      }
      stale_[r][shift.to] = true;
    }
  }
}

void TerminfoTerminal::sync() {
  if (!active_) return;
  // After a stop the terminal is the shell's again: take it back and draw it all.
  if (takeContinued()) retake();
  followSize();
  if (tooSmall_ || !dirty_) return;
  shiftRows();
  for (int r = 0; r < kScreenRows; ++r) {
    for (int c = 0; c < kScreenColumns; ++c) {
      if (!shownValid_ || stale_[r][c] || wanted_[r][c] != shown_[r][c]) {
        // A few cells that are already right are written again where that is shorter
        // than moving over them.
        if (shownValid_ && cheaperToRewrite(r, c)) {
          for (int k = writer_.column(); k < c; ++k) drawCell(r, k, shown_[r][k]);
        }
        drawCell(r, c, wanted_[r][c]);
        shown_[r][c] = wanted_[r][c];
        stale_[r][c] = false;
      }
    }
  }
  shownValid_ = true;
  const bool visible = cursorRow_ >= 0 && cursorRow_ < kScreenRows && cursorColumn_ >= 0 &&
                       cursorColumn_ < kScreenColumns;
  if (visible) {
    writer_.moveTo(cursorRow_, cursorColumn_);
  } else if (writer_.capabilities().hideCursor.empty()) {
    // A terminal that cannot hide the cursor gets it parked in the bottom right cell,
    // out of the way, instead of wherever the last cell drawn left it.
    writer_.moveTo(kScreenRows - 1, kScreenColumns - 1);
  }
  writer_.setCursorVisible(visible);
  send();
  dirty_ = false;
}

}  // namespace platform
