#pragma once
// The state behind Screen: video state, window table and stack, the two
// screen images, the key reader's bindings, the menus and the default form.
// Only the screen library's own sources include this header.

#include <array>
#include <deque>
#include <string>
#include <vector>

#include "screen/screen.h"

namespace screen {

using Image = std::array<std::array<Cell, platform::kScreenColumns>, platform::kScreenRows>;

constexpr int kRows = platform::kScreenRows;
constexpr int kColumns = platform::kScreenColumns;
/// Where the hardware cursor goes to be hidden.
constexpr int kHiddenRow = 25, kHiddenColumn = 81;
constexpr int kPushBackCapacity = 99;
/// Largest side of a window buffer (the fields are signed 16-bit numbers).
constexpr int kMaxBufferSide = 32767;
/// Largest window buffer in cells.
constexpr long kMaxBufferCells = 1L << 20;

/// One entry field of the default form.
struct EntryField {
  WindowId window = 0;
  int row = 0, column = 0;
  char* callerText = nullptr;
  std::string edit;  ///< the edit copy, length positions
  std::string mask;  ///< one picture character per position
  int length = 0;    ///< positions edited
  int width = 0;     ///< screen columns used (display length)
  int flags = ff::Text;
  int editAttr = -1, restAttr = -1;
  std::string helpText;
  bool hasHelpText = false;
  const void* helpContext = nullptr;
  Validator validator;
  int view = 0;  ///< first position shown
};

/// The eleven line characters of a border style 0..2.
const uint8_t* borderCharacters(int style);

struct Screen::Impl {
  Impl(platform::Display& d, platform::Keyboard& k);

  platform::Display& display;
  platform::Keyboard& keyboard;
  Screen* ownerScreen = nullptr;  ///< the Screen this state belongs to

  // ---- video ----
  int videoMode = 2;
  bool monochrome = false;
  std::array<Palette, 10> palettes{};

  // ---- windows ----
  std::array<WindowEntry, kWindowSlots> slots{};
  std::vector<WindowId> stack;  ///< shown (and since hidden) windows, bottom first
  WindowId current = 0;
  int openCount = 0;
  Image screenImage{};
  Image backgroundImage{};
  /// Id of the top shown window at each screen cell, 0 for the background.
  std::array<std::array<uint8_t, kColumns>, kRows> owner{};
  int globalRow = 0, globalColumn = 0;
  bool suspended = false;
  bool missedUpdate = false;  ///< something was not drawn while updates were suspended
  bool cursorUpdate = true;
  int lastError = 0;

  // ---- keys ----
  std::deque<KeyCode> pushBack;
  IdleHook idleHook;
  KeyFilter keyFilter;
  KeyCode moveKey = key::F2;
  KeyCode helpKey = key::F1;
  KeyCode moveEndKey = key::F2;
  HelpHandler helpHandler;
  const void* helpContext = nullptr;
  bool helpRunning = false;
  bool moveRunning = false;
  bool beeping = true;

  // ---- menus ----
  std::vector<std::unique_ptr<Menu>> menus;  ///< newest last
  WindowId helpLineWindow = -1;
  int helpLineRow = 0, helpLineColumn = 0;
  int helpLineLength = 0;

  // ---- fields ----
  std::vector<EntryField> fields;
  bool insertMode = false;

  // ---- window helpers (windows.cpp) ----
  bool isOpen(WindowId id) const { return id > 0 && id < kWindowSlots && (slots[id].flags & wf::Open) != 0; }
  bool isShown(WindowId id) const { return isOpen(id) && (slots[id].flags & wf::Shown) != 0; }
  int fail(int code, int result) {
    lastError = code;
    return result;
  }
  /// Writes one row segment to the display in the current video mode.
  void writeDisplay(int row, int column, const Cell* cells, int count);
  void recomputeOwners();
  /// The window's rectangle as drawn: border, title and the visible buffer part.
  std::vector<Cell> renderWindow(WindowId id);
  /// Draws the window into the screen image where no higher window covers it.
  void drawWindow(WindowId id);
  /// Composes the image inside a rectangle from the background and the stack.
  void recompose(int top, int left, int bottom, int right);
  /// Copies a rectangle of the screen image to the display.
  void copyRect(int top, int left, int bottom, int right, bool bottomFirst);
  /// Draws the window and copies its rectangle to the display, unless updates are suspended.
  void redraw(WindowId id);
  /// Takes a window off the screen: recomposes and copies its rectangle, bottom row first.
  void uncover(int top, int left, int bottom, int right);
  void raise(WindowId id);
  void innerSize(const WindowEntry& w, int& height, int& width) const;
  /// Brings the cursor back into the buffer.
  void normaliseCursor(WindowEntry& w);
  /// Moves the view so that it shows the cursor; true when it moved.
  bool followView(WindowEntry& w);
  /// Normalises the cursor, lets the view follow and redraws when it moved.
  void cursorChanged(WindowId id);
  void updateHardwareCursor();
  /// Updates screen image and display for buffer cells [column, column + count) of one row.
  void refreshCells(WindowId id, int row, int column, int count);
  /// Writes one character through the output rules of the window.
  void writeChar(WindowId id, int ch, int attr);
  void writeText(WindowId id, std::string_view text, int attr);
  /// Stores cells into a buffer row as they are (no control characters), clipped to the row.
  void writeRaw(WindowId id, int row, int column, std::string_view text, int attr);
  void scrollUp(WindowEntry& w);
  void newLine(WindowId id, bool toLineStart, bool& redrawNeeded);
  void writeToBareScreen(int ch, int attr);

  // ---- keys (keys.cpp) ----
  void moveMode(WindowId id);

  // ---- menus (menu.cpp) ----
  bool ownsMenu(const Menu* menu) const;
  /// One run of runMenu: draws the menu in its window, moves the highlight, runs the chosen items.
  class MenuRun;

  // ---- fields (fields.cpp) ----
  int editField(EntryField& f);
  /// Writes the field's positions from `from` on, at most its display length, in attr.
  void drawField(EntryField& f, int attr, int from);
  /// Shows the field from position 0 and puts the window's cursor on the field's first column.
  void showField(EntryField& f, int attr);
};

}  // namespace screen
