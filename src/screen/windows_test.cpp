// Tests of windows: opening, borders, titles, output, views, stacking and attributes.

#include <string>

#include "screen/screen_test_support.h"
#include "support/terminal_doubles.h"

namespace screen {
namespace {

using WindowsTest = ScreenTest;

constexpr int kShownSingle = wf::Shown | wf::Bordered | wf::SingleLine;  // 0x26

TEST_F(WindowsTest, BorderAndTitleLayout) {
  // A 3-row bordered window has one inner row; the buffer grows to the inner size.
  const WindowId id = screen.openWindow(5, 10, 7, 19, "ABC", kShownSingle, 0, 0, 7, ' ');
  ASSERT_GT(id, 0);
  EXPECT_EQ(screen.window(id)->rows, 1);
  EXPECT_EQ(screen.window(id)->columns, 8);
  // Space 8, title 3: two lines left of it, three right of it.
  EXPECT_EQ(ch(5, 10), 0xDA);
  EXPECT_EQ(ch(5, 11), 0xC4);
  EXPECT_EQ(ch(5, 12), 0xC4);
  EXPECT_EQ(row(5, 13, 3), "ABC");
  EXPECT_EQ(ch(5, 16), 0xC4);
  EXPECT_EQ(ch(5, 18), 0xC4);
  EXPECT_EQ(ch(5, 19), 0xBF);
  EXPECT_EQ(ch(6, 10), 0xB3);
  EXPECT_EQ(ch(7, 10), 0xC0);
  EXPECT_EQ(ch(7, 19), 0xD9);
  EXPECT_EQ(attr(5, 10), 0x1B);  // palette 7 border
  EXPECT_EQ(attr(5, 13), 0x1B);  // palette 7 title
  EXPECT_EQ(attr(6, 11), 0x1F);  // palette 7 clear

  // A title longer than the border is cut to its space; style 0 is double line.
  const WindowId cut = screen.openWindow(10, 10, 12, 19, "ABCDEFGHIJK", wf::Shown | wf::Bordered, 0, 0, 7, ' ');
  EXPECT_EQ(row(10, 11, 8), "ABCDEFGH");
  EXPECT_EQ(ch(10, 10), 0xC9);
  EXPECT_EQ(ch(10, 19), 0xBB);
  EXPECT_GT(cut, id);
}

TEST_F(WindowsTest, OpenRefusesBadRectanglesAndReusesLowestFreeId) {
  struct Case {
    int top, left, bottom, right, flags;
  } const bad[] = {
      {0, 0, 1, 10, wf::Bordered},   // bordered needs three rows
      {0, 0, 10, 1, wf::Bordered},   // and three columns
      {5, 0, 4, 10, 0},              // bottom above top
      {0, 0, 10, 80, 0},             // right off the screen
      {0, 0, 25, 10, 0},             // bottom off the screen
      {-1, 0, 3, 10, 0},
      {0, -1, 3, 10, 0},
  };
  for (const Case& c : bad) {
    EXPECT_EQ(screen.openWindow(c.top, c.left, c.bottom, c.right, nullptr, c.flags, 0, 0, 0, ' '), -1)
        << c.top << "," << c.left << "," << c.bottom << "," << c.right;
  }
  EXPECT_EQ(screen.openWindowCount(), 0);
  EXPECT_EQ(screen.openWindow(0, 0, 0, 0, nullptr, 0, 0, 0, 0, ' '), 1);
  EXPECT_EQ(screen.openWindow(0, 0, 0, 0, nullptr, 0, 0, 0, 0, ' '), 2);
  EXPECT_EQ(screen.openWindow(0, 0, 0, 0, nullptr, 0, 0, 0, 0, ' '), 3);
  EXPECT_EQ(screen.closeWindow(2), 0);
  EXPECT_EQ(screen.closeWindow(2), -1);
  EXPECT_EQ(screen.openWindow(0, 0, 0, 0, nullptr, 0, 0, 0, 0, ' '), 2);
  EXPECT_EQ(screen.window(9), nullptr);
  EXPECT_EQ(screen.selectWindow(9), -1);
}

TEST_F(WindowsTest, WrapWithoutScrollFlagScrollWithIt) {
  const WindowId wrap = screen.openWindow(0, 0, 1, 4, nullptr, wf::Shown, 0, 0, 0, ' ');
  screen.putText("AAAAABBBBBC", -1);
  EXPECT_EQ(row(0, 0, 5), "CAAAA");
  EXPECT_EQ(row(1, 0, 5), "BBBBB");
  screen.closeWindow(wrap);

  screen.openWindow(5, 0, 6, 4, nullptr, wf::Shown | wf::Scroll, 0, 0, 0, ' ');
  screen.putText("AAAAABBBBBC", -1);
  EXPECT_EQ(row(5, 0, 5), "BBBBB");
  EXPECT_EQ(row(6, 0, 5), "C    ");
}

TEST_F(WindowsTest, ControlCharactersMoveTheCursor) {
  const WindowId id = screen.openWindow(0, 0, 3, 39, nullptr, wf::Shown | wf::Control, 0, 0, 0, ' ');
  screen.putText("ab\tc\r\nd\be", -1);
  EXPECT_EQ(row(0, 0, 10), "ab      c ");
  EXPECT_EQ(row(1, 0, 3), "   ");
  EXPECT_EQ(row(2, 0, 3), "e  ");  // CR to line start and down, LF down, BS back over the d
  // Without the flag the characters are stored.
  screen.clearWindow(id, -1);
  screen.window(id)->flags &= ~wf::Control;
  screen.printAt(0, 0, "\t");
  EXPECT_EQ(ch(0, 0), '\t');
}

TEST_F(WindowsTest, ViewFollowsCursorInWideBuffer) {
  // The editor's window: 19 inner rows, 78 inner columns, a 255-column buffer.
  const WindowId id = screen.openWindow(4, 0, 24, 79, nullptr, 0xAE, 19, 255, 7, ' ');
  WindowEntry& w = *screen.window(id);
  for (int c = 0; c < 255; ++c) w.cellAt(0, c).ch = static_cast<uint8_t>('0' + c % 10);
  screen.refreshWindowImage(id);
  screen.copyWindowToScreen(id);

  screen.setCursor(0, 78);  // one past the right edge
  EXPECT_EQ(w.viewColumn, 8);
  EXPECT_EQ(ch(5, 1), '8');
  EXPECT_EQ(display.cursorColumn(), 78 - 8 + 1);
  screen.setCursor(0, 100);
  EXPECT_EQ(w.viewColumn, 30);
  screen.setCursor(0, 29);  // one left of the view: 8 columns left of the cursor stay visible
  EXPECT_EQ(w.viewColumn, 21);
  EXPECT_EQ(display.cursorRow(), 5);
  EXPECT_EQ(display.cursorColumn(), 29 - 21 + 1);
  screen.setCursor(0, 5);
  EXPECT_EQ(w.viewColumn, 0);
  screen.setCursor(0, 254);  // the view stops at the buffer's end
  EXPECT_EQ(w.viewColumn, 255 - 78);
  EXPECT_EQ(ch(5, 78), '4');
  screen.setCursor(25, 0);  // rows wrap
  EXPECT_EQ(w.cursorRow, 6);
  screen.setCursor(0, -1);  // column -1 is the last column of the previous row: row -1 is the last row
  EXPECT_EQ(w.cursorRow, 18);
  screen.setCursor(0, -255 * 20 - 1);  // far to the left: whole rows back at once, no endless stepping
  EXPECT_EQ(w.cursorColumn, 254);
  EXPECT_EQ(w.cursorRow, (19 - 21 % 19) % 19);
  EXPECT_EQ(w.cursorColumn, 254);
}

TEST_F(WindowsTest, ClosingACoveredWindowKeepsTheUpperOne) {
  const WindowId lower = screen.openWindow(2, 2, 10, 20, nullptr, wf::Shown, 0, 0, 0, 'a');
  const WindowId upper = screen.openWindow(5, 10, 15, 30, nullptr, wf::Shown, 0, 0, 0, 'b');
  EXPECT_EQ(ch(6, 15), 'b');
  EXPECT_EQ(screen.closeWindow(lower), 0);
  EXPECT_EQ(ch(3, 3), ' ');
  EXPECT_EQ(ch(6, 5), ' ');
  EXPECT_EQ(ch(6, 15), 'b');
  EXPECT_EQ(ch(10, 20), 'b');
  EXPECT_EQ(screen.currentWindow(), upper);
}

TEST_F(WindowsTest, RaisingAndCoveredOutput) {
  const WindowId lower = screen.openWindow(2, 2, 10, 20, nullptr, wf::Shown, 0, 0, 0, 'a');
  const WindowId upper = screen.openWindow(5, 10, 15, 30, nullptr, wf::Shown, 0, 0, 0, 'b');
  // Output into a covered cell changes the buffer only.
  display.resetCounters();
  screen.printInWindow(lower, 4, 8, "X");
  EXPECT_EQ(display.cellsWritten(), 0);
  EXPECT_EQ(ch(6, 10), 'b');
  EXPECT_EQ(screen.selectWindow(lower), upper);
  EXPECT_EQ(ch(6, 10), 'X');
  EXPECT_EQ(ch(6, 15), 'a');
  EXPECT_EQ(ch(6, 21), 'b');
  // Selecting the current window again draws nothing.
  display.resetCounters();
  EXPECT_EQ(screen.selectWindow(lower), lower);
  EXPECT_EQ(display.cellsWritten(), 0);
  // One character into a visible uncovered cell is one cell write.
  screen.putChar('Q', -1);
  EXPECT_EQ(display.cellsWritten(), 1);
}

TEST_F(WindowsTest, HideShowAndMove) {
  const WindowId id = screen.openWindow(2, 2, 4, 6, nullptr, wf::Bordered, 0, 0, 0, 'z');
  EXPECT_EQ(ch(3, 3), ' ');  // opened hidden
  EXPECT_EQ(screen.moveWindow(id, 0, 0, 5, 5), -1);
  EXPECT_EQ(screen.showWindow(id), 0);
  EXPECT_EQ(ch(3, 3), 'z');
  EXPECT_EQ(screen.moveWindow(id, 0, 0, 1, 1), -2);
  // The size is limited to the buffer (3 x 3 inner cells).
  EXPECT_EQ(screen.moveWindow(id, 10, 10, 20, 20), 0);
  EXPECT_EQ(screen.window(id)->bottom, 12);
  EXPECT_EQ(screen.window(id)->right, 14);
  EXPECT_EQ(ch(3, 3), ' ');
  EXPECT_EQ(ch(11, 11), 'z');
  EXPECT_EQ(screen.hideWindow(id), 0);
  EXPECT_EQ(ch(11, 11), ' ');
}

TEST_F(WindowsTest, AttributesReadAndWritten) {
  const WindowId id = screen.openWindow(0, 0, 4, 9, nullptr, kShownSingle, 0, 0, 3, ' ');
  int border, clear, text, highlight, dim, title;
  ASSERT_EQ(screen.windowAttributes(id, border, clear, text, highlight, dim, title, AttributeAccess::Read), 0);
  EXPECT_EQ(border, 0x1F);
  EXPECT_EQ(clear, 0x0B);
  EXPECT_EQ(text, 0x0B);
  EXPECT_EQ(highlight, 0x1E);
  EXPECT_EQ(dim, 0x0E);
  EXPECT_EQ(title, 0x71);
  border = 0x4E;
  EXPECT_EQ(screen.windowAttributes(id, border, clear, text, highlight, dim, title, AttributeAccess::Write), 0);
  EXPECT_EQ(attr(0, 0), 0x4E);
  EXPECT_EQ(screen.windowAttributes(id, border, clear, text, highlight, dim, title, static_cast<AttributeAccess>(6)), -1);
  EXPECT_EQ(screen.windowAttributes(30, border, clear, text, highlight, dim, title, AttributeAccess::Read), -2);
  // Palette -1 is the id modulo 10.
  const WindowId next = screen.openWindow(10, 0, 14, 9, nullptr, kShownSingle, 0, 0, -1, ' ');
  EXPECT_EQ(screen.window(next)->border, screen.palette(next % 10).border);
}

TEST_F(WindowsTest, MonochromeAdapterUsesMonochromeSet) {
  display.setHasColour(false);
  screen.initVideo(0);
  EXPECT_TRUE(screen.monochrome());
  EXPECT_TRUE(display.monochrome());
  EXPECT_EQ(screen.videoMode(), 1);
  const WindowId id = screen.openWindow(0, 0, 4, 9, nullptr, kShownSingle, 0, 0, 3, ' ');
  const WindowEntry& w = *screen.window(id);
  EXPECT_EQ(w.border, 0x0F);
  EXPECT_EQ(w.clear, 0x07);
  EXPECT_EQ(w.dim, 0x01);
  EXPECT_EQ(w.highlight, 0x70);
}

TEST_F(WindowsTest, SuspendedUpdatesTouchBuffersOnly) {
  const WindowId id = screen.openWindow(0, 0, 3, 19, nullptr, wf::Shown, 0, 0, 0, ' ');
  screen.setUpdatesSuspended(true);
  display.resetCounters();
  screen.printAt(1, 1, "hidden");
  EXPECT_EQ(display.cellsWritten(), 0);
  EXPECT_EQ(screen.window(id)->cellAt(1, 1).ch, 'h');
  screen.setUpdatesSuspended(false);
  EXPECT_EQ(row(1, 1, 6), "hidden");
}

TEST_F(WindowsTest, CloseAllLeavesBlankScreenAndCursorOnRow23) {
  screen.openWindow(0, 0, 3, 79, nullptr, wf::Shown, 0, 0, 0, 'x');
  screen.openWindow(4, 0, 16, 79, nullptr, 0xAE, 0, 0, 0, 'y');
  screen.closeAllWindows();
  EXPECT_EQ(screen.openWindowCount(), 0);
  for (int r = 0; r < 25; ++r) EXPECT_EQ(row(r), std::string(80, ' ')) << r;
  EXPECT_EQ(display.cursorRow(), 23);
  EXPECT_EQ(display.cursorColumn(), 0);
}

TEST_F(WindowsTest, HardwareCursorOnlyForCursorWindows) {
  screen.openWindow(4, 0, 16, 79, nullptr, 0xAE, 0, 0, 0, ' ');
  screen.setCursor(2, 5);
  EXPECT_EQ(display.cursorRow(), 7);
  EXPECT_EQ(display.cursorColumn(), 6);
  screen.openWindow(0, 0, 2, 79, nullptr, wf::Shown, 0, 0, 0, ' ');
  EXPECT_EQ(display.cursorRow(), 25);
  EXPECT_EQ(display.cursorColumn(), 81);
}

TEST_F(WindowsTest, CellAttributesAndBox) {
  const WindowId id = screen.openWindow(0, 0, 4, 19, nullptr, wf::Shown, 0, 0, 0, ' ');
  screen.printAt(1, 2, "menu");
  screen.setCursor(1, 2);
  screen.setCellAttributes(id, 0x70, 4);
  EXPECT_EQ(row(1, 2, 4), "menu");
  EXPECT_EQ(attr(1, 2), 0x70);
  EXPECT_EQ(attr(1, 5), 0x70);
  EXPECT_EQ(attr(1, 6), 0x0A);
  screen.drawBox(0, 0, 4, 19, 1, -1);
  EXPECT_EQ(ch(0, 0), 0xDA);
  EXPECT_EQ(ch(4, 19), 0xD9);
  screen.drawBox(2, 0, 2, 19, 0, -1);  // one row: a horizontal line
  EXPECT_EQ(ch(2, 7), 0xCD);
}

TEST_F(WindowsTest, InsertAndWordWrapOutput) {
  screen.openWindow(0, 0, 1, 9, nullptr, wf::Shown | wf::WordWrap, 0, 0, 0, ' ');
  screen.putText("hello worlds", -1);
  EXPECT_EQ(row(0, 0, 10), "hello     ");
  EXPECT_EQ(row(1, 0, 10), "worlds    ");
  screen.openWindow(5, 0, 5, 9, nullptr, wf::Shown | wf::Insert, 0, 0, 0, ' ');
  screen.printAt(0, 0, "abc");
  screen.printAt(0, 0, "X");
  EXPECT_EQ(row(5, 0, 10), "Xabc      ");
}

TEST_F(WindowsTest, OutputWithoutWindowGoesUnderTheWindows) {
  screen.printAt(2, 3, "bare");
  EXPECT_EQ(row(2, 3, 4), "bare");
  EXPECT_EQ(display.cursorColumn(), 7);
  const WindowId id = screen.openWindow(0, 0, 5, 79, nullptr, wf::Shown, 0, 0, 0, 'w');
  EXPECT_EQ(ch(2, 3), 'w');
  screen.closeWindow(id);
  EXPECT_EQ(row(2, 3, 4), "bare");  // taken as the background when the first window opened
}

TEST(VideoModeDeathTest, InvalidModeIsFatal) {
  support::MemoryDisplay display;
  support::ScriptedKeyboard keys;
  Screen screen(display, keys);
  screen.setVideoMode(3);
  const Cell cell{};
  EXPECT_EXIT(screen.putCells(0, 0, &cell, 1), ::testing::ExitedWithCode(1), "");
}

}  // namespace
}  // namespace screen
