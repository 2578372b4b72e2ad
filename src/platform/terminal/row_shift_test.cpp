// Tests of the row-shift detection and of the reader's wait that the shift state sets.

#include "platform/terminal/row_shift.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal/key_decoder.h"
#include "platform/terminal/shift_state.h"

namespace platform {
namespace {

// A row of 80 cells: text from column 0, blanks after it, and a frame character at the
// last column when framed; every cell in attr except the frame (0x1F).
std::vector<Cell> rowOf(const std::string& text, bool framed = true, uint8_t attr = 0x17) {
  std::vector<Cell> row(kScreenColumns, Cell{' ', attr});
  for (size_t i = 0; i < text.size() && i < row.size(); ++i) row[i].ch = static_cast<uint8_t>(text[i]);
  if (framed) row.back() = Cell{0xBA, 0x1F};
  return row;
}

const std::string kLine = "abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwx";  // 60
const std::string kTail = "ABCDEFGHIJKLMNOPQRST";                                          // 20

TEST(RowShiftTest, FindsOneCellInsertedOrDeletedAndNothingElse) {
  struct Case {
    const char* what;
    std::vector<Cell> before, now;
    RowShift::Kind kind;
    int from, to;
  };
  std::vector<Cell> recoloured = rowOf(kLine);
  recoloured[10].attr = 0x70;  // one cell in another colour breaks the shift
  std::vector<Cell> moved = rowOf("X" + kLine);
  moved[30].attr = 0x70;
  const Case cases[] = {
      {"typed at the start", rowOf(kLine), rowOf("X" + kLine), RowShift::Kind::Insert, 0, 60},
      {"typed in the middle", rowOf(kLine), rowOf(kLine.substr(0, 20) + "X" + kLine.substr(20)),
       RowShift::Kind::Insert, 20, 60},
      {"deleted at the start", rowOf(kLine), rowOf(kLine.substr(1)), RowShift::Kind::Delete, 0, 59},
      {"deleted in the middle", rowOf(kLine), rowOf(kLine.substr(0, 30) + kLine.substr(31)),
       RowShift::Kind::Delete, 30, 59},
      // Without the frame the moved part reaches the last column.
      {"typed, the row's end falls off", rowOf(kLine + kTail, false), rowOf("X" + kLine + kTail.substr(0, 19), false),
       RowShift::Kind::Insert, 0, 79},
      {"deleted, a blank comes in at the end", rowOf(kLine + kTail, false), rowOf(kLine.substr(1) + kTail, false),
       RowShift::Kind::Delete, 0, 79},
      // Alike cells at the end need not move: the shift stops before them.
      {"typed before a run of alike cells", rowOf(kLine + std::string(20, 'z'), false),
       rowOf("X" + kLine + std::string(19, 'z'), false), RowShift::Kind::Insert, 0, 60},
      {"the same row", rowOf(kLine), rowOf(kLine), RowShift::Kind::None, 0, 0},
      {"too few cells move", rowOf("abc"), rowOf("Xabc"), RowShift::Kind::None, 0, 0},
      {"replaced, not moved", rowOf(kLine), rowOf("X" + kLine.substr(1)), RowShift::Kind::None, 0, 0},
      {"moved by two", rowOf(kLine), rowOf("XY" + kLine), RowShift::Kind::None, 0, 0},
      {"an attribute differs", recoloured, rowOf("X" + kLine), RowShift::Kind::None, 0, 0},
      {"moved and recoloured", rowOf(kLine), moved, RowShift::Kind::None, 0, 0},
  };
  for (const Case& c : cases) {
    const RowShift shift = findRowShift(c.before.data(), c.now.data(), kScreenColumns);
    EXPECT_EQ(shift.kind, c.kind) << c.what;
    if (c.kind != RowShift::Kind::None) {
      EXPECT_EQ(shift.from, c.from) << c.what;
      EXPECT_EQ(shift.to, c.to) << c.what;
    }
  }
}

// Applies a shift as the terminal does (delete, then insert a blank), then writes the
// cell the shift leaves blank: the row must be the new one.
TEST(RowShiftTest, ApplyingTheShiftAsTheTerminalDoesGivesTheNewRow) {
  const std::vector<Cell> before = rowOf(kLine);
  for (const std::vector<Cell>& now : {rowOf("X" + kLine), rowOf(kLine.substr(0, 5) + kLine.substr(6))}) {
    const RowShift shift = findRowShift(before.data(), now.data(), kScreenColumns);
    ASSERT_NE(shift.kind, RowShift::Kind::None);
    std::vector<Cell> screen = before;
    auto erase = [&](int at) { screen.erase(screen.begin() + at); screen.push_back(Cell{'?', 0}); };
    auto insert = [&](int at) { screen.insert(screen.begin() + at, Cell{'?', 0}); screen.pop_back(); };
    const bool insertKind = shift.kind == RowShift::Kind::Insert;
    erase(insertKind ? shift.to : shift.from);
    insert(insertKind ? shift.from : shift.to);
    const int blank = insertKind ? shift.from : shift.to;
    screen[static_cast<size_t>(blank)] = now[static_cast<size_t>(blank)];
    EXPECT_EQ(screen, now);
  }
}

TEST(ShiftStateTest, ReaderWaitsWithoutTimeoutWhereNothingIsPolled) {
  struct Case {
    int pollMs, escapeLeftMs, wait;
  };
  const Case cases[] = {
      {-1, -1, -1},             // nothing polled, no escape sequence waits: no time limit
      {-1, 100, 100},           // an unfinished escape sequence ends the wait
      {-1, 0, 0},               // ... at once when it is due
      {kShiftPollMs, -1, 100},  // the Linux console: at most 10 wake-ups a second
      {kShiftPollMs, 30, 30},
      {kShiftPollMs, 250, 100},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(inputWaitMs(c.pollMs, c.escapeLeftMs), c.wait) << c.pollMs << " " << c.escapeLeftMs;
  }
  EXPECT_LE(1000 / kShiftPollMs, 10);
  // Shift state that comes with the keys (kitty, or none at all) has nothing to poll.
  KeyDecoder decoder;
  EXPECT_EQ(decodedShiftState(decoder)->pollIntervalMs(), -1);
  // Standard input of a test is no Linux console (nor is any other terminal).
  EXPECT_EQ(linuxConsoleShiftState(-1), nullptr);
}

}  // namespace
}  // namespace platform
