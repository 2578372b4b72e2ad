#pragma once
// The text-mode window library: video and overlapping windows (with their own
// cell buffers, cursors, palettes, borders and titles), the key reader, menus,
// entry fields and forms, and the message box. Everything the program shows
// goes through one Screen object, which owns the window table, the screen
// images, the key reader's bindings and the default form.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display.h"
#include "platform/keyboard.h"
#include "screen/key_codes.h"

namespace screen {

using platform::Cell;
using WindowId = int;

constexpr int kWindowSlots = 51;

/// Window flags.
namespace wf {
constexpr int Open = 0x1;
constexpr int Bordered = 0x2;
constexpr int Shown = 0x4;
constexpr int Cursor = 0x8;
constexpr int Scroll = 0x10;
constexpr int StyleShift = 5;  // bits 5..6: border style 0..2
constexpr int SingleLine = 0x20;
constexpr int MixedLine = 0x40;
constexpr int Control = 0x80;
constexpr int Insert = 0x100;
constexpr int WordWrap = 0x200;
constexpr int Markers = 0x400;
constexpr int Margins = 0x800;
constexpr int Fixed = 0x1000;
}  // namespace wf

/// Six attributes of one colour set, in stored order.
struct Palette {
  uint8_t border, clear, text, dim, highlight, title;
};

/// One slot of the window table.
struct WindowEntry {
  int flags = 0;
  int top = 0, left = 0, bottom = 0, right = 0;
  uint8_t fill = ' ';
  int border = 0x07, clear = 0x07, text = 0x07, highlight = 0x70, dim = 0x07, title = 0x07;
  bool hasTitle = false;
  std::string titleText;
  int columns = 0, rows = 0;
  int cursorColumn = 0, cursorRow = 0;
  int viewRow = 0, viewColumn = 0;
  std::vector<Cell> buffer;  ///< rows * columns cells, row after row
  int leftMargin = 0, rightMargin = 0;

  bool bordered() const { return (flags & wf::Bordered) != 0; }
  /// The buffer cell at (row, column); the caller keeps both inside the buffer.
  Cell& cellAt(int row, int column) { return buffer[static_cast<size_t>(row) * columns + column]; }
};

struct Menu;
struct MenuItem;
/// The routine of a menu item; its result is the action result.
using MenuAction = std::function<int(Menu&)>;

struct MenuItem {
  std::string name;
  std::string keyText;
  KeyCode hotKey = 0;
  MenuAction action;
  Menu* submenu = nullptr;
  uint16_t* toggle = nullptr;
  std::string helpText;
  const void* helpContext = nullptr;
  int flags = 0;  ///< 1 disabled, 2 separator, 8 submenu, 0x10 close after, 0x20 hidden, 0x40 hide while running, 0x100 redraw all, 0x200 toggle
  int number = 0;
  int row = 0, column = 0;
};

struct Menu {
  int row = 0, column = 0, width = -1;
  std::string title;
  bool hasTitle = false;
  int flags = 0;  ///< 1 bar, 2 vertical, 4 no frame, 8 / 0x10 / 0x20 title left / right / centred, 0x100 redraw all
  int normal = 0x07, highlight = 0x70, disabled = 0x07, border = 0x07;
  const void* helpContext = nullptr;
  std::vector<std::unique_ptr<MenuItem>> items;  ///< in the order of adding
  int current = 0;  ///< index of the highlighted item
  WindowId window = -1;
  int exitCode = 0, lastResult = 0;
  KeyCode lastKey = 0;
};

/// Field flags.
namespace ff {
constexpr int ClearOnFirstKey = 0x80;
constexpr int AutoAccept = 0x100;
constexpr int Text = 0x800;
constexpr int Integer = 0x1000;
constexpr int Real = 0x2000;
}  // namespace ff

/// The library's last-error codes (Screen::lastError).
namespace err {
constexpr int MemoryShort = 1;
constexpr int NotAForm = 2;
constexpr int NoForm = 3;
constexpr int ItemNotFound = 4;
constexpr int FieldNotAccessible = 6;
constexpr int NotAField = 7;
constexpr int FormWithoutFields = 8;
constexpr int NotAMenu = 9;
constexpr int DamagedItemList = 10;
constexpr int NoOtherItem = 14;
constexpr int SlotInUse = 15;  ///< also: every slot taken
constexpr int NotOpen = 16;    ///< the window is not open (or not shown, for moveWindow)
constexpr int BadRectangle = 17;
constexpr int QueueFull = 18;
constexpr int BadArgument = 19;
constexpr int MenuTooLarge = 20;
}  // namespace err

/// Fills size - 1 blanks and a terminator into buffer; returns size.
int makeBlankString(char* buffer, int size);

class Screen {
 public:
  Screen(platform::Display& display, platform::Keyboard& keyboard);
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // ---- Video ----
  /// Prepares slot 0, detects colour or monochrome, clears the screen (keepScreen 0).
  void initVideo(int keepScreen);
  /// Copies the monochrome attribute set over the ten palettes.
  void useMonochromeAttributes();
  bool monochrome() const;
  /// 1 = rows in one move, 2 = cell by cell (the -F option sets 1).
  void setVideoMode(int mode);
  int videoMode() const;
  void putCells(int row, int column, const Cell* cells, int count);
  void getCells(int row, int column, Cell* cells, int count) const;
  void placeHardwareCursor(int row, int column);
  /// The palette numbered 0..9 (as the monochrome option left it).
  const Palette& palette(int number) const;

  // ---- Windows ----
  WindowId openWindow(int top, int left, int bottom, int right, const char* title, int flags, int rows, int columns,
                      int palette, char fill);
  WindowId openWindowAuto(int top, int left, int bottom, int right, const char* title, int flags, int rows,
                          int columns);
  int closeWindow(WindowId id);
  void closeAllWindows();
  /// Makes id current (raising a shown window); the previous current id, or -1.
  int selectWindow(WindowId id);
  WindowId currentWindow() const;
  int showWindow(WindowId id);
  int hideWindow(WindowId id);
  int moveWindow(WindowId id, int top, int left, int bottom, int right);
  /// mode 4 reads the six attributes, mode 5 writes them.
  int windowAttributes(WindowId id, int& border, int& clear, int& text, int& highlight, int& dim, int& title,
                       int mode);
  /// The slot of an open window, or nullptr.
  WindowEntry* window(WindowId id);
  int openWindowCount() const;

  // ---- Output ----
  void setCursor(int row, int column);
  int setWindowCursor(WindowId id, int row, int column);
  /// The last position given to setCursor (the message box places itself by it).
  int globalCursorRow() const;
  int globalCursorColumn() const;
  void putChar(int ch, int attr);
  void putText(std::string_view text, int attr);
  void printAt(int row, int column, std::string_view text);
  void printAtAttr(int row, int column, std::string_view text, int attr);
  void printAtCursor(std::string_view text);
  int printInWindow(WindowId id, int row, int column, std::string_view text);
  int printInWindowAttr(WindowId id, int row, int column, std::string_view text, int attr);
  int clearWindow(WindowId id, int attr);
  void clearCurrentWindow(int attr);
  void clearToLineEnd(int attr);
  int setCellAttributes(WindowId id, int attr, int count);
  void drawBox(int top, int left, int bottom, int right, int style, int attr);
  /// Draws the window (border and visible buffer part) into the screen image.
  int refreshWindowImage(WindowId id);
  /// Copies the window's rectangle of the screen image to the display.
  int copyWindowToScreen(WindowId id);
  /// The composed screen image cell at (row, column); the cells of one row lie side by side,
  /// so &screenImage(row, left) can be handed to putCells for right - left + 1 cells.
  const Cell& screenImage(int row, int column) const;
  /// While set, window operations change buffers only.
  bool updatesSuspended() const;
  void setUpdatesSuspended(bool suspended);
  int lastError() const;

  // ---- Keys ----
  KeyCode getKey();
  bool keyAvailable();
  int pushKey(KeyCode code);
  using IdleHook = std::function<void()>;
  IdleHook setIdleHook(IdleHook hook);
  KeyCode setMoveKey(KeyCode code);
  KeyCode setHelpKey(KeyCode code);
  using HelpHandler = std::function<void()>;
  HelpHandler setHelpHandler(HelpHandler handler);
  const void* setHelpContext(const void* context);
  /// A routine every key passes through before getKey looks at it: it returns the code to use, or 0 to drop
  /// the key. Hands back the previous filter.
  using KeyFilter = std::function<KeyCode(KeyCode)>;
  KeyFilter setKeyFilter(KeyFilter filter);
  void beep();
  /// The keyboard's Shift / Caps Lock flags byte (platform::kLeftShift etc.).
  uint8_t keyboardFlags();

  // ---- Menus ----
  Menu* createMenu(int row, int column, int width, const char* title, int flags, int normal, int highlight,
                   int disabled, int border, const void* helpContext);
  MenuItem* addMenuItem(Menu* menu, const char* name, const char* keyText, KeyCode hotKey, MenuAction action,
                        Menu* submenu, const char* helpText, const void* helpContext, int flags);
  MenuItem* findMenuItem(Menu* menu, std::string_view name);
  /// 128 after Esc, -1 when an item closed the menu, 0 when its window cannot be opened.
  int runMenu(Menu* menu);
  WindowId setHelpLineWindow(WindowId id);
  int setHelpLinePosition(int row, int column);
  void showHelpText(const char* text, int attr);

  // ---- Entry fields, forms, message box ----
  int addTextField(int row, int column, char* text, const char* mask);
  using Validator = std::function<bool(const char*)>;
  int addField(int row, int column, char* text, const char* mask, Validator validator, const char* helpText,
               const void* helpContext, int editAttr, int restAttr, int displayLength, int flags);
  /// Edits the default form's fields; the key that ended it (13, 10 or 27), -1 without a form.
  int runForm();
  /// Global insert mode of the fields (overwrite at start).
  bool fieldInsertMode() const;
  int showMessageBox(const char* title, const char* message);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace screen
