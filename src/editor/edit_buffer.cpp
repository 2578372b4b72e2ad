// The editor's text block: cursor and view motions, text changes and drawing rows.

#include "editor/edit_buffer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace editor {

// Holds the whole text in one block closed by byte 26 and finds lines by walking its characters.
// Cursor motions keep index, column, line and row in step; view motions shift topIndex and
// cursorRow against each other, and drawWindow scrolls the cursor into view before it paints from
// topIndex. Text changes move the tail of the text together with the end mark and leave the cursor
// where it is. This call has to succeed before the others, since they read the block unchecked; it
// empties the text and drops the scrap but reuses a block already there.
bool EditorState::initEditorState() {
  if (!text) text.reset(new (std::nothrow) uint8_t[kTextBlockSize]);
  if (!text) return false;
  text[0] = kEndOfTextMark;
  textLength = cursorIndex = cursorColumn = cursorRow = cursorLine = topIndex = 0;
  capacity = kCapacity;
  displayMask = 0x7F;
  scrap.reset();
  scrapLength = 0;
  using namespace screen::key;
  keyCodes = {Ins,  0,    0,    0,    0,        Up,       Down, Left, Right, F1,     F2,     ShiftF5, F5,      F6, PgUp,
              PgDn, Home, End,  Esc,  CtrlPgUp, CtrlPgDn, F3,   F4,   Tab,   ShiftF1, ShiftF3, ShiftF2, ShiftF4, F7, ShiftF7};
  redrawPending = true;
  return true;
}

void EditorState::release() {
  scrap.reset();
  scrapLength = 0;
  text.reset();
}

// ---- Cursor motions ----

int EditorState::moveLeft() {
  if (cursorIndex <= 0) return 1;
  --cursorIndex;
  --cursorColumn;
  if (cursorColumn < 0) {
    // Now on the line end of the previous line: count back to that line's start.
    --cursorLine;
    --cursorRow;
    // In ab LF cd, going back from index 3 lands on index 2; i runs down to 0, which makes the
    // column 2.
    int i = cursorIndex;
    while (i > 0 && text[i - 1] != kLineEnd) --i;
    cursorColumn = cursorIndex - i;
  }
  return cursorIndex == 0 ? 1 : 0;
}

int EditorState::moveRight() {
  const uint8_t c = text[cursorIndex];
  // On the end mark the cursor stays put, yet the result is 0 below capacity - 1, so callers
  // compare cursorIndex to see whether it moved.
  if (c == kEndOfTextMark || cursorIndex >= capacity - 1) return cursorIndex == capacity - 1 ? 1 : 0;
  if (c == kLineEnd) {
    ++cursorLine;
    ++cursorRow;
    cursorColumn = 0;
  } else {
    ++cursorColumn;
  }
  ++cursorIndex;
  return cursorIndex == capacity - 1 ? 1 : 0;
}

void EditorState::stepBack() {
  --cursorIndex;
  --cursorColumn;
}

void EditorState::stepForward() {
  ++cursorIndex;
  ++cursorColumn;
}

void EditorState::lineStart() {
  // Right only while cursorColumn counts the characters since the line start, which the motions
  // have to keep true.
  cursorIndex -= cursorColumn;
  cursorColumn = 0;
}

void EditorState::lineEnd() {
  while (text[cursorIndex] != kLineEnd && text[cursorIndex] != kEndOfTextMark) stepForward();
}

int EditorState::lineLength() {
  const Position saved = savePosition();
  lineStart();
  const int start = cursorIndex;
  lineEnd();
  const int length = cursorIndex - start;
  restorePosition(saved);
  return length;
}

int EditorState::moveUp() {
  if (cursorLine == 0) return 1;
  const int column = cursorColumn;
  lineStart();
  moveLeft();
  // From column 5 onto a line of 8 characters, the cursor arrives at column 8 and goes back 3; on
  // a line of 3 it stays at the end.
  const int back = cursorColumn - std::min(cursorColumn, column);
  cursorIndex -= back;
  cursorColumn -= back;
  return 0;
}

int EditorState::moveDown() {
  const Position saved = savePosition();
  lineEnd();
  const int lineEndIndex = cursorIndex;
  if (atEndOfText()) {
    restorePosition(saved);
    return 1;
  }
  moveRight();
  if (cursorIndex == lineEndIndex) {  // the line end sits at capacity - 1: no line to go to
    restorePosition(saved);
    return 1;
  }
  const int column = std::min(saved.cursorColumn, lineLength());
  cursorColumn = column;
  cursorIndex += column;
  return 0;
}

void EditorState::goToTop() {
  cursorColumn = cursorRow = cursorLine = topIndex = cursorIndex = 0;
}

void EditorState::moveRightTo(int target) {
  while (cursorIndex < target) {
    const int before = cursorIndex;
    moveRight();
    // moveRight stands still at the end mark, so a target beyond it would otherwise loop for ever.
    if (cursorIndex == before) break;
  }
}

// ---- View motions ----

int EditorState::scrollBack() {
  if (topIndex <= 0) return 1;
  --topIndex;  // on the line end that closes the previous line
  if (topIndex == 0) {
    ++cursorRow;
    return 1;
  }
  // Steps once before testing, because topIndex is on a line end itself. In ab LF cd LF ef, index
  // 6 has gone to 5, runs down to 2, and the line starts at 3.
  do {
    --topIndex;
  } while (topIndex > 0 && text[topIndex] != kLineEnd);
  if (text[topIndex] == kLineEnd) ++topIndex;
  ++cursorRow;
  return 0;
}

int EditorState::scrollForward() {
  int i = topIndex;
  while (text[i] != kLineEnd && text[i] != kEndOfTextMark) ++i;
  if (text[i] == kEndOfTextMark) return 1;
  topIndex = i + 1;
  --cursorRow;
  // The view has moved even when this gives 1: the new top row is then the empty last line.
  return text[topIndex] == kEndOfTextMark ? 1 : 0;
}

int EditorState::keepCursorInView() {
  if (cursorRow < 0) {
    while (cursorRow < 0 && topIndex > 0) {
      if (scrollBack() == 1) break;
    }
    return 1;
  }
  if (cursorRow > kWindowRows - 1) {
    // A cursor on row 21 needs three steps and ends on row 18, the last of the window.
    while (cursorRow > kWindowRows - 1 && text[topIndex] != kEndOfTextMark) {
      if (scrollForward() == 1) break;
    }
    return 1;
  }
  return 0;
}

void EditorState::scrollToRow(int row) {
  while (cursorRow > row) {
    if (scrollForward() == 1) break;
  }
  while (cursorRow < row) {
    if (scrollBack() == 1) break;
  }
}

// ---- Text changes ----

int EditorState::openGap() {
  // Keeps the end mark below index capacity - 1: with 28672, a text of 28670 characters takes no
  // more.
  if (textLength + 1 >= capacity - 1) return -1;
  // The + 1 carries the end mark along. The old character stays in the gap until the caller
  // overwrites it.
  std::memmove(&text[cursorIndex + 1], &text[cursorIndex], static_cast<size_t>(textLength - cursorIndex + 1));
  ++textLength;
  return 0;
}

void EditorState::deleteAtCursor() {
  const uint8_t c = text[cursorIndex];
  if (c == kEndOfTextMark) return;
  if (c == kLineEnd && cursorColumn > 0) {
    text[cursorIndex] = ' ';  // joins the two lines with one blank between them
    return;
  }
  removeRange(cursorIndex, 1);
}

int EditorState::insertBlock(const uint8_t* characters, int n) {
  if (characters == nullptr || n <= 0) return -1;
  if (textLength + n >= capacity - 1) return -1;
  // characters must lie outside the text block, because the tail moves before they are copied.
  std::memmove(&text[cursorIndex + n], &text[cursorIndex], static_cast<size_t>(textLength - cursorIndex + 1));
  std::memcpy(&text[cursorIndex], characters, static_cast<size_t>(n));
  textLength += n;
  return 0;
}

void EditorState::removeRange(int first, int count) {
  if (count <= 0) return;
  // first + count may not pass textLength, or the end mark is lost. Cursor and mark are not
  // adjusted; that is up to the caller.
  std::memmove(&text[first], &text[first + count], static_cast<size_t>(textLength - first - count + 1));
  textLength -= count;
}

Position EditorState::savePosition() const {
  return {cursorIndex, topIndex, cursorRow, cursorLine, cursorColumn};
}

void EditorState::restorePosition(const Position& p) {
  cursorIndex = p.cursorIndex;
  topIndex = p.topIndex;
  cursorRow = p.cursorRow;
  cursorLine = p.cursorLine;
  cursorColumn = p.cursorColumn;
}

// ---- Drawing ----

int EditorState::tabWidth(int column) const {
  // A size of 0 would break the remainder below. With size 8, a TAB at column 3 takes 5 columns
  // and one at column 8 takes a full 8.
  const int size = tabSize > 0 ? tabSize : 8;
  return size - column % size;
}

// Draws the line starting at index into one row. A TAB shows as a blank followed by
// character-0 cells up to the next tab stop. Columns past the buffer's edge are not
// drawn (a long line is shown cut), so nothing is written outside the row.
// nextIndex becomes the start of the following line, or -1 at the end of the text.
void EditorState::drawLineAt(const CellGrid& grid, int row, int index, int& nextIndex) const {
  platform::Cell* cells = &grid.at(row, 0);
  int column = 0;
  auto put = [&](uint8_t ch) {
    if (column < grid.columns) cells[column].ch = ch;
    ++column;
  };
  nextIndex = -1;
  for (int i = index;; ++i) {
    const uint8_t ch = text[i];
    if (ch == kEndOfTextMark) break;
    if (ch == kLineEnd) {
      nextIndex = i + 1;
      break;
    }
    if (ch == '\t') {
      int n = tabWidth(column);
      put(' ');
      while (--n > 0) put(0);
    } else {
      put(static_cast<uint8_t>(ch & displayMask));
    }
  }
  for (int c = std::min(column, grid.columns); c < grid.columns; ++c) cells[c].ch = ' ';
}

void EditorState::drawWindow(const CellGrid& grid) {
  keepCursorInView();
  int index = topIndex;
  for (int row = 0; row < grid.rows; ++row) {
    if (index < 0) {
      for (int c = 0; c < grid.columns; ++c) grid.at(row, c).ch = ' ';
      continue;
    }
    // index goes in by value and comes back as the next line's start; -1 blanks the rows that are
    // left.
    drawLineAt(grid, row, index, index);
  }
}

void EditorState::drawCursorLine(const CellGrid& grid) {
  if (cursorRow < 0 || cursorRow >= grid.rows) return;
  int next = 0;
  drawLineAt(grid, cursorRow, cursorIndex - cursorColumn, next);
}

int EditorState::displayColumn(int n) const {
  int d = 0;
  // d starts at 0, so n has to reach back to the line start for the tab stops to fall right. With
  // ab TAB c and size 8 it adds 1, 1, 6 and 1, giving 9.
  for (int i = cursorIndex - n; i < cursorIndex; ++i) d += text[i] == '\t' ? tabWidth(d) : 1;
  return d;
}

// ---- Marking and searching ----

bool EditorState::highlightMark(const CellGrid& grid, uint8_t textAttr, uint8_t highlightAttr) const {
  if (markLine < 0 || markColumn < 0) return false;
  const int lastRow = grid.rows - 1, lastColumn = grid.columns - 1;
  int markRow = markLine - cursorLine + cursorRow;
  int markCol = markColumn;
  if (markRow < 0) {
    markRow = 0;
    markCol = 0;
  } else if (markRow > lastRow) {
    markRow = lastRow;
    markCol = lastColumn;
  }
  // Columns of long lines beyond the buffer's edge count as its last column.
  const int a = markRow * grid.columns + std::min(markCol, lastColumn);
  const int b = std::clamp(cursorRow, 0, lastRow) * grid.columns + std::min(cursorColumn, lastColumn);
  const int first = std::min(a, b), last = std::max(a, b);
  const int total = grid.rows * grid.columns;
  platform::Cell* cells = grid.cells;
  int p = 0;
  for (; p < first; ++p) cells[p].attr = textAttr;
  while (p <= last) {
    if (cells[p].ch == 0) {
      // The fill of a TAB and the cell after it are highlighted as one step.
      while (p < total && cells[p].ch == 0) cells[p++].attr = highlightAttr;
      if (p < total) cells[p++].attr = highlightAttr;
    } else {
      cells[p++].attr = highlightAttr;
    }
  }
  for (; p < total; ++p) cells[p].attr = textAttr;
  return true;
}

void EditorState::markedRegion(int& first, int& last) const {
  first = std::min(markIndex, cursorIndex);
  last = std::max(markIndex, cursorIndex);
  // The region includes the character under the cursor but not the end mark. With mark and cursor
  // both at the text's end, index 5, it becomes 5 to 4, which is empty.
  if (text[last] == kEndOfTextMark) --last;
}

int EditorState::find(std::string_view pattern) const {
  if (pattern.empty()) return -1;
  const int n = static_cast<int>(pattern.size());
  for (int p = cursorIndex;; ++p) {
    int k = 0;
    for (; k < n; ++k) {
      const uint8_t ch = text[p + k];
      if (ch == kEndOfTextMark) return -1;
      if (ch != static_cast<uint8_t>(pattern[k])) break;
    }
    // No later start can succeed once a match touches the end mark, so the search ends there.
    if (k == n) return text[p + n] == kEndOfTextMark ? -1 : p;
  }
}

// ---- Files ----

LoadResult EditorState::loadBytes(std::string_view bytes) {
  textLength = cursorIndex = cursorColumn = cursorLine = topIndex = cursorRow = 0;
  LoadResult result;
  int firstMark = -1;   // index of the first 26 taken in
  std::string tail;     // bytes (CR dropped) the text does not show, up to two of them
  for (const char byte : bytes) {
    const auto ch = static_cast<uint8_t>(byte);
    if (ch == '\r') continue;
    if (textLength < capacity) {
      if (ch == kEndOfTextMark && firstMark < 0) firstMark = textLength;
      // From the first 26 on, two bytes are enough to decide: abc 26 leaves a tail of one 26 and
      // is not cut, while abc 26 d leaves two bytes and is.
      if (firstMark >= 0 && tail.size() < 2) tail += static_cast<char>(ch);
      text[textLength++] = ch;
    } else if (tail.size() < 2) {
      tail += static_cast<char>(ch);
    } else {
      break;
    }
  }
  text[textLength] = kEndOfTextMark;
  result.stored = textLength;
  result.kept = firstMark >= 0 ? firstMark : textLength;
  // One final 26 is the usual end-of-file mark; anything else unseen means the file was cut.
  result.cut = !tail.empty() && tail != std::string(1, static_cast<char>(kEndOfTextMark));
  return result;
}

std::string EditorState::fileBytes() const {
  std::string bytes;
  // Stops at the first 26 instead of textLength, as loadBytes may have stored bytes after it.
  for (int i = 0; text[i] != kEndOfTextMark; ++i) {
    if (text[i] == kLineEnd) bytes += '\r';
    bytes += static_cast<char>(text[i]);
  }
  bytes += static_cast<char>(kEndOfTextMark);
  return bytes;
}

}  // namespace editor
