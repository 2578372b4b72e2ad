// Output: cells kept as the program wants them, and each update sends ncurses the
// cells that changed since the last one. A row that is the old row with one cell
// inserted or deleted is moved by the terminal itself (delete and insert character),
// so typing in the middle of a line does not send the rest of the line again.

#include <cstdio>

#include "platform/attribute_style.h"
#include "platform/cp437.h"
#include "platform/row_shift.h"
#include "platform/terminal_impl.h"

// Last: its macros would clash with names above.
#include <ncursesw/curses.h>

namespace platform {
namespace {

constexpr long kSyncIntervalNs = 40L * 1000 * 1000;  // longest delay of drawn cells while no key is read

}  // namespace

void CursesTerminal::putCells(int row, int column, const Cell* cells, int count) {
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

void CursesTerminal::getCells(int row, int column, Cell* cells, int count) const {
  for (int i = 0; i < count; ++i) {
    const int c = column + i;
    cells[i] = (row >= 0 && row < kScreenRows && c >= 0 && c < kScreenColumns) ? wanted_[row][c] : Cell{};
  }
}

void CursesTerminal::placeCursor(int row, int column) {
  if (row != cursorRow_ || column != cursorColumn_) {
    cursorRow_ = row;
    cursorColumn_ = column;
    markDirty();
  }
}

void CursesTerminal::bell() {
  sync();
  if (active_) beep();
}

void CursesTerminal::setMonochrome(bool monochrome) {
  if (monochrome == monochrome_) return;
  monochrome_ = monochrome;
  shownValid_ = false;
  dirty_ = true;
}

short CursesTerminal::pairFor(int foreground, int background) {
  if (foreground < 0 || background < 0 || foreground > 15 || background > 7) return 0;
  short& pair = pairs_[foreground][background];
  if (pair < 0) {
    if (nextPair_ < COLOR_PAIRS && nextPair_ < 32767) {
      pair = static_cast<short>(nextPair_++);
      init_pair(pair, static_cast<short>(foreground), static_cast<short>(background));
    } else {
      pair = 0;
    }
  }
  return pair;
}

void CursesTerminal::drawCell(int row, int column, Cell cell) {
  const TerminalStyle style = terminalStyle(cell.attr, colours_, monochrome_);
  attr_t attributes = A_NORMAL;
  if (style.bold) attributes |= A_BOLD;
  if (style.underline) attributes |= A_UNDERLINE;
  if (style.reverse) attributes |= A_REVERSE;
  if (style.blink) attributes |= A_BLINK;
  const short pair = colours_ >= 8 ? pairFor(style.foreground, style.background) : 0;
  const uint8_t code = style.hidden ? ' ' : cell.ch;
  if (unicode_) {
    wchar_t text[2] = {static_cast<wchar_t>(cp437ToUnicode(code)), 0};
    cchar_t wide {};
    setcchar(&wide, text, attributes, pair, nullptr);
    mvadd_wch(row, column, &wide);
  } else {
    const FallbackGlyph glyph = cp437Fallback(code);
    const chtype ch = glyph.acs != 0 ? NCURSES_ACS(glyph.acs) : static_cast<unsigned char>(glyph.ascii);
    mvaddch(row, column, ch | attributes | COLOR_PAIR(pair));
  }
}

void CursesTerminal::shiftRows() {
  if (insertCell_.empty() || deleteCell_.empty() || !shownValid_ || shownCursorRow_ < 0 || shownCursorColumn_ < 0) return;
  // The blank a shift brings in is marked in ncurses' copy of the screen with an
  // attribute no cell is drawn with, so that the next update writes that cell for sure.
  wchar_t blankText[2] = {L' ', 0};
  cchar_t unknown {};
  setcchar(&unknown, blankText, A_DIM | A_INVIS, 0, nullptr);
  int row = shownCursorRow_;
  int column = shownCursorColumn_;
  auto edit = [&](int r, int c, const std::string& capability) {
    mvcur(row, column, r, c);
    row = r;
    column = c;
    putp(capability.c_str());
  };
  const int last = kScreenColumns - 1;
  for (int r = 0; r < kScreenRows; ++r) {
    const RowShift shift = findRowShift(shown_[r].data(), wanted_[r].data(), kScreenColumns);
    if (shift.kind == RowShift::Kind::None) continue;
    // Delete before insert, so that no cell after the shifted part falls off the row:
    // an insert first drops the old cell there (shift.to) and then opens the new one; a
    // delete first closes the gap and then opens the cell that comes in at shift.to.
    if (shift.kind == RowShift::Kind::Insert) {
      if (shift.to < last) {
        edit(r, shift.to, deleteCell_);
        mvwdelch(curscr, r, shift.to);
      }
      edit(r, shift.from, insertCell_);
      mvwins_wch(curscr, r, shift.from, &unknown);
    } else {
      edit(r, shift.from, deleteCell_);
      mvwdelch(curscr, r, shift.from);
      if (shift.to < last) {
        edit(r, shift.to, insertCell_);
        mvwins_wch(curscr, r, shift.to, &unknown);
      } else {
        mvwadd_wch(curscr, r, last, &unknown);
      }
    }
  }
  // mvcur and putp write through standard output's buffer, ncurses' own updates do not:
  // the shifts go out first. ncurses goes on from where they left the cursor.
  std::fflush(stdout);
  shownCursorRow_ = row;
  shownCursorColumn_ = column;
}

void CursesTerminal::sync() {
  if (!active_) return;
  followSize();
  if (tooSmall_ || !dirty_) return;
  shiftRows();
  for (int r = 0; r < kScreenRows; ++r) {
    for (int c = 0; c < kScreenColumns; ++c) {
      if (!shownValid_ || wanted_[r][c] != shown_[r][c]) {
        drawCell(r, c, wanted_[r][c]);
        shown_[r][c] = wanted_[r][c];
      }
    }
  }
  shownValid_ = true;
  const bool visible = cursorRow_ >= 0 && cursorRow_ < kScreenRows && cursorColumn_ >= 0 &&
                       cursorColumn_ < kScreenColumns;
  if (visible) {
    move(cursorRow_, cursorColumn_);
    curs_set(1);
  } else {
    curs_set(0);
  }
  // The update leaves the terminal's cursor where stdscr's is.
  shownCursorRow_ = getcury(stdscr);
  shownCursorColumn_ = getcurx(stdscr);
  refresh();
  dirty_ = false;
}

}  // namespace platform
