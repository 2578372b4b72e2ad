// Tests of entry fields and forms: masks, editing keys, scrolling and the result key.

#include <cstring>
#include <string>

#include "screen/screen_test_support.h"
#include "support/terminal_doubles.h"

namespace screen {
namespace {

// Fields in the program's input window: rows 17 to 20, bordered, 2 x 78 inside.
class FieldsTest : public ScreenTest {
 protected:
  FieldsTest() { input = screen.openWindow(17, 0, 20, 79, " Input File ", 0xAE, 2, 78, 7, ' '); }

  /// Runs a one-field form over buffer with the keys queued so far and the extra ones.
  int edit(char* buffer, const char* mask, std::initializer_list<KeyCode> extra = {key::Enter}) {
    for (KeyCode k : extra) keys.push(k);
    EXPECT_EQ(screen.addTextField(1, 0, buffer, mask), 0);
    return screen.runForm();
  }

  WindowId input = 0;
};

TEST_F(FieldsTest, MaskCharacters) {
  struct Case {
    const char* preset;
    const char* mask;  // nullptr: no mask
    const char* typed;
    const char* result;
    int beeps;
  } const cases[] = {
      {"   ", "XXX", "abc", "ABC", 0},
      {"   ", nullptr, "abc", "abc", 0},
      {"   ", "xxx", "a1?", "a1?", 0},
      {"  ", "99", "a1b2", "12", 2},
      {"   ", "AAA", "a1b", "AB ", 1},
      {"   ", "aaa", "aB", "aB ", 0},
      {"   ", "##9", "12", "   ", 2},  // '#' takes nothing in a text field
      {"      ", "XX-X.X", "abcd", "AB-C.D", 0},
  };
  for (const Case& c : cases) {
    char buffer[16];
    std::strcpy(buffer, c.preset);
    display.resetCounters();
    type(c.typed);
    EXPECT_EQ(edit(buffer, c.mask), key::Enter);
    EXPECT_STREQ(buffer, c.result) << c.typed << " into " << (c.mask ? c.mask : "(none)");
    EXPECT_EQ(display.bells(), c.beeps) << c.typed;
  }
}

TEST_F(FieldsTest, LastPositionTakesOneCharacterUntilDeletion) {
  char buffer[78];
  makeBlankString(buffer, 78);  // 77 positions
  const std::string mask(77, 'X');
  type(std::string(76, 'a'));
  type("yz");             // y at the last position, z beeps
  keys.push(key::Backspace);  // blanks y in place
  type("w");
  EXPECT_EQ(edit(buffer, mask.c_str()), key::Enter);
  EXPECT_EQ(std::string(buffer), std::string(76, 'A') + "W");
  EXPECT_EQ(display.bells(), 1);
}

TEST_F(FieldsTest, ClearOnFirstKey) {
  struct Case {
    std::initializer_list<KeyCode> keys;
    const char* result;
  } const cases[] = {
      {{'x'}, "x         "},
      {{key::Left, 'x'}, "xbc       "},  // a cursor key first keeps the text
      {{key::Right, 'x'}, "axc       "},
  };
  for (const Case& c : cases) {
    char buffer[11] = "abc       ";
    for (KeyCode k : c.keys) keys.push(k);
    keys.push(key::Enter);
    ASSERT_EQ(screen.addField(0, 5, buffer, nullptr, {.displayLength = 70, .flags = 0x880}), 0);
    EXPECT_EQ(screen.runForm(), key::Enter);
    EXPECT_STREQ(buffer, c.result);
  }
}

TEST_F(FieldsTest, OverwriteAnswer) {
  char answer[3] = "Y ";
  EXPECT_EQ(edit(answer, "XX"), key::Enter);
  EXPECT_STREQ(answer, "Y ");
  EXPECT_EQ(edit(answer, "XX", {'n', key::Enter}), key::Enter);
  EXPECT_STREQ(answer, "N ");
}

TEST_F(FieldsTest, EscLeavesCallerTextAndOtherEndingKeys) {
  char buffer[6] = "hello";
  EXPECT_EQ(edit(buffer, nullptr, {'j', 'e', key::Del, key::Esc}), key::Esc);
  EXPECT_STREQ(buffer, "hello");
  // Up, Down, PgUp and PgDn keep editing a single field; Ctrl+Enter accepts.
  EXPECT_EQ(edit(buffer, nullptr, {key::Up, key::PgDn, 'J', key::Down, key::CtrlEnter}), key::CtrlEnter);
  EXPECT_STREQ(buffer, "Jello");
  EXPECT_EQ(display.bells(), 1);  // PgDn finds no other window
  EXPECT_EQ(screen.runForm(), -1);  // the fields went with the form
  EXPECT_EQ(screen.lastError(), err::NoForm);
}

TEST_F(FieldsTest, DeleteBackspaceAndInsertStayInTheirRun) {
  struct Case {
    std::initializer_list<KeyCode> keys;
    const char* result;
  } const cases[] = {
      {{key::Del}, "BC -DE"},
      {{key::Right, key::Right, key::Right, key::Del}, "ABC-E "},  // Right skips the fixed '-'
      {{key::Right, key::Right, key::Backspace}, "AC -DE"},
      {{key::Backspace}, "ABC-DE"},                               // at the first position: beep
      {{key::Right, key::Right, key::Right, key::Right, key::Backspace}, "ABC-D "},  // last position blanked
      {{key::Ins, 'z', key::Ins}, "ZAB-DE"},
  };
  for (const Case& c : cases) {
    char buffer[7] = "ABC-DE";
    for (KeyCode k : c.keys) keys.push(k);
    EXPECT_EQ(edit(buffer, "XXX-XX"), key::Enter);
    EXPECT_STREQ(buffer, c.result) << "first key " << *c.keys.begin();
  }
  EXPECT_FALSE(screen.fieldInsertMode());
  keys.push(key::Ins);
  char buffer[4] = "abc";
  edit(buffer, nullptr);
  EXPECT_TRUE(screen.fieldInsertMode());  // insert mode outlives the field
}

TEST_F(FieldsTest, LongFieldScrollsInsideItsDisplayLength) {
  char path[80];
  makeBlankString(path, 80);  // 79 positions
  std::string typed;
  for (int i = 0; i < 79; ++i) typed += static_cast<char>('A' + i % 26);
  std::vector<int> cursorColumns;
  screen.setIdleHook([&] { cursorColumns.push_back(display.cursorColumn()); });
  for (char c : typed) {
    keys.pushIdle(1);
    keys.push(static_cast<uint8_t>(c));
  }
  keys.pushIdle(1);
  keys.push(key::Backspace);
  keys.pushIdle(1);
  keys.push(key::Enter);
  ASSERT_EQ(screen.addField(0, 5, path, nullptr, {.displayLength = 70, .flags = 0x880}), 0);
  EXPECT_EQ(screen.runForm(), key::Enter);
  ASSERT_EQ(cursorColumns.size(), 81u);
  for (int c : cursorColumns) {
    EXPECT_GE(c, 6);       // window column 1 + field column 5
    EXPECT_LE(c, 6 + 69);  // within the 70 display columns
  }
  EXPECT_EQ(cursorColumns[79], 6 + 69);
  // The last character was blanked in place by Backspace.
  EXPECT_EQ(std::string(path), typed.substr(0, 78) + " ");
  EXPECT_EQ(row(18, 6, 70), typed.substr(0, 70));  // shown from position 0 once it ends
  EXPECT_EQ(screen.window(input)->cursorColumn, 5);  // with the cursor on its first column
  EXPECT_EQ(screen.window(input)->cursorRow, 0);
}

TEST_F(FieldsTest, FormMovesBetweenFields) {
  char first[4] = "aaa", second[4] = "bbb";
  ASSERT_EQ(screen.addTextField(0, 0, first, "xxx"), 0);
  ASSERT_EQ(screen.addTextField(1, 0, second, "xxx"), 0);
  type("1");
  keys.push(key::Down);
  type("2");
  keys.push(key::Up);
  type("3");
  keys.push(key::Enter);
  type("4");
  keys.push(key::Enter);
  EXPECT_EQ(screen.runForm(), key::Enter);
  EXPECT_STREQ(first, "3aa");
  EXPECT_STREQ(second, "4bb");
}

TEST_F(FieldsTest, FieldsAreGuarded) {
  char buffer[4] = "abc";
  EXPECT_EQ(screen.addTextField(2, 0, buffer, nullptr), -1);   // past the buffer's rows
  EXPECT_EQ(screen.addTextField(0, 78, buffer, nullptr), -1);  // past its columns
  EXPECT_EQ(screen.addTextField(0, 0, nullptr, nullptr), -1);
  // A field longer than the rest of its row is shown only up to the row's end.
  char wide[101];
  makeBlankString(wide, 101);
  ASSERT_EQ(screen.addTextField(1, 70, wide, nullptr), 0);
  type("abcdefghij");
  keys.push(key::Enter);
  EXPECT_EQ(screen.runForm(), key::Enter);
  EXPECT_EQ(std::string(wide, 10), "abcdefghij");
  EXPECT_EQ(ch(19, 79), 0xB3);  // the border is untouched
}

class MessageBoxTest : public ScreenTest {};

TEST_F(MessageBoxTest, PlacementWidthAndWaitForEsc) {
  struct Case {
    int row, column;
    const char* message;
    int left, right, top;
  } const cases[] = {
      {5, 10, "Edit buffer is full", 10, 34, 5},                       // at least 21 wide
      {5, 10, "Edit buffer too full to insert scrap", 10, 49, 5},  // a longer message widens it
      {22, 70, "Edit buffer is full", 55, 79, 21},                     // moved left and up to fit
  };
  for (const Case& c : cases) {
    shots.clear();
    snapshotWhileWaiting();
    screen.setCursor(c.row, c.column);
    keys.pushIdle(1);
    keys.push('x');
    keys.push(key::Esc);
    display.resetCounters();
    EXPECT_EQ(screen.showMessageBox("ERROR", c.message), 0);
    EXPECT_EQ(display.bells(), 2);  // once at the start, once for the x
    ASSERT_EQ(shots.size(), 1u);
    const support::MemoryDisplay& d = shots[0];
    EXPECT_EQ(d.cell(c.top, c.left).ch, 0xC9) << c.message;
    EXPECT_EQ(d.cell(c.top, c.right).ch, 0xBB) << c.message;
    EXPECT_EQ(d.cell(c.top + 3, c.right).ch, 0xBC) << c.message;
    EXPECT_EQ(d.cell(c.top, c.left).attr, 0x4E);
    const int width = c.right - c.left;
    const int length = static_cast<int>(std::strlen(c.message));
    const int column = c.left + 1 + (width - length - 2) / 2 + 1;
    EXPECT_EQ(d.rowText(c.top + 1, column, length), c.message);
    EXPECT_EQ(d.cell(c.top + 1, column).attr, 0x4F);
    EXPECT_EQ(d.rowText(c.top + 2, c.left + 1 + (width - 23) / 2 + 1, 21), "Press ESC to continue");
    EXPECT_EQ(d.cell(c.top + 2, c.left + 1).attr, 0x40);
    EXPECT_NE(d.rowText(c.top, c.left, width).find("ERROR"), std::string::npos);
    // Closed again.
    EXPECT_EQ(row(c.top + 1), std::string(80, ' '));
  }
}

}  // namespace
}  // namespace screen
