#pragma once
// The editor's text store and position model: one block holding the whole text,
// ended by the byte 26, with the cursor, the top of the window and the mark laid
// over it. Every position is found by walking the characters; there is no line
// table. The primitives here move the cursor, scroll the view, change the text and
// draw it into the editor window's 19 x 255 cell buffer; they know nothing of the
// window library, so they run on a plain cell grid in tests.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/terminal/display.h"
#include "screen/key_codes.h"

namespace editor {

/// Bytes of the text block the editor allocates.
constexpr int kTextBlockSize = 32768;
constexpr int kCapacity = 28672;  ///< characters a loaded text may have
/// The byte that ends the text in the block.
constexpr uint8_t kEndOfTextMark = 26;
/// The line break inside the block (files hold CR LF).
constexpr uint8_t kLineEnd = 10;
constexpr int kWindowRows = 19;       ///< text rows of the editor window
constexpr int kBufferColumns = 255;   ///< columns of the editor window's buffer
/// Entries of the editor's key table.
constexpr int kKeyCodeCount = 30;

/// A window cell buffer the editor draws into: rows * columns cells, row after row.
struct CellGrid {
  platform::Cell* cells = nullptr;
  int rows = 0;
  int columns = 0;
  /// The cell at (row, column); the caller keeps both inside the grid.
  platform::Cell& at(int row, int column) const { return cells[row * columns + column]; }
};

/// The part of the position that savePosition / restorePosition keep.
struct Position {
  int cursorIndex, topIndex, cursorRow, cursorLine, cursorColumn;
};

/// What loading a file brought in.
struct LoadResult {
  int stored = 0;    ///< characters taken into the text block
  int kept = 0;      ///< of those, the ones before the first 26: shown, edited and saved
  bool cut = false;  ///< the file holds more than the editor shows and would save back
};

/// The editor's one state record. Indexes stand in for the positions (cursor =
/// text + cursorIndex and so on), so they cannot drift apart.
struct EditorState {
  bool redrawPending = false;
  std::unique_ptr<uint8_t[]> text;  ///< the 32768-byte block, null while the editor is not running
  int capacity = kCapacity;
  int cursorIndex = 0;
  int textLength = 0;  ///< index of the end-of-text mark
  int topIndex = 0;    ///< first character of window row 0, always a line start
  int cursorRow = 0;
  int cursorLine = 0;
  int cursorColumn = 0;
  uint8_t displayMask = 0x7F;
  bool insertMode = false;  ///< kept from one use of the editor to the next
  int tabSize = 8;          ///< kept from one use of the editor to the next
  screen::KeyCode key = 0;
  bool quitRequested = false;
  int markIndex = -1;  ///< where marking began, -1 without a mark
  int markLine = -1;
  int markColumn = -1;
  std::unique_ptr<uint8_t[]> scrap;  ///< the last cut or copied region, null when empty
  int scrapLength = 0;
  std::array<screen::KeyCode, kKeyCodeCount> keyCodes{};

  /// Allocates the text block (when missing) and sets an empty text with every position at its
  /// start; insertMode, tabSize and the mark are kept. False when the block cannot be had.
  bool initEditorState();
  /// Releases the text block and the scrap.
  void release();

  /// The byte at index of the text block.
  uint8_t& at(int index) { return text[index]; }
  /// The byte under the cursor.
  uint8_t charAtCursor() const { return text[cursorIndex]; }
  /// True when the cursor stands on the end-of-text mark.
  bool atEndOfText() const { return text[cursorIndex] == kEndOfTextMark; }

  // ---- Cursor motions ----
  /// One character back, crossing to the end of the previous line; 1 when at index 0 afterwards.
  int moveLeft();
  /// One character forward, crossing a line end; 1 when at capacity - 1 afterwards.
  int moveRight();
  /// One index and one column back, within the line (the caller checks).
  void stepBack();
  /// One index and one column forward, within the line (the caller checks).
  void stepForward();
  /// To column 0 of the cursor's line.
  void lineStart();
  /// To the line end (or end-of-text mark) of the cursor's line.
  void lineEnd();
  /// Characters of the cursor's line, its line end not counted.
  int lineLength();
  /// To the previous line, same character column or that line's end; 1 when already on line 0.
  int moveUp();
  /// To the next line, same character column or that line's end; 1 when on the last line.
  int moveDown();
  /// Cursor and view to the start of the text.
  void goToTop();
  /// Moves the cursor onto index target by moveRight steps (target at or after the cursor).
  void moveRightTo(int target);

  // ---- View motions ----
  /// View one line towards the start; 1 when the start is reached.
  int scrollBack();
  /// View one line towards the end; 1 when the end is reached.
  int scrollForward();
  /// Scrolls until cursorRow lies in 0..18; 1 when the view moved.
  int keepCursorInView();
  /// Brings cursorRow back to row (where the text allows) by scrolling.
  void scrollToRow(int row);

  // ---- Text changes ----
  /// One character of room at the cursor; -1 when the text is full.
  int openGap();
  /// Deletes the character under the cursor; a line end there joins the lines with a blank.
  void deleteAtCursor();
  /// Inserts n characters at the cursor, which stays on the first of them; -1 when refused.
  int insertBlock(const uint8_t* characters, int n);
  /// Removes count characters starting at index first.
  void removeRange(int first, int count);

  /// The cursor and view position, for restorePosition.
  Position savePosition() const;
  /// Puts back a position savePosition took.
  void restorePosition(const Position& p);

  // ---- Drawing ----
  /// keepCursorInView, then draws every row of the grid from top.
  void drawWindow(const CellGrid& grid);
  /// Draws the cursor's line into its row of the grid.
  void drawCursorLine(const CellGrid& grid);
  /// Display column of the first n characters of the cursor's line (TABs expanded).
  int displayColumn(int n) const;

  // ---- Marking and searching ----
  /// Colours the region between the mark and the cursor; false when there is no mark.
  bool highlightMark(const CellGrid& grid, uint8_t textAttr, uint8_t highlightAttr) const;
  /// First and last index of the marked region; empty (last < first) when it holds nothing.
  void markedRegion(int& first, int& last) const;
  /// Index of the first match of pattern at or after the cursor that is followed by a
  /// character of the text, or -1.
  int find(std::string_view pattern) const;

  // ---- Files ----
  /// Replaces the text with the bytes of a file (CR dropped, at most capacity characters).
  LoadResult loadBytes(std::string_view bytes);
  /// The file bytes of the text: up to the first 26, LF as CR LF, then one 26.
  std::string fileBytes() const;

 private:
  void drawLineAt(const CellGrid& grid, int row, int index, int& nextIndex) const;
  int tabWidth(int column) const;
};

}  // namespace editor
