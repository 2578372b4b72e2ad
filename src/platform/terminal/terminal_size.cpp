// The terminal's size: a resize is followed, and a terminal smaller than 80 x 25
// shows one line that says so until it is large enough again.

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

#include "platform/terminal/terminal_impl.h"
#include "platform/terminal/terminal_signals.h"

namespace platform {

bool TerminfoTerminal::readSize() {
  struct winsize size {};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return false;
  rows_ = size.ws_row;
  columns_ = size.ws_col;
  return true;
}

void TerminfoTerminal::followSize() {
  bool changed = false;
  if (takeResize()) {
    readSize();
    changed = true;
    prepareReset();  // the way out puts the cursor on the last row
  }
  const bool tooSmall = rows_ < kScreenRows || columns_ < kScreenColumns;
  if (!changed && tooSmall == tooSmall_ && shownValid_) return;
  tooSmall_ = tooSmall;
  writer_.setSize(rows_, columns_);
  writer_.clearScreen();
  shownValid_ = false;
  dirty_ = true;
  if (tooSmall_) {
    char line[160];
    std::snprintf(line, sizeof line, "Terminal too small: 80 x 25 needed, %d x %d here", columns_, rows_);
    std::string text(line);
    if (text.size() > static_cast<size_t>(columns_)) text.resize(static_cast<size_t>(columns_));
    writer_.text(text);
    writer_.moveTo(0, 0);
  }
  send();
}

}  // namespace platform
