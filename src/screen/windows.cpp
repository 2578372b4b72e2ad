// Video, the window table and stack, composing the screen image, and text output.

#include <algorithm>
#include <cstring>

#include "platform/terminal/terminal.h"
#include "screen/screen_impl.h"

namespace screen {

namespace {

// Palettes in stored order: border, clear, text, dim, highlight, title.
constexpr std::array<Palette, 10> kColourPalettes = {{
    {0x0B, 0x0A, 0x0A, 0x0B, 0x0E, 0x0B},
    {0x70, 0x1E, 0x1E, 0x1F, 0x70, 0x70},
    {0x47, 0x74, 0x74, 0x70, 0x4F, 0x74},
    {0x1F, 0x0B, 0x0B, 0x0E, 0x1E, 0x71},
    {0x2F, 0x0A, 0x0A, 0x0E, 0x2F, 0x2F},
    {0x0F, 0x0E, 0x0E, 0x0B, 0x30, 0x0F},
    {0x74, 0x0F, 0x0F, 0x04, 0x71, 0x4F},
    {0x1B, 0x1F, 0x1F, 0x1B, 0x70, 0x1B},
    {0x70, 0x2F, 0x2F, 0x20, 0x70, 0x07},
    {0x6F, 0x76, 0x76, 0x70, 0x60, 0x6F},
}};
// Shares the field order above, with highlight fifth and title last. useMonochromeAttributes
// copies it over all ten palettes, so the palette number then makes no difference to a new
// window's colours.
constexpr Palette kMonochromePalette = {0x0F, 0x07, 0x07, 0x01, 0x70, 0x0F};

// Line characters per style: vertical, horizontal, top-left, top-right,
// bottom-left, bottom-right, left tee, right tee, bottom tee, top tee, cross.
constexpr uint8_t kBorderChars[3][11] = {
    {0xBA, 0xCD, 0xC9, 0xBB, 0xC8, 0xBC, 0xCC, 0xB9, 0xCA, 0xCB, 0xCE},
    {0xB3, 0xC4, 0xDA, 0xBF, 0xC0, 0xD9, 0xC3, 0xB4, 0xC1, 0xC2, 0xC5},
    {0xB3, 0xCD, 0xD5, 0xB8, 0xD4, 0xBE, 0xC6, 0xB5, 0xCF, 0xD1, 0xD8},
};
// Indexes into the first six entries of a kBorderChars row, so both orders must stay in step. The
// tees and the cross have no name here; renderWindow takes the cross as entry 10.
enum { kVertical, kHorizontal, kTopLeft, kTopRight, kBottomLeft, kBottomRight };

// With a distance of 8 the stops are columns 0, 8, 16 and so on up to 152.
constexpr int kTabStops = 20;
constexpr int kTabDistance = 8;

// The style is a two-bit number that can hold 3, but the table has three rows, so 3 is drawn as 2.
// For example, MixedLine 0x40 shifted right by 5 gives 2, and both bits set (0x60) also end up as
// 2.
int styleOf(int flags) { return std::min((flags >> wf::StyleShift) & 3, 2); }

// Keeps the low eight bits, so attr::WindowDefault (-1) would turn into 0xFF. The output routines
// therefore replace a negative attribute argument with the window's own before calling this.
uint8_t attrByte(int attr) { return static_cast<uint8_t>(attr & 0xFF); }

}  // namespace

// The clamp keeps the index inside the table: a negative style gives row 0 and one above 2 gives
// row 2.
const uint8_t* borderCharacters(int style) { return kBorderChars[std::clamp(style, 0, 2)]; }

// The colour palettes are loaded here so that palette() has values before initVideo runs. Both
// images start out equal and blank, which fits an owner table that is still all 0.
Screen::Impl::Impl(platform::Display& d, platform::Keyboard& k) : display(d), keyboard(k) {
  palettes = kColourPalettes;
  for (auto& row : screenImage) row.fill(Cell{});
  backgroundImage = screenImage;
}

Screen::Screen(platform::Display& display, platform::Keyboard& keyboard)
    : impl_(std::make_unique<Impl>(display, keyboard)) {
  // Can only be set once the Screen exists, so Impl's constructor leaves it null.
  impl_->ownerScreen = this;
}

// Defaulted here and not in the header because unique_ptr needs the complete Impl type to delete
// it.
Screen::~Screen() = default;

// ---------------------------------------------------------------- video

void Screen::initVideo(int keepScreen) {
  // Only slot 0 is reset. The other slots, the stack and openCount keep what they hold, so windows
  // that are open stay registered.
  Impl& s = *impl_;
  // Slot 0 gets the rectangle of the whole screen but not wf::Open. isOpen rejects id 0 in any
  // case, so the window calls refuse it.
  WindowEntry& whole = s.slots[0];
  whole = WindowEntry{};
  whole.top = 0;
  whole.left = 0;
  whole.bottom = kRows - 1;
  whole.right = kColumns - 1;
  if (s.display.hasColour()) {
    s.videoMode = 2;
    s.monochrome = false;
    s.palettes = kColourPalettes;
  } else {
    s.videoMode = 1;
    useMonochromeAttributes();
  }
  // Keeping the screen reads the display into the image and leaves the global cursor alone;
  // otherwise display and image are blanked together and the cursor goes home. Either way the
  // image matches the display afterwards.
  if (keepScreen != 0) {
    for (int r = 0; r < kRows; ++r) s.display.getCells(r, 0, s.screenImage[r].data(), kColumns);
  } else {
    for (int r = 0; r < kRows; ++r) {
      s.screenImage[r].fill(Cell{});
      s.display.putCells(r, 0, s.screenImage[r].data(), kColumns);
    }
    s.globalRow = 0;
    s.globalColumn = 0;
    s.display.placeCursor(0, 0);
  }
  // With no window drawn yet, the background and the composed image must be the same.
  s.backgroundImage = s.screenImage;
}

// Affects windows opened later: openWindow copies the palette into the slot, so a window that is
// already open keeps its colours until windowAttributes changes them.
void Screen::useMonochromeAttributes() {
  impl_->palettes.fill(kMonochromePalette);
  impl_->monochrome = true;
  impl_->display.setMonochrome(true);
}

bool Screen::monochrome() const { return impl_->monochrome; }
// The number is not checked here. A mode other than 1 or 2 reaches fatalError in writeDisplay as
// soon as there is a cell to write.
void Screen::setVideoMode(int mode) { impl_->videoMode = mode; }
int Screen::videoMode() const { return impl_->videoMode; }

// The common path of copyRect, refreshCells and putCells to the display. An empty count returns
// before the mode is looked at, so callers may pass a clipped segment with nothing left in it.
void Screen::Impl::writeDisplay(int row, int column, const Cell* cells, int count) {
  if (count <= 0) return;
  if (videoMode == 1) {
    display.putCells(row, column, cells, count);
  } else if (videoMode == 2) {
    for (int i = 0; i < count; ++i) display.putCells(row, column + i, cells + i, 1);
  } else {
    platform::fatalError("Invalid Video I/O Mode (VC_VIO)");
  }
}

// Writes past the screen image, which still holds the old cells. The next copyRect over the same
// place puts those back.
void Screen::putCells(int row, int column, const Cell* cells, int count) {
  impl_->writeDisplay(row, column, cells, count);
}

void Screen::getCells(int row, int column, Cell* cells, int count) const {
  impl_->display.getCells(row, column, cells, count);
}

// Lasts until the next updateHardwareCursor, which places the cursor by the current window again.
void Screen::placeHardwareCursor(int row, int column) { impl_->display.placeCursor(row, column); }

// An out-of-range number is clamped here, whereas openWindow refuses one with BadArgument.
const Palette& Screen::palette(int number) const { return impl_->palettes[std::clamp(number, 0, 9)]; }

// ---------------------------------------------------------------- composing

void Screen::Impl::innerSize(const WindowEntry& w, int& height, int& width) const {
  const int b = w.bordered() ? 2 : 0;
  height = w.bottom - w.top + 1 - b;
  width = w.right - w.left + 1 - b;
}

// Paints the shown windows' rectangles bottom first, so the topmost id is what remains in each
// cell. It must run after any change to the stack, a rectangle or the Shown flag, because
// drawWindow, recompose and refreshCells rely on this table for clipping. Slot ids end at 50 and
// fit the byte.
void Screen::Impl::recomputeOwners() {
  for (auto& row : owner) row.fill(0);
  for (WindowId id : stack) {
    // Hiding a window leaves its id in the stack, so hidden ones have to be skipped here.
    if (!isShown(id)) continue;
    const WindowEntry& w = slots[id];
    for (int r = w.top; r <= w.bottom; ++r)
      for (int c = w.left; c <= w.right; ++c) owner[r][c] = static_cast<uint8_t>(id);
  }
}

// Builds the full rectangle as if nothing covered it, and drawWindow does the clipping afterwards.
// It also corrects the view in the slot, so rendering is not a pure read.
std::vector<Cell> Screen::Impl::renderWindow(WindowId id) {
  WindowEntry& w = slots[id];
  const int height = w.bottom - w.top + 1;
  const int width = w.right - w.left + 1;
  std::vector<Cell> out(static_cast<size_t>(height) * width);
  auto at = [&](int r, int c) -> Cell& { return out[static_cast<size_t>(r) * width + c]; };
  const int b = w.bordered() ? 1 : 0;
  if (b) {
    const uint8_t* ch = kBorderChars[styleOf(w.flags)];
    const uint8_t a = attrByte(w.border);
    for (int c = 1; c < width - 1; ++c) at(0, c) = at(height - 1, c) = Cell{ch[kHorizontal], a};
    for (int r = 1; r < height - 1; ++r) at(r, 0) = at(r, width - 1) = Cell{ch[kVertical], a};
    at(0, 0) = Cell{ch[kTopLeft], a};
    at(0, width - 1) = Cell{ch[kTopRight], a};
    at(height - 1, 0) = Cell{ch[kBottomLeft], a};
    at(height - 1, width - 1) = Cell{ch[kBottomRight], a};
    if (w.hasTitle) {
      // The title is cut to the space between the corners and centred there. With width 20 and a
      // 5-character title the space is 18, so it starts at 1 + 13 / 2 = 7.
      const int space = width - 2;
      const int length = std::min(static_cast<int>(w.titleText.size()), space);
      const int start = 1 + (space - length) / 2;
      for (int i = 0; i < length; ++i)
        at(0, start + i) = Cell{static_cast<uint8_t>(w.titleText[i]), attrByte(w.title)};
    }
  }
  int innerHeight = 0, innerWidth = 0;
  innerSize(w, innerHeight, innerWidth);
  // The view never passes the buffer's last row or column.
  w.viewRow = std::clamp(w.viewRow, 0, std::max(0, w.rows - innerHeight));
  // If the buffer is no larger than the inner area, the upper limit is 0 and the view stays at the
  // origin.
  w.viewColumn = std::clamp(w.viewColumn, 0, std::max(0, w.columns - innerWidth));
  if (b && (w.flags & wf::Markers)) {
    // The cross marks how far the view has moved down and across the buffer.
    const uint8_t cross = kBorderChars[styleOf(w.flags)][10];
    // At least 1, so that a buffer that fits its window does not cause a division by zero.
    const int rowSpan = std::max(1, w.rows - innerHeight);
    const int colSpan = std::max(1, w.columns - innerWidth);
    // Scales the view offset to the inner border length. With 100 rows, 20 of them visible, and
    // viewRow 40, the marker lies at 1 + 19 * 40 / 80 = 10; at the last view, 80, it reaches row
    // 20, just above the corner.
    at(1 + (innerHeight - 1) * w.viewRow / rowSpan, 0).ch = cross;
    at(height - 1, 1 + (innerWidth - 1) * w.viewColumn / colSpan).ch = cross;
  }
  for (int r = 0; r < innerHeight; ++r) {
    const int br = w.viewRow + r;
    for (int c = 0; c < innerWidth; ++c) {
      const int bc = w.viewColumn + c;
      // The test covers a window area larger than its buffer; cells beyond the buffer keep the
      // default Cell.
      if (br < w.rows && bc < w.columns) at(r + b, c + b) = w.cellAt(br, bc);
    }
  }
  return out;
}

// Changes the screen image only; copyRect brings it to the display. Cells owned by a higher window
// are left as they are, so a covered window can be redrawn without disturbing those above it.
void Screen::Impl::drawWindow(WindowId id) {
  if (!isShown(id)) return;
  const std::vector<Cell> cells = renderWindow(id);
  const WindowEntry& w = slots[id];
  const int width = w.right - w.left + 1;
  for (int r = w.top; r <= w.bottom; ++r)
    for (int c = w.left; c <= w.right; ++c)
      if (owner[r][c] == id) screenImage[r][c] = cells[static_cast<size_t>(r - w.top) * width + (c - w.left)];
}

// Cells without an owner take the background, then each shown window that touches the rectangle is
// drawn. The owner table must be up to date first. A touching window is drawn in full, not just
// its part inside the rectangle.
void Screen::Impl::recompose(int top, int left, int bottom, int right) {
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c)
      if (owner[r][c] == 0) screenImage[r][c] = backgroundImage[r][c];
  for (WindowId id : stack) {
    if (!isShown(id)) continue;
    const WindowEntry& w = slots[id];
    if (w.bottom < top || w.top > bottom || w.right < left || w.left > right) continue;
    drawWindow(id);
  }
}

// Copies the image as it stands, higher windows included, so the caller composes it first. Both
// corners are inclusive.
void Screen::Impl::copyRect(int top, int left, int bottom, int right, bool bottomFirst) {
  const int count = right - left + 1;
  for (int i = 0; i <= bottom - top; ++i) {
    const int r = bottomFirst ? bottom - i : top + i;
    writeDisplay(r, left, &screenImage[r][left], count);
  }
}

void Screen::Impl::redraw(WindowId id) {
  if (!isShown(id)) return;
  // While updates are suspended the change stays in the buffer, and missedUpdate makes
  // setUpdatesSuspended recompose the screen on resuming.
  if (suspended) {
    missedUpdate = true;
    return;
  }
  drawWindow(id);
  const WindowEntry& w = slots[id];
  copyRect(w.top, w.left, w.bottom, w.right, false);
}

void Screen::Impl::uncover(int top, int left, int bottom, int right) {
  // Done before the suspension test, so the owner table follows the windows even while drawing is
  // put off. The caller must already have cleared the Shown flag, emptied the slot or stored the
  // new rectangle.
  recomputeOwners();
  if (suspended) {
    missedUpdate = true;
    return;
  }
  recompose(top, left, bottom, right);
  copyRect(top, left, bottom, right, true);
}

// Removing the id first keeps it in the stack once, whether it was shown, hidden or never stacked.
// Callers pass a window that has the Shown flag.
void Screen::Impl::raise(WindowId id) {
  stack.erase(std::remove(stack.begin(), stack.end(), id), stack.end());
  stack.push_back(id);
  recomputeOwners();
  redraw(id);
}

// ---------------------------------------------------------------- cursor and view

void Screen::Impl::normaliseCursor(WindowEntry& w) {
  if (w.columns <= 0 || w.rows <= 0) return;
  // Excess columns carry over into rows: column 165 in an 80-column buffer becomes column 5, two
  // rows further down.
  if (w.cursorColumn >= w.columns) {
    w.cursorRow += w.cursorColumn / w.columns;
    w.cursorColumn %= w.columns;
  }
  if (w.cursorColumn < 0) {
    // Column -1 is the last column of the row above, and so on: whole rows back at once.
    const int back = (-w.cursorColumn + w.columns - 1) / w.columns;
    // With 80 columns, column -1 gives back = (1 + 79) / 80 = 1, hence column 79 of the row above.
    // Column -81 gives 2 and also ends at column 79.
    w.cursorColumn += back * w.columns;
    w.cursorRow = static_cast<int>((static_cast<long>(w.cursorRow) - back) % w.rows);
  }
  // Rows wrap round without scrolling. In a 25-row buffer, row 25 becomes 0 and row -1 becomes 24,
  // since the remainder of a negative number is not positive in C++.
  w.cursorRow %= w.rows;
  if (w.cursorRow < 0) w.cursorRow += w.rows;
}

bool Screen::Impl::followView(WindowEntry& w) {
  int h = 0, width = 0;
  innerSize(w, h, width);
  // Sideways the view jumps by 8 columns so that typing at the edge does not redraw the window for
  // each character. Narrow windows move by single columns.
  const int step = width >= 8 ? 8 : 1;
  const int oldRow = w.viewRow, oldColumn = w.viewColumn;
  if (w.cursorColumn >= w.viewColumn + width) {
    // With width 78 and the view at 0, a cursor at column 78 moves the view to 78 + 8 - 78 = 8.
    // The next line stops the view where the buffer's last column is at the window's right edge.
    w.viewColumn = std::max(0, w.cursorColumn + step - width);
    w.viewColumn = std::min(w.viewColumn, std::max(0, w.columns - width));
  } else if (w.cursorColumn < w.viewColumn) {
    // From view 20, a cursor at column 15 moves the view to 7, and one at column 5 moves it to 0.
    w.viewColumn = w.cursorColumn < step ? 0 : w.cursorColumn - step;
  }
  if (w.cursorRow >= w.viewRow + h) {
    // Rows move only as far as needed: with 10 visible rows from 0, a cursor in row 12 moves the
    // view to row 3.
    w.viewRow = w.cursorRow - h + 1;
  } else if (w.cursorRow < w.viewRow) {
    w.viewRow = w.cursorRow;
  }
  return w.viewRow != oldRow || w.viewColumn != oldColumn;
}

// Called after a cursor has been stored in the slot. The cursor is normalised even while updates
// are suspended, because later writes index the buffer with it.
void Screen::Impl::cursorChanged(WindowId id) {
  WindowEntry& w = slots[id];
  normaliseCursor(w);
  if (suspended) return;
  if (followView(w)) redraw(id);
  if (cursorUpdate) updateHardwareCursor();
}

// Three cases: with no window open the global cursor counts; if the current window is hidden or
// lacks wf::Cursor the cursor is put out of sight; otherwise it follows that window.
void Screen::Impl::updateHardwareCursor() {
  if (suspended) return;
  if (openCount == 0) {
    display.placeCursor(globalRow, globalColumn);
    return;
  }
  if (!isShown(current) || !(slots[current].flags & wf::Cursor)) {
    display.placeCursor(kHiddenRow, kHiddenColumn);
    return;
  }
  const WindowEntry& w = slots[current];
  const int b = w.bordered() ? 1 : 0;
  // Buffer position minus view plus window corner plus border: with top 5, a border, viewRow 1 and
  // cursor row 3, the screen row is 3 - 1 + 5 + 1 = 8.
  display.placeCursor(w.cursorRow - w.viewRow + w.top + b, w.cursorColumn - w.viewColumn + w.left + b);
}

// The cheap alternative to redraw for a change within one buffer row. The part that is visible in
// the view is copied to the image and written out in runs, split where a higher window covers the
// row.
void Screen::Impl::refreshCells(WindowId id, int row, int column, int count) {
  if (!isShown(id)) return;
  if (suspended) {
    missedUpdate = true;
    return;
  }
  WindowEntry& w = slots[id];
  int h = 0, width = 0;
  innerSize(w, h, width);
  const int b = w.bordered() ? 1 : 0;
  if (row < w.viewRow || row >= w.viewRow + h) return;
  const int first = std::max(column, w.viewColumn);
  const int last = std::min(column + count, w.viewColumn + width) - 1;
  const int sr = row - w.viewRow + w.top + b;
  int runStart = -1;
  // Runs one step past the last cell so that a run reaching the end is written too. On that extra
  // step bc <= last fails first, so the owner table is not read beyond the segment.
  for (int bc = first; bc <= last + 1; ++bc) {
    const int sc = bc - w.viewColumn + w.left + b;
    const bool mine = bc <= last && owner[sr][sc] == id;
    if (mine) {
      screenImage[sr][sc] = w.cellAt(row, bc);
      if (runStart < 0) runStart = sc;
    } else if (runStart >= 0) {
      writeDisplay(sr, runStart, &screenImage[sr][runStart], sc - runStart);
      runStart = -1;
    }
  }
}

// ---------------------------------------------------------------- windows

WindowId Screen::openWindow(int top, int left, int bottom, int right, const char* title, int flags, int rows,
                            int columns, int paletteNumber, char fill) {
  Impl& s = *impl_;
  const bool bordered = (flags & wf::Bordered) != 0;
  // Corners are inclusive, so a bordered window needs at least three rows and three columns,
  // leaving one inner cell; without a border a single cell is enough.
  const int minimum = bordered ? 2 : 0;
  if (top < 0 || left < 0 || bottom > kRows - 1 || right > kColumns - 1 || bottom < top + minimum ||
      right < left + minimum)
    return s.fail(err::BadRectangle, -1);
  WindowId id = 1;
  while (id < kWindowSlots && (s.slots[id].flags & wf::Open)) ++id;
  if (id == kWindowSlots) return s.fail(err::SlotInUse, -1);
  // The slot is searched before this because the default palette depends on it: window 13 gets
  // palette 3.
  if (paletteNumber == -1) paletteNumber = id % 10;
  if (paletteNumber < 0 || paletteNumber > 9) return s.fail(err::BadArgument, -1);
  const int innerHeight = bottom - top + 1 - 2 * (bordered ? 1 : 0);
  const int innerWidth = right - left + 1 - 2 * (bordered ? 1 : 0);
  // The buffer is at least as large as the inner area, so callers may pass 0 rows and columns to
  // get one that just fits.
  rows = std::max(rows, innerHeight);
  columns = std::max(columns, innerWidth);
  // The sides are tested first, then the product: 32767 x 32 = 1048544 cells are accepted, 32767 x
  // 33 exceed the limit of 1048576.
  if (rows > kMaxBufferSide || columns > kMaxBufferSide || static_cast<long>(rows) * columns > kMaxBufferCells)
    return s.fail(err::MemoryShort, -1);

  // Only taken for the first window. Once another is open the display may hold its cells, and they
  // would become part of the background and reappear when it closes.
  if (s.openCount == 0) {
    // What lies under all windows is what the screen shows now.
    for (int r = 0; r < kRows; ++r) s.display.getCells(r, 0, s.screenImage[r].data(), kColumns);
    s.backgroundImage = s.screenImage;
  }
  // Colours are copied by name since WindowEntry keeps highlight and dim in another order than
  // Palette.
  const Palette& p = s.palettes[paletteNumber];
  WindowEntry& w = s.slots[id];
  w = WindowEntry{};
  w.flags = flags | wf::Open;
  w.top = top;
  w.left = left;
  w.bottom = bottom;
  w.right = right;
  w.fill = static_cast<uint8_t>(fill);
  w.border = p.border;
  w.clear = p.clear;
  w.text = p.text;
  w.highlight = p.highlight;
  w.dim = p.dim;
  w.title = p.title;
  w.hasTitle = title != nullptr;
  if (title) w.titleText = title;
  w.rows = rows;
  w.columns = columns;
  w.buffer.assign(static_cast<size_t>(rows) * columns, Cell{w.fill, attrByte(w.clear)});
  w.leftMargin = 0;
  w.rightMargin = columns - 1;
  ++s.openCount;
  // The new window becomes current even without wf::Shown. It then stays out of the stack until
  // showWindow, and the hardware cursor is hidden meanwhile.
  s.current = id;
  if (flags & wf::Shown) s.raise(id);
  s.updateHardwareCursor();
  return id;
}

WindowId Screen::openWindowAuto(int top, int left, int bottom, int right, const char* title, int flags, int rows,
                                int columns) {
  WindowId id = 1;
  while (id < kWindowSlots && (impl_->slots[id].flags & wf::Open)) ++id;
  // If every slot is taken, id is 51 here; openWindow finds no slot either and fails with
  // SlotInUse before it looks at the palette.
  return openWindow(top, left, bottom, right, title, flags, rows, columns, id % 10, ' ');
}

int Screen::closeWindow(WindowId id) {
  Impl& s = *impl_;
  if (!s.isOpen(id)) return s.fail(err::NotOpen, -1);
  WindowEntry& w = s.slots[id];
  // The shown state and rectangle are saved because the slot is emptied before the screen is
  // repaired.
  const bool wasShown = s.isShown(id);
  const int top = w.top, left = w.left, bottom = w.bottom, right = w.right;
  // The id leaves the stack and the slot is reset before uncover, so that the recomputed owners
  // give its cells to the windows below or the background.
  s.stack.erase(std::remove(s.stack.begin(), s.stack.end(), id), s.stack.end());
  w = WindowEntry{};
  --s.openCount;
  // Slot numbers are reused, so a later window with the same id would otherwise receive the help
  // line.
  if (s.helpLineWindow == id) s.helpLineWindow = -1;
  if (wasShown) s.uncover(top, left, bottom, right);
  // The topmost window still shown takes over. If the remaining windows are all hidden, current
  // stays 0 although openCount is not, and output goes to the background.
  if (s.current == id) {
    s.current = 0;
    for (auto it = s.stack.rbegin(); it != s.stack.rend(); ++it) {
      if (s.isShown(*it)) {
        s.current = *it;
        break;
      }
    }
  }
  s.updateHardwareCursor();
  return 0;
}

void Screen::closeAllWindows() {
  Impl& s = *impl_;
  // The ids are collected first because closeWindow erases from the stack while this loop would be
  // walking it. Hidden windows are not closed.
  std::vector<WindowId> shown;
  for (auto it = s.stack.rbegin(); it != s.stack.rend(); ++it)
    if (s.isShown(*it)) shown.push_back(*it);
  for (WindowId id : shown) closeWindow(id);
  s.globalRow = 23;
  s.globalColumn = 0;
  s.display.placeCursor(23, 0);
}

int Screen::selectWindow(WindowId id) {
  Impl& s = *impl_;
  if (!s.isOpen(id)) return s.fail(err::NotOpen, -1);
  const int previous = s.current;
  // Selecting the window that is already current does not raise it, even if showWindow has put
  // another one on top since; call showWindow for that.
  if (id != s.current) {
    s.current = id;
    if (s.isShown(id)) s.raise(id);
  }
  s.updateHardwareCursor();
  return previous;
}

WindowId Screen::currentWindow() const { return impl_->current; }

int Screen::showWindow(WindowId id) {
  Impl& s = *impl_;
  if (!s.isOpen(id)) return s.fail(err::NotOpen, -1);
  // The flag has to be set before raise, since recomputeOwners and redraw skip windows without it.
  // The current window does not change.
  s.slots[id].flags |= wf::Shown;
  s.raise(id);
  s.updateHardwareCursor();
  return 0;
}

int Screen::hideWindow(WindowId id) {
  Impl& s = *impl_;
  if (!s.isOpen(id)) return s.fail(err::NotOpen, -1);
  WindowEntry& w = s.slots[id];
  if (w.flags & wf::Shown) {
    // Cleared before uncover so that the window no longer owns its cells. Buffer, stack entry and
    // current id stay, and a hidden current window still takes output.
    w.flags &= ~wf::Shown;
    s.uncover(w.top, w.left, w.bottom, w.right);
  }
  s.updateHardwareCursor();
  return 0;
}

int Screen::moveWindow(WindowId id, int top, int left, int bottom, int right) {
  Impl& s = *impl_;
  if (!s.isShown(id)) return s.fail(err::NotOpen, -1);
  WindowEntry& w = s.slots[id];
  const int b = w.bordered() ? 2 : 0;
  if (top < 0 || left < 0 || bottom > kRows - 1 || right > kColumns - 1 || bottom < top + b || right < left + b)
    return s.fail(err::BadRectangle, -2);
  // The window is not made larger than its buffer. A bordered window with 5 buffer rows asked for
  // rows 2..20 gets min(20, 2 + 5 - 1 + 2) = 8, that is 5 text rows and 2 border rows.
  bottom = std::min(bottom, top + w.rows - 1 + b);
  right = std::min(right, left + w.columns - 1 + b);
  const int oldTop = w.top, oldLeft = w.left, oldBottom = w.bottom, oldRight = w.right;
  w.top = top;
  w.left = left;
  w.bottom = bottom;
  w.right = right;
  w.viewRow = 0;
  w.viewColumn = 0;
  // The new rectangle is already in the slot, so the owners match the new place while the old
  // rectangle is recomposed. redraw then draws the window where it now lies.
  s.uncover(oldTop, oldLeft, oldBottom, oldRight);
  s.redraw(id);
  s.updateHardwareCursor();
  return 0;
}

int Screen::windowAttributes(WindowId id, int& border, int& clear, int& text, int& highlight, int& dim, int& title,
                             AttributeAccess access) {
  Impl& s = *impl_;
  // Tested before the access value, so a window that is not open gives -2 whatever access holds.
  if (!s.isOpen(id)) return s.fail(err::NotOpen, -2);
  WindowEntry& w = s.slots[id];
  if (access == AttributeAccess::Read) {
    border = w.border;
    clear = w.clear;
    text = w.text;
    highlight = w.highlight;
    dim = w.dim;
    title = w.title;
  } else if (access == AttributeAccess::Write) {
    w.border = border;
    w.clear = clear;
    w.text = text;
    w.highlight = highlight;
    w.dim = dim;
    w.title = title;
    // The redraw recolours border and title. Buffer cells carry their own attributes, so text
    // already written keeps its colours until it is cleared or rewritten.
    s.redraw(id);
  } else {
    return s.fail(err::BadArgument, -1);
  }
  return 0;
}

// Points into the slot table, so the address outlives closeWindow, which resets the slot for
// reuse. Changes made through the pointer are not drawn until something redraws the window.
WindowEntry* Screen::window(WindowId id) { return impl_->isOpen(id) ? &impl_->slots[id] : nullptr; }

int Screen::openWindowCount() const { return impl_->openCount; }

// ---------------------------------------------------------------- output

void Screen::Impl::scrollUp(WindowEntry& w) {
  const size_t rowCells = static_cast<size_t>(w.columns);
  std::move(w.buffer.begin() + rowCells, w.buffer.end(), w.buffer.begin());
  std::fill(w.buffer.end() - rowCells, w.buffer.end(), Cell{w.fill, attrByte(w.clear)});
}

// Moves down one row and, if asked, to the line start. On the last buffer row it scrolls and stays
// there, or goes to row 0 without wf::Scroll. redrawNeeded is only ever set, so a caller's earlier
// request survives.
void Screen::Impl::newLine(WindowId id, bool toLineStart, bool& redrawNeeded) {
  WindowEntry& w = slots[id];
  if (toLineStart) w.cursorColumn = (w.flags & wf::Margins) ? w.leftMargin : 0;
  if (w.cursorRow + 1 < w.rows) {
    ++w.cursorRow;
  } else if (w.flags & wf::Scroll) {
    scrollUp(w);
    redrawNeeded = true;
  } else {
    w.cursorRow = 0;
  }
}

void Screen::Impl::writeToBareScreen(int ch, int attr) {
  // No current window: onto what lies under the windows, at the global cursor.
  if (ch == '\r') {
    globalColumn = 0;
  } else if (ch == '\n') {
    globalRow = (globalRow + 1) % kRows;
  } else {
    const int r = std::clamp(globalRow, 0, kRows - 1);
    const int c = std::clamp(globalColumn, 0, kColumns - 1);
    // The character goes into the background even where a window covers the spot, and appears when
    // that window goes away. Without an attribute of its own it takes 07.
    backgroundImage[r][c] = Cell{static_cast<uint8_t>(ch), attrByte(attr < 0 ? 0x07 : attr)};
    if (owner[r][c] == 0) {
      screenImage[r][c] = backgroundImage[r][c];
      writeDisplay(r, c, &screenImage[r][c], 1);
    }
    globalColumn = c + 1;
    globalRow = r;
    if (globalColumn >= kColumns) {
      globalColumn = 0;
      globalRow = (globalRow + 1) % kRows;
    }
  }
  if (cursorUpdate) updateHardwareCursor();
}

// Stores one character in the buffer, moves the cursor by the window's flags and updates the
// screen with as little drawing as it can: one cell by refreshCells, or the whole window when
// cells shifted, scrolled or the view moved.
void Screen::Impl::writeChar(WindowId id, int ch, int attr) {
  WindowEntry& w = slots[id];
  if (attr < 0) attr = w.text;
  ch &= 0xFF;
  // The cursor must lie inside the buffer before cellAt uses it, and it may have been set from
  // outside.
  normaliseCursor(w);
  const bool margins = (w.flags & wf::Margins) != 0;
  const int lineStart = margins ? w.leftMargin : 0;
  const int lineEnd = margins ? std::min(w.rightMargin, w.columns - 1) : w.columns - 1;
  if (margins && w.cursorColumn < w.leftMargin) w.cursorColumn = w.leftMargin;
  bool redrawNeeded = false;

  if ((w.flags & wf::Control) && (ch == '\t' || ch == '\r' || ch == '\n' || ch == '\b')) {
    switch (ch) {
      case '\t': {
        int next = kTabDistance;  // from the last stop on, back to the second one
        for (int i = 0; i < kTabStops; ++i) {
          // Takes the first stop to the right of the cursor: from column 10 the stops 0 and 8 fail
          // and 16 is chosen. A stop beyond the buffer's width is carried to the next row by
          // normaliseCursor.
          if (i * kTabDistance > w.cursorColumn) {
            next = i * kTabDistance;
            break;
          }
        }
        w.cursorColumn = next;
        break;
      }
      case '\r':
        // In a window, CR starts a new line while LF goes down in the same column. On the bare
        // screen CR only returns to column 0.
        newLine(id, true, redrawNeeded);
        break;
      case '\n':
        newLine(id, false, redrawNeeded);
        break;
      default:
        // Moves back without erasing. Column -1 becomes the end of the row above in
        // normaliseCursor.
        --w.cursorColumn;
        break;
    }
  } else {
    if (w.flags & wf::Insert) {
      const size_t at = static_cast<size_t>(w.cursorRow) * w.columns + w.cursorColumn;
      // Shifts everything from the cursor to the end of the buffer by one cell, across row ends;
      // the buffer's last cell is lost. The copy runs backward because the ranges overlap.
      std::move_backward(w.buffer.begin() + at, w.buffer.end() - 1, w.buffer.end());
      redrawNeeded = true;
    }
    w.cellAt(w.cursorRow, w.cursorColumn) = Cell{static_cast<uint8_t>(ch), attrByte(attr)};
    // Skipped when the whole window is going to be redrawn anyway.
    if (!redrawNeeded) refreshCells(id, w.cursorRow, w.cursorColumn, 1);
    if ((w.flags & wf::WordWrap) && w.cursorColumn == lineEnd && ch != ' ') {
      // Carry the partial word over to the next line and blank where it stood.
      int start = w.cursorColumn;
      while (start > lineStart && w.cellAt(w.cursorRow, start - 1).ch != ' ') --start;
      // With a line of columns 0..9, "hello worl" puts the l into column 9. The word starts at 6,
      // so "worl" moves to the next line and the cursor lands in column 4. A word that fills the
      // whole line has no start to carry from; it stays and the text goes on in the next line.
      if (start > lineStart) {
        // The cells are copied out before newLine because scrolling moves the buffer, and they
        // keep their attributes this way.
        std::vector<Cell> word(w.buffer.begin() + static_cast<long>(w.cursorRow) * w.columns + start,
                               w.buffer.begin() + static_cast<long>(w.cursorRow) * w.columns + w.cursorColumn + 1);
        for (int c = start; c <= w.cursorColumn; ++c) w.cellAt(w.cursorRow, c) = Cell{w.fill, attrByte(w.clear)};
        newLine(id, true, redrawNeeded);
        // Whatever stood between the margins of the new line is blanked, so after wrapping round
        // to row 0 the old text does not show behind the carried word.
        for (int c = lineStart; c <= lineEnd; ++c) w.cellAt(w.cursorRow, c) = Cell{w.fill, attrByte(w.clear)};
        for (size_t i = 0; i < word.size(); ++i) w.cellAt(w.cursorRow, lineStart + static_cast<int>(i)) = word[i];
        w.cursorColumn = lineStart + static_cast<int>(word.size());
        redrawNeeded = true;
        if (w.cursorColumn > lineEnd) newLine(id, true, redrawNeeded);
      } else {
        w.cursorColumn = lineEnd + 1;
      }
    } else {
      ++w.cursorColumn;
    }
    if (w.cursorColumn > lineEnd) newLine(id, true, redrawNeeded);
  }
  normaliseCursor(w);
  // The view is not moved while suspended. A single changed cell has already been noted by
  // refreshCells, so only a pending full redraw is recorded here.
  if (suspended) {
    if (redrawNeeded) missedUpdate = true;
    return;
  }
  if (followView(w)) redrawNeeded = true;
  if (redrawNeeded) redraw(id);
  if (cursorUpdate && id == current) updateHardwareCursor();
}

void Screen::Impl::writeText(WindowId id, std::string_view text, int attr) {
  // Holds the hardware cursor still during the loop and places it once at the end. The old value
  // is restored, not simply true, in case the caller had switched it off.
  const bool saved = cursorUpdate;
  cursorUpdate = false;
  for (char ch : text) {
    if (openCount == 0 || id == 0) {
      writeToBareScreen(static_cast<uint8_t>(ch), attr);
    } else {
      writeChar(id, static_cast<uint8_t>(ch), attr);
    }
  }
  cursorUpdate = saved;
  if (cursorUpdate) updateHardwareCursor();
}

// Unlike writeChar it neither wraps nor moves the cursor. A start outside the buffer is ignored,
// and text past the row's end is cut.
void Screen::Impl::writeRaw(WindowId id, int row, int column, std::string_view text, int attr) {
  WindowEntry& w = slots[id];
  if (row < 0 || row >= w.rows || column < 0 || column >= w.columns) return;
  const int count = std::min(static_cast<int>(text.size()), w.columns - column);
  for (int i = 0; i < count; ++i)
    w.cellAt(row, column + i) = Cell{static_cast<uint8_t>(text[i]), attrByte(attr < 0 ? w.text : attr)};
  refreshCells(id, row, column, count);
}

void Screen::setCursor(int row, int column) {
  Impl& s = *impl_;
  // The global position is stored as given, also when a window is current; only the window's own
  // copy gets normalised.
  s.globalRow = row;
  s.globalColumn = column;
  if (s.openCount == 0 || !s.isOpen(s.current)) {
    s.updateHardwareCursor();
    return;
  }
  WindowEntry& w = s.slots[s.current];
  w.cursorRow = row;
  w.cursorColumn = column;
  s.cursorChanged(s.current);
}

int Screen::setWindowCursor(WindowId id, int row, int column) {
  Impl& s = *impl_;
  if (!s.isOpen(id)) return s.fail(err::NotOpen, -1);
  WindowEntry& w = s.slots[id];
  w.cursorRow = row;
  w.cursorColumn = column;
  s.cursorChanged(id);
  return 0;
}

int Screen::globalCursorRow() const { return impl_->globalRow; }
int Screen::globalCursorColumn() const { return impl_->globalColumn; }

void Screen::putChar(int ch, int attr) {
  Impl& s = *impl_;
  if (s.openCount == 0 || !s.isOpen(s.current)) {
    s.writeToBareScreen(ch & 0xFF, attr);
  } else {
    s.writeChar(s.current, ch, attr);
  }
}

void Screen::putText(std::string_view text, int attr) {
  Impl& s = *impl_;
  // Id 0 sends the text to the bare screen, the same choice putChar makes.
  s.writeText(s.isOpen(s.current) ? s.current : 0, text, attr);
}

void Screen::printAt(int row, int column, std::string_view text) {
  setCursor(row, column);
  putText(text, -1);
}

void Screen::printAtAttr(int row, int column, std::string_view text, int attr) {
  setCursor(row, column);
  putText(text, attr);
}

void Screen::printAtCursor(std::string_view text) { putText(text, -1); }

int Screen::printInWindow(WindowId id, int row, int column, std::string_view text) {
  return printInWindowAttr(id, row, column, text, -1);
}

int Screen::printInWindowAttr(WindowId id, int row, int column, std::string_view text, int attr) {
  Impl& s = *impl_;
  // setWindowCursor also checks the id and records the error, so nothing is written to a window
  // that is not open. The cursor stays behind the text afterwards.
  if (setWindowCursor(id, row, column) != 0) return -1;
  s.writeText(id, text, attr);
  return 0;
}

int Screen::clearWindow(WindowId id, int attr) {
  Impl& s = *impl_;
  if (!s.isOpen(id)) return s.fail(err::NotOpen, -1);
  WindowEntry& w = s.slots[id];
  // The attribute applies to this fill only; rows freed later by scrolling use the window's stored
  // clear attribute again.
  std::fill(w.buffer.begin(), w.buffer.end(), Cell{w.fill, attrByte(attr < 0 ? w.clear : attr)});
  w.cursorRow = w.cursorColumn = 0;
  w.viewRow = w.viewColumn = 0;
  s.redraw(id);
  if (id == s.current) s.updateHardwareCursor();
  return 0;
}

void Screen::clearCurrentWindow(int attr) {
  Impl& s = *impl_;
  if (!s.isOpen(s.current)) {
    // No current window: clear what lies under the windows.
    for (auto& r : s.backgroundImage) r.fill(Cell{});
    // Windows may be shown even without a current one, so the screen is recomposed and they stay
    // in place over the cleared background.
    s.recompose(0, 0, kRows - 1, kColumns - 1);
    s.copyRect(0, 0, kRows - 1, kColumns - 1, false);
    s.globalRow = s.globalColumn = 0;
    s.updateHardwareCursor();
    return;
  }
  clearWindow(s.current, attr);
}

void Screen::clearToLineEnd(int attr) {
  Impl& s = *impl_;
  if (!s.isOpen(s.current)) return;
  WindowEntry& w = s.slots[s.current];
  const Cell blank{w.fill, attrByte(attr < 0 ? w.clear : attr)};
  // Goes to the end of the buffer row, beyond the visible part and the right margin. The cursor
  // does not move.
  for (int c = w.cursorColumn; c < w.columns; ++c) w.cellAt(w.cursorRow, c) = blank;
  s.refreshCells(s.current, w.cursorRow, w.cursorColumn, w.columns - w.cursorColumn);
}

int Screen::setCellAttributes(WindowId id, int attr, int count) {
  Impl& s = *impl_;
  if (!s.isOpen(id)) return s.fail(err::NotOpen, -1);
  WindowEntry& w = s.slots[id];
  if (attr < 0) attr = w.text;
  int row = w.cursorRow, column = w.cursorColumn;
  // Goes on at column 0 of the next row and stops at the buffer's end. With 80 columns, column 70
  // and count 25, it recolours 10 cells and then 15 in the row below. The cursor keeps its place.
  while (count > 0 && row < w.rows) {
    const int n = std::min(count, w.columns - column);
    for (int c = column; c < column + n; ++c) w.cellAt(row, c).attr = attrByte(attr);
    s.refreshCells(id, row, column, n);
    count -= n;
    ++row;
    column = 0;
  }
  return 0;
}

void Screen::drawBox(int top, int left, int bottom, int right, int style, int attr) {
  Impl& s = *impl_;
  if (!s.isOpen(s.current)) return;
  WindowEntry& w = s.slots[s.current];
  if (top > bottom || left > right || style < 0 || style > 2) {
    s.lastError = err::BadArgument;
    return;
  }
  const uint8_t* ch = kBorderChars[style];
  const uint8_t a = attrByte(attr < 0 ? w.text : attr);
  auto put = [&](int r, int c, uint8_t character) {
    // Coordinates are buffer positions, and cells outside are dropped one by one, so a box may
    // reach beyond the buffer and its inside part is still drawn.
    if (r >= 0 && r < w.rows && c >= 0 && c < w.columns) w.cellAt(r, c) = Cell{character, a};
  };
  if (top == bottom) {
    for (int c = left; c <= right; ++c) put(top, c, ch[kHorizontal]);
  } else if (left == right) {
    for (int r = top; r <= bottom; ++r) put(r, left, ch[kVertical]);
  } else {
    for (int c = left + 1; c < right; ++c) {
      put(top, c, ch[kHorizontal]);
      put(bottom, c, ch[kHorizontal]);
    }
    for (int r = top + 1; r < bottom; ++r) {
      put(r, left, ch[kVertical]);
      put(r, right, ch[kVertical]);
    }
    put(top, left, ch[kTopLeft]);
    put(top, right, ch[kTopRight]);
    put(bottom, left, ch[kBottomLeft]);
    put(bottom, right, ch[kBottomRight]);
  }
  s.redraw(s.current);
}

// Draws into the image without touching the display; copyWindowToScreen is the second half. A
// hidden window gives 0 and draws nothing.
int Screen::refreshWindowImage(WindowId id) {
  Impl& s = *impl_;
  if (!s.isOpen(id)) return s.fail(err::NotOpen, -1);
  if (s.suspended) {
    s.missedUpdate = true;
    return 0;
  }
  s.drawWindow(id);
  return 0;
}

int Screen::copyWindowToScreen(WindowId id) {
  Impl& s = *impl_;
  if (!s.isOpen(id)) return s.fail(err::NotOpen, -1);
  if (s.suspended || !s.isShown(id)) return 0;
  const WindowEntry& w = s.slots[id];
  s.copyRect(w.top, w.left, w.bottom, w.right, false);
  return 0;
}

const Cell& Screen::screenImage(int row, int column) const {
  // Out-of-range positions give the nearest edge cell, so the reference is valid for any argument.
  return impl_->screenImage[std::clamp(row, 0, kRows - 1)][std::clamp(column, 0, kColumns - 1)];
}

bool Screen::updatesSuspended() const { return impl_->suspended; }

void Screen::setUpdatesSuspended(bool suspended) {
  Impl& s = *impl_;
  // A plain flag, not a count: one call with false resumes, however many calls with true came
  // before.
  s.suspended = suspended;
  if (!suspended && s.missedUpdate) {
    // Bring the screen up to date with what changed meanwhile.
    s.missedUpdate = false;
    // Whatever was missed is not recorded by place, so the whole screen is composed and copied
    // once. The current window's view then catches up with a cursor that moved meanwhile.
    s.recompose(0, 0, kRows - 1, kColumns - 1);
    s.copyRect(0, 0, kRows - 1, kColumns - 1, false);
    if (s.isOpen(s.current)) s.cursorChanged(s.current);
  }
  if (!suspended) s.updateHardwareCursor();
}

int Screen::lastError() const { return impl_->lastError; }

int makeBlankString(char* buffer, int size) {
  // A null buffer or a size below 1 writes nothing and gives 0. Size 5 gives four blanks and the
  // terminator, size 1 just the terminator.
  if (buffer == nullptr || size <= 0) return 0;
  std::memset(buffer, ' ', static_cast<size_t>(size - 1));
  buffer[size - 1] = '\0';
  return size;
}

}  // namespace screen
