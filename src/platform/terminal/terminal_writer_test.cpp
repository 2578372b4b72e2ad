// Tests of the terminal writer: attributes and cursor kept track of, so that only what
// changes the terminal is sent, and the fall-backs of terminals with less.

#include "platform/terminal/terminal_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

// The capabilities of an xterm with 256 colours, as its terminfo entry has them.
TerminalCapabilities xterm() {
  TerminalCapabilities c;
  c.cursorAddress = "\x1b[%i%p1%d;%p2%dH";
  c.columnAddress = "\x1b[%i%p1%dG";
  c.cursorRight = "\x1b[%p1%dC";
  c.cursorLeft = "\x1b[%p1%dD";
  c.cursorRightOne = "\x1b[C";
  c.cursorLeftOne = "\b";
  c.carriageReturn = "\r";
  c.home = "\x1b[H";
  c.hideCursor = "\x1b[?25l";
  c.showCursor = "\x1b[?12l\x1b[?25h";
  c.plain = "\x1b(B\x1b[m";
  c.defaultColours = "\x1b[39;49m";
  c.bold = "\x1b[1m";
  c.underline = "\x1b[4m";
  c.reverse = "\x1b[7m";
  c.blink = "\x1b[5m";
  c.foreground = "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";
  c.background = "\x1b[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m";
  c.colours = 256;
  c.enterAcs = "\x1b(0";
  c.exitAcs = "\x1b(B";
  c.acs['q'] = 'q';
  c.insertCell = "\x1b[1@";
  c.deleteCell = "\x1b[P";
  c.clear = "\x1b[H\x1b[2J";
  c.autoMargin = true;
  c.lateWrap = true;
  c.autoMarginOff = "\x1b[?7l";
  c.autoMarginOn = "\x1b[?7h";
  return c;
}

// A writer for an 80 x 25 terminal that starts from a cleared screen.
TerminalWriter cleared(TerminalCapabilities caps = xterm()) {
  TerminalWriter w(std::move(caps));
  w.setSize(25, 80);
  w.forget();
  w.clearScreen();
  w.take();
  return w;
}

Rendition colours(int foreground, int background) {
  Rendition r;
  r.foreground = foreground;
  r.background = background;
  return r;
}

TEST(TerminalWriterTest, AttributesInForceAreNotSetAgainAndNothingIsResetAfterwards) {
  TerminalWriter w = cleared();
  Rendition text = colours(15, 4);  // bright white on blue
  w.putCell(5, 1, text, "a", 1);
  EXPECT_EQ(w.take(), "\x1b[6;2H\x1b[97m\x1b[44ma");
  w.putCell(5, 2, text, "b", 1);
  EXPECT_EQ(w.take(), "b");  // same attributes, next cell: the character alone
  w.putCell(5, 3, colours(15, 0), "c", 1);
  EXPECT_EQ(w.take(), "\x1b[40mc");  // only the background changes
  Rendition bold = colours(15, 0);
  bold.bold = true;
  w.putCell(5, 4, bold, "d", 1);
  EXPECT_EQ(w.take(), "\x1b[1md");
  // Bold goes off: only a reset does that, and the colours follow it again.
  w.putCell(5, 5, colours(15, 0), "e", 1);
  EXPECT_EQ(w.take(), "\x1b(B\x1b[m\x1b[97m\x1b[40me");
  EXPECT_TRUE(w.renditionKnown());
  EXPECT_EQ(w.rendition(), colours(15, 0));
}

TEST(TerminalWriterTest, UnknownStateIsSetInFullOnceAndResetGivesThePlainTerminal) {
  TerminalWriter w(xterm());
  w.setSize(25, 80);
  w.forget();
  EXPECT_FALSE(w.renditionKnown());
  w.setRendition(colours(7, 0));
  EXPECT_EQ(w.take(), "\x1b(B\x1b[m\x1b[37m\x1b[40m");
  w.setRendition(colours(7, 0));
  EXPECT_EQ(w.take(), "");
  w.resetRendition();
  EXPECT_EQ(w.take(), "\x1b(B\x1b[m\x1b[39;49m");
  EXPECT_EQ(w.rendition(), Rendition{});
  EXPECT_TRUE(w.renditionKnown());
  // From the terminal's own colours to monochrome attributes: no colour is set.
  Rendition underline;
  underline.underline = true;
  w.setRendition(underline);
  EXPECT_EQ(w.take(), "\x1b[4m");
}

TEST(TerminalWriterTest, LineDrawingCharactersSwitchTheCharacterSetOncePerRun) {
  TerminalWriter w = cleared();
  Rendition line = colours(7, 0);
  line.altCharset = true;
  w.putCell(0, 0, line, "q", 1);
  w.putCell(0, 1, line, "q", 1);
  EXPECT_EQ(w.take(), "\x1b[37m\x1b[40m\x1b(0qq");
  w.putCell(0, 2, colours(7, 0), "x", 1);
  EXPECT_EQ(w.take(), "\x1b(Bx");
}

TEST(TerminalWriterTest, CursorTakesTheShortestMoveAndIsForgottenAtTheLastColumn) {
  struct Case {
    int fromColumn;
    int toRow;
    int toColumn;
    const char* bytes;
  };
  const Case cases[] = {
      {10, 3, 10, ""},              // already there
      {10, 3, 11, "\x1b[C"},        // one right
      {10, 3, 40, "\x1b[41G"},      // far right: to the column
      {10, 3, 9, "\b"},             // one left
      {10, 3, 0, "\r"},             // to the row's start
      {10, 3, 1, "\x1b[2G"},        // near the start: to the column (as short as CR and right)
      {10, 7, 10, "\x1b[8;11H"},    // another row
      {10, 0, 0, "\x1b[H"},         // home
  };
  for (const Case& c : cases) {
    TerminalWriter w = cleared();
    w.moveTo(3, c.fromColumn);
    w.take();
    w.moveTo(c.toRow, c.toColumn);
    EXPECT_EQ(w.take(), c.bytes) << c.fromColumn << " -> " << c.toRow << "," << c.toColumn;
    EXPECT_EQ(w.row(), c.toRow);
    EXPECT_EQ(w.column(), c.toColumn);
  }
  // Writing the last column leaves the cursor where the terminal's wrap puts it: the
  // next cell, even the one right after, is placed absolutely.
  TerminalWriter w = cleared();
  w.putCell(2, 79, colours(7, 0), "z", 1);
  EXPECT_EQ(w.row(), -1);
  w.take();
  w.putCell(3, 0, colours(7, 0), "y", 1);
  EXPECT_EQ(w.take(), "\x1b[4;1Hy");
}

TEST(TerminalWriterTest, InsertAndDeleteLeaveTheCursorWhereTheyActed) {
  TerminalWriter w = cleared();
  w.deleteCell(5, 61);
  w.insertCell(5, 1);
  w.putCell(5, 1, Rendition{}, "X", 1);
  EXPECT_EQ(w.take(), "\x1b[6;62H\x1b[P\x1b[2G\x1b[1@X");
}

TEST(TerminalWriterTest, BottomRightCellOfAScrollingTerminalIsWrittenWithoutItsMargin) {
  TerminalCapabilities caps = xterm();
  caps.lateWrap = false;  // writing the last cell would scroll the screen
  TerminalWriter w = cleared(caps);
  w.putCell(24, 79, Rendition{}, "z", 1);
  EXPECT_EQ(w.take(), "\x1b[25;80H\x1b[?7lz\x1b[?7h");
  w.putCell(24, 78, Rendition{}, "y", 1);  // other cells as usual
  EXPECT_EQ(w.take(), "\x1b[25;79Hy");

  caps.autoMarginOff.clear();  // no way to stop the scroll: the cell is left out
  TerminalWriter without = cleared(caps);
  without.putCell(24, 79, Rendition{}, "z", 1);
  EXPECT_EQ(without.take(), "");
}

TEST(TerminalWriterTest, TerminalsWithLessGetWhatTheyCanShow) {
  // Eight colours through setf/setb, which count the colours in the PC's order, no
  // column address, no blink.
  TerminalCapabilities caps = xterm();
  caps.foreground = "\x1b[3%p1%dm";
  caps.background = "\x1b[4%p1%dm";
  caps.pcColourOrder = true;
  caps.colours = 8;
  caps.columnAddress.clear();
  caps.blink.clear();
  TerminalWriter w = cleared(caps);
  Rendition blueOnRed = colours(4, 1);  // terminal numbering: blue 4, red 1
  blueOnRed.blink = true;
  w.putCell(0, 0, blueOnRed, "a", 1);
  EXPECT_EQ(w.take(), "\x1b[31m\x1b[44ma");
  w.moveTo(0, 40);
  EXPECT_EQ(w.take(), "\x1b[39C");

  // No colours at all: colour wishes are dropped, the modes remain.
  TerminalCapabilities mono = xterm();
  mono.foreground.clear();
  mono.background.clear();
  mono.colours = 0;
  TerminalWriter m = cleared(mono);
  Rendition reverse;
  reverse.reverse = true;
  m.putCell(0, 0, reverse, "a", 1);
  EXPECT_EQ(m.take(), "\x1b[7ma");
}

TEST(TerminalWriterTest, ResetIsKnownByWhatItDoesWhateverElseItSends) {
  // sgr0 of several terminals: whatever else they send around the SGR reset (the
  // character set chosen again, a shift in), the colours are the terminal's own after
  // it, and the line-drawing set is left where rmacs stands within it.
  struct Case {
    const char* name;
    std::string plain;
    const char* exitAcs;
    bool defaultColours;
    bool leavesAcs;
  };
  const Case cases[] = {
      {"xterm", "\x1b(B\x1b[m", "\x1b(B", true, true},
      {"vt100", "\x1b[m\x0f$<2>", "^O", true, false},
      {"vt100 (as loaded)", "\x1b[m\x0f", "\x0f", true, true},
      {"vt220", "\x1b[m\x1b(B", "\x1b(B$<4>", true, true},
      {"linux", "\x1b[m\x0f", "\x1b[10m", true, false},
      {"zero", "\x1b[0;10m", "\x1b[10m", true, false},  // rmacs not within it: not known
      {"colour set again", "\x1b[0;37;40m", "", false, false},
      {"no SGR", "\x1b(B", "\x1b(B", false, true},
      {"padded", std::string("\x1b[m\0\0\x0f", 6), "\x0f", true, true},
  };
  for (const Case& c : cases) {
    const PlainEffect e = plainEffect(c.plain, c.exitAcs);
    EXPECT_EQ(e.defaultColours, c.defaultColours) << c.name;
    EXPECT_EQ(e.leavesAcs, c.leavesAcs) << c.name;
  }
}

TEST(TerminalWriterTest, OneResetPerAttributeChangeOnTerminalsWhoseResetSendsMore) {
  // vt100 (no colours, sgr0 shifts in as well) and vt220 (sgr0 chooses ASCII again):
  // after a bold cell one reset, and the plain cells after it need none.
  struct Case {
    const char* name;
    const char* plain;
    const char* exitAcs;
  };
  for (const Case& c : {Case{"vt100", "\x1b[m\x0f", "\x0f"}, Case{"vt220", "\x1b[m\x1b(B", "\x1b(B"}}) {
    TerminalCapabilities caps = xterm();
    caps.plain = c.plain;
    caps.exitAcs = c.exitAcs;
    caps.defaultColours.clear();
    caps.foreground.clear();
    caps.background.clear();
    caps.colours = 0;
    TerminalWriter w = cleared(caps);
    Rendition bold;
    bold.bold = true;
    w.putCell(3, 0, bold, "a", 1);
    for (int column = 1; column < 40; ++column) w.putCell(3, column, Rendition{}, "b", 1);
    const std::string bytes = w.take();
    size_t resets = 0;
    for (size_t at = bytes.find(c.plain); at != std::string::npos; at = bytes.find(c.plain, at + 1)) ++resets;
    EXPECT_EQ(resets, 1u) << c.name << ": " << bytes;
    EXPECT_TRUE(w.renditionKnown()) << c.name;
    EXPECT_EQ(bytes.size(), std::string("\x1b[4;1H\x1b[1ma").size() + std::string(c.plain).size() + 39) << c.name;
  }
}

TEST(TerminalWriterTest, PaddingIsSentOnlyWhereTheTerminalNeedsIt) {
  struct Case {
    const char* str;
    bool xon;
    int baud;
    int paddingBaud;
    bool noPadChar;
    std::string out;
  };
  const Case cases[] = {
      {"\x1b[H$<5>", true, 9600, 0, false, "\x1b[H"},                     // xon: the terminal waits itself
      {"\x1b[H$<5>", false, 9600, 0, false, "\x1b[H" + std::string(5, '\0')},  // 5 ms at 960 chars/s
      {"\x1b[H$<5>", false, 9600, 19200, false, "\x1b[H"},                // below pb: no padding
      {"a$<200/>b", true, 1200, 0, false, "a" + std::string(24, '\0') + "b"},  // mandatory, even with xon
      {"a$<200/>b", true, 1200, 0, true, "ab"},                            // no pad character
      {"$<2.5*>x", false, 38400, 0, false, std::string(10, '\0') + "x"},    // tenths, proportional
      {"$<x>$<5", false, 38400, 0, false, "$<x>$<5"},                      // not marks: kept as they are
      {"\x1b[m$<2>", false, 0, 0, false, "\x1b[m"},                        // speed unknown
  };
  for (const Case& c : cases) {
    Padding p;
    p.xon = c.xon;
    p.baud = c.baud;
    p.paddingBaud = c.paddingBaud;
    p.noPadChar = c.noPadChar;
    EXPECT_EQ(applyPadding(c.str, p), c.out) << c.str << " at " << c.baud;
  }
  // A capability with parameters gets its padding when it is expanded.
  TerminalCapabilities caps = xterm();
  caps.cursorAddress = "\x1b[%i%p1%d;%p2%dH$<5>";
  caps.padding.xon = false;
  caps.padding.baud = 9600;
  TerminalWriter w = cleared(caps);
  w.moveTo(7, 3);
  EXPECT_EQ(w.take(), "\x1b[8;4H" + std::string(5, '\0'));
}

}  // namespace
}  // namespace platform
