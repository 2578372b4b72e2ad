#pragma once
// The terminal given back on a deadly signal, and SIGWINCH turned into something the
// key reader's wait can see.

#include <termios.h>

#include <csignal>
#include <string>

namespace platform {

/// Installs the handlers of SIGTERM, SIGHUP, SIGINT, SIGQUIT and the crash signals
/// (each gives the terminal back, then acts as it did before) and of SIGWINCH. The
/// handlers found are kept for restoreSignalHandlers.
void installSignalHandlers();
/// Puts back the handlers installSignalHandlers found.
void restoreSignalHandlers();

/// What a deadly signal gives back: the terminal modes saved, after writing reset to
/// standard output (cut to the space kept for it).
void armSignalRestore(const struct termios& saved, const std::string& reset);
/// A deadly signal no longer touches the terminal.
void disarmSignalRestore();

/// Holds the deadly signals back while it lives; they are delivered when it ends.
class DeadlySignalsHeld {
 public:
  DeadlySignalsHeld();
  ~DeadlySignalsHeld();
  DeadlySignalsHeld(const DeadlySignalsHeld&) = delete;
  DeadlySignalsHeld& operator=(const DeadlySignalsHeld&) = delete;

 private:
  sigset_t before_;
};

/// True once after each SIGWINCH.
bool takeResize();
/// A descriptor that becomes readable on SIGWINCH (-1 when none could be made), so
/// that a wait for input without a time limit still ends on a resize.
int resizeWakeFd();
/// Empties resizeWakeFd.
void drainResizeWake();

}  // namespace platform
