// Tests of the terminal layer on a pseudo terminal: start-up, keys, output and restore.

#include "platform/terminal/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/scratch.h"

namespace platform {
namespace {

void show(Display& d, int row, const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    Cell cell{static_cast<uint8_t>(text[i]), 0x07};
    d.putCells(row, static_cast<int>(i), &cell, 1);
  }
  d.flush();
}

// A child process on a pseudo terminal of 80 x 25. The parent reads what the child
// writes, answers its start-up query like an xterm (optionally one that speaks the
// kitty protocol) and keeps the terminal's side open to read its modes.
class PtyChild {
 public:
  PtyChild(const std::function<void()>& body, bool kitty = false) : kitty_(kitty) {
    struct winsize size {};
    size.ws_row = 25;
    size.ws_col = 80;
    if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) return;
    ::tcgetattr(slave_, &original_);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(master_);
      ::setsid();
      ::ioctl(slave_, TIOCSCTTY, 0);
      ::dup2(slave_, 0);
      ::dup2(slave_, 1);
      ::dup2(slave_, 2);
      struct rlimit none {};
      ::setrlimit(RLIMIT_CORE, &none);  // the crash signals leave no core file
      ::setenv("TERM", "xterm", 1);
      ::unsetenv("LANG");
      ::unsetenv("LC_ALL");
      ::unsetenv("LC_CTYPE");
      body();
      ::_exit(0);
    }
  }
  ~PtyChild() {
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
  }

  bool started() const { return pid_ > 0; }

  /// Reads the child's output until it holds text; false after a generous time.
  bool waitFor(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (output_.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      if (!readSome(100)) return false;
    }
    return true;
  }
  void resize(int rows, int columns) {
    struct winsize size {};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ::ioctl(master_, TIOCSWINSZ, &size);  // the child gets SIGWINCH
  }
  /// Forgets the output read so far, so that waitFor sees only what comes next.
  void clearOutput() { output_.clear(); }
  void type(const std::string& bytes) { (void)!::write(master_, bytes.data(), bytes.size()); }
  struct termios modes() const {
    struct termios t {};
    ::tcgetattr(slave_, &t);
    return t;
  }
  const struct termios& original() const { return original_; }
  void signal(int sig) { ::kill(pid_, sig); }
  pid_t pid() const { return pid_; }
  /// Waits for the child to end, reading its last output; the wait status.
  int finish() {
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) readSome(50);
    reaped_ = true;
    while (readSome(0)) {
    }
    return status;
  }
  const std::string& output() const { return output_; }

 private:
  bool readSome(int waitMs) {
    struct pollfd p {master_, POLLIN, 0};
    if (::poll(&p, 1, waitMs) <= 0) return waitMs > 0;
    char buffer[4096];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;
    output_.append(buffer, static_cast<size_t>(n));
    if (!answered_ && output_.find("\x1b[c") != std::string::npos) {
      answered_ = true;
      type(kitty_ ? "\x1b[?0u\x1b[?62;22c" : "\x1b[?62;22c");
    }
    return true;
  }

  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
  bool kitty_ = false;
  bool answered_ = false;
  struct termios original_ {};
  std::string output_;
};

bool sameModes(const struct termios& a, const struct termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag && a.c_cflag == b.c_cflag &&
         a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

// True when output ends in the terminal's plain state (xterm): attributes and colours
// reset after the last colour was set, and the full-screen mode left. Updates leave
// their attributes in force, so only the way out can give this.
bool endsPlain(const std::string& output) {
  const size_t reset = output.rfind("\x1b(B\x1b[m");
  if (reset == std::string::npos) return false;
  std::string tail = output.substr(reset);
  const size_t defaultColours = tail.find("\x1b[39;49m");
  if (defaultColours != std::string::npos) tail.erase(defaultColours, 8);
  return tail.find("\x1b[3") == std::string::npos && tail.find("\x1b[4") == std::string::npos &&
         tail.find("\x1b[?1049l") != std::string::npos;
}

// Opens the terminal, shows READY and then each key read, until Esc.
void echoKeys() {
  std::string error;
  auto terminal = Terminal::open(&error);
  if (!terminal) ::_exit(3);
  show(terminal->display(), 0, "READY");
  for (int row = 1;; ++row) {
    const uint16_t key = terminal->keyboard().readKey();
    show(terminal->display(), row % 25, "KEY" + std::to_string(key) + "!");
    if (key == 27) break;
  }
}

class TerminalSignalTest : public ::testing::TestWithParam<int> {};

TEST_P(TerminalSignalTest, KilledChildLeavesTheTerminalAsItWas) {
  PtyChild child(echoKeys);
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.waitFor("READY")) << child.output();
  EXPECT_FALSE(child.modes().c_lflag & ICANON);  // the child had taken the terminal over
  child.signal(GetParam());
  const int status = child.finish();
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), GetParam());
  EXPECT_TRUE(sameModes(child.modes(), child.original()));
  EXPECT_TRUE(endsPlain(child.output())) << child.output();
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminalSignalTest,
                         ::testing::Values(SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGABRT));

TEST(TerminalTest, KeysArriveAsKeyCodesAndEscRestoresTheTerminal) {
  PtyChild child(echoKeys, /*kitty=*/true);
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.waitFor("READY")) << child.output();
  // The terminal said it speaks the kitty protocol: it is switched on ...
  EXPECT_NE(child.output().find("\x1b[>31u"), std::string::npos);
  // Only what changed is sent: a few bytes, not the whole screen.
  const size_t before = child.output().size();
  child.type("\x1bOP");
  EXPECT_TRUE(child.waitFor("KEY315!"));
  EXPECT_LT(child.output().size() - before, 200u);
  child.type("\x1b[1;2P");
  EXPECT_TRUE(child.waitFor("KEY340!"));
  child.type("\x1b[27u");
  const int status = child.finish();
  EXPECT_NE(child.output().find("KEY27!"), std::string::npos);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(sameModes(child.modes(), child.original()));
  // ... and off again at the end.
  EXPECT_NE(child.output().find("\x1b[<u"), std::string::npos);
  EXPECT_TRUE(endsPlain(child.output())) << child.output();
}

// CPU time a process has used, in nanoseconds (-1 when unknown).
long long cpuTimeNs(pid_t pid) {
  std::ifstream schedstat("/proc/" + std::to_string(pid) + "/schedstat");
  long long ns = -1;
  if (schedstat >> ns) return ns;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const size_t end = line.rfind(')');
  if (end == std::string::npos) return -1;
  std::istringstream fields(line.substr(end + 2));
  std::string field;
  long long user = 0, system = 0;
  for (int k = 3; k <= 15 && fields >> field; ++k) {
    if (k == 14) user = std::stoll(field);
    if (k == 15) system = std::stoll(field);
  }
  return (user + system) * (1000000000LL / ::sysconf(_SC_CLK_TCK));
}

TEST(TerminalTest, PiecesOfAKeyJoinWithinTheEscapeWaitWithoutSpinning) {
  PtyChild child([] {
    ::setenv("ESCDELAY", "1500", 1);
    echoKeys();
  });
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.waitFor("READY")) << child.output();
  // PgDn whose pieces come 600 ms apart: within this wait, one key. Meanwhile the
  // reader sleeps in poll instead of looking for input over and over.
  const long long before = cpuTimeNs(child.pid());
  child.type("\x1b");
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  child.type("[6");
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  const long long used = cpuTimeNs(child.pid()) - before;
  child.type("~");
  EXPECT_TRUE(child.waitFor("KEY337!")) << child.output();
  EXPECT_EQ(child.output().find("KEY27!"), std::string::npos);
  if (before >= 0) {
    EXPECT_LT(used, 300LL * 1000 * 1000) << "CPU time while waiting, ns";
  }
  // A lone Esc acts once the wait is over (and ends the child).
  child.type("\x1b");
  const int status = child.finish();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(child.output().find("KEY27!"), std::string::npos);
}

// Voluntary context switches of a process: each sleep that ended (-1 when unknown).
long long wakeUps(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stoll(line.substr(24));
  }
  return -1;
}

TEST(TerminalTest, IdleWaitSleepsUntilInputWhereNothingIsPolled) {
  // The key reader's loop: the idle routine runs whenever the wait ends without a key.
  PtyChild child([] {
    std::string error;
    auto terminal = Terminal::open(&error);
    if (!terminal) ::_exit(3);
    show(terminal->display(), 0, "READY");
    for (long idle = 0;;) {
      while (!terminal->keyboard().waitForKey()) ++idle;
      const uint16_t key = terminal->keyboard().readKey();
      show(terminal->display(), 1, "KEY" + std::to_string(key) + " IDLE" + std::to_string(idle) + "!");
      if (key == 27) break;
    }
  });
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.waitFor("READY")) << child.output();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // start-up is done
  const long long before = wakeUps(child.pid());
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const long long woken = wakeUps(child.pid()) - before;
  if (before >= 0) {
    EXPECT_LE(woken, 2) << "wake-ups in 1.5 s of waiting";
  }
  // A key still comes at once, and a resize still ends the wait.
  child.type("a");
  EXPECT_TRUE(child.waitFor("KEY97 IDLE")) << child.output();
  child.resize(20, 60);
  EXPECT_TRUE(child.waitFor("Terminal too small: 80 x 25 needed, 60 x 20 here")) << child.output();
  child.resize(25, 80);
  child.type("\x1b");
  const int status = child.finish();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(TerminalTest, XtermWithoutKittyTellsCtrlEnterThroughModifyOtherKeys) {
  PtyChild child(echoKeys);
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.waitFor("READY")) << child.output();
  EXPECT_EQ(child.output().find("\x1b[>31u"), std::string::npos);
  EXPECT_NE(child.output().find("\x1b[>4;1m"), std::string::npos);
  child.type("\x1b[27;5;13~");
  EXPECT_TRUE(child.waitFor("KEY10!"));
  child.type("\x1b[27;5;9~");
  EXPECT_TRUE(child.waitFor("KEY404!"));
  child.type("\x1b");
  const int status = child.finish();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(child.output().find("\x1b[>4m"), std::string::npos);  // back to the terminal's default
}

TEST(TerminalTest, TooSmallTerminalGetsOneLineAndTheScreenComesBack) {
  PtyChild child(echoKeys);
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.waitFor("READY")) << child.output();
  child.resize(20, 60);
  EXPECT_TRUE(child.waitFor("Terminal too small: 80 x 25 needed, 60 x 20 here")) << child.output();
  child.clearOutput();
  child.resize(30, 100);
  EXPECT_TRUE(child.waitFor("READY")) << child.output();
  child.type("\x1b");
  const int status = child.finish();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(child.output().find("KEY27!"), std::string::npos);
}

TEST(TerminalTest, FunctionKeysAreTheOnesTheTerminalsDescriptionNames) {
  // Each Shift+F key the entry describes (kf13..kf20 on the Linux console, kf13..kf24 on
  // xterm), F11 and F12 as themselves, and Shift+F9, which the Linux entry lacks, by
  // the built-in sequence.
  struct Case {
    const char* term;
    std::vector<std::pair<std::string, int>> keys;
  };
  const Case cases[] = {
      {"linux",
       {{"\x1b[25~", 340}, {"\x1b[26~", 341}, {"\x1b[28~", 342}, {"\x1b[29~", 343}, {"\x1b[31~", 344},
        {"\x1b[32~", 345}, {"\x1b[33~", 346}, {"\x1b[34~", 347}, {"\x1b[23~", 389}, {"\x1b[24~", 390},
        {"\x1b[[A", 315}, {"\x1b[20;2~", 348}, {"\x1b\t", 271}}},
      {"xterm",
       {{"\x1b[1;2P", 340}, {"\x1b[1;2Q", 341}, {"\x1b[1;2R", 342}, {"\x1b[1;2S", 343}, {"\x1b[15;2~", 344},
        {"\x1b[17;2~", 345}, {"\x1b[18;2~", 346}, {"\x1b[19;2~", 347}, {"\x1b[20;2~", 348},
        {"\x1b[21;2~", 349}, {"\x1b[23;2~", 391}, {"\x1b[24;2~", 392}, {"\x1b[23~", 389}}},
      {"rxvt", {{"\x1b[23~", 340}, {"\x1b[25~", 342}, {"\x1b[33~", 348}, {"\x1b[34~", 349}}},
      {"vt220", {{"\x1b[25~", 340}, {"\x1b[1;2R", 342}, {"\x1b[31~", 344}, {"\x1b[20;2~", 348}}},
  };
  for (const Case& c : cases) {
    PtyChild child([&c] {
      ::setenv("TERM", c.term, 1);
      echoKeys();
    });
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.waitFor("READY")) << child.output();
    for (const auto& [bytes, key] : c.keys) {
      child.clearOutput();
      child.type(bytes);
      EXPECT_TRUE(child.waitFor("KEY" + std::to_string(key) + "!"))
          << c.term << " " << ::testing::PrintToString(bytes) << ": " << child.output();
    }
    child.type("\x1b");
    const int status = child.finish();
    ASSERT_TRUE(WIFEXITED(status));
  }
}

TEST(TerminalTest, StopSignalGivesTheTerminalBackAndTakesItAgain) {
  // The child leads its own session, so no shell can stop it (its process group is
  // orphaned): a SIGTSTP, and the suspend key, give the terminal back and take it again
  // at once, the whole screen drawn again, the program's modes back.
  for (const std::string stop : {"signal", "key"}) {
    PtyChild child(echoKeys);
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.waitFor("READY")) << child.output();
    child.clearOutput();
    if (stop == "signal") {
      child.signal(SIGTSTP);
    } else {
      child.type("\x1a");
    }
    ASSERT_TRUE(child.waitFor("\x1b[?1049l")) << stop << ": " << child.output();
    const std::string givenBack = child.output().substr(0, child.output().find("\x1b[?1049l") + 8);
    EXPECT_TRUE(endsPlain(givenBack)) << stop << ": " << givenBack;
    EXPECT_NE(givenBack.find("\x1b[?25h"), std::string::npos) << stop << ": cursor shown";
    EXPECT_TRUE(child.waitFor("\x1b[?1049h")) << stop << ": " << child.output();
    EXPECT_TRUE(child.waitFor("READY")) << stop << ": " << child.output();
    EXPECT_FALSE(child.modes().c_lflag & ICANON);
    child.type("a");
    EXPECT_TRUE(child.waitFor("KEY97!")) << child.output();
    EXPECT_EQ(child.output().find("KEY26!"), std::string::npos) << child.output();
    child.type("\x1b");
    const int status = child.finish();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(sameModes(child.modes(), child.original()));
  }
}

TEST(TerminalTest, StopDuringAnUpdateWaitsForTheWholeUpdate) {
  // The child redraws the whole screen over and over while the parent reads nothing, so
  // that it is held in the middle of writing an update when SIGTSTP comes. The terminal
  // is given back after that update, not inside it: nothing of the update follows on
  // the screen given back, the next bytes after the reset take the terminal again.
  PtyChild child([] {
    std::string error;
    auto terminal = Terminal::open(&error);
    if (!terminal) ::_exit(3);
    show(terminal->display(), 0, "READY");
    terminal->keyboard().readKey();
    for (int round = 0; round < 60; ++round) {
      const Cell cell{static_cast<uint8_t>(round % 2 == 0 ? 'X' : 'Y'), static_cast<uint8_t>(round % 2 == 0 ? 0x1F : 0x70)};
      for (int row = 0; row < kScreenRows; ++row) {
        for (int column = 0; column < kScreenColumns; ++column) terminal->display().putCells(row, column, &cell, 1);
      }
      terminal->display().flush();
    }
    show(terminal->display(), 0, "DONE");
    terminal->keyboard().readKey();
  });
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.waitFor("READY")) << child.output();
  child.clearOutput();
  child.type("g");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the child's writes fill the line
  child.signal(SIGTSTP);
  ASSERT_TRUE(child.waitFor("DONE")) << ::testing::PrintToString(child.output().substr(0, 200));
  child.type("\x1b");
  const int status = child.finish();
  ASSERT_TRUE(WIFEXITED(status));
  const std::string& out = child.output();
  const size_t givenBack = out.find("\x1b[?1049l");
  ASSERT_NE(givenBack, std::string::npos);
  const size_t takenAgain = out.find("\x1b[?1049h", givenBack);
  ASSERT_NE(takenAgain, std::string::npos);
  const std::string between = out.substr(givenBack, takenAgain - givenBack);
  EXPECT_EQ(between.find_first_of("XY"), std::string::npos) << ::testing::PrintToString(between.substr(0, 300));
}

TEST(TerminalTest, PaddingGoesOutOnlyToATerminalWithoutFlowControl) {
  // Two descriptions made for the test: one whose cursor address needs 5 ms of padding,
  // and the same with flow control (xon), which needs none. The line runs at 9600 bits
  // per second: 5 ms are 4.8 characters of ten bits, so 5 NUL bytes follow each address.
  support::ScratchDirectory dir("ardgal-terminfo");
  {
    std::ofstream source(dir.file("pad.src"));
    source << "ardgal-pad|a terminal that needs padding,\n"
              "\tcols#80, lines#25, bel=^G, cr=\\r, clear=\\E[H\\E[2J,\n"
              "\tcup=\\E[%i%p1%d;%p2%dH$<5>, sgr0=\\E[m,\n"
              "ardgal-pad-xon|the same with flow control,\n\txon, use=ardgal-pad,\n";
  }
  const std::string compile = "tic -o '" + dir.path() + "' '" + dir.file("pad.src") + "' >/dev/null 2>&1";
  if (std::system(compile.c_str()) != 0) GTEST_SKIP() << "tic cannot compile a description here";
  for (const std::string term : {"ardgal-pad", "ardgal-pad-xon"}) {
    PtyChild child([&] {
      ::setenv("TERMINFO", dir.path().c_str(), 1);
      ::setenv("TERM", term.c_str(), 1);
      struct termios line {};
      ::tcgetattr(STDIN_FILENO, &line);
      ::cfsetospeed(&line, B9600);
      ::cfsetispeed(&line, B9600);
      ::tcsetattr(STDIN_FILENO, TCSANOW, &line);
      echoKeys();
    });
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.waitFor("READY")) << term << ": " << child.output();
    child.type("\x1b");
    const int status = child.finish();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << term;
    const std::string& out = child.output();
    if (term == "ardgal-pad-xon") {
      EXPECT_EQ(out.find('\0'), std::string::npos) << ::testing::PrintToString(out);
      continue;
    }
    // Every cursor address the program sent ("ESC [ row ; column H") has its padding.
    size_t addresses = 0;
    for (size_t at = out.find("\x1b["); at != std::string::npos; at = out.find("\x1b[", at + 1)) {
      const size_t end = out.find_first_not_of("0123456789;", at + 2);
      if (end == std::string::npos || out[end] != 'H' || out.compare(at, 7, "\x1b[H\x1b[2J") == 0) continue;
      ++addresses;
      const size_t next = out.find_first_not_of('\0', end + 1);
      const size_t pads = (next == std::string::npos ? out.size() : next) - (end + 1);
      EXPECT_EQ(pads, 5u) << ::testing::PrintToString(out.substr(at, end + 1 - at));
    }
    EXPECT_GE(addresses, 3u) << ::testing::PrintToString(out);
  }
}

TEST(TerminalTest, SerialTerminalKeepsFlowControlAndGetsTheCursorParked) {
  // vt100: flow control (xon) stays as found; the cursor, which it cannot hide, is
  // parked in the bottom right cell while the program has it hidden. An xterm gets
  // flow control off and the cursor hidden instead.
  struct Case {
    const char* term;
    bool ixon;
    const char* hidden;
  };
  for (const Case& c : {Case{"vt100", true, "\x1b[25;80H"}, Case{"xterm", false, "\x1b[?25l"}}) {
    PtyChild child([&c] {
      ::setenv("TERM", c.term, 1);
      std::string error;
      auto terminal = Terminal::open(&error);
      if (!terminal) ::_exit(3);
      terminal->display().placeCursor(3, 10);
      show(terminal->display(), 0, "READY");
      terminal->keyboard().readKey();
      terminal->display().placeCursor(25, 81);
      show(terminal->display(), 1, "HIDDEN");
      terminal->keyboard().readKey();
    });
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.waitFor("READY")) << child.output();
    EXPECT_EQ((child.modes().c_iflag & IXON) != 0, c.ixon) << c.term;
    EXPECT_TRUE(child.original().c_iflag & IXON);
    child.clearOutput();
    child.type("a");
    ASSERT_TRUE(child.waitFor("HIDDEN")) << child.output();
    EXPECT_TRUE(child.waitFor(c.hidden)) << c.term << ": " << child.output();
    child.type("b");
    const int status = child.finish();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_TRUE(sameModes(child.modes(), child.original())) << c.term;
  }
}

TEST(TerminalTest, FatalErrorRestoresThenReportsAndExitsWithOne) {
  PtyChild child([] {
    std::string error;
    auto terminal = Terminal::open(&error);
    if (!terminal) ::_exit(3);
    show(terminal->display(), 0, "READY");
    fatalError("Invalid Video I/O Mode (VC_VIO)");
  });
  ASSERT_TRUE(child.started());
  const int status = child.finish();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  // The pty turns LF into CR LF on output.
  EXPECT_NE(child.output().find("\r\nTERMINAL ERROR: Invalid Video I/O Mode (VC_VIO)\r\n"), std::string::npos);
  EXPECT_TRUE(endsPlain(child.output().substr(0, child.output().find("\r\nTERMINAL ERROR")))) << child.output();
  EXPECT_TRUE(sameModes(child.modes(), child.original()));
}

TEST(TerminalTest, OpenRefusesWhatIsNotATerminal) {
  // Standard input from /dev/null; the reason goes back to the caller.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    std::string error;
    auto terminal = Terminal::open(&error);
    ::_exit(terminal == nullptr && error.find("not a terminal") != std::string::npos ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  PtyChild unknown([] {
    ::setenv("TERM", "no-such-terminal-type", 1);
    std::string error;
    auto terminal = Terminal::open(&error);
    ::_exit(terminal == nullptr && error.find("no-such-terminal-type") != std::string::npos ? 0 : 1);
  });
  ASSERT_TRUE(unknown.started());
  status = unknown.finish();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << unknown.output();
}

}  // namespace
}  // namespace platform
