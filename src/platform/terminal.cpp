// The terminal through ncursesw: cells drawn as code page 437 characters in PC
// colours, keys read and decoded by KeyDecoder, and the terminal given back on
// every way out of the program.

#include "platform/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <linux/kd.h>
#include <linux/keyboard.h>
#include <linux/tiocl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/attribute_style.h"
#include "platform/cp437.h"
#include "platform/key_decoder.h"

// Last: its macros would clash with names above.
#include <ncursesw/curses.h>
#undef timeout

namespace platform {
namespace {

constexpr int kIdleWaitMs = 30;    // keyAvailable's wait for input
constexpr int kReplyWaitMs = 200;  // how long the terminal may take to answer the start-up query
constexpr long kSyncIntervalNs = 40L * 1000 * 1000;  // longest delay of drawn cells while no key is read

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

constexpr int kDeadlySignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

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

class CursesTerminal;
CursesTerminal* gOpen = nullptr;  // the one open terminal, for atexit and fatalError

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

extern "C" void onResize(int) { gResized = 1; }

// Appends a terminfo string without its padding marks ("$<5>").
void appendCapability(std::string& out, const char* name) {
  const char* value = tigetstr(const_cast<char*>(name));
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return;
  for (const char* p = value; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end != nullptr) {
        p = end;
        continue;
      }
    }
    out += *p;
  }
}

bool hasCapability(const char* name) {
  const char* value = tigetstr(const_cast<char*>(name));
  return value != nullptr && value != reinterpret_cast<char*>(-1) && *value != '\0';
}

long nowNs() {
  struct timespec ts {};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000000000L + ts.tv_nsec;
}

int64_t nowMs() { return nowNs() / 1000000L; }

class CursesTerminal final : public Terminal, public Display, public Keyboard {
 public:
  CursesTerminal() = default;
  ~CursesTerminal() override { restore(); }

  bool start(std::string* error);

  Display& display() override { return *this; }
  Keyboard& keyboard() override { return *this; }
  void restore() override;

  // Display
  void putCells(int row, int column, const Cell* cells, int count) override;
  void getCells(int row, int column, Cell* cells, int count) const override;
  void placeCursor(int row, int column) override;
  void bell() override;
  bool hasColour() const override { return colours_ >= 8; }
  void setMonochrome(bool monochrome) override;
  void flush() override { sync(); }

  // Keyboard
  bool keyAvailable() override;
  uint16_t readKey() override;
  uint8_t shiftFlags() override;

 private:
  void installSignalHandlers();
  void restoreSignalHandlers();
  void prepareReset();
  void queryKittyProtocol();
  void sync();
  void followSize();
  void drawCell(int row, int column, Cell cell);
  short pairFor(int foreground, int background);
  void pump(int waitMs);
  bool readInput();
  bool consoleControlHeld() const;
  [[noreturn]] void lostTerminal();

  SCREEN* screen_ = nullptr;
  bool active_ = false;
  struct termios original_ {};
  std::array<struct sigaction, 9> previous_{};
  struct sigaction previousResize_ {};

  std::array<std::array<Cell, kScreenColumns>, kScreenRows> wanted_{};
  std::array<std::array<Cell, kScreenColumns>, kScreenRows> shown_{};
  bool shownValid_ = false;
  bool dirty_ = true;
  long lastSync_ = 0;
  int cursorRow_ = 0;
  int cursorColumn_ = 0;
  bool tooSmall_ = false;

  int colours_ = 0;
  bool monochrome_ = false;
  bool unicode_ = false;
  std::array<std::array<short, 8>, 16> pairs_{};
  int nextPair_ = 1;

  KeyDecoder decoder_;
  bool linuxConsole_ = false;
  bool kittyPushed_ = false;
  bool modifyOtherKeys_ = false;
};

bool CursesTerminal::start(std::string* error) {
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

  // Ours before ncurses starts, so that it installs no handlers of its own. Until the
  // reset strings are known a signal gives back at least the terminal's modes.
  gRestore.armed = 0;
  gRestore.resetLength = 0;
  gRestore.saved = original_;
  gRestore.armed = 1;
  installSignalHandlers();
  screen_ = newterm(term, stdout, stdin);
  if (screen_ == nullptr) {
    gRestore.armed = 0;
    restoreSignalHandlers();
    return fail(std::string("Unknown terminal type ") + term);
  }
  set_term(screen_);
  if (!hasCapability("cup")) {
    endwin();
    delscreen(screen_);
    screen_ = nullptr;
    gRestore.armed = 0;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &original_);
    restoreSignalHandlers();
    return fail(std::string("The terminal ") + term + " cannot place the cursor");
  }
  active_ = true;
  gOpen = this;
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);
  if (has_colors()) {
    start_color();
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    colours_ = COLORS >= 16 ? 16 : (COLORS >= 8 ? 8 : 0);
  }
  for (auto& row : pairs_) row.fill(-1);
  pairs_[7][0] = 0;  // light grey on black: the default pair

  char state = TIOCL_GETSHIFTSTATE;
  linuxConsole_ = ::ioctl(STDIN_FILENO, TIOCLINUX, &state) == 0;
  KeyDecoder::Options options;
  options.linuxConsole =
      linuxConsole_ || std::strncmp(term, "linux", 5) == 0 || std::strncmp(term, "rxvt", 4) == 0;
  options.utf8 = unicode_;
  // The rest of a key's escape sequence may come late over a slow link; ESCDELAY sets
  // how long it may take, as for other terminal programs.
  options.escapeWaitMs = KeyDecoder::escapeWaitFrom(std::getenv("ESCDELAY"));
  decoder_ = KeyDecoder(options);

  prepareReset();
  static bool atExitRegistered = false;
  if (!atExitRegistered) {
    atExitRegistered = true;
    std::atexit([] {
      if (gOpen != nullptr) gOpen->restore();
    });
  }

  erase();
  refresh();  // enters the full-screen mode of the terminal
  if (!linuxConsole_) queryKittyProtocol();
  if (!linuxConsole_ && !kittyPushed_) {
    writeAll(STDOUT_FILENO, kModifyOtherKeysOn, std::strlen(kModifyOtherKeysOn));
    modifyOtherKeys_ = true;
    prepareReset();
  }
  followSize();
  sync();
  return true;
}

void CursesTerminal::installSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = onDeadlySignal;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < previous_.size(); ++i) ::sigaction(kDeadlySignals[i], &action, &previous_[i]);
  struct sigaction resize {};
  resize.sa_handler = onResize;
  sigemptyset(&resize.sa_mask);
  ::sigaction(SIGWINCH, &resize, &previousResize_);
}

void CursesTerminal::restoreSignalHandlers() {
  for (size_t i = 0; i < previous_.size(); ++i) ::sigaction(kDeadlySignals[i], &previous_[i], nullptr);
  ::sigaction(SIGWINCH, &previousResize_, nullptr);
}

void CursesTerminal::prepareReset() {
  std::string reset;
  if (kittyPushed_) reset += kKittyPop;
  if (modifyOtherKeys_) reset += kModifyOtherKeysOff;
  appendCapability(reset, "sgr0");
  appendCapability(reset, "cnorm");
  if (hasCapability("rmcup")) {
    appendCapability(reset, "rmcup");
  } else {
    reset += "\r\n";
  }
  gRestore.armed = 0;
  const size_t n = reset.size() < sizeof gRestore.reset ? reset.size() : sizeof gRestore.reset;
  std::memcpy(gRestore.reset, reset.data(), n);
  gRestore.resetLength = n;
  gRestore.saved = original_;
  gRestore.armed = 1;
}

void CursesTerminal::queryKittyProtocol() {
  // Ask for the kitty protocol's flags, then for the device attributes, which every
  // terminal answers: when the second answer comes without the first, the protocol is
  // not there. Keys typed meanwhile stay queued in the decoder.
  writeAll(STDOUT_FILENO, kKittyQuery, std::strlen(kKittyQuery));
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
    writeAll(STDOUT_FILENO, kKittyPush, std::strlen(kKittyPush));
    kittyPushed_ = true;
    decoder_.setKittyActive(true);
    prepareReset();
  }
}

void CursesTerminal::restore() {
  if (!active_) return;
  active_ = false;
  // A deadly signal during the restore waits until the old handlers are back, so it
  // can neither cut the restore short nor repeat half of it; it then acts as before.
  sigset_t deadly, before;
  sigemptyset(&deadly);
  for (int signal : kDeadlySignals) sigaddset(&deadly, signal);
  ::sigprocmask(SIG_BLOCK, &deadly, &before);
  gRestore.armed = 0;
  if (kittyPushed_) writeAll(STDOUT_FILENO, kKittyPop, std::strlen(kKittyPop));
  kittyPushed_ = false;
  if (modifyOtherKeys_) writeAll(STDOUT_FILENO, kModifyOtherKeysOff, std::strlen(kModifyOtherKeysOff));
  modifyOtherKeys_ = false;
  endwin();
  ::tcsetattr(STDIN_FILENO, TCSANOW, &original_);
  delscreen(screen_);
  screen_ = nullptr;
  restoreSignalHandlers();
  if (gOpen == this) gOpen = nullptr;
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

void CursesTerminal::putCells(int row, int column, const Cell* cells, int count) {
  if (row < 0 || row >= kScreenRows || cells == nullptr) return;
  for (int i = 0; i < count; ++i) {
    const int c = column + i;
    if (c < 0 || c >= kScreenColumns) continue;
    if (wanted_[row][c] != cells[i]) {
      wanted_[row][c] = cells[i];
      dirty_ = true;
    }
  }
  // Long work that reads no key (a compile) still shows its progress.
  if (dirty_ && nowNs() - lastSync_ > kSyncIntervalNs) sync();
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
    dirty_ = true;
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

void CursesTerminal::followSize() {
  bool changed = false;
  if (gResized) {
    gResized = 0;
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

void CursesTerminal::sync() {
  if (!active_) return;
  followSize();
  if (tooSmall_ || !dirty_) return;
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
  refresh();
  dirty_ = false;
  lastSync_ = nowNs();
}

bool CursesTerminal::readInput() {
  char buffer[256];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n > 0) {
      if (linuxConsole_) decoder_.setConsoleControl(consoleControlHeld());
      decoder_.feedAt(buffer, static_cast<size_t>(n), nowMs());
      return true;
    }
    if (n < 0 && (errno == EINTR)) continue;
    if (n < 0 && errno == EAGAIN) return true;
    return false;  // end of input or an error: the terminal is gone
  }
}

void CursesTerminal::lostTerminal() { fatalError("The terminal was closed"); }

void CursesTerminal::pump(int waitMs) {
  // While an escape sequence is unfinished, the wait for input ends when its escape
  // wait does, so that a lone Esc acts then. The callers wait again (with their idle
  // routine meanwhile) while the rest of the sequence is still allowed to come.
  const int left = decoder_.waitLeft(nowMs());
  struct pollfd p {STDIN_FILENO, POLLIN, 0};
  const int n = ::poll(&p, 1, left >= 0 && left < waitMs ? left : waitMs);
  if (n > 0) {
    if (!(p.revents & POLLIN)) lostTerminal();
    if (!readInput()) lostTerminal();
  }
  // Nothing came in time (or a signal, a resize, woke us): an overdue sequence ends.
  decoder_.expire(nowMs());
  // While the screen cannot be shown, the user cannot see what a key would do (an Esc at the
  // editor's last prompt throws the edits away): keys typed then are dropped.
  if (tooSmall_) {
    while (decoder_.hasKey()) decoder_.nextKey();
  }
}

bool CursesTerminal::keyAvailable() {
  sync();
  if (decoder_.hasKey()) return true;
  pump(kIdleWaitMs);
  return decoder_.hasKey();
}

uint16_t CursesTerminal::readKey() {
  while (!decoder_.hasKey()) {
    sync();
    pump(250);
  }
  return decoder_.nextKey();
}

bool CursesTerminal::consoleControlHeld() const {
  char state = TIOCL_GETSHIFTSTATE;
  if (::ioctl(STDIN_FILENO, TIOCLINUX, &state) != 0) return false;
  const auto bits = static_cast<unsigned char>(state);
  return (bits & ((1u << KG_CTRL) | (1u << KG_CTRLL) | (1u << KG_CTRLR))) != 0;
}

uint8_t CursesTerminal::shiftFlags() {
  if (!linuxConsole_) return decoder_.shiftFlags();
  uint8_t flags = 0;
  char state = TIOCL_GETSHIFTSTATE;
  if (::ioctl(STDIN_FILENO, TIOCLINUX, &state) == 0) {
    const auto bits = static_cast<unsigned char>(state);
    if (bits & (1u << KG_SHIFTL)) flags |= kLeftShift;
    if (bits & (1u << KG_SHIFTR)) flags |= kRightShift;
    if ((bits & (1u << KG_SHIFT)) && !(flags & (kLeftShift | kRightShift))) flags |= kLeftShift;
  }
  char leds = 0;
  if (::ioctl(STDIN_FILENO, KDGKBLED, &leds) == 0 && (leds & K_CAPSLOCK)) flags |= kCapsLock;
  return flags;
}

}  // namespace

std::unique_ptr<Terminal> Terminal::open(std::string* error) {
  if (gOpen != nullptr) {
    if (error != nullptr) *error = "The terminal is already open";
    return nullptr;
  }
  auto terminal = std::make_unique<CursesTerminal>();
  if (!terminal->start(error)) return nullptr;
  return terminal;
}

void fatalError(const char* message) {
  if (gOpen != nullptr) gOpen->restore();
  std::printf("\nTERMINAL ERROR: %s\n", message != nullptr ? message : "");
  std::fflush(stdout);
  std::exit(1);
}

}  // namespace platform
