// Key reading: the wait for input, the bytes read handed to the KeyDecoder, and the
// shift state. The wait has no time limit unless something must be looked at on a
// clock: the rest of an unfinished escape sequence, or a shift state that only a
// poll can tell (the Linux console).

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/terminal/terminal_impl.h"
#include "platform/terminal/terminal_signals.h"

namespace platform {
namespace {

constexpr int kAvailableWaitMs = 30;  // keyAvailable's wait for input

}  // namespace

bool TerminfoTerminal::readInput() {
  char buffer[256];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n > 0) {
      decoder_.setConsoleControl(shiftState_->controlHeld());
      decoder_.feedAt(buffer, static_cast<size_t>(n), nowMs());
      return true;
    }
    if (n < 0 && (errno == EINTR)) continue;
    if (n < 0 && errno == EAGAIN) return true;
    return false;  // end of input or an error: the terminal is gone
  }
}

void TerminfoTerminal::lostTerminal() { fatalError("The terminal was closed"); }

void TerminfoTerminal::pump(int waitMs) {
  // While an escape sequence is unfinished, the wait for input ends when its escape
  // wait does, so that a lone Esc acts then. The callers wait again (with their idle
  // routine meanwhile) while the rest of the sequence is still allowed to come.
  struct pollfd p[2] = {{STDIN_FILENO, POLLIN, 0}, {resizeWakeFd(), POLLIN, 0}};
  const nfds_t count = p[1].fd >= 0 ? 2 : 1;
  const int n = ::poll(p, count, inputWaitMs(waitMs, decoder_.waitLeft(nowMs())));
  if (n > 0) {
    if (count == 2 && (p[1].revents & POLLIN)) drainResizeWake();
    if (p[0].revents != 0) {
      if (!(p[0].revents & POLLIN)) lostTerminal();
      if (!readInput()) lostTerminal();
    }
  }
  // Nothing came in time (or a signal, a resize, woke us): an overdue sequence ends.
  decoder_.expire(nowMs());
  // While the screen cannot be shown, the user cannot see what a key would do (an Esc at the
  // editor's last prompt throws the edits away): keys typed then are dropped.
  if (tooSmall_) {
    while (decoder_.hasKey()) decoder_.nextKey();
  }
}

// The suspend key never reaches the program: it stops it (takeSuspendKeys), as the
// terminal's own modes would, wherever keys are read.
bool TerminfoTerminal::keyAvailable() {
  sync();
  takeSuspendKeys();
  if (decoder_.hasKey()) return true;
  pump(kAvailableWaitMs);
  takeSuspendKeys();
  return decoder_.hasKey();
}

bool TerminfoTerminal::waitForKey() {
  sync();
  takeSuspendKeys();
  if (decoder_.hasKey()) return true;
  pump(shiftState_->pollIntervalMs());
  takeSuspendKeys();
  return decoder_.hasKey();
}

uint16_t TerminfoTerminal::readKey() {
  for (;;) {
    takeSuspendKeys();
    if (decoder_.hasKey()) return decoder_.nextKey();
    sync();
    pump(-1);
  }
}

uint8_t TerminfoTerminal::shiftFlags() { return shiftState_->flags(); }

}  // namespace platform
