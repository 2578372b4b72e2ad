#pragma once
// The terminal given back on a deadly signal, and SIGWINCH turned into something the
// key reader's wait can see.

#include <termios.h>

#include <csignal>
#include <string>

namespace platform {

/// Installs the handlers of SIGTERM, SIGHUP, SIGINT, SIGQUIT and the crash signals
/// (each gives the terminal back, then acts as it did before), of SIGTSTP (gives the
/// terminal back, stops the program, and on SIGCONT wakes the key reader to take the
/// terminal again; not where SIGTSTP was ignored when the program started), SIGCONT
/// and SIGWINCH. The handlers found are kept for restoreSignalHandlers.
void installSignalHandlers();
/// Puts back the handlers installSignalHandlers found.
void restoreSignalHandlers();

/// What a deadly signal gives back: the terminal modes saved, after writing reset to
/// standard output (cut to the space kept for it).
void armSignalRestore(const struct termios& saved, const std::string& reset);
/// A deadly signal no longer touches the terminal.
void disarmSignalRestore();

/// Holds the deadly signals and SIGTSTP back while it lives; they are delivered when it
/// ends.
class DeadlySignalsHeld {
 public:
  DeadlySignalsHeld();
  ~DeadlySignalsHeld();
  DeadlySignalsHeld(const DeadlySignalsHeld&) = delete;
  DeadlySignalsHeld& operator=(const DeadlySignalsHeld&) = delete;

 private:
  sigset_t before_;
};

/// Holds SIGTSTP back while it lives (delivered when it ends): a stop then comes between
/// two updates of the screen, never inside one.
class StopSignalHeld {
 public:
  StopSignalHeld();
  ~StopSignalHeld();
  StopSignalHeld(const StopSignalHeld&) = delete;
  StopSignalHeld& operator=(const StopSignalHeld&) = delete;

 private:
  sigset_t before_;
};

/// True once after each SIGWINCH.
bool takeResize();
/// True once after the program went on after a stop (SIGCONT, or a SIGTSTP that could
/// not stop it): the terminal must be taken again.
bool takeContinued();
/// True when SIGTSTP stops the program through its handler (job control is there).
bool canSuspend();
/// Stops the program's process group as the terminal's suspend key would (SIGTSTP);
/// returns when the program goes on.
void suspendProgram();
/// A descriptor that becomes readable on SIGWINCH and SIGCONT (-1 when none could be
/// made), so that a wait for input without a time limit still ends on a resize and
/// after a stop.
int resizeWakeFd();
/// Empties resizeWakeFd.
void drainResizeWake();

}  // namespace platform
