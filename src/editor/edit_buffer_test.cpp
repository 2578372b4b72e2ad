// Tests of the text block: motions, insertions, deletions and drawing.

#include "editor/edit_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/state_check.h"

namespace editor {
namespace {

using platform::Cell;

// Each test gets a new EditorState and a cell grid that lies inside a longer vector. A test loads
// text, drives motions or edits through the state, then compares the bytes, the cursor fields and
// the drawn cells. Drawing tests also look at the cells around the grid, and many tests finish
// with the invariant check.
class EditBufferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test touches a state that
    // has no text memory.
    ASSERT_TRUE(s.initEditorState());
    // Guard cells on both sides of the 19 x 255 buffer catch any write outside it.
    cells.assign(kGuard + kWindowRows * kBufferColumns + kGuard, Cell{'?', 0x07});
    // The grid points into the vector, so cells must not be resized after this. Grid row 0, column
    // 0 is cells[300].
    grid = CellGrid{cells.data() + kGuard, kWindowRows, kBufferColumns};
  }
  void setText(const std::string& t) { s.loadBytes(t); }
  // Passing the length keeps zero bytes and byte 26 in the result, where a plain C string would
  // stop at the first zero.
  std::string text() const { return std::string(reinterpret_cast<const char*>(s.text.get()), s.textLength); }
  std::string row(int r, int from = 0, int n = 12) const {
    std::string out;
    for (int c = from; c < from + n; ++c) out += static_cast<char>(grid.at(r, c).ch);
    return out;
  }
  // Walks inwards from both ends, so one loop covers the 300 cells before the grid and the 300
  // behind it.
  void expectGuardsIntact() const {
    for (int i = 0; i < kGuard; ++i) {
      EXPECT_EQ(cells[i].ch, '?');
      EXPECT_EQ(cells[cells.size() - 1 - i].ch, '?');
    }
  }
  void expectValid() const { EXPECT_EQ(checkInvariants(s), ""); }

  // More than one row of 255 columns, so a write that misses by a whole row still lands inside the
  // vector and is noticed.
  static constexpr int kGuard = 300;
  EditorState s;
  std::vector<Cell> cells;
  CellGrid grid;
};

// Insertions stop at 28670 characters, although loading can fill 28672. One gap takes 28669 to
// 28670 and the next is refused; a block of 5 is refused at 28666, which would give 28671, and
// fits at 28665.
TEST_F(EditBufferTest, CapacityLimitsOfGapAndBlock) {
  setText(std::string(28669, 'a'));
  EXPECT_EQ(s.openGap(), 0);
  EXPECT_EQ(s.textLength, 28670);
  EXPECT_EQ(s.openGap(), -1);
  EXPECT_EQ(s.textLength, 28670);

  const uint8_t five[] = {'v', 'w', 'x', 'y', 'z'};
  setText(std::string(28666, 'a'));
  EXPECT_EQ(s.insertBlock(five, 5), -1);
  EXPECT_EQ(s.textLength, 28666);
  setText(std::string(28665, 'a'));
  EXPECT_EQ(s.insertBlock(five, 5), 0);
  EXPECT_EQ(text().substr(0, 6), "vwxyza");
  // The end mark has to move along with the text when a block goes in before it.
  EXPECT_EQ(s.at(s.textLength), kEndOfTextMark);
  EXPECT_EQ(s.cursorIndex, 0);
  // A block whose first byte is 0 is still a block of text.
  const uint8_t withZero[] = {0, 'q'};
  setText("ab");
  EXPECT_EQ(s.insertBlock(withZero, 2), 0);
  EXPECT_EQ(text(), std::string("\0qab", 4));
}

// A motion answers 1 when it has nowhere to go, and the editor's loops rely on that value to stop.
TEST_F(EditBufferTest, EmptyTextMotionsChangeNothingAndDrawBlank) {
  EXPECT_EQ(s.moveLeft(), 1);
  s.moveRight();
  EXPECT_EQ(s.moveUp(), 1);
  EXPECT_EQ(s.moveDown(), 1);
  EXPECT_EQ(s.scrollBack(), 1);
  EXPECT_EQ(s.scrollForward(), 1);
  EXPECT_EQ(s.cursorIndex, 0);
  expectValid();
  s.drawWindow(grid);
  for (int r = 0; r < kWindowRows; ++r) EXPECT_EQ(row(r, 0, kBufferColumns), std::string(kBufferColumns, ' '));
  expectGuardsIntact();
}

TEST_F(EditBufferTest, VerticalMotionsKeepCharacterColumn) {
  setText("0123456789AB\nabcd\n0123456789\n");
  // Index 10 is also column 10 on the first line. Going down to "abcd" limits the column to 4, and
  // the next move starts from that 4, not from the earlier 10.
  s.moveRightTo(10);
  ASSERT_EQ(s.cursorColumn, 10);
  EXPECT_EQ(s.moveDown(), 0);  // onto "abcd": its line end, column 4
  EXPECT_EQ(s.cursorColumn, 4);
  EXPECT_EQ(s.charAtCursor(), kLineEnd);
  expectValid();
  EXPECT_EQ(s.moveDown(), 0);  // the column asked for is 10, the column on the screen was 4
  EXPECT_EQ(s.cursorColumn, 4);
  // Six further from column 4 is column 10, the line end of "0123456789". Going up limits it to 4
  // again.
  s.moveRightTo(s.cursorIndex + 6);
  EXPECT_EQ(s.moveUp(), 0);
  EXPECT_EQ(s.cursorColumn, 4);
  EXPECT_EQ(s.cursorLine, 1);
  expectValid();
  // The text ends with a line end: the empty last line can be reached and is the last.
  s.moveDown();
  // The text has 29 characters, so the empty fourth line consists of the end mark at index 29.
  EXPECT_EQ(s.moveDown(), 0);
  EXPECT_EQ(s.cursorLine, 3);
  EXPECT_EQ(s.cursorColumn, 0);
  EXPECT_TRUE(s.atEndOfText());
  EXPECT_EQ(s.moveDown(), 1);
  expectValid();
  s.goToTop();
  EXPECT_EQ(s.moveUp(), 1);
  EXPECT_EQ(s.moveLeft(), 1);
}

TEST_F(EditBufferTest, DeleteJoinsLinesWithBlankOrRemovesEmptyLine) {
  setText("ab\ncd");
  // Index 2 is the line end. It turns into a blank, so the length stays 5, whereas the line end of
  // an empty line is taken out and shortens the text.
  s.moveRightTo(2);
  s.deleteAtCursor();
  EXPECT_EQ(text(), "ab cd");
  EXPECT_EQ(s.textLength, 5);
  setText("ab\n\ncd");
  s.moveRightTo(3);  // the empty line, column 0
  s.deleteAtCursor();
  EXPECT_EQ(text(), "ab\ncd");
  expectValid();
  s.goToTop();
  s.lineEnd();
  // Steps over the line end at index 2 to the start of "cd", so the next lineEnd reaches the end
  // mark at index 5.
  s.moveRight();
  s.lineEnd();
  s.deleteAtCursor();  // on the end-of-text mark: nothing
  EXPECT_EQ(text(), "ab\ncd");
}

TEST_F(EditBufferTest, ScrollingAndKeepingTheCursorInView) {
  std::string t;
  for (int i = 0; i < 40; ++i) t += "line" + std::to_string(i) + "\n";
  setText(t);
  for (int i = 0; i < 30; ++i) s.moveDown();
  // Motions change cursorRow without scrolling, so it may leave the rows 0 to 18. keepCursorInView
  // then scrolls and returns 1, telling the caller to redraw.
  EXPECT_EQ(s.cursorRow, 30);
  EXPECT_EQ(s.keepCursorInView(), 1);
  EXPECT_EQ(s.cursorRow, 18);
  expectValid();
  EXPECT_EQ(s.keepCursorInView(), 0);
  EXPECT_EQ(s.scrollForward(), 0);
  EXPECT_EQ(s.cursorRow, 17);
  // From row 17, thirty moves up give row -13, and the view has to follow up to index 0.
  for (int i = 0; i < 30; ++i) s.moveUp();
  EXPECT_EQ(s.keepCursorInView(), 1);
  EXPECT_EQ(s.topIndex, 0);
  EXPECT_EQ(s.cursorRow, 0);
  expectValid();
  // An empty first line: scrolling back onto it reports the start.
  setText("\nx\ny");
  s.moveDown();
  EXPECT_EQ(s.scrollForward(), 0);
  EXPECT_EQ(s.cursorRow, 0);
  // The result 1 does not mean that nothing moved: the top went from "x" to the empty line, and
  // the cursor row from 0 to 1.
  EXPECT_EQ(s.scrollBack(), 1);
  EXPECT_EQ(s.topIndex, 0);
  EXPECT_EQ(s.cursorRow, 1);
  expectValid();
  // The top line is the last one: nothing to scroll.
  setText("only");
  EXPECT_EQ(s.scrollForward(), 1);
  EXPECT_EQ(s.topIndex, 0);
}

TEST_F(EditBufferTest, DrawsTabsMaskedCharactersAndZeros) {
  setText(std::string("ab\tc\n") + static_cast<char>(200) + "\n" + std::string("x\0y", 3) + "\n");
  s.drawWindow(grid);
  // A tab is drawn as one blank followed by zero cells up to the next stop: the blank in column 2,
  // zeros in 3 to 7, and the c in column 8.
  const std::string tabbed = std::string("ab ") + std::string(5, '\0') + "c   ";
  EXPECT_EQ(row(0), tabbed);
  EXPECT_EQ(row(1, 0, 2), "H ");  // 200 & 0x7F = 72
  EXPECT_EQ(row(2, 0, 4), std::string("x\0y ", 4));
  s.moveRightTo(3);  // on the c
  EXPECT_EQ(s.displayColumn(s.cursorColumn), 8);
  s.tabSize = 4;
  EXPECT_EQ(s.displayColumn(s.cursorColumn), 4);
  // The line with the 0 is drawn the same way when only it is redrawn.
  s.moveDown();
  s.moveDown();
  // Spoils the row first, so the old drawing cannot pass for the result of drawCursorLine.
  for (int c = 0; c < 4; ++c) grid.at(2, c).ch = '#';
  s.drawCursorLine(grid);
  EXPECT_EQ(row(2, 0, 4), std::string("x\0y ", 4));
  expectGuardsIntact();
}

TEST_F(EditBufferTest, Byte26EndsTheVisibleTextButTravelsAlong) {
  // The literal is split because the hex escape would otherwise take c and d as further digits.
  setText(std::string("ab\x1a") + "cd");
  EXPECT_EQ(s.textLength, 5);
  s.lineEnd();
  EXPECT_EQ(s.cursorIndex, 2);
  s.moveRight();
  EXPECT_EQ(s.cursorIndex, 2);
  EXPECT_EQ(s.moveDown(), 1);
  s.drawWindow(grid);
  EXPECT_EQ(row(0, 0, 4), "ab  ");
  s.goToTop();
  // The gap shifts the bytes behind byte 26 too, while fileBytes ends at that byte and find does
  // not look beyond it.
  ASSERT_EQ(s.openGap(), 0);
  s.at(0) = 'X';
  EXPECT_EQ(text(), "Xab\x1a" "cd");
  EXPECT_EQ(s.fileBytes(), "Xab\x1a");
  EXPECT_EQ(s.find("cd"), -1);
}

TEST_F(EditBufferTest, LongLinesAreCutAtTheBufferEdgeAndStayReachable) {
  std::string t(300, 'w');
  t[254] = 'E';
  t[255] = 'F';
  t += "\n\tnext\n";
  // The first tab starts in column 250 and runs to 256, the second to 264. The z stands in 264 and
  // the line end in 265, both beyond the last buffer column, 254.
  t += std::string(250, 'v') + "\t\tz";
  setText(t);
  s.drawWindow(grid);
  EXPECT_EQ(grid.at(0, 254).ch, 'E');
  EXPECT_EQ(row(1, 0, 9), std::string(" ") + std::string(7, '\0') + "n");
  EXPECT_EQ(grid.at(2, 254).ch, 0);
  expectGuardsIntact();
  s.lineEnd();
  EXPECT_EQ(s.cursorColumn, 300);
  EXPECT_EQ(s.displayColumn(s.cursorColumn), 300);
  s.moveDown();
  s.moveDown();
  s.lineEnd();
  s.drawCursorLine(grid);
  EXPECT_EQ(s.displayColumn(s.cursorColumn), 265);
  s.markIndex = 0;
  s.markLine = 0;
  s.markColumn = 0;
  EXPECT_TRUE(s.highlightMark(grid, 0x07, 0x70));
  expectGuardsIntact();
  expectValid();
}

TEST_F(EditBufferTest, MarkHighlightIsTheSameBothWaysAndCoversTabFill) {
  setText("ab\tc\nxyz\n");
  s.drawWindow(grid);
  auto highlighted = [&] {
    std::string marks;
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < 10; ++c) marks += grid.at(r, c).attr == 0x70 ? 'H' : '.';
    return marks;
  };
  // Forwards: mark on 'b' (column 1), cursor on 'y' (row 1, column 1).
  s.moveRightTo(1);
  s.markIndex = s.cursorIndex;
  s.markLine = s.cursorLine;
  s.markColumn = s.cursorColumn;
  s.moveDown();
  ASSERT_TRUE(s.highlightMark(grid, 0x07, 0x70));
  const std::string forwards = highlighted();
  // Columns 1 to 9 cover the b, the whole tab, the c in column 8 and the cell of the line end in
  // column 9.
  EXPECT_EQ(forwards.substr(0, 10), ".HHHHHHHHH");
  EXPECT_EQ(forwards.substr(10), "HH........");
  int first = 0, last = 0;
  s.markedRegion(first, last);
  EXPECT_EQ(first, 1);
  // The last index is inclusive: b is at 1, the tab at 2, c at 3, the line end at 4, x at 5 and y
  // at 6.
  EXPECT_EQ(last, 6);
  // Backwards: the same two ends the other way round.
  s.markIndex = s.cursorIndex;
  s.markLine = s.cursorLine;
  s.markColumn = s.cursorColumn;
  s.moveUp();
  ASSERT_TRUE(s.highlightMark(grid, 0x07, 0x70));
  EXPECT_EQ(highlighted(), forwards);
  s.markedRegion(first, last);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 6);
  // Both ends on the end-of-text mark: an empty region.
  s.lineEnd();
  while (!s.atEndOfText()) s.moveRight();
  s.markIndex = s.cursorIndex;
  s.markedRegion(first, last);
  EXPECT_LT(last, first);
  // A mark line of -1 stands for no mark; the editor sets it when marking ends.
  s.markLine = -1;
  EXPECT_FALSE(s.highlightMark(grid, 0x07, 0x70));
}

// The search is case-sensitive, begins on the cursor's own character and does not wrap round to
// the start.
TEST_F(EditBufferTest, FindStartsAtTheCursorAndNeedsACharacterAfterTheMatch) {
  setText("abc Abc abc\nabc");
  EXPECT_EQ(s.find("abc"), 0);
  s.moveRightTo(1);
  EXPECT_EQ(s.find("abc"), 8);
  EXPECT_EQ(s.find("Abc"), 4);
  EXPECT_EQ(s.find("ABC"), -1);
  s.moveRightTo(9);
  EXPECT_EQ(s.find("abc"), -1);  // the last one ends the text
  EXPECT_EQ(s.find("bc\n"), 9);
}

TEST_F(EditBufferTest, FileBytesRoundTripAndCutDetection) {
  const std::string crlf = "one\r\ntwo\tx\r\n\r\nend\r\n\x1a";
  LoadResult r = s.loadBytes(crlf);
  EXPECT_FALSE(r.cut);
  EXPECT_EQ(text(), "one\ntwo\tx\n\nend\n\x1a");
  EXPECT_EQ(s.fileBytes(), crlf);
  // Bare line feeds come back as CR LF, and a byte 26 is added when the text has none.
  s.loadBytes("a\nb\n");
  EXPECT_EQ(s.fileBytes(), "a\r\nb\r\n\x1a");
  s.loadBytes("");
  EXPECT_EQ(s.fileBytes(), "\x1a");
  EXPECT_EQ(s.loadBytes("lone\rcr").cut, false);
  EXPECT_EQ(text(), "lonecr");

  // Carriage returns do not count towards the capacity, nor does one closing byte 26. The last two
  // cases are short, but they have bytes behind their first byte 26.
  struct Case {
    std::string bytes;
    bool cut;
  } cases[] = {
      {std::string(28672, 'a'), false},
      {std::string(28672, 'a') + "\x1a", false},
      {std::string(28672, 'a') + "\r\r\x1a", false},
      {std::string(28672, 'a') + "b", true},
      {std::string(30000, 'a'), true},
      {"head\x1atail", true},
      {"head\x1a\x1a", true},
  };
  for (const Case& c : cases) {
    r = s.loadBytes(c.bytes);
    EXPECT_EQ(r.cut, c.cut) << c.bytes.size();
    EXPECT_LE(s.textLength, kCapacity);
    // Even a text of 28672 characters needs its end mark, so index 28672 must be readable.
    EXPECT_EQ(s.at(s.textLength), kEndOfTextMark);
  }
  s.loadBytes(std::string(30000, 'a'));
  EXPECT_EQ(s.textLength, 28672);
  EXPECT_EQ(s.openGap(), -1);
}

}  // namespace
}  // namespace editor
