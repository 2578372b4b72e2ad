// The screen editor: its windows and key bar, the command loop, prompts, load and save.

#include "editor/editor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "platform/files/file.h"

namespace editor {

using screen::KeyCode;
using screen::WindowEntry;
using screen::WindowId;
namespace key = screen::key;

namespace {

// Each key owns eight columns of an 80-column row, and the two label rows below keep the same
// grid. Shifted and plain labels must stay equally long, since one is printed over the other; the
// eight blanks at the end of the shifted row wipe out "Save".
constexpr char kKeyNames[] = "F1      F2      F3      F4      F5      F6      F7      F8      F9      F10     ";
constexpr char kLabels[] = "Wrd \x1b   Wrd \x1a   Top Scr Bot Scr Scrl Up Scrl Dn Find    Dir     Load    Save    ";
constexpr char kShiftedLabels[] = "Mark    Cut     Copy    Paste   Del  Ln Tab  Sz Replace ChDir   Jmp Line        ";
constexpr char kCursorKeys[] = "Cursor keys \x18 \x19 \x1a \x1b PgUp PgDn Home(begline) End(endline)";
// Both mode texts are six characters wide, so either one fully covers the other.
constexpr char kInsText[] = " Ins  ";
constexpr char kOverText[] = " Over ";
constexpr char kCapsText[] = " Cap Lock ";
constexpr char kFullMessage[] = "Edit buffer is full";
constexpr char kScrapFullMessage[] = "Edit buffer too full to insert scrap";
constexpr int kFileNameLength = 78;
constexpr size_t kMessageWidth = 72;  // longest message a message box shows on the screen
// Room for 79 characters and the closing zero.
constexpr int kPatternSize = 80;
constexpr int kEditorWindowFlags = screen::wf::TextWindow;
constexpr int kPromptWindowFlags = screen::wf::Fixed | screen::wf::Shown | screen::wf::Cursor;
constexpr int kPromptFieldLength = 70;

// A prompt field of displayLength columns whose first typed character replaces the old text.
screen::FieldOptions promptField(int displayLength) {
  return {.displayLength = displayLength, .flags = screen::ff::Text | screen::ff::ClearOnFirstKey};
}

// The text of a prompt buffer without its trailing blanks.
std::string trimmed(const char* buffer) {
  std::string s(buffer);
  // For a text of blanks the search gives npos, and npos + 1 wraps to 0, so everything is erased
  // and the result is empty.
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// Cuts trailing blanks off a search text, keeping a text of blanks only as it is.
void cutTrailingBlanks(char* buffer) {
  const size_t length = std::strlen(buffer);
  size_t end = length;
  while (end > 0 && buffer[end - 1] == ' ') --end;
  // "ab" followed by blanks becomes "ab". With end at 0 the buffer is left alone, so a field of 79
  // blanks searches for 79 blanks.
  if (end > 0) buffer[end] = '\0';
}

// Extends a search text with blanks to the field's 79 characters.
void padWithBlanks(char* buffer) {
  size_t length = std::strlen(buffer);
  while (length < kPatternSize - 1) buffer[length++] = ' ';
  buffer[kPatternSize - 1] = '\0';
}

}  // namespace

struct Editor::Impl {
  explicit Impl(EditorContext c) : ctx(std::move(c)), s(ctx.screen) {
    std::memset(fileName, ' ', kFileNameLength);
    fileName[kFileNameLength] = '\0';
    std::memset(fileMask, 'X', kFileNameLength);
    fileMask[kFileNameLength] = '\0';
  }

  EditorContext ctx;
  screen::Screen& s;
  EditorState st;
  WindowId editorWindow = -1;
  char fileName[kFileNameLength + 1];
  std::string cutFile;  // the file the text was loaded from when it was cut at load, else empty
  char fileMask[kFileNameLength + 1];
  char findPattern[kPatternSize] = {};
  char replacePattern[kPatternSize] = {};
  char replacement[kPatternSize] = {};
  // Set until the first prompt has filled the buffer with blanks; later prompts offer the previous
  // text.
  bool findFirstUse = true;
  bool replaceFirstUse = true;
  // Starts at a value the keyboard is unlikely to report, so the first status call draws the
  // labels and the Caps Lock field.
  uint8_t lastKeyboardFlags = 0xFF;
  std::function<void(EditorState&)> keyObserver;

  void keyDone() {
    if (keyObserver) keyObserver(st);
  }

  // ---- The window and its buffer ----

  WindowEntry* record() { return s.window(editorWindow); }

  // A view onto the window's own cells, not a copy: drawing through it shows nothing until
  // showWindow runs. The limits keep row and column inside what EditorState draws, 19 rows at
  // most.
  CellGrid grid() {
    WindowEntry* w = record();
    return CellGrid{w->buffer.data(), std::min(w->rows, kWindowRows), std::min(w->columns, kBufferColumns)};
  }

  void showWindow() {
    s.refreshWindowImage(editorWindow);
    s.copyWindowToScreen(editorWindow);
  }

  void redrawWindow() {
    st.drawWindow(grid());
    showWindow();
  }

  // Draws the cursor's line and sends only its screen row to the display.
  void redrawLine() {
    // Once the view has scrolled, every row holds a different line, so redrawing one of them would
    // leave the others stale.
    if (st.keepCursorInView() != 0) {
      redrawWindow();
      return;
    }
    st.drawCursorLine(grid());
    s.refreshWindowImage(editorWindow);
    // The + 1 skips the border row: cursor row 0 is row 1 of the window, which is screen row 5 for
    // a window whose top is 4.
    showWindowRows(editorWindow, st.cursorRow + 1, st.cursorRow + 1);
  }

  // Writes rows of a window's area of the screen image to the display; rows count from
  // the window's top edge, the border row being 0.
  void showWindowRows(WindowId id, int first, int last) {
    if (s.updatesSuspended()) return;
    WindowEntry* w = s.window(id);
    if (w == nullptr) return;
    first += w->top;
    last += w->top;
    // A range that begins below the window falls back to its top row, and one that ends below it
    // is cut at the bottom.
    if (first > w->bottom) first = w->top;
    if (last > w->bottom) last = w->bottom;
    std::vector<platform::Cell> cells(static_cast<size_t>(w->right - w->left + 1));
    for (int row = first; row <= last; ++row) {
      // Cells come from the screen image rather than the window's buffer, so the image has to be
      // refreshed before this is called.
      for (int c = w->left; c <= w->right; ++c) cells[static_cast<size_t>(c - w->left)] = s.screenImage(row, c);
      s.putCells(row, w->left, cells.data(), static_cast<int>(cells.size()));
    }
  }

  // The screen cursor goes to the display column of the n characters before the cursor;
  // on a line wider than the buffer it stays on the buffer's last column.
  void placeCursor(int row, int n) {
    // A line end in display column 265 puts the screen cursor in column 254, while cursorColumn
    // keeps its real value.
    const int column = std::min(st.displayColumn(n), grid().columns - 1);
    s.setCursor(row, column);
  }
  void placeCursor() { placeCursor(st.cursorRow, st.cursorColumn); }

  // For motions that leave the text unchanged: as long as the view has not scrolled, the drawn
  // rows are still right. The cursor is not placed here; the caller does that.
  void follow() {
    if (st.keepCursorInView() != 0) redrawWindow();
  }

  // ---- Key bar and status ----

  void showInsertIndicator() {
    if (st.insertMode)
      s.printInWindowAttr(ctx.topWindow, 3, 72, kInsText, ctx.highlightColour);
    else
      s.printInWindowAttr(ctx.topWindow, 3, 72, kOverText, ctx.normalColour);
  }

  void drawKeyBar() {
    s.printInWindow(ctx.topWindow, 0, 0, kKeyNames);
    s.printInWindow(ctx.topWindow, 1, 0, kLabels);
    s.printInWindow(ctx.topWindow, 2, 0, std::string(80, ' '));
    s.printInWindow(ctx.topWindow, 3, 0, kCursorKeys);
    showInsertIndicator();
  }

  // Runs as the screen's idle hook while the editor waits for keys, so unchanged flags return at
  // once instead of printing the same labels again and again.
  void editorStatusHook() {
    const uint8_t flags = s.keyboardFlags();
    if (flags == lastKeyboardFlags) return;
    const bool shift = (flags & (platform::kLeftShift | platform::kRightShift)) != 0;
    s.printInWindow(ctx.topWindow, 1, 0, shift ? kShiftedLabels : kLabels);
    if ((flags & platform::kCapsLock) != 0)
      s.printInWindowAttr(ctx.topWindow, 3, 60, kCapsText, ctx.highlightColour);
    else
      s.printInWindowAttr(ctx.topWindow, 3, 60, std::string(10, ' '), ctx.normalColour);
    lastKeyboardFlags = flags;
  }

  void error(const std::string& message) {
    s.showMessageBox("ERROR", message.c_str());
    placeCursor();
  }

  // ---- The command loop ----

  void runEditor() {
    st.quitRequested = false;
    // Cleared before drawing, so the request is served once.
    if (st.redrawPending) {
      st.redrawPending = false;
      redrawWindow();
    }
    placeCursor();
    while (!st.quitRequested) {
      st.key = s.getKey();
      // False means the key is to be typed. dispatchKey may have changed st.key before that, as it
      // does for Enter in insert mode.
      if (!dispatchKey()) typeKey();
      keyDone();
    }
  }

  void backToEditorWindow() {
    s.selectWindow(editorWindow);
    placeCursor();
  }

  bool dispatchKey() {
    switch (st.key) {
      case key::Esc:
        st.quitRequested = true;
        return true;
      case key::F7:
        findText();
        return true;
      case key::F8:
        // The callback is optional. The window is selected again in either case, because the
        // callback may have left another one selected.
        if (ctx.listDirectory) ctx.listDirectory();
        backToEditorWindow();
        return true;
      case key::F9:
        loadFromFile();
        return true;
      case key::F10:
        saveToFile();
        return true;
      case key::Ins:
        toggleInsert();
        return true;
      case key::ShiftF1:
        markRegion();
        return true;
      case key::ShiftF4:
        pasteScrap();
        return true;
      case key::ShiftF5:
        deleteLine();
        redrawWindow();
        placeCursor();
        return true;
      case key::ShiftF6:
        askTabSize();
        // askTabSize leaves the work window selected, and a new tab size can shift text on every
        // row, so the whole window is drawn.
        s.selectWindow(editorWindow);
        redrawWindow();
        placeCursor();
        return true;
      case key::ShiftF7:
        replaceText();
        return true;
      case key::ShiftF8:
        if (ctx.changeDirectory) ctx.changeDirectory();
        backToEditorWindow();
        return true;
      case key::ShiftF9:
        jumpToLine();
        return true;
      default:
        break;
    }
    // Motions come after the commands and before the editing keys. markRegion calls the same
    // function directly, so whatever is handled there also works while marking.
    if (doMotionKey()) return true;
    switch (st.key) {
      case key::Enter:
        if (st.insertMode) {
          // The line end is inserted by typeKey, which has the checks for a full text.
          st.key = kLineEnd;
          return false;
        }
        nextLineStart();
        placeCursor();
        return true;
      case key::Backspace:
        // At the start of the text there is nothing to the left; without this check deleteKey
        // would delete the character under the cursor.
        if (st.cursorIndex == 0) return true;
        // In column 0 this lands on the previous line's end, so the deletion joins the two lines
        // with a blank, or removes the previous line when it is empty.
        st.moveLeft();
        deleteKey();
        return true;
      case key::Del:
        deleteKey();
        return true;
      default:
        return false;
    }
  }

  // Enter in overwrite mode: to the start of the next line, text unchanged.
  void nextLineStart() {
    int i = st.cursorIndex;
    while (st.at(i) != kLineEnd && st.at(i) != kEndOfTextMark) ++i;
    // The cursor has not moved yet, so each refusal leaves it where it was. An empty last line is
    // refused here, although the Down key can reach it.
    if (st.at(i) != kLineEnd || st.at(i + 1) == kEndOfTextMark || i + 1 >= st.capacity - 1) return;
    // Index, line, row and column describe one position and have to change together. The row may
    // now lie below the window, which follow() puts right.
    st.cursorIndex = i + 1;
    ++st.cursorLine;
    ++st.cursorRow;
    st.cursorColumn = 0;
    follow();
  }

  void deleteKey() {
    if (st.atEndOfText()) return;
    // Read before the deletion, because afterwards another character stands there. Removing a line
    // end moves the lines below, so that case needs the whole window.
    const uint8_t deleted = st.charAtCursor();
    st.deleteAtCursor();
    if (deleted == kLineEnd)
      redrawWindow();
    else
      redrawLine();
    placeCursor();
  }

  // Returns false, with nothing moved, when st.key is no motion. The branches may leave the cursor
  // unplaced, since the common end does it.
  bool doMotionKey() {
    switch (st.key) {
      case key::Down:
        st.moveDown();
        follow();
        break;
      case key::Up:
        st.moveUp();
        follow();
        break;
      case key::Left:
        st.moveLeft();
        follow();
        break;
      case key::Right:
        st.moveRight();
        follow();
        break;
      case key::PgUp:
        pageUp();
        redrawWindow();
        break;
      case key::PgDn:
        pageDown();
        redrawWindow();
        break;
      case key::Home:
        // Home and End stay on the same line, so the view has no reason to scroll.
        st.lineStart();
        break;
      case key::End:
        st.lineEnd();
        break;
      case key::F1:
        wordLeft();
        follow();
        break;
      case key::F2:
        wordRight();
        follow();
        break;
      case key::F5:
        st.scrollForward();
        // Scrolling with the cursor on the top line makes its row -1; one move down brings it back
        // to row 0. Scrolling the other way is the mirror case, from row 19 back to 18.
        if (st.cursorRow < 0) st.moveDown();
        redrawWindow();
        break;
      case key::F6:
        st.scrollBack();
        if (st.cursorRow >= kWindowRows) st.moveUp();
        redrawWindow();
        break;
      case key::F3:
        windowTop();
        redrawWindow();
        break;
      case key::F4:
        windowBottom();
        redrawWindow();
        break;
      case key::CtrlPgUp:
        st.goToTop();
        redrawWindow();
        break;
      case key::CtrlPgDn:
        // Each step limits the column to the line it reaches, so the cursor ends no further right
        // than the shortest line on the way allowed.
        while (st.moveDown() == 0) {
        }
        redrawWindow();
        break;
      default:
        return false;
    }
    placeCursor();
    return true;
  }

  // Scrolls and moves the cursor in pairs, so its window row stays the same. With 18 steps for 19
  // rows, one line of the old page remains visible.
  void pageUp() {
    for (int i = 0; i < kWindowRows - 1; ++i) {
      if (st.scrollBack() == 1) break;
      st.moveUp();
    }
  }

  void pageDown() {
    for (int i = 0; i < kWindowRows - 1; ++i) {
      // Stops when the top line is already the last one.
      if (st.scrollForward() == 1) break;
      st.moveDown();
    }
  }

  void windowTop() {
    while (st.cursorRow > 0 && st.moveUp() == 0) {
    }
  }

  void windowBottom() {
    while (st.cursorRow < kWindowRows - 1 && st.moveDown() == 0) {
    }
  }

  // Only the blank separates words; the cursor stops on the blank before a word.
  void wordLeft() {
    if (st.cursorColumn == 0) st.moveLeft();
    if (st.cursorColumn > 0) {
      st.stepBack();
      while (st.charAtCursor() == ' ' && st.cursorColumn > 0) st.stepBack();
      while (st.cursorColumn > 0 && st.charAtCursor() != ' ') st.stepBack();
    }
  }

  // Unlike wordLeft this stops on the first character of the next word: from index 0 of "one two"
  // it goes to 4. A line end stops it, and the next call goes on from there to the following line.
  void wordRight() {
    if (st.charAtCursor() == kLineEnd) st.moveRight();
    while (st.charAtCursor() != ' ' && st.charAtCursor() != kLineEnd && !st.atEndOfText()) st.stepForward();
    while (st.charAtCursor() == ' ') st.stepForward();
  }

  void typeKey() {
    // Codes from 256 up are keys without a character; those that reach this point have no command
    // and are ignored.
    if (st.key >= 256) return;
    const auto ch = static_cast<uint8_t>(st.key & 0xFF);
    if (ch == kEndOfTextMark || ch == 0) {  // would end the text early
      s.beep();
      return;
    }
    const uint8_t c = st.charAtCursor();
    // Insert mode always inserts: at the last reachable index the text is full, and
    // overwriting there instead would change a character the user meant to keep.
    if (st.insertMode || (st.cursorIndex < st.capacity - 1 && (c == kLineEnd || c == kEndOfTextMark))) {
      if (st.openGap() == -1) {
        error(kFullMessage);
        return;
      }
      st.at(st.cursorIndex) = ch;
      if (ch == kLineEnd) {
        // The cursor still stands on the line end just inserted, so moving down and to the line
        // start reaches the second half of the split line.
        st.moveDown();
        st.lineStart();
        redrawWindow();
      } else {
        st.stepForward();
        redrawLine();
      }
    } else {
      // Reached in overwrite mode with the cursor at the last usable index: there is no character
      // to replace and no room for a new one.
      if (c == kEndOfTextMark) {
        error(kFullMessage);
        return;
      }
      // Replaces in place, so the text length does not change.
      st.at(st.cursorIndex) = ch;
      if (ch == kLineEnd) {
        st.moveDown();
        st.lineStart();
        redrawWindow();
      } else {
        st.stepForward();
        if (c == kLineEnd)  // a line end overwritten at the capacity: two lines became one
          redrawWindow();
        else
          redrawLine();
      }
    }
    placeCursor();
  }

  void toggleInsert() {
    st.insertMode = !st.insertMode;
    showInsertIndicator();
  }

  // Empties the line first, because deleting a line end removes it when the line is empty and
  // otherwise leaves a blank. "ab\ncd" becomes "b\ncd", then "\ncd", then "cd". On a last line
  // without a line end, the final deletion meets the end mark and does nothing. Drawing is left to
  // the caller.
  void deleteLine() {
    st.lineStart();
    if (st.atEndOfText()) return;
    while (st.charAtCursor() != kLineEnd && !st.atEndOfText()) st.deleteAtCursor();
    st.deleteAtCursor();
  }

  // Selecting comes first because printAt and the form calls that follow take no window argument.
  void workWindowPrompt(const char* text) {
    s.selectWindow(ctx.workWindow);
    s.clearWindow(ctx.workWindow, ctx.normalColour);
    s.printAt(0, 0, text);
  }

  void askTabSize() {
    workWindowPrompt("Tab Size:");
    char buffer[4];
    // Two digits fill both places of the mask, so 8 is shown as 08; %d reads that back as decimal
    // 8.
    std::snprintf(buffer, sizeof buffer, "%02d", st.tabSize);
    s.addField(0, 10, buffer, "99", promptField(kPromptFieldLength));
    s.runForm();
    int size = 0;
    if (std::sscanf(buffer, "%d", &size) == 1 && size > 0) st.tabSize = size;  // 0 would divide by zero
  }

  void jumpToLine() {
    workWindowPrompt("Line # to jump to:");
    // Nine digits and the closing zero. The largest entry, 999999999, still fits a 32-bit int.
    char buffer[10];
    screen::makeBlankString(buffer, sizeof buffer);
    s.addField(0, 20, buffer, "999999999", promptField(kPromptFieldLength));
    s.runForm();
    s.selectWindow(editorWindow);
    int line = 0;
    if (std::sscanf(buffer, "%d", &line) != 1) {  // no number: the cursor stays
      placeCursor();
      return;
    }
    // Lines count from 1, so 0 is taken as the first line.
    line = std::max(line, 1);
    st.goToTop();
    for (int i = 1; i < line; ++i) {
      if (st.moveDown() == 1) break;
    }
    redrawWindow();
    placeCursor();
  }

  // ---- Files ----

  // Asks for the file name in the given window; false after Esc.
  bool askFileName(WindowId window, int row, int column, const char* text) {
    s.selectWindow(window);
    s.clearWindow(window, ctx.normalColour);
    s.printAt(row, column, text);
    s.addTextField(1, 0, fileName, fileMask);
    return s.runForm() != key::Esc;
  }

  void loadFromFile() {
    if (!askFileName(ctx.inputWindow, 0, 0, "Please enter file name (ESC to abort) ")) {
      backToEditorWindow();
      return;
    }
    platform::File file;
    LoadResult result;
    const bool opened = file.open(trimmed(fileName), platform::FileMode::ReadBinary);
    if (opened) {
      // Read what fits and a little more, enough to tell whether the file was cut.
      std::string bytes;
      int characters = 0;
      for (int b = file.getc(); b >= 0 && characters < st.capacity + 2; b = file.getc()) {
        bytes += static_cast<char>(b);
        characters += b != '\r';
      }
      // Closing a file that was only read loses nothing; what was read is checked below.
      static_cast<void>(file.close());
      result = st.loadBytes(bytes);
      // The file holds more than the text: saving the text under its name would lose the rest.
      cutFile = result.cut ? trimmed(fileName) : std::string();
    }
    s.selectWindow(editorWindow);
    st.key = key::PgUp;
    doMotionKey();
    if (result.cut)
      error("File was cut: only its first " + std::to_string(result.kept) +
            (result.kept == 1 ? " character was loaded" : " characters were loaded"));
  }

  // Writes the text to the named file; shows why when it cannot. True when saved.
  bool writeFile() {
    const std::string name = trimmed(fileName);
    if (name.empty()) {
      s.showMessageBox("ERROR", "Not saved: no file name");
      return false;
    }
    const bool overCutFile = !cutFile.empty() && platform::sameFile(name, cutFile);
    if (overCutFile && !replaceCutFile()) return false;
    std::string why;
    // Only a file the user owns and may write is replaced (the mode bits decide, also for
    // root): a read-only file, or one of another user, is refused with the reason.
    if (platform::replaceFile(name, st.fileBytes(), &why, platform::ReplaceCheck::OwnerWritable)) {
      if (overCutFile) cutFile.clear();  // the file is the text now
      return true;
    }
    const size_t colon = why.rfind(": ");
    const std::string reason = colon == std::string::npos ? why : why.substr(colon + 2);
    // The box must fit on the screen, or it cannot be opened and nobody sees why.
    const std::string shown = name.size() > 30 ? "..." + name.substr(name.size() - 27) : name;
    std::string message = "Can't save " + shown + ": " + reason;
    if (message.size() > kMessageWidth) message.resize(kMessageWidth);
    s.showMessageBox("ERROR", message.c_str());
    return false;
  }

  // Asks before the text of a file that was cut at load replaces that file, in the
  // window of the name prompt: Y replaces it, any other answer keeps the file. "N" is
  // offered, so that Enter alone loses nothing.
  bool replaceCutFile() {
    s.printAt(0, 0, "File was cut at load. Replace it ( y/n ) ?                  ");
    char answer[3] = "N ";
    s.addTextField(0, 50, answer, "XX");
    if (s.runForm() != key::Esc && answer[0] == 'Y') return true;
    s.printAt(0, 0, " Process aborted. Press any key                            ");
    s.getKey();
    return false;
  }

  // The result of writeFile is not needed here, since the text stays open either way. The final
  // prompt in editAction does use it.
  void saveToFile() {
    if (askFileName(ctx.outputWindow, 0, 0, "Please enter file name (ESC to abort) ")) writeFile();
    backToEditorWindow();
  }

  // ---- Marking, scrap, find and replace ----

  void setAllAttributes(uint8_t attr) {
    const CellGrid g = grid();
    // Treats the grid as one unbroken run of cells, row after row. Characters are left alone, so
    // this removes a highlight without drawing the text again.
    for (int i = 0; i < g.rows * g.columns; ++i) g.cells[i].attr = attr;
  }

  void showMarkHighlight() {
    WindowEntry* w = record();
    if (!st.highlightMark(grid(), static_cast<uint8_t>(w->text), static_cast<uint8_t>(w->highlight))) return;
    showWindow();
    placeCursor();
  }

  void markRegion() {
    st.markIndex = st.cursorIndex;
    st.markLine = st.cursorLine;
    st.markColumn = st.cursorColumn;
    const KeyCode copyKey = st.keyCodes[25], cutKey = st.keyCodes[26];
    // Cursor and view keys move the cursor and the highlight follows; other keys are ignored.
    for (bool ended = false; !ended;) {
      // The first pass highlights the character under the cursor. Later passes apply the highlight
      // again, because the motion may have redrawn the window without it.
      showMarkHighlight();
      for (;;) {
        st.key = s.getKey();
        if (st.key == key::Esc || st.key == copyKey || st.key == cutKey) {
          ended = true;
          break;
        }
        // A key that is no motion keeps the inner loop waiting, so text cannot change between
        // setting the mark and using it.
        const bool moved = doMotionKey();
        keyDone();
        if (moved) break;
      }
    }
    int first = 0, last = 0;
    int length = 0;
    // Esc leaves the previous scrap as it was.
    if (st.key != key::Esc) {
      st.markedRegion(first, last);
      // Both ends belong to the region: first 1 and last 6 give 6 characters. With both ends on
      // the end mark, last is below first and there is nothing to copy.
      length = last - first + 1;
      st.scrap.reset();
      st.scrapLength = 0;
      if (length > 0) {
        // With nothrow a failed allocation gives null instead of an exception, and scrapLength
        // stays 0 to match.
        st.scrap.reset(new (std::nothrow) uint8_t[static_cast<size_t>(length)]);
        if (st.scrap) {
          std::memcpy(st.scrap.get(), &st.at(first), static_cast<size_t>(length));
          st.scrapLength = length;
        }
      }
    }
    setAllAttributes(static_cast<uint8_t>(record()->text));
    if (st.key == cutKey && length > 0) {
      const int row = st.cursorRow;
      // The cursor may be at either end of the region, so the smaller line number is where the
      // text continues after the cut.
      const int line = std::min(st.cursorLine, st.markLine);
      st.removeRange(first, length);
      // Index, line and column may point into the removed text, so the position is rebuilt from
      // the top by counting lines. scrollToRow then brings that line back to the row the cursor
      // had.
      st.goToTop();
      while (st.cursorLine < line && !st.atEndOfText()) {
        if (st.moveDown() == 1) break;
      }
      st.scrollToRow(row);
      redrawWindow();
    } else {
      showWindow();
    }
    placeCursor();
    // Back to no mark, so a later highlightMark call finds nothing to draw.
    st.markIndex = st.markLine = st.markColumn = -1;
  }

  // The scrap is kept and can be pasted again. The cursor stays in front of the inserted block.
  void pasteScrap() {
    if (!st.scrap) return;
    if (st.insertBlock(st.scrap.get(), st.scrapLength) == -1) s.showMessageBox("ERROR", kScrapFullMessage);
    redrawWindow();
    placeCursor();
  }

  // Opens the one-row prompt on the editor window's bottom border; -1 when it cannot.
  WindowId openPrompt() {
    WindowEntry* w = record();
    return s.openWindow(w->bottom, w->left, w->bottom, w->right, nullptr, kPromptWindowFlags, 0, 0, ctx.palette, ' ');
  }

  void askPattern(WindowId prompt, const char* label, int column, char* buffer) {
    s.printAt(0, 0, label);
    s.addField(0, column, buffer, nullptr, promptField(s.window(prompt)->columns - 15));
    s.runForm();
    cutTrailingBlanks(buffer);
  }

  void closePrompt(WindowId prompt) {
    s.closeWindow(prompt);
    s.selectWindow(editorWindow);
  }

  // Moves the cursor behind a match at index at, keeping its window row where it can.
  void moveBehind(int at, int length) {
    // Taken before the move, which changes cursorRow along with the index.
    const int row = st.cursorRow;
    st.moveRightTo(at + length);
    st.scrollToRow(row);
  }

  void findText() {
    const WindowId prompt = openPrompt();
    if (prompt < 0) return;
    if (findFirstUse) {
      screen::makeBlankString(findPattern, kPatternSize);
      findFirstUse = false;
    } else {
      padWithBlanks(findPattern);
    }
    askPattern(prompt, "Find:", 8, findPattern);
    closePrompt(prompt);
    // The search begins at the cursor, which a hit leaves behind the match, so repeating the
    // command finds the next one. In "abc Abc abc\n" the first hit is at 0 and puts the cursor on
    // 3; the second is at 8.
    const int at = st.find(findPattern);
    if (at < 0) {
      s.beep();
      placeCursor();
      return;
    }
    moveBehind(at, static_cast<int>(std::strlen(findPattern)));
    redrawWindow();
    placeCursor();
  }

  // Replaces one match, the next from the cursor on. Both texts are asked for before the search
  // starts.
  void replaceText() {
    const WindowId prompt = openPrompt();
    if (prompt < 0) return;
    if (replaceFirstUse) {
      screen::makeBlankString(replacePattern, kPatternSize);
      screen::makeBlankString(replacement, kPatternSize);
      replaceFirstUse = false;
    } else {
      padWithBlanks(replacePattern);
      padWithBlanks(replacement);
    }
    askPattern(prompt, "Find:", 6, replacePattern);
    askPattern(prompt, "Replace:", 8, replacement);
    closePrompt(prompt);
    const int at = st.find(replacePattern);
    if (at < 0) {
      s.beep();
      placeCursor();
      return;
    }
    const int length = static_cast<int>(std::strlen(replacePattern));
    moveBehind(at, length);
    // Moving behind the match and back again leaves the cursor on its first character, with line
    // and column kept in step by the motions.
    for (int i = 0; i < length; ++i) st.moveLeft();
    // The old text goes first, which makes room for the new one when the buffer is nearly full.
    st.removeRange(st.cursorIndex, length);
    for (const char* p = replacement; *p != '\0'; ++p) {
      if (static_cast<uint8_t>(*p) == kEndOfTextMark) continue;  // would end the text early
      if (st.openGap() == -1) {
        s.showMessageBox("ERROR", kFullMessage);
        continue;
      }
      // Each character gets its own gap at the cursor, and stepping forward keeps the order:
      // replacing "abc" at 8 by "xy" writes to 8 and 9 and leaves the cursor at 10.
      st.at(st.cursorIndex) = static_cast<uint8_t>(*p);
      st.stepForward();
    }
    redrawWindow();
    placeCursor();
  }

  // ---- The EDIT action ----

  int editAction() {
    screen::Screen::IdleHook previous = s.setIdleHook([this] { editorStatusHook(); });
    editorWindow = s.openWindow(4, 0, 24, 79, nullptr, kEditorWindowFlags, 4 - 24 - 2, kBufferColumns, ctx.palette, ' ');
    if (editorWindow < 0) {
      s.setIdleHook(previous);
      s.showMessageBox("ERROR", "Can't open the editor window");
      return 0;
    }
    cutFile.clear();  // every use starts with an empty text
    if (!st.initEditorState()) {
      s.printAt(0, 1, " Insufficient memory for editor ");
      s.setIdleHook(previous);
      s.getKey();  // let the message be read, then give the window back
      s.closeWindow(editorWindow);
      editorWindow = -1;
      return 0;
    }
    drawKeyBar();
    s.selectWindow(ctx.topWindow);
    s.selectWindow(editorWindow);
    runEditor();
    s.setIdleHook(previous);
    // The final prompt is asked again until the text is saved or the user gives it up.
    while (askFileName(ctx.outputWindow, 0, 1, "Please enter file name (ESC to lose edits) ")) {
      if (writeFile()) break;
    }
    st.release();
    s.closeWindow(editorWindow);
    editorWindow = -1;
    for (WindowId w : {ctx.inputWindow, ctx.outputWindow, ctx.helpWindow, ctx.workWindow}) s.selectWindow(w);
    s.clearWindow(ctx.workWindow, ctx.normalColour);
    return 0;
  }
};

Editor::Editor(EditorContext context) : impl_(std::make_unique<Impl>(std::move(context))) {}
// Defined here because unique_ptr can delete Impl only where its type is complete.
Editor::~Editor() = default;
int Editor::editAction() { return impl_->editAction(); }
// Gives access to the live state, not a copy; the reference is good as long as the Editor exists.
EditorState& Editor::state() { return impl_->st; }
// The name comes with its padding of blanks, and later prompts change it in place.
const char* Editor::editFileName() const { return impl_->fileName; }
uint8_t Editor::lastKeyboardFlags() const { return impl_->lastKeyboardFlags; }
void Editor::setKeyObserver(std::function<void(EditorState&)> observer) { impl_->keyObserver = std::move(observer); }

}  // namespace editor
