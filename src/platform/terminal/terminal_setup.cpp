// Taking the terminal over and giving it back: the checks, the terminal's modes and
// description, the start-up query for the kitty keyboard protocol, the reset that
// every way out (restore, exit, fatal error, deadly signal) writes, and the helpers
// the terminal's files share.

#include <langinfo.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/terminal/terminal_impl.h"
#include "platform/terminal/terminal_signals.h"

namespace platform {

TerminfoTerminal* gOpenTerminal = nullptr;

namespace {

constexpr int kReplyWaitMs = 200;  // how long the terminal may take to answer the start-up query

// Kitty keyboard protocol: disambiguate keys, report press/release, report the
// shifted key, report every key as an escape code, and send the text a key types.
constexpr const char* kKittyPush = "\x1b[>31u";
constexpr const char* kKittyPop = "\x1b[<u";
constexpr const char* kKittyQuery = "\x1b[?u\x1b[c";
// Elsewhere xterm's modifyOtherKeys, level 1: Enter and Tab with Ctrl come as
// CSI 27 ; modifiers ; key ~, so Ctrl+Enter is told from Enter; other keys stay as
// they are. Terminals without it ignore the request.
constexpr const char* kModifyOtherKeysOn = "\x1b[>4;1m";
constexpr const char* kModifyOtherKeysOff = "\x1b[>4m";

// The modes the program runs the terminal in: keys come one by one as typed, with no
// echo and no signal keys, Enter as CR; output bytes unchanged. Flow control (Ctrl-S,
// Ctrl-Q) stays as found on a terminal that relies on it (xon: a real serial
// terminal, which stops the sender when it cannot keep up); elsewhere it is off.
struct termios programModes(const struct termios& original, bool xon) {
  struct termios t = original;
  t.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ECHONL | ISIG | IEXTEN));
  t.c_iflag &= static_cast<tcflag_t>(~(BRKINT | PARMRK | ICRNL | INLCR | IGNCR));
  if (!xon) t.c_iflag &= static_cast<tcflag_t>(~IXON);
  // CR and LF sent to move the cursor must reach the terminal as they are.
  t.c_oflag &= static_cast<tcflag_t>(~(ONLCR | OCRNL | ONOCR | ONLRET));
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return t;
}

// The bits per second of a line speed.
int baudRate(speed_t speed) {
  struct Speed {
    speed_t code;
    int baud;
  };
  static constexpr Speed kSpeeds[] = {
      {B50, 50},       {B75, 75},       {B110, 110},       {B134, 134},       {B150, 150},
      {B200, 200},     {B300, 300},     {B600, 600},       {B1200, 1200},     {B1800, 1800},
      {B2400, 2400},   {B4800, 4800},   {B9600, 9600},     {B19200, 19200},   {B38400, 38400},
      {B57600, 57600}, {B115200, 115200}, {B230400, 230400},
  };
  for (const Speed& s : kSpeeds) {
    if (s.code == speed) return s.baud;
  }
  return 0;
}

}  // namespace

void writeAll(int fd, const char* bytes, size_t count) {
  while (count > 0) {
    const ssize_t n = ::write(fd, bytes, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes += n;
    count -= static_cast<size_t>(n);
  }
}

void writeText(const char* text) { writeAll(STDOUT_FILENO, text, std::strlen(text)); }

long nowNs() {
  struct timespec ts {};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000000000L + ts.tv_nsec;
}

int64_t nowMs() { return nowNs() / 1000000L; }

bool TerminfoTerminal::start(std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = why;
    return false;
  };
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    return fail("Standard input and output are not a terminal");
  }
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') return fail("TERM is not set, the terminal type is unknown");
  if (::tcgetattr(STDIN_FILENO, &original_) != 0) return fail("Standard input is not a terminal");

  // Characters only: numbers keep the C formatting everywhere else in the program.
  std::setlocale(LC_CTYPE, "");
  const char* codeset = ::nl_langinfo(CODESET);
  unicode_ = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;

  // Until the reset strings are known a signal gives back at least the terminal's modes.
  armSignalRestore(original_, "");
  installSignalHandlers();
  auto undo = [&](const std::string& why) {
    disarmSignalRestore();
    restoreSignalHandlers();
    return fail(why);
  };
  std::string why;
  if (!loadTerminal(term, &why)) return undo(why);
  if (!hasCapability("cup")) {
    releaseTerminal();
    return undo(std::string("The terminal ") + term + " cannot place the cursor");
  }
  const TerminalCapabilities caps = loadCapabilities(baudRate(::cfgetospeed(&original_)));
  colours_ = caps.colours >= 16 ? 16 : (caps.colours >= 8 ? 8 : 0);
  writer_ = TerminalWriter(caps);
  const struct termios modes = programModes(original_, caps.padding.xon);
  // The suspend key (Ctrl-Z unless stty says otherwise) stops the program as it would
  // in the terminal's own modes, where job control is there to stop it.
  suspendKey_ = original_.c_cc[VSUSP] != _POSIX_VDISABLE && canSuspend() ? original_.c_cc[VSUSP] : 0;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &modes);
  active_ = true;
  gOpenTerminal = this;
  if (!readSize()) {
    const int rows = numberCapability("lines");
    const int columns = numberCapability("cols");
    if (rows > 0 && columns > 0) {
      rows_ = rows;
      columns_ = columns;
    }
  }
  writer_.setSize(rows_, columns_);

  shiftState_ = linuxConsoleShiftState(STDIN_FILENO);
  const bool linuxConsole = shiftState_ != nullptr;
  if (!linuxConsole) shiftState_ = decodedShiftState(decoder_);
  KeyDecoder::Options options;
  options.linuxConsole =
      linuxConsole || std::strncmp(term, "linux", 5) == 0 || std::strncmp(term, "rxvt", 4) == 0;
  options.utf8 = unicode_;
  // The function keys as the terminal's description has them; rxvt counts its shifted
  // function keys from kf11, the others from kf13.
  options.sequences = loadKeySequences(std::strncmp(term, "rxvt", 4) == 0);
  // The rest of a key's escape sequence may come late over a slow link; ESCDELAY sets
  // how long it may take, as for other terminal programs.
  options.escapeWaitMs = KeyDecoder::escapeWaitFrom(std::getenv("ESCDELAY"));
  decoder_ = KeyDecoder(options);

  prepareReset();
  static bool atExitRegistered = false;
  if (!atExitRegistered) {
    atExitRegistered = true;
    std::atexit([] {
      if (gOpenTerminal != nullptr) gOpenTerminal->restore();
    });
  }

  // The full-screen mode of the terminal, its line-drawing characters where they are
  // used, and a blank screen.
  const std::string enter = enterBytes();
  writeAll(STDOUT_FILENO, enter.data(), enter.size());
  writer_.forget();
  writer_.clearScreen();
  send();
  if (!linuxConsole) queryKittyProtocol();
  if (!linuxConsole && !kittyPushed_) {
    writeText(kModifyOtherKeysOn);
    modifyOtherKeys_ = true;
    prepareReset();
  }
  followSize();
  sync();
  return true;
}

std::string TerminfoTerminal::enterBytes() const {
  std::string enter;
  appendCapability(enter, "smcup");
  if (!unicode_) appendCapability(enter, "enacs");
  // The keypad sends what the description's keys say (its application mode).
  appendCapability(enter, "smkx");
  if (kittyPushed_) enter += kKittyPush;
  if (modifyOtherKeys_) enter += kModifyOtherKeysOn;
  return enter;
}

void TerminfoTerminal::suspend() {
  sync();
  suspendProgram();
  // Back again (or never stopped: an orphaned process group): the terminal was given
  // back by the stop, so it is taken again whatever happened.
  takeContinued();
  retake();
}

void TerminfoTerminal::retake() {
  if (!active_) return;
  const struct termios modes = programModes(original_, writer_.capabilities().padding.xon);
  ::tcsetattr(STDIN_FILENO, TCSADRAIN, &modes);
  const std::string enter = enterBytes();
  writeAll(STDOUT_FILENO, enter.data(), enter.size());
  // The size may have changed meanwhile; then everything is drawn again.
  readSize();
  writer_.forget();
  shownValid_ = false;
  dirty_ = true;
  prepareReset();
  followSize();
}

void TerminfoTerminal::takeSuspendKeys() {
  while (suspendKey_ != 0 && decoder_.peekKey() == suspendKey_) {
    decoder_.nextKey();
    suspend();
  }
}

void TerminfoTerminal::prepareReset() {
  std::string reset;
  if (kittyPushed_) reset += kKittyPop;
  if (modifyOtherKeys_) reset += kModifyOtherKeysOff;
  // The terminal's own attributes, colours and character set, as resetRendition gives
  // them back.
  TerminalWriter plain(writer_.capabilities());
  plain.resetRendition();
  reset += plain.take();
  // The cursor at the bottom left, where the shell's prompt is to come.
  reset += applyPadding(expandCapability(writer_.capabilities().cursorAddress, rows_ - 1, 0),
                        writer_.capabilities().padding);
  appendCapability(reset, "cnorm");
  appendCapability(reset, "rmkx");
  if (hasCapability("rmcup")) {
    appendCapability(reset, "rmcup");
  } else {
    reset += "\r\n";
  }
  armSignalRestore(original_, reset);
}

void TerminfoTerminal::queryKittyProtocol() {
  // Ask for the kitty protocol's flags, then for the device attributes, which every
  // terminal answers: when the second answer comes without the first, the protocol is
  // not there. Keys typed meanwhile stay queued in the decoder.
  writeText(kKittyQuery);
  const long deadline = nowNs() + kReplyWaitMs * 1000000L;
  while (!decoder_.deviceAttributesSeen()) {
    const long left = (deadline - nowNs()) / 1000000L;
    if (left <= 0) break;
    struct pollfd p {STDIN_FILENO, POLLIN, 0};
    const int n = ::poll(&p, 1, static_cast<int>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || !(p.revents & POLLIN)) break;
    if (!readInput()) break;
  }
  if (decoder_.kittyReplySeen()) {
    writeText(kKittyPush);
    kittyPushed_ = true;
    decoder_.setKittyActive(true);
    prepareReset();
  }
}

void TerminfoTerminal::restore() {
  if (!active_) return;
  active_ = false;
  // A deadly signal during the restore waits until the old handlers are back, so it
  // can neither cut the restore short nor repeat half of it; it then acts as before.
  DeadlySignalsHeld held;
  disarmSignalRestore();
  if (kittyPushed_) writeText(kKittyPop);
  kittyPushed_ = false;
  if (modifyOtherKeys_) writeText(kModifyOtherKeysOff);
  modifyOtherKeys_ = false;
  // Plain attributes, the cursor shown at the bottom left, the full-screen mode left.
  writer_.resetRendition();
  writer_.setCursorVisible(true);
  writer_.moveTo(rows_ - 1, 0);
  std::string leave = writer_.take();
  appendCapability(leave, "rmkx");
  appendCapability(leave, "rmcup");
  writeAll(STDOUT_FILENO, leave.data(), leave.size());
  ::tcsetattr(STDIN_FILENO, TCSANOW, &original_);
  releaseTerminal();
  restoreSignalHandlers();
  if (gOpenTerminal == this) gOpenTerminal = nullptr;
}

std::unique_ptr<Terminal> Terminal::open(std::string* error) {
  if (gOpenTerminal != nullptr) {
    if (error != nullptr) *error = "The terminal is already open";
    return nullptr;
  }
  auto terminal = std::make_unique<TerminfoTerminal>();
  if (!terminal->start(error)) return nullptr;
  return terminal;
}

void fatalError(const char* message) {
  if (gOpenTerminal != nullptr) gOpenTerminal->restore();
  std::printf("\nTERMINAL ERROR: %s\n", message != nullptr ? message : "");
  std::fflush(stdout);
  std::exit(1);
}

}  // namespace platform
