// The terminal's size: a resize is followed, and a terminal smaller than 80 x 25
// shows one line that says so until it is large enough again.

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

#include "platform/terminal_impl.h"
#include "platform/terminal_signals.h"

// Last: its macros would clash with names above.
#include <ncursesw/curses.h>

namespace platform {

void CursesTerminal::followSize() {
  bool changed = false;
  if (takeResize()) {
    struct winsize size {};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
      resizeterm(size.ws_row, size.ws_col);
    }
    changed = true;
  }
  const bool tooSmall = LINES < kScreenRows || COLS < kScreenColumns;
  if (!changed && tooSmall == tooSmall_ && shownValid_) return;
  tooSmall_ = tooSmall;
  erase();
  clearok(curscr, TRUE);
  shownValid_ = false;
  dirty_ = true;
  if (tooSmall_) {
    char line[160];
    std::snprintf(line, sizeof line, "Terminal too small: 80 x 25 needed, %d x %d here", COLS, LINES);
    attrset(A_NORMAL);
    mvaddnstr(0, 0, line, COLS);
    move(0, 0);
    refresh();
  }
}

}  // namespace platform
