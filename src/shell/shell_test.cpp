// Tests of the shell: start-up screen, menu, prompts and actions on a memory screen.

#include "shell/shell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/terminal/display.h"
#include "platform/terminal/keyboard.h"
#include "screen/key_codes.h"
#include "support/files.h"
#include "support/process_state.h"
#include "support/scratch.h"
#include "support/terminal_doubles.h"

namespace fs = std::filesystem;
using support::MemoryDisplay;
using support::ScriptedKeyboard;
using screen::KeyCode;
namespace key = screen::key;

namespace {

using support::readFile;
using support::writeFile;

/// Scripted keys; a key pushed with snapshot set records the screen just before the
/// program reads it, so a test sees what the user saw when pressing it.
class SnapshotKeyboard : public platform::Keyboard {
 public:
  void push(KeyCode key, bool snapshot = false) {
    keys_.push(key);
    snapshots_.push_back(snapshot);
  }
  void onSnapshot(std::function<void()> take) { take_ = std::move(take); }
  int pending() const { return keys_.pending(); }
  bool keyAvailable() override { return keys_.keyAvailable(); }
  uint8_t shiftFlags() override { return keys_.shiftFlags(); }
  uint16_t readKey() override {
    if (!snapshots_.empty()) {
      if (snapshots_.front() && take_) take_();
      snapshots_.pop_front();
    }
    return keys_.readKey();
  }

 private:
  ScriptedKeyboard keys_;
  std::deque<bool> snapshots_;
  std::function<void()> take_;
};

/// A shell on a memory display, started in a fresh empty directory.
class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    processBefore_ = support::processState();
    dir_ = support::scratchDirectory("shell_test_");
    fs::current_path(dir_);
    state_ = std::make_unique<core::CompileState>();
    screen_ = std::make_unique<screen::Screen>(display_, keys_);
    shell_ = std::make_unique<shell::Shell>(*screen_, *state_);
  }
  void TearDown() override {
    shell_.reset();
    screen_.reset();
    state_.reset();
    fs::current_path(previous_);
    support::removeScratchDirectory(dir_.string());
    EXPECT_EQ(support::processState(), processBefore_) << "the test left its process changed";
  }

  void start(const shell::Options& options = {}) {
    screen_->initVideo(0);
    std::string error;
    ASSERT_TRUE(shell_->start(options, &error)) << error;
    keys_.onSnapshot([this] { snapshots_.push_back(screenText()); });
  }
  /// Types the text, then the key that ends the field.
  void type(const std::string& text, KeyCode end = key::Enter) {
    for (unsigned char c : text) keys_.push(c);
    keys_.push(end);
  }
  /// The next key is read after a snapshot of the screen.
  void snapshotThen(KeyCode k) { keys_.push(k, true); }
  std::string screenText() const {
    std::string text;
    for (int row = 0; row < platform::kScreenRows; ++row) text += display_.rowText(row) + "\n";
    return text;
  }
  /// Row of a snapshot (screen rows).
  static std::string rowOf(const std::string& snapshot, int row) {
    std::istringstream in(snapshot);
    std::string line;
    for (int i = 0; i <= row; ++i) std::getline(in, line);
    return line;
  }
  /// Text at (row, column) inside a bordered window's frame, as the display shows it.
  std::string inWindow(screen::WindowId id, int row, int column, int length) {
    const screen::WindowEntry* w = screen_->window(id);
    return display_.rowText(w->top + 1 + row, w->left + 1 + column, length);
  }
  bool itemDisabled(const char* name) {
    return (screen_->findMenuItem(shell_->menu(), name)->flags & 1) != 0;
  }

  fs::path previous_, dir_;
  std::string processBefore_;
  MemoryDisplay display_;
  SnapshotKeyboard keys_;
  std::unique_ptr<core::CompileState> state_;
  std::unique_ptr<screen::Screen> screen_;
  std::unique_ptr<shell::Shell> shell_;
  std::vector<std::string> snapshots_;
};

TEST(OptionsTest, OnlyTheSecondCharacterOfDashArgumentsCountsAndLaterWins) {
  struct Case {
    std::vector<const char*> args;
    int palette;
    bool monochrome, fast, help = false, version = false;
  } cases[] = {
      {{}, 7, false, false},
      {{"-3", "-b"}, 3, true, false},
      {{"-12"}, 1, false, false},
      {{"-x", "file.pld", "-"}, 7, false, false},
      {{"-5", "-2", "-Fast"}, 2, false, true},
      {{"-B", "-f"}, 7, true, true},
      {{"--help", "-4"}, 4, false, false, true, false},
      {{"--version"}, 7, false, false, false, true},
      {{"--helpme", "--Version", "--"}, 7, false, false},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv{"ardgal"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const shell::Options o = shell::parseOptions(static_cast<int>(argv.size()), argv.data());
    const std::string what = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(o.palette, c.palette) << what;
    EXPECT_EQ(o.monochrome, c.monochrome) << what;
    EXPECT_EQ(o.fastVideo, c.fast) << what;
    EXPECT_EQ(o.help, c.help) << what;
    EXPECT_EQ(o.version, c.version) << what;
  }
}

TEST_F(ShellTest, WindowsHaveTheirGeometryFlagsTitlesAndPalette) {
  start({3, true, true});
  ASSERT_TRUE(screen_->monochrome());
  EXPECT_EQ(screen_->videoMode(), 1);
  const screen::Palette& p = screen_->palette(3);
  struct Expect {
    screen::WindowId id;
    int top, bottom, flags;
    const char* title;
  } expected[] = {
      {shell_->windows().top, 0, 3, 0x84, nullptr},
      {shell_->windows().work, 4, 16, 0xAE, nullptr},
      {shell_->windows().help, 3, 3, 0x0C, nullptr},
      {shell_->windows().input, 17, 20, 0xAE, " Input File "},
      {shell_->windows().output, 21, 24, 0xAE, " Output File "},
  };
  for (const Expect& e : expected) {
    const screen::WindowEntry* w = screen_->window(e.id);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->top, e.top);
    EXPECT_EQ(w->bottom, e.bottom);
    EXPECT_EQ(w->left, 0);
    EXPECT_EQ(w->right, 79);
    EXPECT_EQ(w->flags & 0xFFE, e.flags & 0xFFE) << e.top;
    EXPECT_EQ(w->hasTitle, e.title != nullptr) << e.top;
    if (e.title != nullptr) { EXPECT_EQ(w->titleText, e.title); }
    EXPECT_EQ(w->clear, p.clear);
    EXPECT_EQ(w->text, p.text);
    EXPECT_EQ(w->border, p.border);
  }
  EXPECT_EQ(shell_->normalColour(), p.clear);
  EXPECT_EQ(shell_->highlightColour(), p.highlight);
  EXPECT_TRUE(screen_->window(shell_->windows().input)->bordered());
}

TEST_F(ShellTest, MenuAndAboutPanelAtStart) {
  start();
  const screen::Palette& p = screen_->palette(7);
  screen::Menu* menu = shell_->menu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->title, shell::kMenuTitle);
  EXPECT_EQ(menu->flags, 0x121);
  EXPECT_EQ(menu->normal, p.text);
  EXPECT_EQ(menu->highlight, p.highlight);
  EXPECT_EQ(menu->disabled, p.dim);
  EXPECT_EQ(menu->border, p.border);
  const char* names[] = {"NEW SOURCE ", "JEDEC ", "LIST ", "DIR ", "ChDIR ", "EDIT "};
  ASSERT_EQ(menu->items.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(menu->items[i]->name, names[i]);
    EXPECT_EQ(menu->items[i]->flags, i == 1 || i == 2 ? 0x101 : 0x100) << names[i];
  }
  EXPECT_EQ(menu->items[4]->helpText, "Select a different directory ");
  const screen::WindowId work = shell_->windows().work;
  EXPECT_EQ(inWindow(work, 3, 25, 24), "ARDOVAN Microelectronics");
  EXPECT_EQ(inWindow(work, 4, 32, 14), "GAL  ASSEMBLER");
  EXPECT_EQ(inWindow(work, 5, 32, 14), "Developed   by");
}

TEST_F(ShellTest, RunTakesTheOptionsAfterTheVideoStartAndEndsWithExitCode0) {
  struct Case {
    std::vector<const char*> argv;
    int palette;
    bool monochrome;
  } cases[] = {
      {{"ardgal", "-5", "-12", "-x", "file.pld"}, 1, false},
      {{"ardgal", "-b", "-3"}, 3, true},
  };
  for (const Case& c : cases) {
    shell_ = std::make_unique<shell::Shell>(*screen_, *state_);
    int clear = -1, text = -1;
    bool monochrome = false;
    keys_.onSnapshot([&] {
      const screen::WindowEntry* work = screen_->window(shell_->windows().work);
      clear = work->clear;
      text = work->text;
      monochrome = screen_->monochrome();
    });
    snapshotThen(key::Esc);
    EXPECT_EQ(shell_->run(static_cast<int>(c.argv.size()), c.argv.data()), 0) << c.argv[1];
    EXPECT_EQ(monochrome, c.monochrome) << c.argv[1];
    EXPECT_EQ(clear, screen_->palette(c.palette).clear) << c.argv[1];
    EXPECT_EQ(text, screen_->palette(c.palette).text) << c.argv[1];
    EXPECT_EQ(screen_->openWindowCount(), 0);
    EXPECT_EQ(display_.cursorRow(), 23);
    // The default palette would not pass for the one asked for.
    if (!c.monochrome) {
      EXPECT_NE(screen_->palette(c.palette).text, screen_->palette(7).text);
    }
  }
}

TEST_F(ShellTest, HighlightSkipsDisabledItemsAndEscEndsWithCursorOnRow23) {
  start();
  // Right from NEW SOURCE lands on DIR; its help line shows while the menu waits.
  keys_.push(key::Right);
  snapshotThen(key::Left);
  snapshotThen('j');  // a disabled item's letter does nothing
  snapshotThen(key::Esc);
  shell_->runMenu();
  ASSERT_EQ(snapshots_.size(), 3u);
  EXPECT_EQ(rowOf(snapshots_[0], 3).substr(1, 22), "Print a disk directory");
  EXPECT_EQ(rowOf(snapshots_[1], 3).substr(1, 32), "Get a source file and compile it");
  EXPECT_EQ(rowOf(snapshots_[2], 3).substr(1, 32), "Get a source file and compile it");
  shell_->close();
  EXPECT_EQ(screen_->openWindowCount(), 0);
  EXPECT_EQ(display_.cursorRow(), 23);
  EXPECT_EQ(display_.rowText(10), std::string(80, ' '));
}

TEST_F(ShellTest, ReadPromptCompletesTheNameCreatesTheMessageFileAndKeepsTheExtension) {
  start();
  writeFile("test.pld", "DEVICE X;\n");
  writeFile("TEST.SRC", "x");
  writeFile("A.B", "y");
  writeFile("X..Y", "z");
  struct Case {
    std::string typed;
    const char* opened;     // sourceFileName after the prompt
    const char* errFile;    // created on disk
    const char* extension;  // default of the next prompt
  } cases[] = {
      {"test", "TEST.PLD", "TEST.ERR", "PLD"},
      {"test.src", "TEST.SRC", "TEST.ERR", "SRC"},
      {"x..y", "X..Y  ", "X..ERR", "Y  "},  // the last of two points counts
      {"a.b", "A.B  ", "A.ERR", "B  "},
  };
  for (const Case& c : cases) {
    for (const char* old : {"TEST.ERR", "A.ERR", "X..ERR"}) fs::remove(old);
    state_->fileNameEntered = false;
    type(c.typed);
    platform::File source;
    ASSERT_TRUE(shell_->promptReadFile(shell_->defaultExtension(), state_->sourceFileName, source))
        << c.typed;
    EXPECT_TRUE(source.isOpen());
    EXPECT_STREQ(state_->sourceFileName, c.opened);
    EXPECT_STREQ(shell_->defaultExtension(), c.extension);
    EXPECT_TRUE(fs::exists(c.errFile)) << c.typed;
    EXPECT_EQ(screen_->currentWindow(), shell_->windows().work);
  }
  // The next prompt offers the last name and names the last extension.
  snapshotThen(key::Esc);
  platform::File source;
  EXPECT_FALSE(shell_->promptReadFile(shell_->defaultExtension(), state_->sourceFileName, source));
  EXPECT_EQ(rowOf(snapshots_.back(), 18).substr(2, 54), "Please enter file name (ESC to abort) (.B   assumed ) ");
  EXPECT_EQ(rowOf(snapshots_.back(), 19).substr(1, 6), "A.B   ");
  EXPECT_STREQ(state_->sourceFileName, "A.B  ");  // Esc keeps the last compile's name
}

TEST_F(ShellTest, ReadPromptAsksAgainWhenTheSourceCannotBeOpened) {
  start();
  type("missing");
  snapshotThen(' ');
  keys_.push(key::Esc);
  platform::File source;
  char extension[4] = "PLD";
  EXPECT_FALSE(shell_->promptReadFile(extension, state_->sourceFileName, source));
  ASSERT_FALSE(snapshots_.empty());
  EXPECT_EQ(rowOf(snapshots_.back(), 18).substr(1, 78),
            "Can't open file press any key to continue" + std::string(37, ' '));
  EXPECT_TRUE(fs::exists("MISSING.ERR"));
  EXPECT_FALSE(state_->fileNameEntered);
}

// A pipe, a directory or a device is no source: refused at once, before its message file
// is made, and the prompt asks again.
TEST_F(ShellTest, ReadPromptRefusesNamesThatAreNoFiles) {
  start();
  ASSERT_TRUE(support::makeFifo("FIFO.PLD"));
  fs::create_directory("DIR.PLD");
  fs::create_symlink("/dev/zero", "ZERO.PLD");
  const char* names[] = {"fifo", "dir", "zero"};
  for (const char* name : names) {
    type(name);
    snapshotThen(' ');
  }
  keys_.push(key::Esc);
  platform::File source;
  char extension[4] = "PLD";
  EXPECT_FALSE(shell_->promptReadFile(extension, state_->sourceFileName, source));
  ASSERT_EQ(snapshots_.size(), std::size(names));
  for (const std::string& snapshot : snapshots_)
    EXPECT_EQ(rowOf(snapshot, 18).substr(1, 78), "Can't open file press any key to continue" + std::string(37, ' '));
  for (const char* made : {"FIFO.ERR", "DIR.ERR", "ZERO.ERR"}) EXPECT_FALSE(fs::exists(made)) << made;
  EXPECT_EQ(keys_.pending(), 0);
}

TEST_F(ShellTest, ReadPromptRefusesASourceItsOwnCompileWouldOverwrite) {
  start();
  // The message file is created before the source is read, the product-term file
  // written while it is open: either would destroy the source.
  writeFile("KEEP.ERR", "messages");
  writeFile("keep.out", "terms");
  writeFile("link.pld", "source");
  fs::create_symlink("link.pld", "LINK.ERR");
  for (const char* typed : {"keep.err", "keep.out", "link"}) {
    type(typed);
    snapshotThen(' ');
    keys_.push(key::Esc);
    snapshots_.clear();
    platform::File source;
    EXPECT_FALSE(shell_->promptReadFile(shell_->defaultExtension(), state_->sourceFileName, source)) << typed;
    ASSERT_EQ(snapshots_.size(), 1u) << typed;
    EXPECT_EQ(rowOf(snapshots_[0], 18).substr(1, 78),
              "Source would be overwritten by its ERR or OUT file press any key to continue  ")
        << typed;
    EXPECT_EQ(readFile("KEEP.ERR"), "messages") << typed;
    EXPECT_EQ(readFile("keep.out"), "terms") << typed;
    EXPECT_EQ(readFile("link.pld"), "source") << typed;
    EXPECT_EQ(keys_.pending(), 0) << typed;
  }
}

TEST_F(ShellTest, WritePromptProposesTheNameAndAsksBeforeOverwriting) {
  start();
  // A new file: the proposal is the template with the extension replaced.
  snapshotThen(key::Enter);
  platform::File out;
  ASSERT_TRUE(shell_->promptWriteFile("DOC", "TEST.PLD", out));
  EXPECT_EQ(rowOf(snapshots_.back(), 22).substr(2, 53), "Please enter file name (ESC to abort) (.DOC assumed )");
  EXPECT_EQ(rowOf(snapshots_.back(), 23).substr(1, 9), "TEST.DOC ");
  out.write("old");
  ASSERT_TRUE(out.close());
  ASSERT_EQ(readFile("TEST.DOC"), "old");

  // An existing file: "n" or Esc at the question leaves it unchanged; Y (preset) overwrites.
  for (KeyCode answer : {KeyCode('n'), key::Esc}) {
    keys_.push(key::Enter);
    snapshotThen(answer);
    if (answer != key::Esc) keys_.push(key::Enter);
    snapshotThen(' ');
    EXPECT_FALSE(shell_->promptWriteFile("DOC", "TEST.PLD", out));
    EXPECT_EQ(readFile("TEST.DOC"), "old");
    const std::string question = rowOf(snapshots_[snapshots_.size() - 2], 22);
    EXPECT_EQ(question.substr(1, 50), "Filename already exists. Overwrite ( y/n ) ?      ");
    EXPECT_EQ(question.substr(51, 2), "Y ");
    EXPECT_EQ(rowOf(snapshots_.back(), 22).substr(1, 59), " Process aborted. Press any key                            ");
  }
  keys_.push(key::Enter);
  keys_.push(key::Enter);
  ASSERT_TRUE(shell_->promptWriteFile("DOC", "TEST.PLD", out));
  ASSERT_TRUE(out.close());
  EXPECT_EQ(readFile("TEST.DOC"), "");
  EXPECT_EQ(screen_->currentWindow(), shell_->windows().work);
}

TEST_F(ShellTest, WritePromptReportsAFileThatCannotBeCreated) {
  start();
  type("NODIR/X.JED");
  snapshotThen(' ');
  platform::File out;
  EXPECT_FALSE(shell_->promptWriteFile("JED", "TEST.PLD", out));
  EXPECT_EQ(rowOf(snapshots_.back(), 22).substr(1, 61), " can't open press any key to continue                        ");

  // A pipe with no reader, or a device, is refused without waiting, after the question.
  ASSERT_TRUE(support::makeFifo("FIFO.JED"));
  fs::create_symlink("/dev/null", "NULL.JED");
  for (const char* name : {"FIFO.JED", "NULL.JED"}) {
    SCOPED_TRACE(name);
    type(name);
    keys_.push(key::Enter);  // overwrite: Y
    snapshotThen(' ');
    EXPECT_FALSE(shell_->promptWriteFile("JED", "TEST.PLD", out));
    EXPECT_EQ(rowOf(snapshots_.back(), 22).substr(1, 61), " can't open press any key to continue                        ");
  }
  EXPECT_TRUE(fs::is_fifo("FIFO.JED"));
}

TEST_F(ShellTest, DirectoryListingPagesFiftyNames) {
  start();
  for (int count : {51, 50}) {
    for (const auto& entry : fs::directory_iterator(dir_)) fs::remove(entry.path());
    for (int i = 0; i < count; ++i) writeFile("F" + std::to_string(100 + i) + ".PLD", "");
    keys_.push(key::Enter);  // "???"
    snapshotThen(' ');
    snapshotThen(' ');
    snapshots_.clear();
    shell_->listDirectory();
    ASSERT_EQ(snapshots_.size(), 2u);
    // First page: rows 0-9 full, five names a row at columns 1, 17, 33, 49, 65.
    EXPECT_EQ(rowOf(snapshots_[0], 5 + 10).substr(1, 19), "More; Press any key");
    for (int row : {0, 9})
      for (int column : {1, 17, 33, 49, 65}) {
        const std::string name = rowOf(snapshots_[0], 5 + row).substr(1 + column, 12);
        EXPECT_EQ(name[0], 'F') << name;
        EXPECT_EQ(name.substr(4), "    .PLD") << name;
      }
    // Second page: the 51st name at row 0, column 1, or nothing.
    EXPECT_EQ(rowOf(snapshots_[1], 5 + 10).substr(1, 15), " Press any key ");
    const std::string first = rowOf(snapshots_[1], 5).substr(2, 12);
    if (count == 51)
      EXPECT_EQ(first.substr(8), ".PLD") << first;
    else
      EXPECT_EQ(first, std::string(12, ' '));
    EXPECT_EQ(rowOf(snapshots_[1], 5).substr(2 + 16, 12), std::string(12, ' '));
  }
}

TEST_F(ShellTest, DirectoryPatternFromTheField) {
  start();
  for (const char* name : {"a.pld", "b.plx", "c.p", "d.txt"}) writeFile(name, "");
  struct Case {
    std::string typed;
    KeyCode end;
    std::vector<std::string> shown;
  } cases[] = {
      {"pld", key::Enter, {"A       .PLD"}},
      {"p", key::Enter, {"A       .PLD", "B       .PLX", "C       .P  "}},
      {"x", key::Esc, {"A       .PLD", "B       .PLX", "C       .P  ", "D       .TXT"}},
      {"zzz", key::Enter, {}},
  };
  for (const Case& c : cases) {
    type(c.typed, c.end);
    if (!c.shown.empty()) snapshotThen(' ');
    snapshots_.clear();
    shell_->listDirectory();
    EXPECT_EQ(keys_.pending(), 0) << c.typed;
    if (c.shown.empty()) {
      EXPECT_TRUE(snapshots_.empty()) << "no file: no wait";
      continue;
    }
    ASSERT_EQ(snapshots_.size(), 1u) << c.typed;
    const std::string row = rowOf(snapshots_[0], 5);
    std::vector<std::string> shown;
    for (int column = 1; column < 78; column += 16)
      if (row[1 + column] != ' ') shown.push_back(row.substr(1 + column, 12));
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, c.shown) << c.typed;
  }
}

TEST_F(ShellTest, ChangeDirectoryMovesOnlyOnAnExistingPathAccepted) {
  start();
  fs::create_directory("sub");
  const fs::path here = fs::current_path();
  type("nowhere");
  shell_->changeDirectory();
  EXPECT_EQ(fs::current_path(), here);
  type("sub", key::Esc);
  shell_->changeDirectory();
  EXPECT_EQ(fs::current_path(), here);
  type("");
  shell_->changeDirectory();
  EXPECT_EQ(fs::current_path(), here);
  type("SUB");  // found whatever its case on disk
  shell_->changeDirectory();
  EXPECT_EQ(fs::current_path(), here / "sub");
  EXPECT_EQ(inWindow(shell_->windows().work, 0, 0, 5), "Path:");
}

TEST_F(ShellTest, EditorGetsTheShellsWindowsAndDirectoryCommands) {
  start();
  keys_.push(key::F8);     // the shell's DIR from inside the editor
  snapshotThen(key::Esc);  // at the file-type field; no file matches, so no wait
  keys_.push(key::F9);     // the load prompt in the input window
  snapshotThen(key::Esc);
  keys_.push(key::Esc);    // leave the editor
  snapshotThen(key::Esc);  // the final prompt in the output window: lose the edits
  shell_->editAction();
  ASSERT_EQ(snapshots_.size(), 3u);
  EXPECT_EQ(rowOf(snapshots_[0], 5).substr(1, 30), "Enter file type ( i.e. .PLD ) ");
  EXPECT_EQ(rowOf(snapshots_[1], 18).substr(1, 38), "Please enter file name (ESC to abort) ");
  EXPECT_EQ(rowOf(snapshots_[2], 22).substr(2, 43), "Please enter file name (ESC to lose edits) ");
  EXPECT_EQ(screen_->currentWindow(), shell_->windows().work);
  EXPECT_EQ(keys_.pending(), 0);
}

/// Compiles through the menu actions with the bundled device data base.
class CompileTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    state_->dataBaseSearch.explicitPath = ARDGAL_DEVICE_DB;  // the bundled data base
    start();
  }
  /// Runs NEW SOURCE on the name typed over the offered one.
  void compile(const std::string& name) {
    for (unsigned char c : name) keys_.push(c);
    for (int i = 0; i < 12; ++i) keys_.push(key::Del);
    keys_.push(key::Enter);
    shell_->compileSource();
    EXPECT_EQ(keys_.pending(), 0);
  }
  std::string work(int row) { return inWindow(shell_->windows().work, row, 0, 78); }
  void expectAvailable(bool jedec, bool list) {
    EXPECT_EQ(!itemDisabled(shell::kJedecItem), jedec);
    EXPECT_EQ(!itemDisabled(shell::kListItem), list);
  }
};

const char* kHeader = "DEVICE GAL16V8;\nPIN 2 = A; PIN 3 = B; PIN 4 = C; PIN 19 = X;\n";

TEST_F(CompileTest, StatusStaircaseAndTheAvailabilityOfJedecAndList) {
  writeFile("good.pld", std::string(kHeader) + "X = A & B;\n");
  // Nine products for one output: the product-term file is written, the rows do not fit.
  writeFile("wide.pld", std::string(kHeader) + "SIGNATURE WIDE;\nX = A&B&C | A&!B&C | !A&B&C | !A&!B&C | A&B&!C | A&!B&!C | !A&B&!C | "
                                               "!A&!B&!C | A;\n");
  writeFile("bad.pld", std::string(kHeader) + "X = A & ;\n");

  compile("good");
  EXPECT_EQ(work(0), " Checking Syntax" + std::string(62, ' '));
  EXPECT_EQ(work(1).substr(0, 27), "  Translating equation for ");
  EXPECT_EQ(work(2), "   Determining device architecture " + std::string(43, ' '));
  EXPECT_EQ(work(3), "    Assembling equations " + std::string(53, ' '));
  EXPECT_EQ(work(4), "     Equations assembled " + std::string(53, ' '));
  EXPECT_EQ(work(5), std::string(78, ' '));
  expectAvailable(true, true);

  // Esc at the prompt keeps the last compile's outputs.
  keys_.push(key::Esc);
  shell_->compileSource();
  EXPECT_EQ(work(0), " Compile aborted" + std::string(62, ' '));
  expectAvailable(true, true);
  EXPECT_STREQ(state_->sourceFileName, "GOOD.PLD");

  for (int row = 5; row <= 10; ++row) EXPECT_EQ(work(row), std::string(78, ' ')) << row;

  compile("wide");
  EXPECT_EQ(work(3).substr(0, 25), "    Assembling equations ");
  // The last status line says the compile stopped; the message file's first lines follow.
  EXPECT_EQ(work(4), "     Too many product terms. Compile aborted" + std::string(34, ' '));
  EXPECT_EQ(work(5), std::string(78, ' '));
  EXPECT_EQ(work(6), " Messages in WIDE.ERR:" + std::string(56, ' '));
  EXPECT_EQ(work(7), "  Too many product terms in equation for output  X" + std::string(28, ' '));
  EXPECT_EQ(work(8), std::string(78, ' '));
  expectAvailable(false, true);
  EXPECT_STRNE(state_->signatureText, "");

  compile("bad");
  EXPECT_STREQ(state_->signatureText, "");
  EXPECT_EQ(work(0), " Syntax errors found. Compile aborted" + std::string(41, ' '));
  expectAvailable(false, false);
  // The message file is complete on disk while the program runs on.
  const std::string messages = readFile("BAD.ERR");
  EXPECT_NE(messages.find("on line #3"), std::string::npos) << messages;
  EXPECT_EQ(messages.substr(0, 2), "\r\n");  // written in the text convention
}

TEST_F(CompileTest, ACompileThatFailsAfterTheChecksSaysWhereItStoppedAndShowsWhy) {
  struct Case {
    const char* name;
    std::string source;
    int row;              // the abort line's row
    const char* aborted;  // its text
    std::vector<std::string> shown;  // rows 7 on
    const char* header;
  } cases[] = {
      {"mode", "DEVICE GAL16V8;\nPIN 1 = CLK; PIN 2 = A; PIN 19 = X; PIN 18 = Y;\nX.D = A;\nY = X & A & CLK;\n", 3,
       "    Device architecture not selected. Compile aborted",
       {"  CLK is not an input in the selected mode", "  In equation beginning on line number 4"},
       " Messages in MODE.ERR:"},
      {"many", std::string(kHeader) + "PIN 5 = D; PIN 18 = Y;\nX = A&B&C | A&!B&C | !A&B&C | !A&!B&C | A&B&!C | "
                                      "A&!B&!C | !A&B&!C | !A&!B&!C | A&B | A&C | B&C;\nY = A & B & C & D;\n",
       4, "     Too many product terms. Compile aborted",
       {"  Too many product terms in equation for output  X (3 times)"}, " Messages in MANY.ERR:"},
  };
  for (const Case& c : cases) {
    writeFile(std::string(c.name) + ".pld", c.source);
    compile(c.name);
    EXPECT_EQ(work(c.row), c.aborted + std::string(78 - std::strlen(c.aborted), ' ')) << c.name;
    EXPECT_EQ(work(6), c.header + std::string(78 - std::strlen(c.header), ' ')) << c.name;
    for (size_t i = 0; i < c.shown.size(); ++i)
      EXPECT_EQ(work(7 + static_cast<int>(i)), c.shown[i] + std::string(78 - c.shown[i].size(), ' ')) << c.name;
    EXPECT_EQ(work(7 + static_cast<int>(c.shown.size())), std::string(78, ' ')) << c.name;
  }
}

TEST_F(CompileTest, AMessageFileThatCannotBeCreatedIsReportedAndTheCompileRuns) {
  writeFile("good.pld", std::string(kHeader) + "X = A & B;\n");
  // In the way of the message file: a directory, or a pipe with no reader, which is never
  // opened (opening it to write would wait for ever).
  const std::function<bool()> obstacles[] = {
      [] { return fs::create_directory("GOOD.ERR"); },
      [] { return support::makeFifo("GOOD.ERR"); },
  };
  for (const auto& makeObstacle : obstacles) {
    ASSERT_TRUE(makeObstacle());
    compile("good");
    EXPECT_TRUE(shell_->messageFileLost());
    EXPECT_EQ(work(4).substr(0, 25), "     Equations assembled ");
    EXPECT_EQ(work(10).substr(0, 69), " Can't create the message file: the messages of this compile are lost");
    expectAvailable(true, true);
    fs::remove("GOOD.ERR");
  }
}

TEST_F(CompileTest, JedecAndListWriteTheirFilesFromTheLastCompile) {
  writeFile("good.pld", std::string(kHeader) + "X = A & B;\n");
  compile("good");
  ASSERT_FALSE(itemDisabled(shell::kJedecItem));

  keys_.push(key::Enter);
  shell_->writeJedecFile();
  EXPECT_EQ(work(0).substr(0, 20), " Jedec file written ");
  const std::string jedec = readFile("GOOD.JED");
  ASSERT_FALSE(jedec.empty());
  EXPECT_EQ(jedec.front(), '\x02');
  EXPECT_EQ(jedec.back(), '\x1a');

  keys_.push(key::Enter);
  shell_->writeDocument();
  EXPECT_EQ(work(0).substr(0, 21), "Document file written");
  EXPECT_NE(readFile("GOOD.DOC").find(shell::kMenuTitle), std::string::npos);

  // Esc at the document prompt writes nothing and says so.
  keys_.push(key::Esc);
  shell_->writeDocument();
  EXPECT_EQ(work(0).substr(0, 56), "Unable to open document file. Document operation aborted");

  // Neither file may replace the product-term file that LIST reads (found ignoring case).
  const std::string terms = readFile("GOOD.OUT");
  for (int (shell::Shell::*action)() : {&shell::Shell::writeJedecFile, &shell::Shell::writeDocument}) {
    for (unsigned char c : std::string("good.out")) keys_.push(c);
    keys_.push(key::Enter);
    snapshotThen(' ');
    (shell_.get()->*action)();
    EXPECT_EQ(rowOf(snapshots_.back(), 22).substr(1, 66),
              "That is the product term file LIST reads press any key to continue");
    EXPECT_EQ(readFile("GOOD.OUT"), terms);
    EXPECT_EQ(keys_.pending(), 0);
  }
  keys_.push(key::Enter);
  shell_->writeDocument();
  EXPECT_NE(readFile("GOOD.DOC").find("=\t A &  B;"), std::string::npos) << readFile("GOOD.DOC");

  // After a change of directory LIST still reads this compile's terms, not a GOOD.OUT there.
  fs::create_directory("other");
  writeFile("other/GOOD.OUT", ".i 45\n.o 1\n.p 1\n0-------------------------------------------- 1\n");
  fs::current_path("other");
  keys_.push(key::Enter);
  shell_->writeDocument();
  const std::string moved = readFile("GOOD.DOC");
  fs::current_path("..");
  EXPECT_NE(moved.find("=\t A &  B;"), std::string::npos) << moved;
}

// JEDEC and LIST on a full disk: the old file stays byte for byte, the error is shown and
// no temporary file is left. A small tmpfs where one can be mounted, else a file size limit.
TEST_F(CompileTest, JedecAndListOnAFullDiskKeepTheOldFile) {
  writeFile("good.pld", std::string(kHeader) + "X = A & B;\n");
  compile("good");
  ASSERT_FALSE(itemDisabled(shell::kJedecItem));
  fs::create_directory("small");
  // The file size limit, SIGXFSZ, the mount namespace and the directory come back at the end.
  support::ProcessStateGuard guard;
  const bool mounted = guard.privateMounts() && guard.mountTmpfs("small", "16k");
  writeFile("small/GOOD.JED", "old fuses");
  writeFile("small/GOOD.DOC", "old document");
  if (mounted) {
    // Fill the disk: no block is left for the new file.
    std::ofstream filler("small/filler", std::ios::binary);
    const std::string block(1024, 'f');
    for (int i = 0; i < 64 && filler.write(block.data(), block.size()).flush(); ++i) {
    }
  } else {
    guard.limitFileSize(512);  // both files are longer
  }
  const struct {
    int (shell::Shell::*action)();
    const char* file;
    const char* old;
    std::string message;
  } cases[] = {
      {&shell::Shell::writeJedecFile, "GOOD.JED", "old fuses", " Error writing jedec file "},
      {&shell::Shell::writeDocument, "GOOD.DOC", "old document", "Error writing document file"},
  };
  std::vector<std::string> screens;
  for (const auto& c : cases) {
    for (unsigned char ch : "small/" + std::string(c.file)) keys_.push(ch);
    keys_.push(key::Enter);
    keys_.push(key::Enter);  // overwrite: yes
    (shell_.get()->*c.action)();
    screens.push_back(work(0));
  }
  if (mounted) {
    std::error_code ec;
    fs::remove("small/filler", ec);
  } else {
    guard.restoreFileSizeLimit();
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(screens[i].substr(0, cases[i].message.size()), cases[i].message);
    EXPECT_EQ(readFile(fs::path("small") / cases[i].file), cases[i].old);
  }
  for (const auto& entry : fs::directory_iterator("small"))
    EXPECT_EQ(entry.path().filename().string().rfind(".ardgal-tmp-", 0), std::string::npos) << entry.path();
  EXPECT_EQ(keys_.pending(), 0);
  if (mounted) guard.unmount("small");
}

// NEW SOURCE reads a source of the other assemblers' dialect as the batch does; the next
// compile of a source of this language is read as before.
TEST_F(CompileTest, NewSourceCompilesTheOtherAssemblersDialect) {
  writeFile("glue.pld",
            "GAL16V8 ; decoder\nDec1\nA B C NC NC NC NC NC NC GND\nNC X /Y NC NC NC NC NC NC VCC\n"
            "X = A * B\nY = A + /C\nDESCRIPTION\nTwo gates.\n");
  writeFile("oops.pld", "GAL16V8\nS\nA B C NC NC NC NC NC NC GND\nNC X Y NC NC NC NC NC NC VCC\nX = A *\n");
  compile("glue");
  EXPECT_EQ(work(4), "     Equations assembled " + std::string(53, ' '));
  expectAvailable(true, true);
  EXPECT_TRUE(state_->signatureKept);
  keys_.push(key::Enter);
  shell_->writeJedecFile();
  EXPECT_EQ(work(0).substr(0, 20), " Jedec file written ");

  compile("oops");
  EXPECT_EQ(work(0), " Syntax errors found. Compile aborted" + std::string(41, ' '));
  EXPECT_NE(readFile("OOPS.ERR").find("the equation ends after an operator on line #5"), std::string::npos)
      << readFile("OOPS.ERR");

  writeFile("good.pld", std::string(kHeader) + "X = A & B;\n");
  compile("good");
  expectAvailable(true, true);
  EXPECT_FALSE(state_->signatureKept);
  EXPECT_TRUE(state_->translatedSource.empty());
  EXPECT_TRUE(state_->pinNamesAsWritten.empty());
  EXPECT_TRUE(state_->suffixesAsWritten.empty());
}

}  // namespace
