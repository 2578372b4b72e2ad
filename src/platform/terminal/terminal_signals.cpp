// Signal handling of the terminal: a deadly signal gives the terminal back before
// the program ends; SIGTSTP gives it back before the program stops; SIGWINCH and
// SIGCONT set a flag and wake the key reader through a pipe.

#include "platform/terminal/terminal_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/terminal/terminal_impl.h"

namespace platform {
namespace {

constexpr int kDeadlySignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kDeadlyCount = sizeof kDeadlySignals / sizeof kDeadlySignals[0];

// What the signal handlers need to give the terminal back. A handler can run at
// any moment, so this lives outside the terminal object and holds only plain data.
struct SignalRestore {
  volatile sig_atomic_t armed = 0;
  struct termios saved {};
  char reset[512] = {};
  size_t resetLength = 0;
};
SignalRestore gRestore;
volatile sig_atomic_t gResized = 0;
volatile sig_atomic_t gContinued = 0;
int gResizePipe[2] = {-1, -1};
bool gStopHandled = false;

std::array<struct sigaction, kDeadlyCount> gPrevious{};
struct sigaction gPreviousResize {};
struct sigaction gPreviousStop {};
struct sigaction gPreviousContinue {};

void wakeReader() {
  if (gResizePipe[1] >= 0) {
    const int saved = errno;
    const char byte = 1;
    (void)!::write(gResizePipe[1], &byte, 1);  // a full pipe already wakes the reader
    errno = saved;
  }
}

void restoreFromSignal() {
  if (!gRestore.armed) return;
  gRestore.armed = 0;
  writeAll(STDOUT_FILENO, gRestore.reset, gRestore.resetLength);
  ::tcsetattr(STDIN_FILENO, TCSANOW, &gRestore.saved);
}

extern "C" void onDeadlySignal(int signal) {
  restoreFromSignal();
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  ::sigaction(signal, &standard, nullptr);
  // Delivered with the default action once this handler returns (or at once for a
  // fault, whose instruction runs again).
  ::raise(signal);
}

extern "C" void onResize(int) {
  gResized = 1;
  wakeReader();
}

extern "C" void onContinue(int) {
  gContinued = 1;
  wakeReader();
}

// SIGTSTP, from the suspend key or from outside (a shell's kill -TSTP, a terminal
// multiplexer): the terminal as it was found, as on exit, then the stop itself with
// the default action. When the program goes on, the key reader takes the terminal
// again (not here: the screen is redrawn by the program's own code).
extern "C" void onStop(int) {
  const int saved = errno;
  if (gRestore.armed) {
    writeAll(STDOUT_FILENO, gRestore.reset, gRestore.resetLength);
    ::tcsetattr(STDIN_FILENO, TCSADRAIN, &gRestore.saved);
  }
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  struct sigaction mine {};
  ::sigaction(SIGTSTP, &standard, &mine);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  ::raise(SIGTSTP);  // stops here; an orphaned process group is not stopped and goes on
  ::sigprocmask(SIG_BLOCK, &stop, nullptr);
  ::sigaction(SIGTSTP, &mine, nullptr);
  gContinued = 1;
  wakeReader();
  errno = saved;
}

void openResizePipe() {
  if (gResizePipe[0] >= 0) return;
  if (::pipe2(gResizePipe, O_CLOEXEC | O_NONBLOCK) != 0) gResizePipe[0] = gResizePipe[1] = -1;
}

void closeResizePipe() {
  for (int& fd : gResizePipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

}  // namespace

void installSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = onDeadlySignal;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < kDeadlyCount; ++i) ::sigaction(kDeadlySignals[i], &action, &gPrevious[i]);
  openResizePipe();
  struct sigaction resize {};
  resize.sa_handler = onResize;
  sigemptyset(&resize.sa_mask);
  ::sigaction(SIGWINCH, &resize, &gPreviousResize);
  struct sigaction resume {};
  resume.sa_handler = onContinue;
  sigemptyset(&resume.sa_mask);
  ::sigaction(SIGCONT, &resume, &gPreviousContinue);
  // Where SIGTSTP was ignored at the start (no job control), it stays ignored.
  ::sigaction(SIGTSTP, nullptr, &gPreviousStop);
  gStopHandled = gPreviousStop.sa_handler != SIG_IGN;
  if (gStopHandled) {
    struct sigaction stop {};
    stop.sa_handler = onStop;
    sigemptyset(&stop.sa_mask);
    // The deadly signals wait while the terminal is given back and taken again.
    for (int signal : kDeadlySignals) sigaddset(&stop.sa_mask, signal);
    ::sigaction(SIGTSTP, &stop, nullptr);
  }
}

void restoreSignalHandlers() {
  for (size_t i = 0; i < kDeadlyCount; ++i) ::sigaction(kDeadlySignals[i], &gPrevious[i], nullptr);
  ::sigaction(SIGWINCH, &gPreviousResize, nullptr);
  ::sigaction(SIGCONT, &gPreviousContinue, nullptr);
  if (gStopHandled) ::sigaction(SIGTSTP, &gPreviousStop, nullptr);
  gStopHandled = false;
  closeResizePipe();
}

void armSignalRestore(const struct termios& saved, const std::string& reset) {
  gRestore.armed = 0;
  const size_t n = reset.size() < sizeof gRestore.reset ? reset.size() : sizeof gRestore.reset;
  std::memcpy(gRestore.reset, reset.data(), n);
  gRestore.resetLength = n;
  gRestore.saved = saved;
  gRestore.armed = 1;
}

void disarmSignalRestore() { gRestore.armed = 0; }

DeadlySignalsHeld::DeadlySignalsHeld() {
  sigset_t deadly;
  sigemptyset(&deadly);
  for (int signal : kDeadlySignals) sigaddset(&deadly, signal);
  sigaddset(&deadly, SIGTSTP);
  ::sigprocmask(SIG_BLOCK, &deadly, &before_);
}

DeadlySignalsHeld::~DeadlySignalsHeld() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }

StopSignalHeld::StopSignalHeld() {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  ::sigprocmask(SIG_BLOCK, &stop, &before_);
}

StopSignalHeld::~StopSignalHeld() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }

bool takeResize() {
  if (!gResized) return false;
  gResized = 0;
  return true;
}

bool takeContinued() {
  if (!gContinued) return false;
  gContinued = 0;
  return true;
}

bool canSuspend() { return gStopHandled; }

void suspendProgram() {
  // The whole process group, as the terminal's suspend key stops it: a program started
  // by a wrapper stops together with it, and the shell sees the job stopped.
  ::kill(0, SIGTSTP);
}

int resizeWakeFd() { return gResizePipe[0]; }

void drainResizeWake() {
  if (gResizePipe[0] < 0) return;
  char buffer[64];
  while (::read(gResizePipe[0], buffer, sizeof buffer) > 0) {
  }
}

}  // namespace platform
