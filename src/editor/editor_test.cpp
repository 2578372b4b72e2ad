// Tests of the screen editor driven by scripted keys on a memory screen.

#include "editor/editor.h"

#include <gtest/gtest.h>

#include <cctype>
#include <deque>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "editor/state_check.h"
#include "platform/terminal/display.h"
#include "platform/terminal/keyboard.h"
#include "support/files.h"
#include "support/process_state.h"
#include "support/scratch.h"
#include "support/terminal_doubles.h"

namespace editor {
namespace {

namespace fs = std::filesystem;
namespace key = screen::key;
using screen::KeyCode;

// A scripted keyboard that can keep a copy of the screen each time a key is read, so a
// test sees what a message box or a prompt showed while it waited.
class SnoopingKeyboard : public support::ScriptedKeyboard {
 public:
  void watch(const support::MemoryDisplay& display) { display_ = &display; }
  uint16_t readKey() override {
    if (display_ != nullptr) {
      std::string screenText;
      for (int r = 0; r < platform::kScreenRows; ++r) screenText += display_->rowText(r) + "\n";
      screens.push_back(std::move(screenText));
    }
    return ScriptedKeyboard::readKey();
  }
  bool sawText(const std::string& text) const {
    for (const std::string& s : screens)
      if (s.find(text) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> screens;

 private:
  const support::MemoryDisplay* display_ = nullptr;
};

using support::readFile;
using support::writeFile;

// The screen as the shell lays it out: five windows in palette 7.
struct ShellScreen {
  explicit ShellScreen(platform::Keyboard& keyboard) : screen(display, keyboard) {
    screen.initVideo(0);
    screen.setMoveKey(0);  // as the shell does
    top = screen.openWindow(0, 0, 3, 79, nullptr, 0x84, 9, 78, 7, ' ');
    work = screen.openWindow(4, 0, 16, 79, nullptr, 0xAE, 9, 78, 7, ' ');
    help = screen.openWindow(3, 0, 3, 79, nullptr, 0x0C, 1, 80, 7, ' ');
    input = screen.openWindow(17, 0, 20, 79, " Input File ", 0xAE, 2, 78, 7, ' ');
    output = screen.openWindow(21, 0, 24, 79, " Output File ", 0xAE, 2, 78, 7, ' ');
    int border = 0, clear = 0, text = 0, hl = 0, dim = 0, title = 0;
    screen.windowAttributes(work, border, clear, text, hl, dim, title, screen::AttributeAccess::Read);
    normal = clear;
    highlight = hl;
  }
  support::MemoryDisplay display;
  screen::Screen screen;
  screen::WindowId top, work, help, input, output;
  int normal = 0, highlight = 0;
};

// What a test may change in its own process to make writes fail (the file size limit,
// the action of SIGXFSZ, the mount namespace, the working directory): every test must
// leave it as it found it, for the tests after it.
using support::processState;

class EditorTest : public ::testing::Test {
 protected:
  EditorTest() : shell_(keys) { keys.watch(shell_.display); }

  void SetUp() override {
    dir = support::scratchDirectory("edtest");
    ed = std::make_unique<Editor>(EditorContext{shell_.screen, shell_.top, shell_.normal, shell_.highlight,
                                                [this] { return ++dirCalls; }, [this] { return ++chdirCalls; },
                                                shell_.work, shell_.help, shell_.input, shell_.output, 7});
    ed->setKeyObserver([this](EditorState& s) {
      if (checkEveryKey) {
        const std::string broken = checkInvariants(s);
        if (!broken.empty()) ADD_FAILURE() << "after key " << s.key << ": " << broken;
      }
      text.assign(reinterpret_cast<const char*>(s.text.get()), static_cast<size_t>(s.textLength));
      line = s.cursorLine;
      column = s.cursorColumn;
      row = s.cursorRow;
      cellsPerKey.push_back(display().cellsWritten());
      bellCount += display().bells();
      display().resetCounters();
      seen = display();
    });
  }
  void TearDown() override {
    support::removeScratchDirectory(dir.string());
    EXPECT_EQ(processState(), processBefore_) << "the test left its process changed";
  }

  support::MemoryDisplay& display() { return shell_.display; }
  screen::Screen& scr() { return shell_.screen; }
  EditorState& st() { return ed->state(); }

  void push(std::initializer_list<KeyCode> codes) {
    for (KeyCode c : codes) keys.push(c);
  }
  void type(const std::string& s) {
    for (char c : s) keys.push(static_cast<uint8_t>(c));
  }
  // Types a name into a file-name prompt, deletes what an earlier name left behind, Enter.
  void enterName(const std::string& name) {
    type(name);
    for (int i = 0; i < 78; ++i) keys.push(key::Del);
    keys.push(key::Enter);
  }
  void load(const fs::path& p) {
    keys.push(key::F9);
    enterName(p.string());
  }
  void save(const fs::path& p) {
    keys.push(key::F10);
    enterName(p.string());
  }
  // Runs one use of the editor; the scripted keys that remain afterwards are Esc, so the
  // editor and its final prompt end.
  void run() {
    ASSERT_EQ(ed->editAction(), 0);
    EXPECT_EQ(keys.pending(), 0);
  }
  // The editor window's text row r as the screen showed it after the last key.
  std::string screenRow(int r, int n = 20) const { return seen.rowText(5 + r, 1, n); }
  static std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  }

  SnoopingKeyboard keys;
  ShellScreen shell_;
  std::unique_ptr<Editor> ed;
  fs::path dir;
  bool checkEveryKey = true;
  std::string text;
  int line = -1, column = -1, row = -1;
  std::vector<long> cellsPerKey;
  long bellCount = 0;
  support::MemoryDisplay seen;  ///< the screen after the last key the editor handled
  int dirCalls = 0, chdirCalls = 0;
  const std::string processBefore_ = processState();
};

TEST_F(EditorTest, TypingWritesOnlyTheChangedRow) {
  push({key::Ins});
  type("hello");
  run();
  EXPECT_EQ(text, "hello");
  ASSERT_EQ(cellsPerKey.size(), 7u);  // Ins, five letters, Esc
  for (size_t i = 1; i <= 5; ++i) EXPECT_EQ(cellsPerKey[i], 80) << "key " << i;
  EXPECT_EQ(screenRow(0, 6), "hello ");
}

TEST_F(EditorTest, EnterInsertsOrMovesAndOverwriteGrowsAtLineEnds) {
  push({key::Ins});
  type("abcd");
  push({key::Left, key::Left, key::Enter});  // insert: split the line
  type("xy");
  push({key::Up, key::End});
  push({key::Ins});  // overwrite from here on
  type("Z");         // at a line end: inserted
  push({key::Home});
  type("Q");  // on a character: replaced
  push({key::Enter});      // overwrite: to the start of the next line
  push({key::CtrlEnter});  // overwrite: a line end replaces the x
  run();
  EXPECT_EQ(text, "QbZ\n\nycd");
  EXPECT_EQ(line, 2);
  EXPECT_EQ(column, 0);
  EXPECT_EQ(screenRow(0, 4), "QbZ ");
  EXPECT_EQ(screenRow(1, 5), "     ");
  EXPECT_EQ(screenRow(2, 4), "ycd ");
}

TEST_F(EditorTest, EnterInOverwriteModeStaysOnTheLastLine) {
  const fs::path f = dir / "last.txt";
  writeFile(f, "ab\ncd\n");
  load(f);
  push({key::Down, key::Enter});  // the line end of "cd" is the last character
  run();
  EXPECT_EQ(line, 1);
  EXPECT_EQ(column, 0);
  EXPECT_EQ(text, "ab\ncd\n");
}

TEST_F(EditorTest, BackspaceAndDelJoinOrRemoveLines) {
  const fs::path f = dir / "join.txt";
  writeFile(f, "ab\n\ncd\nef");
  load(f);
  push({key::Backspace});                        // at the start of the text: nothing
  push({key::Down, key::Down, key::Backspace});  // after the empty line: that line goes
  run();
  EXPECT_EQ(text, "ab\ncd\nef");
  EXPECT_EQ(line, 1);
  EXPECT_EQ(column, 0);

  load(f);
  push({key::Down, key::Backspace});  // the empty line after "ab": joined with a blank
  push({key::Down, key::Del});        // at the line end of "cd": joined with "ef"
  run();
  EXPECT_EQ(text, "ab \ncd ef");
  EXPECT_EQ(screenRow(0, 4), "ab  ");
  EXPECT_EQ(screenRow(1, 6), "cd ef ");
  EXPECT_EQ(screenRow(2, 3), "   ");
}

TEST_F(EditorTest, LoadAndSaveKeepTheFileFormat) {
  const fs::path dos = dir / "dos.txt", unix = dir / "unix.txt", copy = dir / "COPY.TXT";
  const std::string dosBytes = "PIN 1 = a;\r\n\tb = !a;\r\n\r\n\x1a";
  writeFile(dos, dosBytes);
  writeFile(unix, "one\ntwo\n");
  load(dos);
  save(dos);  // unedited: byte for byte the same
  load(unix);
  save(copy);
  run();
  EXPECT_EQ(readFile(dos), dosBytes);
  EXPECT_EQ(readFile(copy), "one\r\ntwo\r\n\x1a");
  EXPECT_EQ(readFile(unix), "one\ntwo\n");  // Esc at the final prompt touches nothing
  EXPECT_EQ(screenRow(0, 4), "one ");
}

TEST_F(EditorTest, FinalPromptSavesAndOffersTheLastName) {
  const fs::path f = dir / "NEW.TXT";  // the name field stores upper case
  push({key::Esc});
  enterName(f.string());
  run();
  EXPECT_EQ(readFile(f), "\x1a");  // an empty text
  const std::string offered(ed->editFileName());
  ASSERT_EQ(offered.size(), 78u);
  EXPECT_EQ(offered.substr(0, f.string().size()), upper(f.string()));
  // The next use offers the same name: Enter alone saves there again.
  push({key::Ins});
  type("x");
  push({key::Esc, key::Enter});
  run();
  EXPECT_EQ(readFile(f), "x\x1a");
}

TEST_F(EditorTest, LoadingTooMuchShowsThatTheFileWasCut) {
  const fs::path big = dir / "big.txt", mark = dir / "mark.txt";
  writeFile(big, std::string(30000, 'a'));
  writeFile(mark, "head\x1atail");
  load(big);
  push({key::Esc});  // closes the message box
  push({key::End});
  run();
  EXPECT_TRUE(keys.sawText("File was cut: only its first 28672 characters were loaded"));
  EXPECT_EQ(text.size(), 28672u);
  keys.screens.clear();
  load(mark);
  push({key::Esc});
  run();
  EXPECT_TRUE(keys.sawText("File was cut: only its first 4 characters were loaded"));  // "head"
  EXPECT_EQ(text, "head\x1atail");
  EXPECT_EQ(screenRow(0, 5), "head ");
  // One character kept is said in the singular.
  const fs::path one = dir / "one.txt";
  writeFile(one, "h\x1atail");
  keys.screens.clear();
  load(one);
  push({key::Esc});
  run();
  EXPECT_TRUE(keys.sawText("File was cut: only its first 1 character was loaded"));
}

TEST_F(EditorTest, SavingACutTextOverItsFileAsksFirst) {
  const fs::path big = dir / "big.txt", other = dir / "OTHER.TXT";  // the name field stores upper case
  const std::string bytes = std::string(30000, 'a');
  writeFile(big, bytes);
  const std::string question = "File was cut at load. Replace it ( y/n ) ?";
  // F10 under the name it came from: Enter on the offered "N" keeps the file; the
  // editor goes on; a second F10 with "y" replaces it with the text.
  load(big);
  push({key::Esc});  // the "File was cut" box
  save(big);
  push({key::Enter});
  keys.push(' ');  // " Process aborted. Press any key"
  run();
  EXPECT_TRUE(keys.sawText(question));
  EXPECT_EQ(readFile(big), bytes);
  // The final prompt asks as well; "n" keeps the file and the name is asked again,
  // where Esc gives the edits up.
  load(big);
  push({key::Esc});
  push({key::Esc});  // leaves the editor: the final prompt
  enterName(big.string());
  type("n");
  push({key::Enter});
  keys.push(' ');
  push({key::Esc});
  run();
  EXPECT_EQ(readFile(big), bytes);
  // "y" replaces it; another name is saved without a question.
  keys.screens.clear();
  load(big);
  push({key::Esc});
  save(other);
  save(big);
  type("y");
  push({key::Enter});
  run();
  EXPECT_EQ(readFile(other), std::string(28672, 'a') + "\x1a");
  EXPECT_EQ(readFile(big), std::string(28672, 'a') + "\x1a");
}

TEST_F(EditorTest, FullTextRefusesTypingAndPaste) {
  const fs::path f = dir / "full.txt";
  std::string t;
  while (t.size() < 28670) t += std::string(99, 'a') + "\n";
  t.resize(28670);
  writeFile(f, t);
  load(f);
  push({key::Ins});
  type("x");         // insert mode: refused
  push({key::Esc});  // the message box
  push({key::Ins});
  type("y");  // overwrite of an ordinary character still works
  push({key::End});
  type("z");  // at a line end it would be an insertion: refused
  push({key::Esc});
  push({key::ShiftF1, key::Right, key::ShiftF3, key::ShiftF4});  // copy two, paste them
  push({key::Esc});
  run();
  EXPECT_TRUE(keys.sawText("Edit buffer is full"));
  EXPECT_TRUE(keys.sawText("Edit buffer too full to insert scrap"));
  ASSERT_EQ(text.size(), 28670u);
  EXPECT_EQ(text.substr(0, 3), "yaa");
  EXPECT_EQ(text.substr(99, 1), "\n");
}


// A loaded text of the full 28672 characters: the cursor stops at index 28671. Insert mode
// must refuse there as everywhere else in a full text, not overwrite the character.
TEST_F(EditorTest, InsertModeAtTheLastReachableIndexRefuses) {
  const fs::path f = dir / "brim.txt";
  std::string t(28672, 'a');
  t[28671] = 'L';
  writeFile(f, t);
  for (KeyCode typed : {KeyCode{'x'}, key::Enter}) {
    keys.screens.clear();
    load(f);
    push({key::End, key::Left, key::Ins});
    keys.push(typed);
    push({key::Esc, key::Ins});  // the message box; back to overwrite for the next round
    run();
    EXPECT_TRUE(keys.sawText("Edit buffer is full")) << typed;
    EXPECT_EQ(text, t) << typed;
    EXPECT_EQ(column, 28671) << typed;
  }
}
TEST_F(EditorTest, MarkCopyCutAndPaste) {
  const fs::path f = dir / "mark.txt";
  writeFile(f, "abc\ndef\nghi\n");
  load(f);
  // Forwards: copy "abc", paste it twice at the start of line 1.
  push({key::ShiftF1, key::Right, key::Right, key::ShiftF3});
  push({key::Down, key::Home, key::ShiftF4, key::ShiftF4});
  run();
  EXPECT_EQ(text, "abc\nabcabcdef\nghi\n");
  EXPECT_EQ(line, 1);
  EXPECT_EQ(column, 0);
  // The scrap outlives loading another file.
  const fs::path other = dir / "other.txt";
  writeFile(other, "xyz");
  load(f);
  push({key::ShiftF1, key::ShiftF3});  // one character: the a under the cursor
  load(other);
  push({key::End, key::ShiftF4});
  run();
  EXPECT_EQ(text, "xyza");

  // Backwards: from line 1 column 1 up to line 0 column 1, then cut "bc\nde".
  load(f);
  push({key::Down, key::Right, key::ShiftF1, key::Up});
  push({key::F9});  // not a marking key: ignored
  push({key::ShiftF2});
  push({key::Down, key::ShiftF4});
  run();
  EXPECT_EQ(text, "af\nbc\ndeghi\n");
  EXPECT_EQ(line, 1);
  EXPECT_EQ(column, 0);

  // An empty region (both ends on the end-of-text mark) leaves the scrap empty.
  load(f);
  push({key::CtrlPgDn, key::ShiftF1, key::ShiftF3, key::CtrlPgUp, key::ShiftF4});
  run();
  EXPECT_EQ(text, "abc\ndef\nghi\n");
}

TEST_F(EditorTest, CutPutsTheCursorAtColumnZeroOnItsRow) {
  const fs::path f = dir / "rows.txt";
  std::string t;
  for (int i = 0; i < 40; ++i) t += "line " + std::to_string(i) + "\n";
  writeFile(f, t);
  load(f);
  for (int i = 0; i < 25; ++i) push({key::Down});
  push({key::End, key::ShiftF1, key::Up, key::Up, key::ShiftF2});
  run();
  EXPECT_EQ(line, 23);
  EXPECT_EQ(column, 0);
  EXPECT_EQ(row, 16);  // two rows up from the marked row 18
  EXPECT_NE(text.find("line 22\nline 23line 26\n"), std::string::npos);
  EXPECT_EQ(screenRow(16, 15), "line 23line 26 ");
}

TEST_F(EditorTest, FindAndReplace) {
  const fs::path f = dir / "find.txt";
  writeFile(f, "abc Abc abc\nabc");
  load(f);
  push({key::F7});
  type("abc");
  push({key::Enter});  // the occurrence under the cursor
  run();
  EXPECT_EQ(column, 3);

  load(f);
  push({key::Right, key::F7, key::Enter});  // the last text is offered again
  push({key::F7, key::Esc});                // Esc searches again: the last "abc" ends the text
  push({key::F7});
  type("ABC");
  push({key::Enter});
  run();
  EXPECT_EQ(column, 11);
  EXPECT_EQ(line, 0);
  EXPECT_EQ(bellCount, 2);

  load(f);
  push({key::ShiftF7});
  type("Abc");
  push({key::Enter});
  type("XYZZY");
  push({key::Enter});
  run();
  EXPECT_EQ(text, "abc XYZZY abc\nabc");
  EXPECT_EQ(column, 9);
  EXPECT_EQ(screenRow(0, 14), "abc XYZZY abc ");
}

TEST_F(EditorTest, ReplaceIntoAlmostFullTextDropsWhatDoesNotFit) {
  const fs::path f = dir / "nearfull.txt";
  std::string t = "abc";
  while (t.size() < 28669) t += std::string(79, 'q') + "\n";
  t.resize(28669);
  writeFile(f, t);
  load(f);
  push({key::ShiftF7});
  type("abc");
  push({key::Enter});
  type("12345");
  push({key::Enter, key::Esc});
  run();
  EXPECT_TRUE(keys.sawText("Edit buffer is full"));
  EXPECT_EQ(text.size(), 28670u);
  EXPECT_EQ(text.substr(0, 5), "1234q");
}

TEST_F(EditorTest, JumpToLine) {
  const fs::path f = dir / "jump.txt";
  writeFile(f, "l1\nl2\nl3\nl4");
  struct Case {
    std::string typed;
    int line;
  } cases[] = {{"3", 2}, {"0", 0}, {"1", 0}, {"99", 3}, {"", 1}};
  for (const Case& c : cases) {
    load(f);
    push({key::Down, key::End, key::ShiftF9});
    type(c.typed);
    push({key::Enter});
    run();
    EXPECT_EQ(line, c.line) << "typed " << c.typed;
    EXPECT_EQ(column, c.typed.empty() ? 2 : 0) << "typed " << c.typed;
  }
}

TEST_F(EditorTest, TabSizeRedrawsAndIsKept) {
  const fs::path f = dir / "tab.txt";
  writeFile(f, "a\tb\n");
  load(f);
  push({key::ShiftF6});
  type("04");
  push({key::Enter});
  run();
  EXPECT_EQ(st().tabSize, 4);
  EXPECT_EQ(screenRow(0, 6), std::string("a \0\0b ", 6));
  load(f);
  push({key::ShiftF6});
  type("00");  // refused: the size stays 4
  push({key::Enter, key::Right, key::Right});
  run();
  EXPECT_EQ(st().tabSize, 4);
  EXPECT_EQ(screenRow(0, 6), std::string("a \0\0b ", 6));
  EXPECT_EQ(seen.cursorColumn(), 1 + 4);
}

TEST_F(EditorTest, CursorAndViewKeys) {
  std::string t;
  for (int i = 0; i < 60; ++i) t += "w" + std::to_string(i) + " two  three\n";
  const fs::path f = dir / "motion.txt";
  writeFile(f, t);
  struct Case {
    const char* name;
    std::vector<KeyCode> keys;
    int line, column, row;
  } cases[] = {
      {"word right", {key::F2, key::F2}, 0, 8, 0},
      {"word right over line end", {key::End, key::F2}, 1, 3, 1},
      {"word left stops on the blank", {key::End, key::F1}, 0, 7, 0},
      {"word left at column 0", {key::Down, key::F1}, 0, 7, 0},
      {"page down", {key::PgDn}, 18, 0, 0},
      {"page down and up", {key::PgDn, key::PgDn, key::PgUp}, 18, 0, 0},
      {"page up at the top", {key::Down, key::PgUp}, 1, 0, 1},
      {"window bottom and top", {key::F4, key::Down, key::F3}, 1, 0, 0},
      {"scroll forward takes the cursor along", {key::F5}, 1, 0, 0},
      {"scroll back at the top", {key::F6}, 0, 0, 0},
      {"ctrl-pgdn keeps the column", {key::Right, key::Right, key::CtrlPgDn}, 60, 0, 18},
      {"ctrl-pgup", {key::CtrlPgDn, key::CtrlPgUp}, 0, 0, 0},
      {"up keeps the column", {key::End, key::Down, key::Down, key::Down, key::Down, key::Down, key::Down,
                               key::Down, key::Down, key::Down, key::Down, key::Up}, 9, 13, 9},
      {"delete line", {key::ShiftF5, key::ShiftF5}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    load(f);
    for (KeyCode k : c.keys) keys.push(k);
    run();
    EXPECT_EQ(line, c.line) << c.name;
    EXPECT_EQ(column, c.column) << c.name;
    EXPECT_EQ(row, c.row) << c.name;
  }
  EXPECT_EQ(text.substr(0, 3), "w2 ");  // two lines deleted
}

TEST_F(EditorTest, DirectoryKeysCallTheShellAndComeBack) {
  push({key::F8, key::ShiftF8, key::Ins});
  type("k");
  run();
  EXPECT_EQ(dirCalls, 1);
  EXPECT_EQ(chdirCalls, 1);
  EXPECT_EQ(text, "k");
  EXPECT_EQ(screenRow(0, 2), "k ");
}

TEST_F(EditorTest, KeyBarFollowsShiftCapsLockAndInsertMode) {
  keys.pushIdle(3);
  keys.push(key::Right, platform::kLeftShift);
  keys.pushIdle(3);
  keys.push(key::Left, 0);
  run();
  // The shifted labels were on the screen while Shift was held, and went when it was let go.
  EXPECT_TRUE(keys.sawText("Mark    Cut     Copy    Paste   Del  Ln Tab  Sz Replace ChDir   Jmp Line        "));
  EXPECT_TRUE(seen.hasTextAt(1, 0, "Wrd \x1b   Wrd \x1a   Top Scr Bot Scr Scrl Up Scrl Dn Find    Dir"));
  EXPECT_TRUE(seen.hasTextAt(3, 0, "Cursor keys \x18 \x19 \x1a \x1b PgUp PgDn Home(begline) End(endline)"));
  EXPECT_TRUE(seen.hasTextAt(3, 72, " Over "));
  EXPECT_TRUE(seen.hasTextAt(0, 0, "F1      F2"));
  keys.pushIdle(2);
  keys.push(key::Ins, platform::kCapsLock);
  keys.setFlags(platform::kCapsLock);
  run();
  EXPECT_TRUE(seen.hasTextAt(3, 60, " Cap Lock "));
  EXPECT_EQ(seen.cell(3, 60).attr, shell_.highlight);
  EXPECT_TRUE(seen.hasTextAt(3, 72, " Ins  "));
  EXPECT_EQ(seen.cell(3, 72).attr, shell_.highlight);
  EXPECT_EQ(ed->lastKeyboardFlags(), platform::kCapsLock);
  // The next use starts in insert mode and shows it.
  keys.screens.clear();
  run();
  EXPECT_TRUE(keys.sawText(" Ins  "));
}

TEST_F(EditorTest, TypedCtrlZAndLongLines) {
  push({key::Ins});
  keys.push(26);  // would end the text: refused with a beep
  type(std::string(300, 'x'));
  type("y");
  push({key::Home, key::End});
  run();
  EXPECT_EQ(text, std::string(300, 'x') + "y");
  EXPECT_EQ(column, 301);
  EXPECT_GE(bellCount, 1);
  EXPECT_EQ(seen.cursorRow(), 5);
  EXPECT_LE(seen.cursorColumn(), 79);
  EXPECT_EQ(seen.rowText(5, 1, 3), "xxx");
}

TEST_F(EditorTest, CharactersTheSetLacksBeepAndUtf8FilesComeBackByteForByte) {
  // What the keyboard refuses (a character outside the PC set) is heard, not stored.
  push({key::Ins});
  type("caf\x82 ");
  keys.push(platform::kRefusedCharacter);
  type("!");
  run();
  EXPECT_EQ(text, "caf\x82 !");
  EXPECT_EQ(bellCount, 1);
  // A file with UTF-8 comments, loaded and saved unedited, keeps every byte.
  const fs::path f = dir / "utf8.pld";
  const std::string bytes = "/* caf\xc3\xa9 \xc3\xbc" "ber \xe2\x82\xac \xe6\xbc\xa2 */\r\nPIN 1 = a; /* \xc2\xb0 */\r\n\x1a";
  writeFile(f, bytes);
  load(f);
  save(f);
  run();
  EXPECT_EQ(readFile(f), bytes);
}

// Saving where the file cannot be written leaves the old file as it was, says why, and
// keeps the text: after F10 the editor goes on, the final prompt is asked again.
class SaveFaultTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    writeFile(dir / "source.txt", lines);
    guard_ = std::make_unique<support::ProcessStateGuard>();
  }
  // Puts back what the tests change to make saves fail.
  void TearDown() override {
    guard_.reset();
    EditorTest::TearDown();
  }
  const std::string lines = std::string(20000, 'n') + "\n";
  // Mounts made by the test stay inside a mount namespace of its own, where that is allowed.
  bool privateMounts() { return guard_->privateMounts(); }
  std::unique_ptr<support::ProcessStateGuard> guard_;
  // elsewhere empty: no other place can be written either, so the final prompt is left with Esc.
  void expectRefusedSave(const fs::path& target, const fs::path& elsewhere) {
    const std::string old = readFile(target);
    load(dir / "source.txt");
    save(target);
    push({key::Esc});  // the message box
    push({key::CtrlPgUp, key::Ins});
    type("!");  // the editor goes on
    push({key::Esc});  // leave: the final prompt
    enterName(target.string());
    push({key::Esc});  // the message box again
    if (!elsewhere.empty()) enterName(elsewhere.string());
    run();
    EXPECT_TRUE(keys.sawText("Can't save"));
    EXPECT_EQ(readFile(target), old);
    EXPECT_EQ(text, "!" + lines);
    if (!elsewhere.empty()) {
      EXPECT_EQ(readFile(elsewhere), "!" + std::string(20000, 'n') + "\r\n\x1a");
    }
    for (const auto& entry : fs::directory_iterator(target.parent_path()))
      EXPECT_EQ(entry.path().filename().string().find(".~"), std::string::npos) << entry.path();
  }
};

TEST_F(SaveFaultTest, FullDisk) {
  const fs::path small = dir / "small";
  fs::create_directory(small);
  const bool mounted = privateMounts() && guard_->mountTmpfs(small.string(), "16k");
  const fs::path target = small / "old.txt";
  writeFile(target, "old text\r\n\x1a");
  if (mounted) {
    expectRefusedSave(target, dir / "SAVED.TXT");
    guard_->unmount(small.string());
    return;
  }
  // No tmpfs to be had: a file size limit makes every write fail the same way (with
  // SIGXFSZ ignored, a write past it fails instead of ending the process). TearDown puts
  // both back.
  guard_->limitFileSize(4096);
  expectRefusedSave(target, fs::path());
}

TEST_F(SaveFaultTest, DirectoryWithoutWritePermission) {
  const fs::path locked = dir / "locked";
  fs::create_directory(locked);
  const fs::path target = locked / "old.txt";
  writeFile(target, "old text\r\n\x1a");
  bool readOnly = false;
  if (support::isRoot()) {
    // Permissions do not bind root; a read-only bind mount does.
    readOnly = privateMounts() && guard_->bindReadOnly(locked.string());
    if (!readOnly) GTEST_SKIP() << "running as root without mount rights";
  } else {
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  }
  expectRefusedSave(target, dir / "SAVED.TXT");
  if (readOnly) guard_->unmount(locked.string());
  fs::permissions(locked, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
}

// Targets the user may not write, or that lead nowhere, are refused with the save error
// box; the file stays, the text stays in the editor. A dangling link gets its file.
TEST_F(EditorTest, SaveRefusesReadOnlyForeignAndLoopingTargets) {
  const fs::path readOnly = dir / "ro.txt", foreign = dir / "theirs.txt", loop = dir / "loop";
  writeFile(readOnly, "old\r\n\x1a");
  fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::create_symlink("loop2", loop);
  fs::create_symlink("loop", dir / "loop2");
  struct Case {
    fs::path target;
    std::string reason;
  };
  std::vector<Case> cases = {{readOnly, "Permission denied"}, {loop, std::strerror(ELOOP)}};
  if (support::isRoot()) {
    // Only root can give a file away; writable by all, it is still not this user's.
    writeFile(foreign, "old\r\n\x1a");
    ASSERT_TRUE(support::changeOwner(foreign.string(), 65534, 65534));
    fs::permissions(foreign, fs::perms::all);
    cases.push_back({foreign, "Permission denied"});
  }
  for (const Case& c : cases) {
    keys.screens.clear();
    type("new");
    save(c.target);
    push({key::Esc});  // the message box
    push({key::Esc, key::Esc});  // leave, losing the edits
    run();
    const std::string shown = upper(c.target.string());
    const std::string box = "Can't save " + (shown.size() > 30 ? "..." + shown.substr(shown.size() - 27) : shown) +
                            ": " + c.reason;
    EXPECT_TRUE(keys.sawText(box)) << box;
    EXPECT_EQ(text, "new") << c.target;
    std::error_code ec;
    if (fs::is_regular_file(c.target, ec)) {
      EXPECT_EQ(readFile(c.target), "old\r\n\x1a") << c.target;
    }
    EXPECT_TRUE(fs::is_symlink(dir / "loop"));
  }
  for (const auto& entry : fs::directory_iterator(dir))
    EXPECT_EQ(entry.path().filename().string().rfind(".ardgal-tmp-", 0), std::string::npos) << entry.path();

  // A dangling link: the file it names is made, the link stays.
  fs::create_symlink("MADE.TXT", dir / "LINK.TXT");
  type("x");
  save(dir / "LINK.TXT");
  push({key::Esc, key::Esc});
  run();
  EXPECT_TRUE(fs::is_symlink(dir / "LINK.TXT"));
  EXPECT_EQ(readFile(dir / "MADE.TXT"), "x\x1a");
}

// Thousands of random keys over a few texts; the state's invariants hold after each.
class RandomKeyboard : public platform::Keyboard {
 public:
  explicit RandomKeyboard(unsigned seed) : rng_(seed) {}
  std::deque<uint16_t> prefix;  ///< keys given before the random ones
  int remaining = 0;
  bool commandLoopNext = true;  ///< set by the test after every key the editor handled

  bool keyAvailable() override { return true; }
  uint8_t shiftFlags() override { return rng_() % 8 == 0 ? platform::kLeftShift : 0; }
  uint16_t readKey() override {
    if (!prefix.empty()) {
      const uint16_t k = prefix.front();
      prefix.pop_front();
      return k;
    }
    if (remaining <= 0) return key::Esc;
    --remaining;
    const bool nested = !commandLoopNext;  // a prompt, a message box or the marking
    commandLoopNext = false;
    static const KeyCode motions[] = {key::Up,   key::Down, key::Left, key::Right, key::PgUp,     key::PgDn,
                                      key::Home, key::End,  key::F1,   key::F2,    key::F3,       key::F4,
                                      key::F5,   key::F6,   key::CtrlPgUp, key::CtrlPgDn};
    static const KeyCode edits[] = {key::Del,     key::Backspace, key::Enter,   key::Ins,      key::ShiftF5,
                                    key::ShiftF4, key::CtrlEnter, key::Tab,     key::ShiftF2,  key::ShiftF3,
                                    key::ShiftF10, 26};
    static const KeyCode prompts[] = {key::F7, key::ShiftF7, key::ShiftF9, key::ShiftF6, key::ShiftF1};
    const auto pick = static_cast<unsigned>(rng_() % 100);
    if (nested && pick < 40) return pick < 25 ? key::Esc : key::Enter;
    if (pick < 45) return motions[rng_() % std::size(motions)];
    if (pick < 57) return edits[rng_() % std::size(edits)];
    if (pick < 60) return prompts[rng_() % std::size(prompts)];
    if (pick < 65) return static_cast<uint16_t>('0' + rng_() % 10);
    if (pick < 70) {
      const auto ch = static_cast<uint16_t>(1 + rng_() % 255);
      return ch == key::Esc ? 'e' : ch;  // Esc would end the editor before its time
    }
    return static_cast<uint16_t>("ab c\t"[rng_() % 5]);
  }

 private:
  std::mt19937 rng_;
};

TEST(EditorRandomKeys, InvariantsHoldAfterEveryKey) {
  const support::ScratchDirectory scratch("edfuzz");
  const fs::path dir = scratch.path();
  std::string mixed = "\n";  // an empty first line
  for (int i = 0; i < 50; ++i) mixed += "line " + std::to_string(i) + "\tx  y\n";
  mixed += std::string(400, 'L') + "\n\n" + std::string("zero\0byte", 9) + "\nend";
  std::string nearFull;
  while (nearFull.size() < 28600) nearFull += std::string(70, 'f') + "\n";
  std::string sparse;
  for (int i = 0; i < 80; ++i) sparse += i % 2 ? "  w\t" + std::to_string(i) + "\n" : "\n";
  const std::string texts[] = {"", mixed, sparse, nearFull, std::string("before\x1a" "after", 12)};

  RandomKeyboard keys(12345);
  ShellScreen shell(keys);
  Editor ed(EditorContext{shell.screen, shell.top, shell.normal, shell.highlight, [] { return 0; },
                          [] { return 0; }, shell.work, shell.help, shell.input, shell.output, 7});
  long checked = 0;
  ed.setKeyObserver([&](EditorState& s) {
    keys.commandLoopNext = true;
    ++checked;
    const std::string broken = checkInvariants(s);
    ASSERT_EQ(broken, "") << "key " << s.key << " after " << checked << " keys";
  });
  int n = 0;
  for (const std::string& t : texts) {
    const fs::path f = dir / ("t" + std::to_string(n++) + ".txt");
    writeFile(f, t);
    keys.prefix = {key::F9};
    for (char c : f.string()) keys.prefix.push_back(static_cast<uint8_t>(c));
    for (int i = 0; i < 78; ++i) keys.prefix.push_back(key::Del);
    keys.prefix.push_back(key::Enter);
    if (t.find('') != std::string::npos) keys.prefix.push_back(key::Esc);  // the "file was cut" box
    keys.remaining = 1500;
    keys.commandLoopNext = true;
    ed.editAction();
  }
  EXPECT_GT(checked, 4000);
}

}  // namespace
}  // namespace editor
